/*
 * Turns page size, margins and gutter into the rectangles of a two-page spread, and defines the
 * JSON tables for those records. Inputs are rounded to 0.001 mm first and derived sums are rounded
 * again, which removes the floating-point residue of the arithmetic. The origin is the top left
 * corner of the trimmed left page, with x running across both pages.
 */
#include "domain/spread/geometry.hpp"

#include <algorithm>
#include <cmath>

namespace folio_harbor::domain::album {

// Scales to thousandths, rounds to a whole number and scales back: 3.0004 becomes 3000.4, then
// 3000, then 3.0.
double round_mm(double value_mm) {
    // std::round rounds halves away from zero.
    return std::round(value_mm * 1000.0) / 1000.0;
}

SpreadGeometryMm spread_geometry_from_inputs(const SpreadGeometryInputs& in) {
    const double w = round_mm(in.page_width_mm);
    const double h = round_mm(in.page_height_mm);
    const double bleed_top = round_mm(in.bleed_top_mm);
    const double bleed_bottom = round_mm(in.bleed_bottom_mm);
    const double bleed_outer = round_mm(in.bleed_outer_mm);
    const double safe_top = round_mm(in.safe_top_mm);
    const double safe_bottom = round_mm(in.safe_bottom_mm);
    const double safe_outer = round_mm(in.safe_outer_mm);
    // Both values are rounded from the raw width, so twice the half can differ from the whole: a
    // gutter of 0.0014 gives 0.001 for each.
    const double half_gutter = round_mm(in.gutter_width_mm * 0.5);
    const double gutter = round_mm(in.gutter_width_mm);

    const double spread_width = round_mm(2.0 * w);
    // A page 200 wide with an outer margin of 10 and a gutter of 10 leaves 200 - 10 - 5 = 185.
    // Margins larger than the page give a width of 0, not a negative one; the height is clamped
    // the same way.
    const double safe_width = round_mm(std::max(0.0, w - safe_outer - half_gutter));
    const double safe_height = round_mm(std::max(0.0, h - safe_top - safe_bottom));

    SpreadGeometryMm g;
    g.single_page_width_mm = w;
    g.single_page_height_mm = h;
    g.spread_trim_rect_mm = {0.0, 0.0, spread_width, h};
    // 0.0 - x keeps a zero bleed at +0.0, so it is written as 0.0 and not -0.0.
    g.spread_bleed_rect_mm = {0.0 - bleed_outer, 0.0 - bleed_top, round_mm(spread_width + 2.0 * bleed_outer),
                              round_mm(h + bleed_top + bleed_bottom)};
    g.left_page_trim_rect_mm = {0.0, 0.0, w, h};
    g.right_page_trim_rect_mm = {w, 0.0, w, h};
    g.left_page_safe_rect_mm = {safe_outer, safe_top, safe_width, safe_height};
    // The safe area starts past the gutter half, at 205 for the page above, and ends at 390, the
    // outer margin short of the 400 wide spread. The left page mirrors this from 10 to 195.
    g.right_page_safe_rect_mm = {round_mm(w + half_gutter), safe_top, safe_width, safe_height};
    // The zone straddles the fold: a gutter of 10 on 200 wide pages runs from 195 to 205.
    g.gutter_zone_rect_mm = {round_mm(w - half_gutter), 0.0, gutter, h};
    g.center_fold_x_mm = w;
    return g;
}

using json::field;
using json::Fields;
using json::Tag;

const Fields<PhysicalDimensions>& json_record(Tag<PhysicalDimensions>) {
    static const Fields<PhysicalDimensions> fields{
        "PhysicalDimensions",
        field("widthMm", &PhysicalDimensions::width_mm),
        field("heightMm", &PhysicalDimensions::height_mm),
    };
    return fields;
}

const Fields<PhysicalRectMm>& json_record(Tag<PhysicalRectMm>) {
    static const Fields<PhysicalRectMm> fields{
        "PhysicalRectMm",
        field("xMm", &PhysicalRectMm::x_mm),
        field("yMm", &PhysicalRectMm::y_mm),
        field("widthMm", &PhysicalRectMm::width_mm),
        field("heightMm", &PhysicalRectMm::height_mm),
    };
    return fields;
}

const Fields<SpreadGeometryMm>& json_record(Tag<SpreadGeometryMm>) {
    using G = SpreadGeometryMm;
    // The rectangle members are written as nested objects through the PhysicalRectMm table above.
    static const Fields<G> fields{
        "SpreadGeometryMm",
        field("singlePageWidthMm", &G::single_page_width_mm),
        field("singlePageHeightMm", &G::single_page_height_mm),
        field("spreadTrimRectMm", &G::spread_trim_rect_mm),
        field("spreadBleedRectMm", &G::spread_bleed_rect_mm),
        field("leftPageTrimRectMm", &G::left_page_trim_rect_mm),
        field("rightPageTrimRectMm", &G::right_page_trim_rect_mm),
        field("leftPageSafeRectMm", &G::left_page_safe_rect_mm),
        field("rightPageSafeRectMm", &G::right_page_safe_rect_mm),
        field("gutterZoneRectMm", &G::gutter_zone_rect_mm),
        field("centerFoldXMm", &G::center_fold_x_mm),
    };
    return fields;
}

}  // namespace folio_harbor::domain::album
