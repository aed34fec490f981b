/*
 * Computes the print size of a cover: content_frame_mm picks the rectangle, and cover_canvas_mm
 * adds the margin on both sides of each axis and rounds.
 */
#include "preflight/cover_canvas.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace folio_harbor::preflight::cover {

using domain::album::CoverMode;
using domain::album::PhysicalRectMm;

PhysicalRectMm content_frame_mm(const domain::album::CoverSpec& cover) {
    const auto& g = cover.geometry_mm;
    // NaN fails both comparisons, so a trim rectangle with an undefined size is passed over like
    // an empty one.
    if (g.trim_rect_mm.width_mm > 0 && g.trim_rect_mm.height_mm > 0) return g.trim_rect_mm;
    if (cover.mode != CoverMode::Wrap) return g.front_rect;
    constexpr double inf = std::numeric_limits<double>::infinity();
    // Infinities are the neutral start for min and max: the first real coordinate replaces them,
    // whatever its sign.
    double left = inf, top = inf, right = -inf, bottom = -inf;
    const auto take_min = [](double& m, double v) {
        if (!std::isnan(v)) m = std::min(m, v);
    };
    const auto take_max = [](double& m, double v) {
        if (!std::isnan(v)) m = std::max(m, v);
    };
    for (const PhysicalRectMm* r : {&g.back_rect, &g.spine_rect, &g.front_rect}) {
        take_min(left, r->x_mm);
        take_min(top, r->y_mm);
        take_max(right, r->x_mm + r->width_mm);
        take_max(bottom, r->y_mm + r->height_mm);
    }
    // With back 0 to 200, spine 200 to 210 and front 210 to 410, left is 0, right is 410 and the
    // width 410.
    return {left, top, right - left, bottom - top};
}

std::optional<std::array<double, 2>> cover_canvas_mm(const domain::album::Album& album) {
    if (!album.cover) return std::nullopt;
    const auto& cover = *album.cover;
    const PhysicalRectMm frame = content_frame_mm(cover);
    // A negative allowance counts as 0, so the canvas is not made smaller than the frame. A 410 mm
    // frame with a wrap of 15 gives 440.
    const double margin = std::max(cover.mode == CoverMode::Wrap ? cover.wrap_mm : cover.bleed_mm, 0.0);
    const auto round3 = [](double v) { return std::round(v * 1000) / 1000; };
    return std::array<double, 2>{round3(frame.width_mm + 2 * margin), round3(frame.height_mm + 2 * margin)};
}

}  // namespace folio_harbor::preflight::cover
