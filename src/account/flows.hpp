#pragma once

// The account flows over the service client: the call context, the browser sign-in, refresh,
// the account status, the account details and rename, and the deletion with re-authentication.

#include <atomic>
#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "account/client.hpp"
#include "account/loopback.hpp"
#include "account/runtime.hpp"
#include "json/value.hpp"
#include "platform/keychain/keychain_provider.hpp"

namespace folio_harbor::account::flows {

// Built afresh by every account command.
struct Ctx {
    client::Client client;
    platform::keychain::KeychainHandle keychain;
    client::Sleeper sleeper = client::sleep_seconds;
    // The host's account state; a context of its own unless given.
    std::shared_ptr<runtime::AccountState> state = std::make_shared<runtime::AccountState>();

    // The stored session token, or "account.signed_out: no session".
    [[nodiscard]] std::expected<std::string, AccountError> token() const;
    // The text of a failed answer; a 401 that ends the session clears it, a 403 for a suspended
    // account records the notice.
    [[nodiscard]] AccountError failed(const client::Answer& answer) const;
    [[nodiscard]] std::expected<client::Answer, AccountError> call(std::string_view method, std::string_view path,
                                                                   std::optional<json::Value> body,
                                                                   std::optional<std::string_view> token) const {
        return client::call(client, method, path, std::move(body), token, sleeper);
    }
};

struct AccountRef {
    std::string id;
    std::optional<std::string> name, email;
};
[[nodiscard]] json::Value to_json(const AccountRef& account);

// {"state", "accountName", "notice"} from the keychain and the run's facts.
[[nodiscard]] json::Value status(platform::keychain::KeychainProvider& keychain, runtime::Facts& run);

// Opens the start address in the browser.
using Opener = std::function<std::expected<void, AccountError>(std::string_view address)>;

struct SignInOptions {
    std::string language = "en";
    loopback::Now now = loopback::Clock::now;
    std::chrono::seconds limit{600};
};

// The sign-in after the guard: verifier, listener, browser, wait, exchange, keychain.
[[nodiscard]] std::expected<AccountRef, AccountError> sign_in(const Ctx& ctx, const Opener& opener,
                                                              const std::atomic<bool>& cancel,
                                                              const SignInOptions& options = {});

[[nodiscard]] std::expected<void, AccountError> refresh(const Ctx& ctx);

// The service's account record, checked, written back in its reply form.
struct AccountInfo {
    std::string id;
    std::optional<std::string> name;
    json::Value reply;
};
[[nodiscard]] std::expected<AccountInfo, AccountError> read_account_info(const json::Value& body);
[[nodiscard]] std::expected<AccountInfo, AccountError> account(const Ctx& ctx);

struct ClearName {};
// Trimmed of white space; at most 80 characters on one line.
[[nodiscard]] std::expected<std::variant<ClearName, std::string>, AccountError> clean_name(std::string_view name);
// The stored name, none when cleared.
[[nodiscard]] std::expected<std::optional<std::string>, AccountError> rename(const Ctx& ctx, std::string_view name);

struct Deleted {};
struct ReauthNeeded {};
using DeleteOutcome = std::variant<Deleted, ReauthNeeded, AccountError>;
[[nodiscard]] DeleteOutcome delete_account(const Ctx& ctx);
using SignIn = std::function<std::expected<AccountRef, AccountError>()>;
[[nodiscard]] std::expected<void, AccountError> delete_with_reauth(const Ctx& ctx, const SignIn& sign_in);

}  // namespace folio_harbor::account::flows
