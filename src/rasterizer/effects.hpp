#pragma once

// Painting the kinds of spread background into a pixmap: solid colour, linear and radial
// gradients, paper texture and a prepared photo layer; and the two edge treatments of an
// element's own pixmap, the edge feather and the rounded-corner mask.

#include <cstdint>
#include <expected>
#include <vector>

#include "domain/spread/background.hpp"
#include "domain/spread/effects.hpp"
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

// t² (3 − 2t): the fade of the edge and ellipse feathers, for t in [0, 1].
[[nodiscard]] float smoothstep(float t);

// Fades the flagged edges of a premultiplied pixmap over `width` pixels: each pixel is scaled
// (all four bytes) by the smallest smoothstep of distance / width over the flagged edges, so
// border pixels of a flagged edge become transparent and pixels `width` inside stay as they
// are. A width of 0 or less, or no flagged edge, changes nothing.
void apply_edge_feather(Pixmap& pixmap, const domain::album::FeatherEdges& edges, float width);

// Clips a premultiplied pixmap to a rounded rectangle of corner radius min(radius, w/2, h/2)
// (anti-aliased). A radius of 0 or less changes nothing; a path that cannot be drawn is
// InvalidGeometry "invalid corner-radius path".
[[nodiscard]] std::expected<void, RasterizeError> apply_corner_radius_mask(Pixmap& pixmap, float radius);

}  // namespace folio_harbor::rasterizer
