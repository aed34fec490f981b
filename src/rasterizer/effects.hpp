#pragma once

// Painting the kinds of spread background into a pixmap: solid colour, linear and radial
// gradients, paper texture and a prepared photo layer.

#include <cstdint>
#include <expected>
#include <vector>

#include "domain/spread/background.hpp"
#include "rasterizer/rasterize_error.hpp"
#include "rasterizer/text/color.hpp"
#include "rasterizer/text/pixmap.hpp"

namespace folio_harbor::rasterizer {

struct GradientStop {
    float position = 0.0f;
    Color color;
    friend bool operator==(const GradientStop&, const GradientStop&) = default;
};

// Stops by offset (stable; a NaN compares equal), positions cut to [0, 1] with NaN and
// non-positive offsets at 0; no stops gives white at 0 and black at 1.
[[nodiscard]] std::expected<std::vector<GradientStop>, RasterizeError> gradient_stops(
    const std::vector<domain::album::SpreadGradientStop>& stops);

// The prepared photo of an image background: premultiplied, opaque, the pixmap's size.
struct ImageLayer {
    const Pixmap* photo = nullptr;
    double opacity = 1.0;
    domain::album::BlendMode blend_mode = domain::album::BlendMode::Normal;
};

// Paints the background over the whole pixmap. `layer` is read only for image backgrounds;
// without one they draw nothing.
[[nodiscard]] std::expected<void, RasterizeError> draw_spread_background(
    Pixmap& pixmap, std::uint32_t dpi, const domain::album::SpreadBackground& background, const ImageLayer* layer);

}  // namespace folio_harbor::rasterizer
