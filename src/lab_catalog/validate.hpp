#pragma once

// The rules every catalog document passes before the program uses it, and the reading and
// ordering of version texts. The rules run in a fixed order, depth first; the first that
// fails is the result, Schema with its text (the dash between bounds is an en dash).

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "lab_catalog/catalog_error.hpp"
#include "lab_catalog/schema.hpp"

namespace folio_harbor::lab_catalog {

using Version = std::array<std::uint32_t, 3>;
using Check = std::expected<void, CatalogError>;

// The application version that catalogs' `minAppVersion` is compared with.
inline constexpr std::string_view kAppVersion = "0.9.3";

// Reads and validates a document.
[[nodiscard]] std::expected<LabCatalogManifest, CatalogError> parse_and_validate(std::string_view bytes);

[[nodiscard]] Check validate_manifest(const LabCatalogManifest& manifest);
[[nodiscard]] Check validate_product(const LabProduct& product, const std::map<std::string, CatalogAsset>& assets);
[[nodiscard]] Check validate_paper(const LabPaper& paper, const std::map<std::string, CatalogAsset>& assets);
[[nodiscard]] Check validate_template(const LabCoverOption& option, std::span<const LabSize> sizes);
[[nodiscard]] Check validate_window(const CoverTemplate& cover_template);
[[nodiscard]] Check validate_spine(const SpineRule& rule);

[[nodiscard]] Check ensure(bool condition, std::string_view text);
// 1–64 of a-z, 0-9 and "-": "<field> must be 1–64 lowercase ASCII letters, digits or hyphens".
[[nodiscard]] Check ensure_id(std::string_view value, std::string_view field);
// Not blank once trimmed, at most 120 code points: "<field> must be 1–120 characters".
[[nodiscard]] Check ensure_name(std::string_view value, std::string_view field);
// Whether the id has the identifier form (the test of ensure_id).
[[nodiscard]] bool is_identifier(std::string_view value);
// Whether the text is 64 lower-case hexadecimal digits.
[[nodiscard]] bool is_sha256_hex(std::string_view value);

// "major.minor.patch", each an optional "+" and decimal digits up to 4294967295.
[[nodiscard]] std::optional<Version> parse_version(std::string_view text);

}  // namespace folio_harbor::lab_catalog
