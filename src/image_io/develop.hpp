#pragma once

// Delivery copies of photos: the stored pixel size, an sRGB JPEG at a size limit with or
// without the location, a JPEG's copy without the location (metadata rewritten, pixels
// untouched), and opaque sRGB pixels at a size limit. Camera RAW files are developed by
// LibRaw. Nothing here writes a file.
//
// Location means every Exif GPS tag and every XMP exif:GPS* property. A downscaled copy is
// upright and says so: orientation 1 in Exif and in XMP, so no reader turns it again.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "image_io/metadata.hpp"

namespace folio_harbor::image_io::develop {

using DevelopSource = std::variant<std::filesystem::path, std::span<const std::uint8_t>>;

template <typename T>
using DevelopResult = std::expected<T, std::string>;

enum class SizeLimit { Off, On };

struct DevelopedRgba {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  // RGBA, sRGB, alpha 255
};

// Stored width and height, both > 0, or none.
[[nodiscard]] std::optional<std::pair<std::int32_t, std::int32_t>> pixel_size(const DevelopSource& source);

// With SizeLimit::On and a maximum below the long edge, downscaled and upright; else full
// size with the source's orientation tags (a developed RAW is upright and tagged 1).
// Quality on the 0..1 scale. Errors: "file url", "unreadable image", "image size", "the
// system could not render this file", "jpeg".
[[nodiscard]] DevelopResult<std::vector<std::uint8_t>> render_jpeg(const DevelopSource& source, SizeLimit limit,
                                                                   std::int32_t max_long_edge, metadata::GpsPolicy gps,
                                                                   double quality);

// Errors: "unreadable image", "jpeg copy: <reason>".
[[nodiscard]] DevelopResult<std::vector<std::uint8_t>> without_gps(std::span<const std::uint8_t> jpeg);

// Upright, never enlarged. Errors as render_jpeg.
[[nodiscard]] DevelopResult<DevelopedRgba> srgb_rgba(const DevelopSource& source, std::int32_t max_long_edge);

}  // namespace folio_harbor::image_io::develop
