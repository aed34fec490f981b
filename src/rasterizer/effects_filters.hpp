#pragma once

// The pixel filters of element effects: the drop shadow (the source's alpha spread by a
// square max filter, blurred by three box passes, coloured and drawn offset) with its two
// one-channel helpers, and the tone-filter presets of image elements.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "domain/spread/effects.hpp"
#include "rasterizer/rasterize_error.hpp"
#include "rasterizer/shapes.hpp"
#include "rasterizer/text/pixmap.hpp"

namespace folio_harbor::rasterizer {

// Entry i is the largest of values[i - n .. i + n], positions outside counting as 0; constant
// time per value whatever n is.
[[nodiscard]] std::vector<std::uint8_t> sliding_max(std::span<const std::uint8_t> values, std::size_t n);

// Blurs a width × height plane (one byte a pixel) in place with a (2r + 1)-wide box, rows
// then columns, edge values repeating, sums divided with truncation.
void box_blur(std::span<std::uint8_t> plane, std::uint32_t width, std::uint32_t height, std::uint32_t r);

// The pixel sizes of a shadow at a resolution: spread S, blur B, the margin S + 3B it adds
// round the source on every side, and the offset.
struct ShadowGeometry {
    std::uint64_t spread = 0;
    std::uint64_t blur = 0;
    std::uint64_t margin = 0;
    std::int32_t offset_x = 0;
    std::int32_t offset_y = 0;
};
[[nodiscard]] ShadowGeometry shadow_geometry(const domain::album::DropShadowSpec& spec, std::uint32_t dpi);

// The shadow of `source` (its alpha only) as a premultiplied pixmap of the source's size
// grown by the margin on every side, in the shadow's colour at full opacity. Errors: the
// colour (InvalidColor), "shadow too large", "invalid shadow size", "invalid shadow buffer".
[[nodiscard]] std::expected<Pixmap, RasterizeError> shadow_pixmap(const Pixmap& source,
                                                                  const domain::album::DropShadowSpec& spec,
                                                                  std::uint32_t dpi);

// Casts the shadow of `source`, placed with its top-left corner at (x, y) of the target under
// `transform`, onto the target at the shadow's opacity (clamped to [0, 1]; nothing is drawn at
// 0), source-over, bilinear.
[[nodiscard]] std::expected<void, RasterizeError> draw_drop_shadow(Pixmap& target, const Pixmap& source,
                                                                   const domain::album::DropShadowSpec& spec,
                                                                   std::uint32_t dpi, float x, float y,
                                                                   const Transform& transform);

// Moves the colours of a premultiplied pixmap toward the preset's look by the intensity
// (clamped to [0, 1]); alpha and transparent pixels are kept. Never fails.
void apply_tone_filter(Pixmap& pixmap, const domain::album::ToneFilterSpec& spec);

}  // namespace folio_harbor::rasterizer
