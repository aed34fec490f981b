#pragma once

// The outline of an image frame cut into its premultiplied pixmap: a rectangle with rounded
// corners and feathered edges, or the inscribed ellipse feathered all round.

#include <expected>
#include <optional>

#include "domain/spread/effects.hpp"
#include "domain/spread/enums.hpp"
#include "rasterizer/rasterize_error.hpp"
#include "rasterizer/text/pixmap.hpp"

namespace folio_harbor::rasterizer {

// Rect: the corner mask of `corner_radius` pixels, then, with feather edges, the edge feather
// of `feather_width` pixels. Ellipse: the ellipse mask, then, with feather edges (whatever
// their flags), the ellipse feather. The first error stops it.
[[nodiscard]] std::expected<void, RasterizeError> apply_frame_shape(
    Pixmap& pixmap, domain::album::FrameShape shape, const std::optional<domain::album::FeatherEdges>& feather_edges,
    float corner_radius, float feather_width);

// Keeps the anti-aliased ellipse inscribed in the pixmap; InvalidGeometry "invalid ellipse
// mask" when it cannot be drawn. An empty pixmap is left as it is.
[[nodiscard]] std::expected<void, RasterizeError> apply_ellipse_mask(Pixmap& pixmap);

// Fades the inscribed ellipse's rim over `width` pixels (smoothstep of the distance to the
// rim); pixels whose centre is on or outside the ellipse become transparent. Width ≤ 0 does
// nothing.
void apply_ellipse_feather(Pixmap& pixmap, float width);

struct EllipseDistance {
    double distance = 0.0;
    double squared = 0.0;
};

// Distance from (px, py), relative to the centre, to the ellipse with semi-axes a and b
// (closest point by four rounds of an evolute iteration); only |px| and |py| matter.
[[nodiscard]] EllipseDistance ellipse_distance(double px, double py, double a, double b);

}  // namespace folio_harbor::rasterizer
