/*
 * Moves the session token and account identifier in and out of the keychain, checking their form.
 * The two typed setters check first and then share one write-and-read-back step. Reading trims
 * each value and treats a malformed token as signed out, which drops the identifier too. Nothing
 * is cached here, so each question asked of the shared keychain reads it again.
 */
#include "account/store.hpp"

#include "platform/keychain/shared_keychain.hpp"

namespace folio_harbor::account {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_space(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
    return text;
}

}  // namespace

bool is_session_token(std::string_view text) {
    if (text.size() != 52) return false;
    for (const char c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= '2' && c <= '7'))) return false;
    return true;
}

namespace store {

std::optional<std::string> get(platform::keychain::KeychainProvider& provider, std::string_view item) {
    auto read = provider.get(item);
    // The outer test is for a failed keychain call, the inner for an item that is not there; the
    // caller cannot tell them apart.
    if (!read || !*read) return std::nullopt;
    const std::string_view value = trimmed(**read);
    if (value.empty()) return std::nullopt;
    return std::string(value);
}

std::expected<void, AccountError> set(platform::keychain::KeychainProvider& provider, std::string_view item,
                                      std::string_view value) {
    if (auto written = provider.set(item, value); !written)
        return std::unexpected(AccountError{AccountError::Kind::Keychain, written.error().message()});
    auto back = provider.get(item);
    // Compares the raw stored value, not the trimmed one that get returns, so added or lost white
    // space counts as a failure.
    if (!back || !*back || **back != value)
        return std::unexpected(AccountError{AccountError::Kind::Keychain, "the item did not read back"});
    return {};
}

std::expected<void, AccountError> set_session(platform::keychain::KeychainProvider& provider, std::string_view token) {
    if (!is_session_token(token)) return std::unexpected(AccountError{AccountError::Kind::Protocol, "session token"});
    return set(provider, kSessionItem, token);
}

std::expected<void, AccountError> set_account_id(platform::keychain::KeychainProvider& provider, std::string_view id) {
    // White space at either end is refused because get would trim it and hand back a different
    // identifier: " ab" has size 3 but trims to 2.
    if (trimmed(id).empty() || trimmed(id).size() != id.size())
        return std::unexpected(AccountError{AccountError::Kind::Protocol, "account id"});
    return set(provider, kAccountIdItem, id);
}

StoredItems items_from(std::optional<std::string> token, std::optional<std::string> account_id) {
    StoredItems items;
    // Without a well-formed token both fields stay empty, so an identifier is not returned alone.
    if (token && is_session_token(*token)) {
        items.session_token = std::move(token);
        items.account_id = std::move(account_id);
    }
    return items;
}

StoredItems read(platform::keychain::KeychainProvider& provider) {
    auto token = get(provider, kSessionItem);
    // With no session the identifier would be dropped anyway, so its keychain call is skipped.
    if (!token) return {};
    return items_from(std::move(token), get(provider, kAccountIdItem));
}

StoredItems items() { return read(*platform::keychain::shared_keychain()); }

void clear(platform::keychain::KeychainProvider& provider) {
    (void)provider.remove(kSessionItem);
    (void)provider.remove(kAccountIdItem);
}

}  // namespace store

std::optional<std::string> session_token() { return store::items().session_token; }

std::optional<std::string> account_id() { return store::items().account_id; }

}  // namespace folio_harbor::account
