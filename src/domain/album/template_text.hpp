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

// Why a template name, text or file was refused: an upper-case code and a detail.
struct TemplateError {
    enum class Kind { BadExtension, TooLarge, InvalidJson, BadFormat, ReadFailed, WriteFailed };
    Kind kind;
    std::string detail;

    // "TEMPLATE_BAD_EXTENSION", "TEMPLATE_TOO_LARGE", "TEMPLATE_INVALID_JSON",
    // "TEMPLATE_BAD_FORMAT", "TEMPLATE_READ_FAILED" or "TEMPLATE_WRITE_FAILED".
    [[nodiscard]] std::string_view code() const;
    // TooLarge with "template exceeds 2 MB".
    [[nodiscard]] static TemplateError too_large();
    friend bool operator==(const TemplateError&, const TemplateError&) = default;
};

// The extension of a path's last component: the text after its last dot; none when the
// component has no dot or its only dot is its first character.
[[nodiscard]] std::string_view path_extension(std::string_view path);
// Whether the extension equals `extension` without regard to ASCII case.
[[nodiscard]] bool has_extension(std::string_view path, std::string_view extension);

// Success, or BadExtension "expected a .albumtemplate file".
[[nodiscard]] std::expected<void, TemplateError> ensure_extension(std::string_view path);

// In order: at most 2 MB (TooLarge); one JSON value (InvalidJson, with the parser's message);
// an object whose "format" is exactly the marker (BadFormat).
[[nodiscard]] std::expected<void, TemplateError> validate_template_json(std::string_view text);

}  // namespace folio_harbor::domain::album
