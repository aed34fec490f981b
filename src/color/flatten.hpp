#pragma once

// Straight RGBA composited over white into packed RGB, the first step of every print file
// and soft proof: opaque pixels are copied; others become (c * a + 255 * (255 - a) + 127) / 255.
// Trailing bytes that make no whole pixel are dropped.

#include <cstdint>
#include <span>
#include <vector>

namespace folio_harbor::color {

// In place: the vector ends up 3 bytes a pixel, so a 600 dpi spread is held once.
void flatten_over_white_in_place(std::vector<std::uint8_t>& pixels);
// The same rounded down, (c * a + 255 * (255 - a)) / 255, as the print PDF's pictures are.
void flatten_over_white_rounding_down_in_place(std::vector<std::uint8_t>& pixels);
// The same from one buffer into another, as many whole pixels as both hold.
void flatten_over_white_rounding_down(std::span<const std::uint8_t> rgba, std::span<std::uint8_t> rgb);

// A copy, for callers that keep the RGBA.
[[nodiscard]] std::vector<std::uint8_t> rgba_to_rgb_over_white(std::span<const std::uint8_t> rgba);

}  // namespace folio_harbor::color
