#pragma once

// Millimetres to pixels and the rectangles that renders cover: a spread with its bleed, one
// page, the cover, and a region snapped to the sheet's pixel grid.

#include <cstddef>
#include <cstdint>

#include "domain/album/cover.hpp"
#include "domain/spread/spread.hpp"

namespace folio_harbor::rasterizer {

// Rounds half away from zero and saturates to the signed 64-bit range; NaN gives 0.
[[nodiscard]] std::int64_t round_saturating(double value);

// Pixels of a length: max(1, round(mm * dpi / 25.4)), saturating at the 32-bit count.
[[nodiscard]] std::uint32_t px(double mm, std::uint32_t dpi);

// The millimetre rectangle a canvas covers; canvas pixel (0,0) is its top-left corner.
struct CanvasFrame {
    double x_mm = 0.0;
    double y_mm = 0.0;
    double width_mm = 0.0;
    double height_mm = 0.0;

    friend bool operator==(const CanvasFrame&, const CanvasFrame&) = default;

    // The frame of a cover canvas: its trim, front or panels, grown by the wrap (wrap mode)
    // or by the bleed (the other modes).
    [[nodiscard]] static CanvasFrame cover(const domain::album::CoverSpec& cover);
};

// The whole spread including its bleed.
[[nodiscard]] CanvasFrame spread_frame(const domain::album::Spread& spread);
// One page with bleed on all four sides; the inner bleed shows the neighbouring page.
[[nodiscard]] CanvasFrame page_frame(const domain::album::Spread& spread, bool right_page);
// A region snapped to whole pixels of the sheet's grid, clipped to the sheet, at least one
// pixel each way.
[[nodiscard]] CanvasFrame snap_region(const CanvasFrame& sheet, const CanvasFrame& region, std::uint32_t dpi);

}  // namespace folio_harbor::rasterizer
