#pragma once

// A decoded picture as the writers and the resampler take it: straight RGBA 8-bit, rows
// top to bottom, no padding.

#include <cstdint>
#include <vector>

#include "color/convert_to_srgb.hpp"
#include "image_io/resample.hpp"

namespace folio_harbor::image_io {

struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;

    [[nodiscard]] RgbaView view() const { return {pixels.data(), width, height, std::size_t(width) * 4}; }
};

// The picture turned upright for an EXIF orientation 1..8 (others are left as 1).
[[nodiscard]] RgbaImage apply_orientation(RgbaImage image, std::uint16_t orientation);
// The same for a picture of any layout and depth.
[[nodiscard]] color::DecodedImage apply_orientation(color::DecodedImage image, std::uint16_t orientation);

// Whether the orientation swaps width and height (5..8).
[[nodiscard]] constexpr bool swaps_sides(std::uint16_t orientation) { return orientation >= 5 && orientation <= 8; }

// An EXIF orientation in 1..8, else 1.
[[nodiscard]] constexpr std::uint16_t valid_orientation(std::int64_t value) {
    return value >= 1 && value <= 8 ? static_cast<std::uint16_t>(value) : 1;
}

}  // namespace folio_harbor::image_io
