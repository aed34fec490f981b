#pragma once

// The error of the platform services whose failures reach other areas (the keychain).
// Callers put its message behind their own code, e.g. "account.keychain: " + message().

#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace folio_harbor::platform {

class PlatformError {
public:
    enum class Kind {
        EmptyKey,  // the credential key was empty
        Keychain,  // any other keychain failure, with a text
    };

    [[nodiscard]] static PlatformError empty_key();
    [[nodiscard]] static PlatformError keychain(std::string text);

    [[nodiscard]] Kind kind() const { return kind_; }
    // The text carried by Keychain; empty for EmptyKey.
    [[nodiscard]] const std::string& detail() const { return detail_; }
    // "credential key cannot be empty" or "keychain error: " + detail.
    [[nodiscard]] std::string message() const;

    friend bool operator==(const PlatformError&, const PlatformError&) = default;

private:
    PlatformError(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}

    Kind kind_;
    std::string detail_;
};

}  // namespace folio_harbor::platform

template <>
struct fmt::formatter<folio_harbor::platform::PlatformError> : fmt::formatter<std::string_view> {
    auto format(const folio_harbor::platform::PlatformError& error, fmt::format_context& ctx) const {
        return fmt::formatter<std::string_view>::format(error.message(), ctx);
    }
};
