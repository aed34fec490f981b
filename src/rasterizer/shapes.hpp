#pragma once

// Shape elements (rectangles, ellipses, rules) and the compositing helpers image painting
// shares with them: layers drawn with opacity, blend mode and transform, element rotation,
// paint colours with opacity and the opaque-colour merge of layered export.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>

#include "domain/spread/enums.hpp"
#include "domain/spread/shape_element.hpp"
#include "rasterizer/rasterize_error.hpp"
#include "rasterizer/text/color.hpp"
#include "rasterizer/text/pixmap.hpp"

namespace folio_harbor::rasterizer {

// x' = a*x + c*y + e, y' = b*x + d*y + f.
struct Transform {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;
    friend bool operator==(const Transform&, const Transform&) = default;
};

// Turns by `degrees` (clockwise on the page, y down) about (cx, cy); exactly 0 is the identity.
[[nodiscard]] Transform rotation_transform(float degrees, float cx, float cy);

// Colour bytes rounded; alpha * opacity rounded and at least 1/255.
[[nodiscard]] Color apply_opacity(const Color& color, float opacity);

// Draws `source` at (round(x), round(y)) through `transform`, bilinear, with the opacity and
// blend mode. A source wider than 536,870,911 or with a short buffer is not drawn.
[[nodiscard]] std::expected<void, RasterizeError> draw_layer(Pixmap& target, const Pixmap& source,
                                                             domain::album::BlendMode mode, const Transform& transform,
                                                             float x, float y, float opacity);

// B with every pixel that A covers (premultiplied alpha > 0) replaced by A's colour made
// straight, opaque.
[[nodiscard]] Pixmap opaque_colour(std::span<const std::uint8_t> a, const Pixmap& b);

// The keyline ring of an image frame on a transparent W x H pixmap: b pixels wide inside the
// frame's rectangle or inscribed oval (the whole shape when the ring would close), in the
// colour as parsed, then cut to corner radius r when r > 0. None when W, H or b is not
// positive. InvalidGeometry "invalid keyline" when the path cannot be built.
[[nodiscard]] std::expected<std::optional<Pixmap>, RasterizeError> border_layer(std::uint32_t width,
                                                                                std::uint32_t height,
                                                                                std::string_view colour,
                                                                                domain::album::FrameShape shape,
                                                                                float b, float radius);

// Paints the shape onto the target at the opacity, origin in spread millimetres.
[[nodiscard]] std::expected<void, RasterizeError> paint_shape(Pixmap& target, std::uint32_t dpi,
                                                              const domain::album::ShapeElement& shape,
                                                              double origin_x_mm, double origin_y_mm, float opacity);

// Paints the shape at its own opacity; a filled and stroked shape that is partly transparent
// goes through one layer, so the stroke does not darken where it overlaps the fill.
[[nodiscard]] std::expected<void, RasterizeError> draw_shape_into(Pixmap& target, std::uint32_t dpi,
                                                                  const domain::album::ShapeElement& shape,
                                                                  double origin_x_mm, double origin_y_mm);

}  // namespace folio_harbor::rasterizer
