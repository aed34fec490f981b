#pragma once

// The account's session in the keychain: the item "account-session" holds the session token as
// plain text, and "account-id" the signed-in account's identifier beside it. All calls block on
// the keychain and must not run on the main thread.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "account/account_error.hpp"
#include "platform/keychain/keychain_provider.hpp"

namespace folio_harbor::account {

inline constexpr std::string_view kSessionItem = "account-session";
inline constexpr std::string_view kAccountIdItem = "account-id";
inline constexpr std::string_view kDeviceItem = "gallery-device";

// 52 characters of the lower-case base32 alphabet (a-z, 2-7).
[[nodiscard]] bool is_session_token(std::string_view text);

namespace store {

struct StoredItems {
    std::optional<std::string> session_token;
    std::optional<std::string> account_id;
};

// The item's value trimmed of white space; an error, a missing item or an empty value give none.
[[nodiscard]] std::optional<std::string> get(platform::keychain::KeychainProvider& provider, std::string_view item);
// Writes the item and reads it back; ok only when it reads back byte for byte.
[[nodiscard]] std::expected<void, AccountError> set(platform::keychain::KeychainProvider& provider,
                                                    std::string_view item, std::string_view value);
// Refuses a token of the wrong form ("account.protocol: session token") before any write.
[[nodiscard]] std::expected<void, AccountError> set_session(platform::keychain::KeychainProvider& provider,
                                                            std::string_view token);
// Keeps the signed-in account's identifier beside the session.
[[nodiscard]] std::expected<void, AccountError> set_account_id(platform::keychain::KeychainProvider& provider,
                                                               std::string_view id);
// Keeps the token only when it has the session token form; the identifier only with a session.
[[nodiscard]] StoredItems items_from(std::optional<std::string> token, std::optional<std::string> account_id);
[[nodiscard]] StoredItems read(platform::keychain::KeychainProvider& provider);
// `read` of the process-wide keychain.
[[nodiscard]] StoredItems items();
// Deletes the session and the identifier; failures are ignored.
void clear(platform::keychain::KeychainProvider& provider);

}  // namespace store

// The session token of the process-wide keychain, none when signed out.
[[nodiscard]] std::optional<std::string> session_token();
// The signed-in account's identifier, none when signed out.
[[nodiscard]] std::optional<std::string> account_id();

}  // namespace folio_harbor::account
