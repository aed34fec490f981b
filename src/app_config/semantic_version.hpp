#pragma once

// A semantic version (major.minor.patch[-pre-release][+build]) with its ordering.

#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace folio_harbor::config {

struct SemanticVersion {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    std::string pre_release;  // dot-separated identifiers, empty when none
    std::string build;        // build metadata, empty when none; ignored by the ordering

    static std::expected<SemanticVersion, std::string> parse(std::string_view text);
    std::string to_string() const;

    // Precedence: numbers first; a pre-release orders before its release; pre-release
    // identifiers compare numerically when both are numeric, else as text, numeric first.
    friend std::strong_ordering operator<=>(const SemanticVersion& a, const SemanticVersion& b);
    friend bool operator==(const SemanticVersion& a, const SemanticVersion& b) { return (a <=> b) == 0; }
};

}  // namespace folio_harbor::config
