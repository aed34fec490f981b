/*
 * Draws a crop of a decoded photo at an exact pixel size. A view is checked first, then takes one
 * of two ways: with an angle the fractional crop goes to the straightening code, without one it is
 * snapped to whole pixels and resampled. Mirroring comes last, on the finished pixels, which is
 * why the angle is settled with the mirrors in mind before anything is drawn.
 */
#include "rasterizer/screen_view.hpp"

#include <algorithm>
#include <cmath>

#include "rasterizer/elements.hpp"
#include "rasterizer/geometry.hpp"
#include "rasterizer/straighten.hpp"

namespace folio_harbor::rasterizer {
namespace {

constexpr double kSlack = 0.000001;
constexpr double kMaxAngle = 15.0;

// The crop's pixel span along one side of n pixels: start and length, at least 1 pixel and
// inside the photo.
std::pair<std::uint32_t, std::uint32_t> pixel_span(double start, double length, std::uint32_t n) {
    // Counting an empty side as one pixel keeps the upper bound side - 1 from going negative.
    const std::int64_t side = std::max<std::int64_t>(1, n);
    const std::int64_t first =
        std::min<std::int64_t>(round_saturating(std::clamp(start, 0.0, 1.0) * static_cast<double>(n)), side - 1);
    // Start and length are rounded apart, so together they could pass the edge; the length is cut
    // to what is left. With n = 100, start 0.996 and length 0.004 give first 99 and size 1.
    const std::int64_t size = std::clamp<std::int64_t>(round_saturating(std::min(length, 1.0) * static_cast<double>(n)),
                                                       1, std::max<std::int64_t>(1, side - first));
    return {static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(size)};
}

}  // namespace

std::optional<ScreenView> ScreenView::validated(const ScreenView& view) {
    const bool sides = view.output_width >= 1 && view.output_width <= kScreenViewMaxSide && view.output_height >= 1 &&
                       view.output_height <= kScreenViewMaxSide;
    // The pixel limit is tighter than the side limit: 8192 × 4882 passes with 39,993,344 pixels,
    // 8192 × 4883 does not.
    if (!sides || std::uint64_t(view.output_width) * view.output_height > kScreenViewMaxPixels) return std::nullopt;
    // This must come before the range tests, since a NaN compares false and would slip through the
    // ones written with < and >.
    for (const double v : {view.crop_x, view.crop_y, view.crop_width, view.crop_height, view.angle_deg}) {
        if (!std::isfinite(v)) return std::nullopt;
    }
    if (view.crop_x < -kSlack || view.crop_y < -kSlack) return std::nullopt;
    if (!(view.crop_width > 0.0) || !(view.crop_height > 0.0)) return std::nullopt;
    if (view.crop_x + view.crop_width > 1.0 + kSlack || view.crop_y + view.crop_height > 1.0 + kSlack) {
        return std::nullopt;
    }
    return view;
}

std::expected<std::vector<std::uint8_t>, RasterizeError> render_screen_view(const DecodedPhoto& photo,
                                                                            const ScreenView& view) {
    if (!ScreenView::validated(view))
        return std::unexpected(RasterizeError::invalid_geometry("screen view out of range"));
    // Validation accepts any finite angle, so 40 degrees is not an error but is drawn as 15.
    double angle = std::clamp(view.angle_deg, -kMaxAngle, kMaxAngle);
    // One mirror turns the picture's sense of rotation around.
    if (view.mirror_left_right != view.mirror_top_bottom) angle = -angle;

    std::expected<std::vector<std::uint8_t>, RasterizeError> pixels;
    if (angle != 0.0) {
        const domain::album::SpreadPhotoCropRect crop{view.crop_x, view.crop_y, view.crop_width, view.crop_height};
        pixels = render_straightened(photo, crop, view.output_width, view.output_height, angle);
    } else {
        const auto [left, width] = pixel_span(view.crop_x, view.crop_width, photo.width());
        const auto [top, height] = pixel_span(view.crop_y, view.crop_height, photo.height());
        pixels = resize_region(photo, CropBox{double(left), double(top), double(width), double(height)},
                               view.output_width, view.output_height);
    }
    // An error leaves here, as there is no buffer to mirror.
    if (!pixels) return pixels;
    if (view.mirror_left_right || view.mirror_top_bottom) {
        const Mirror mirror = view.mirror_left_right && view.mirror_top_bottom ? Mirror::Both
                              : view.mirror_left_right                         ? Mirror::Horizontal
                                                                               : Mirror::Vertical;
        mirror_rgba(*pixels, view.output_width, view.output_height, mirror);
    }
    return pixels;
}

}  // namespace folio_harbor::rasterizer
