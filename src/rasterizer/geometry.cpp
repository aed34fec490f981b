/*
 * Turns millimetre lengths into whole pixels and works out the millimetre rectangles that canvases
 * cover. px and snap_region both round through round_saturating, so a snapped region falls on the
 * same grid that px gives the sheet. Frames keep the coordinates of the spread or cover they come
 * from, so a bleed or wrap can make their origin negative.
 */
#include "rasterizer/geometry.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace folio_harbor::rasterizer {
namespace {

constexpr double kMmPerInch = 25.4;

CanvasFrame frame_of(const domain::album::PhysicalRectMm& r) { return {r.x_mm, r.y_mm, r.width_mm, r.height_mm}; }

bool has_area(const domain::album::PhysicalRectMm& r) { return r.width_mm > 0.0 && r.height_mm > 0.0; }

}  // namespace

std::int64_t round_saturating(double value) {
    // NaN fails both range checks below and would reach the cast, which is undefined for it.
    if (std::isnan(value)) {
        return 0;
    }
    // Adding the largest double below one half keeps 0.49999999999999994 from rounding up.
    const double rounded = std::trunc(value + std::copysign(0.49999999999999994, value));
    constexpr double kMax = 9223372036854775807.0;  // 2^63 as a double
    // 2^63 is one more than the largest int64, so equality must saturate too; casting it would be
    // undefined.
    if (rounded >= kMax) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (rounded <= -kMax) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(rounded);
}

std::uint32_t px(double mm, std::uint32_t dpi) {
    // 210 mm at 300 dpi is 2480.31 and gives 2480; a zero, negative or NaN length gives 1.
    const std::int64_t n = std::max<std::int64_t>(1, round_saturating(mm * (dpi / kMmPerInch)));
    return static_cast<std::uint32_t>(std::min<std::int64_t>(n, std::numeric_limits<std::uint32_t>::max()));
}

CanvasFrame CanvasFrame::cover(const domain::album::CoverSpec& cover) {
    using domain::album::CoverMode;
    const auto& g = cover.geometry_mm;
    // Outside wrap mode the printed piece carries only its bleed around the panel.
    const double edge = cover.mode == CoverMode::Wrap ? cover.wrap_mm : cover.bleed_mm;
    CanvasFrame rect;
    double m = cover.wrap_mm;
    // A trim rectangle with area wins over the panels in every mode.
    if (has_area(g.trim_rect_mm)) {
        rect = frame_of(g.trim_rect_mm);
        m = edge;
    } else if (cover.mode == CoverMode::FrontPanel || cover.mode == CoverMode::Window) {
        rect = frame_of(g.front_rect);
        m = cover.bleed_mm;
    } else {
        // fmin and fmax pass over a NaN operand, so a NaN coordinate is ignored.
        double left = NAN, top = NAN, right = NAN, bottom = NAN;
        for (const auto* r : {&g.back_rect, &g.spine_rect, &g.front_rect}) {
            left = std::fmin(left, r->x_mm);
            top = std::fmin(top, r->y_mm);
            right = std::fmax(right, r->x_mm + r->width_mm);
            bottom = std::fmax(bottom, r->y_mm + r->height_mm);
        }
        // Panels at 0 to 200, 200 to 210 and 210 to 410 join into x = 0, width 410; a wrap of 20
        // then gives x = -20, width 450.
        rect = {left, top, right - left, bottom - top};
    }
    // A NaN or negative margin counts as none, so the frame is never smaller than its rectangle.
    m = std::isnan(m) ? 0.0 : std::max(0.0, m);
    return {rect.x_mm - m, rect.y_mm - m, rect.width_mm + 2 * m, rect.height_mm + 2 * m};
}

CanvasFrame spread_frame(const domain::album::Spread& spread) {
    return frame_of(spread.geometry_mm.spread_bleed_rect_mm);
}

CanvasFrame page_frame(const domain::album::Spread& spread, bool right_page) {
    const auto& b = spread.geometry_mm.spread_bleed_rect_mm;
    const double w = spread.geometry_mm.single_page_width_mm;
    // Relies on the bleed rectangle starting at minus the bleed. With x = -3 and pages 200 wide,
    // the left page spans -3 to 203 and the right one 197 to 403.
    return {right_page ? b.x_mm + w : b.x_mm, b.y_mm, w - 2 * b.x_mm, b.height_mm};
}

CanvasFrame snap_region(const CanvasFrame& sheet, const CanvasFrame& region, std::uint32_t dpi) {
    const double k = dpi / kMmPerInch;
    const std::int64_t wp = px(sheet.width_mm, dpi);
    const std::int64_t hp = px(sheet.height_mm, dpi);
    // Stopping at wp - 1 leaves at least one pixel to the right, so the width's clamp below keeps
    // a valid range of 1 to wp - x0. The rows work the same way.
    const std::int64_t x0 = std::clamp<std::int64_t>(round_saturating((region.x_mm - sheet.x_mm) * k), 0, wp - 1);
    const std::int64_t y0 = std::clamp<std::int64_t>(round_saturating((region.y_mm - sheet.y_mm) * k), 0, hp - 1);
    const std::int64_t w = std::clamp<std::int64_t>(round_saturating(region.width_mm * k), 1, wp - x0);
    const std::int64_t h = std::clamp<std::int64_t>(round_saturating(region.height_mm * k), 1, hp - y0);
    // Converts the whole pixel counts back to millimetres; k is a divisor here, so dpi must be
    // above 0.
    return {sheet.x_mm + double(x0) / k, sheet.y_mm + double(y0) / k, double(w) / k, double(h) / k};
}

}  // namespace folio_harbor::rasterizer
