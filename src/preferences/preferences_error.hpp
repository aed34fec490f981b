#pragma once

// The error of the settings store. Its display text is what a settings command replies; its
// code is the key under which the interface finds the translated message.

#include <cstdint>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace folio_harbor::preferences {

inline constexpr std::uint32_t kPreferencesSchemaVersion = 1;

class PreferencesError {
public:
    enum class Kind { Io, Json, UnsupportedVersion, Invalid };

    [[nodiscard]] static PreferencesError io(std::string message);
    [[nodiscard]] static PreferencesError json(std::string message);
    [[nodiscard]] static PreferencesError unsupported_version(std::uint32_t found);
    [[nodiscard]] static PreferencesError invalid(std::string message);

    [[nodiscard]] Kind kind() const { return kind_; }
    // "preferences.io", "preferences.corrupt", "preferences.unsupported_version" or
    // "preferences.invalid".
    [[nodiscard]] std::string_view code() const;
    // The display text, e.g. "invalid preferences value: exportDpi 123 is not one of [...]".
    [[nodiscard]] std::string message() const;
    // The carried message (empty for UnsupportedVersion).
    [[nodiscard]] const std::string& detail() const { return detail_; }
    // The version found (UnsupportedVersion only).
    [[nodiscard]] std::uint32_t found_version() const { return found_version_; }

    friend bool operator==(const PreferencesError&, const PreferencesError&) = default;

private:
    PreferencesError(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}

    Kind kind_;
    std::string detail_;
    std::uint32_t found_version_ = 0;
};

}  // namespace folio_harbor::preferences

template <>
struct fmt::formatter<folio_harbor::preferences::PreferencesError> : fmt::formatter<std::string_view> {
    auto format(const folio_harbor::preferences::PreferencesError& error, fmt::format_context& ctx) const {
        return fmt::formatter<std::string_view>::format(error.message(), ctx);
    }
};
