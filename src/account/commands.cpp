/*
 * Builds the context that the account flows run in and starts the browser sign-in with it. The
 * context joins a service client, the shared keychain, a real sleeper and the shared account
 * state, whose atomic flags admit one sign-in at a time and carry its cancellation.
 */
#include "account/commands.hpp"

#include "gallery/api.hpp"
#include "gallery/commands.hpp"
#include "platform/keychain/shared_keychain.hpp"
#include "platform/opener/opener.hpp"

namespace folio_harbor::account::commands {

std::expected<flows::Ctx, AccountError> ctx(std::shared_ptr<runtime::AccountState> state) {
    auto api = gallery::api::Api::create(gallery::commands::service_address());
    // The address check fails only with a protocol error.
    if (!api) return std::unexpected(AccountError{AccountError::Kind::Protocol, api.error().text});
    return flows::Ctx{client::Client(api->base()), platform::keychain::shared_keychain(), client::sleep_seconds,
                      std::move(state)};
}

std::expected<void, AccountError> open_in_browser(std::string_view address) {
    auto opened = platform::opener::open_detached(address);
    if (!opened) return std::unexpected(AccountError{AccountError::Kind::Browser, opened.error()});
    return {};
}

std::expected<flows::AccountRef, AccountError> browser_sign_in(const flows::Ctx& ctx, const std::string& language) {
    runtime::AccountState& state = *ctx.state;
    // The exchange tests and sets in one step, so of two simultaneous calls only one proceeds. The
    // refused call returns before the guard below exists and so leaves the running sign-in's flag
    // set.
    if (state.signing_in.exchange(true))
        return std::unexpected(AccountError{AccountError::Kind::Busy, "a sign-in is waiting for the browser"});
    struct Release {
        std::atomic<bool>& signing_in;
        ~Release() { signing_in.store(false); }
    } release{state.signing_in};
    // Drops a cancel left from an earlier attempt. It follows the claim so that a refused call
    // cannot erase a cancel meant for the running sign-in.
    state.cancel_sign_in.store(false);
    flows::SignInOptions options;
    options.language = language;
    return flows::sign_in(ctx, open_in_browser, state.cancel_sign_in, options);
}

}  // namespace folio_harbor::account::commands
