#pragma once

// The process's keychain: wraps another provider, remembers what it has read or written, and
// makes every call of the wrapped provider one at a time. Once a key is cached, reading it costs
// a map lookup; changes another program makes to a cached key are not seen.

#include <mutex>
#include <unordered_map>

#include "platform/keychain/keychain_provider.hpp"

namespace folio_harbor::platform::keychain {

class SharedKeychain final : public KeychainProvider {
public:
    // What the cache knows of a key: nothing (not cached), an empty optional (known absent), or
    // the value.
    using Known = std::optional<std::optional<std::string>>;

    explicit SharedKeychain(std::unique_ptr<KeychainProvider> inner);

    [[nodiscard]] std::expected<std::optional<std::string>, PlatformError> get(std::string_view key) override;
    // After a set the cache holds what the keychain really holds: the new value, the old one after
    // a refused write, or nothing when even the read-back failed.
    [[nodiscard]] std::expected<void, PlatformError> set(std::string_view key, std::string_view value) override;
    [[nodiscard]] std::expected<void, PlatformError> remove(std::string_view key) override;

    // The cache alone; these never call the wrapped provider.
    [[nodiscard]] Known known(std::string_view key) const;
    void remember(std::string_view key, std::optional<std::string> value);
    void forget(std::string_view key);

private:
    std::unique_ptr<KeychainProvider> inner_;
    // Held for every call of inner_; always taken before cache_mutex_.
    std::mutex write_lock_;
    mutable std::mutex cache_mutex_;
    std::unordered_map<std::string, std::optional<std::string>> cache_;
};

// The process-wide keychain (the Secret Service behind a SharedKeychain), made on first use.
[[nodiscard]] KeychainHandle shared_keychain();

}  // namespace folio_harbor::platform::keychain
