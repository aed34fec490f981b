#pragma once

// A lab's cover template as the cover editor lays it over the canvas: the file (PNG, JPEG,
// TIFF, recognised by its content, or a Photoshop file, read through our own reader of its
// flattened picture) decoded to sRGB RGBA, scaled down so that its longer side is at most
// 2,400 pixels, and handed back as a PNG data address with both sizes. Nothing is written and
// nothing is kept: the overlay is a guide that no export reads.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "json/record.hpp"

namespace folio_harbor::export_engine::cover_template {

// A file of exactly this many bytes is still read.
inline constexpr std::uint64_t kMaxFileBytes = 268'435'456;
inline constexpr std::uint32_t kMaxSidePx = 2'400;

struct LoadedCoverTemplate {
    std::string data_url;  // "data:image/png;base64,..."
    std::uint32_t width_px = 0;
    std::uint32_t height_px = 0;
    std::uint32_t source_width_px = 0;
    std::uint32_t source_height_px = 0;
};
const json::Fields<LoadedCoverTemplate>& json_record(json::Tag<LoadedCoverTemplate>);

struct CoverTemplateError {
    enum class Kind { UnsupportedFormat, TooLarge, Unreadable };
    Kind kind = Kind::Unreadable;
    std::string detail;  // the extension, or why the file cannot be read

    // "cover template format is not supported: tga", "cover template file is too large",
    // "cover template could not be read: ..."
    [[nodiscard]] std::string text() const;
    // "cover_template_unsupported", "cover_template_too_large", "cover_template_decode"
    [[nodiscard]] std::string_view code() const;
    // The command's error text: the code, ": " and the text.
    [[nodiscard]] std::string reply_text() const;
};

// The lower-case extension of the path's last component: empty without a dot, for a name
// that only starts with one, for "..", a path that ends in a separator, or text that is not
// UTF-8.
[[nodiscard]] std::string template_extension(const std::filesystem::path& path);

// The template of the file at `path` (links followed).
[[nodiscard]] std::expected<LoadedCoverTemplate, CoverTemplateError> load_cover_template(
    const std::filesystem::path& path);

// The same for a file already opened for reading, named by its extension.
[[nodiscard]] std::expected<LoadedCoverTemplate, CoverTemplateError> load_cover_template_from(
    int fd, std::string_view extension);

}  // namespace folio_harbor::export_engine::cover_template
