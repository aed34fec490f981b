#pragma once

// The checks on an album template file's name and text. The text itself is the interface's
// custom-template record; here only its size, that it is JSON, and its format marker count.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

namespace folio_harbor::domain::album {

inline constexpr std::string_view kTemplateExtension = "albumtemplate";
inline constexpr std::string_view kTemplateFormatMarker = "folioharbor.template";
// The largest template accepted, in bytes (2 MB).
inline constexpr std::size_t kMaxTemplateBytes = 2'097'152;

// Every failure is one reply text: an upper-case code, a colon, a blank and a detail.
inline constexpr std::string_view kTemplateBadExtension = "TEMPLATE_BAD_EXTENSION";
inline constexpr std::string_view kTemplateTooLarge = "TEMPLATE_TOO_LARGE";
inline constexpr std::string_view kTemplateInvalidJson = "TEMPLATE_INVALID_JSON";
inline constexpr std::string_view kTemplateBadFormat = "TEMPLATE_BAD_FORMAT";
inline constexpr std::string_view kTemplateReadFailed = "TEMPLATE_READ_FAILED";
inline constexpr std::string_view kTemplateWriteFailed = "TEMPLATE_WRITE_FAILED";

// "<code>: <detail>"
[[nodiscard]] std::string template_error(std::string_view code, std::string_view detail);
// "TEMPLATE_TOO_LARGE: template exceeds 2 MB"
[[nodiscard]] std::string template_too_large_error();

// The extension of a path's last component: the text after its last dot; none when the
// component has no dot or its only dot is its first character.
[[nodiscard]] std::string_view path_extension(std::string_view path);
// Whether the extension equals `extension` without regard to ASCII case.
[[nodiscard]] bool has_extension(std::string_view path, std::string_view extension);

// Success, or "TEMPLATE_BAD_EXTENSION: expected a .albumtemplate file".
[[nodiscard]] std::expected<void, std::string> ensure_extension(std::string_view path);

// In order: at most 2 MB; one JSON value; an object whose "format" is exactly the marker.
[[nodiscard]] std::expected<void, std::string> validate_template_json(std::string_view text);

}  // namespace folio_harbor::domain::album
