/*
 * Checks a template in two independent steps: its path by extension, its text by size, JSON syntax
 * and format marker. Each check returns either success or a TemplateError, whose kind maps to a
 * stable code and whose detail says more. Nothing here touches the disk, and the parsed JSON is
 * discarded once the marker has been seen.
 */
#include "domain/album/template_text.hpp"

#include <fmt/format.h>

#include "json/parse.hpp"
#include "text/ascii_case.hpp"

namespace folio_harbor::domain::album {

std::string_view TemplateError::code() const {
    switch (kind) {
        case Kind::BadExtension: return "TEMPLATE_BAD_EXTENSION";
        case Kind::TooLarge: return "TEMPLATE_TOO_LARGE";
        case Kind::InvalidJson: return "TEMPLATE_INVALID_JSON";
        case Kind::BadFormat: return "TEMPLATE_BAD_FORMAT";
        case Kind::ReadFailed: return "TEMPLATE_READ_FAILED";
        // Leaves the switch for the final return, so that every path returns a value. A new kind
        // needs its own case, or it too would report the write code.
        case Kind::WriteFailed: break;
    }
    return "TEMPLATE_WRITE_FAILED";
}

TemplateError TemplateError::too_large() { return TemplateError{Kind::TooLarge, "template exceeds 2 MB"}; }

std::string_view path_extension(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    // The directory part is cut off first, so a dot in a folder name does not count: "a.b/file"
    // has no extension, and "a/my.book.albumtemplate" has "albumtemplate". The result is a view
    // into path and lives no longer than its text.
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    return name.substr(dot + 1);
}

bool has_extension(std::string_view path, std::string_view extension) {
    return text::equals_ignoring_ascii_case(path_extension(path), extension);
}

std::expected<void, TemplateError> ensure_extension(std::string_view path) {
    if (has_extension(path, kTemplateExtension)) return {};
    return std::unexpected(
        TemplateError{TemplateError::Kind::BadExtension, fmt::format("expected a .{} file", kTemplateExtension)});
}

std::expected<void, TemplateError> validate_template_json(std::string_view text) {
    // Size is tested before parsing, so an oversized text costs no parse. Exactly 2'097'152 bytes
    // still pass.
    if (text.size() > kMaxTemplateBytes) return std::unexpected(TemplateError::too_large());
    auto parsed = json::parse(text);
    if (!parsed) return std::unexpected(TemplateError{TemplateError::Kind::InvalidJson, parsed.error().message()});
    const json::Value* format = parsed->find("format");
    const auto marker = format != nullptr ? format->as_str() : std::nullopt;
    // A missing key, a value that is not a string and a different string all end here. Unlike the
    // extension, the marker must match in case.
    if (!marker || *marker != kTemplateFormatMarker) {
        return std::unexpected(TemplateError{TemplateError::Kind::BadFormat,
                                             fmt::format("missing \"format\": \"{}\"", kTemplateFormatMarker)});
    }
    return {};
}

}  // namespace folio_harbor::domain::album
