#pragma once

// Sizes and rectangles of the album document in millimetres, the geometry record every
// spread carries, and the one rule that derives that geometry from the album's margins.

#include "json/record.hpp"

namespace folio_harbor::domain::album {

// Width and height in millimetres: the size record of pages, spreads and the page setting.
struct PhysicalDimensions {
    double width_mm = 0.0;
    double height_mm = 0.0;

    friend bool operator==(const PhysicalDimensions&, const PhysicalDimensions&) = default;
};

// An axis-aligned rectangle in spread (or cover) coordinates, millimetres.
struct PhysicalRectMm {
    double x_mm = 0.0;
    double y_mm = 0.0;
    double width_mm = 0.0;
    double height_mm = 0.0;

    friend bool operator==(const PhysicalRectMm&, const PhysicalRectMm&) = default;
};

// The rectangles of one two-page spread. Derived from the album settings, stored with
// every spread and used as stored.
struct SpreadGeometryMm {
    double single_page_width_mm = 0.0;
    double single_page_height_mm = 0.0;
    PhysicalRectMm spread_trim_rect_mm;
    PhysicalRectMm spread_bleed_rect_mm;
    PhysicalRectMm left_page_trim_rect_mm;
    PhysicalRectMm right_page_trim_rect_mm;
    PhysicalRectMm left_page_safe_rect_mm;
    PhysicalRectMm right_page_safe_rect_mm;
    PhysicalRectMm gutter_zone_rect_mm;
    double center_fold_x_mm = 0.0;

    friend bool operator==(const SpreadGeometryMm&, const SpreadGeometryMm&) = default;
};

// The settings values the geometry rule reads: the page size, the bleed and safe-area
// margins (top, bottom, outer) and the gutter width, all millimetres.
struct SpreadGeometryInputs {
    double page_width_mm = 0.0;
    double page_height_mm = 0.0;
    double bleed_top_mm = 0.0;
    double bleed_bottom_mm = 0.0;
    double bleed_outer_mm = 0.0;
    double safe_top_mm = 0.0;
    double safe_bottom_mm = 0.0;
    double safe_outer_mm = 0.0;
    double gutter_width_mm = 0.0;
};

// Rounds to the nearest 0.001 mm, halves away from zero.
[[nodiscard]] double round_mm(double value_mm);

// The geometry rule. Expects settings that passed validation; it cannot fail.
[[nodiscard]] SpreadGeometryMm spread_geometry_from_inputs(const SpreadGeometryInputs& inputs);

// JSON forms: every key required, all written.
const json::Fields<PhysicalDimensions>& json_record(json::Tag<PhysicalDimensions>);
const json::Fields<PhysicalRectMm>& json_record(json::Tag<PhysicalRectMm>);
const json::Fields<SpreadGeometryMm>& json_record(json::Tag<SpreadGeometryMm>);

}  // namespace folio_harbor::domain::album
