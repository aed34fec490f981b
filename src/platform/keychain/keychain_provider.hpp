#pragma once

// Secrets that must outlive a run but never lie in the program's files (the session token,
// the gallery PINs) are kept in the user's keychain, one item per key.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/platform_error.hpp"

namespace folio_harbor::platform::keychain {

// One keychain; may be called from any thread. A missing item is a normal outcome: `get`
// answers with no value and `remove` succeeds.
class KeychainProvider {
public:
    virtual ~KeychainProvider() = default;

    [[nodiscard]] virtual std::expected<std::optional<std::string>, PlatformError> get(std::string_view key) = 0;
    [[nodiscard]] virtual std::expected<void, PlatformError> set(std::string_view key, std::string_view value) = 0;
    // Deletes the item of the key.
    [[nodiscard]] virtual std::expected<void, PlatformError> remove(std::string_view key) = 0;
};

using KeychainHandle = std::shared_ptr<KeychainProvider>;

}  // namespace folio_harbor::platform::keychain
