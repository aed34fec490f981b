#pragma once

// Finishing a render: the conversions between straight and premultiplied RGBA.

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "rasterizer/cancel.hpp"
#include "rasterizer/rasterize_error.hpp"

namespace folio_harbor::rasterizer {

// Each whole pixel (r, g, b, a) becomes ((c*a + 127) / 255 for each colour, a); a trailing
// partial pixel is dropped.
[[nodiscard]] std::vector<std::uint8_t> straight_to_premultiplied(std::span<const std::uint8_t> bytes);

// Converts in place: alpha 0 clears the colour, alpha 255 keeps the pixel, otherwise each
// colour becomes min(255, (c*255 + a/2) / a). The flag is read before every pixel whose index
// is a multiple of 262,144; once set, the buffer is released and Cancelled returned.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, RasterizeError> premultiplied_to_straight_cancellable(
    std::vector<std::uint8_t> bytes, CancelFlag cancel);

}  // namespace folio_harbor::rasterizer
