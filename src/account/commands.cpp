#include "account/commands.hpp"

#include "gallery/api.hpp"
#include "gallery/commands.hpp"
#include "platform/keychain/shared_keychain.hpp"
#include "platform/opener/opener.hpp"

namespace folio_harbor::account::commands {

std::atomic<bool> SIGNING_IN{false};

std::atomic<bool>& cancel_flag() {
    static std::atomic<bool> flag{false};
    return flag;
}

std::expected<flows::Ctx, std::string> ctx() {
    auto api = gallery::api::Api::create(gallery::commands::service_address());
    if (!api) {
        std::string text = api.error().display();
        if (const auto at = text.find("gallery."); at != std::string::npos) text.replace(at, 8, "account.");
        return std::unexpected(std::move(text));
    }
    return flows::Ctx{client::Client(api->base()), platform::keychain::shared_keychain()};
}

std::expected<void, std::string> open_in_browser(std::string_view address) {
    auto opened = platform::opener::open_detached(address);
    if (!opened) return std::unexpected("account.browser: " + opened.error());
    return {};
}

std::expected<flows::AccountRef, std::string> browser_sign_in(const flows::Ctx& ctx, const std::string& language) {
    if (SIGNING_IN.exchange(true))
        return std::unexpected(std::string("account.busy: a sign-in is waiting for the browser"));
    struct Release {
        ~Release() { SIGNING_IN.store(false); }
    } release;
    cancel_flag().store(false);
    flows::SignInOptions options;
    options.language = language;
    return flows::sign_in(ctx, open_in_browser, cancel_flag(), options);
}

}  // namespace folio_harbor::account::commands
