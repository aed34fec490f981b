#pragma once

// The keychain of the desktop: items of the Secret Service (libsecret) with the attributes
// service = the application's identifier and account = the key. Without a Secret Service every
// call fails with a keychain error; there is no fallback to a file.

#include <chrono>

#include "platform/keychain/keychain_provider.hpp"

namespace folio_harbor::platform::keychain {

class SecretServiceKeychain final : public KeychainProvider {
public:
    // Each call gives up after `limit` (a locked keychain may wait on a prompt).
    explicit SecretServiceKeychain(std::chrono::milliseconds limit = std::chrono::seconds(25));

    [[nodiscard]] std::expected<std::optional<std::string>, PlatformError> get(std::string_view key) override;
    [[nodiscard]] std::expected<void, PlatformError> set(std::string_view key, std::string_view value) override;
    [[nodiscard]] std::expected<void, PlatformError> remove(std::string_view key) override;

private:
    std::chrono::milliseconds limit_;
};

}  // namespace folio_harbor::platform::keychain
