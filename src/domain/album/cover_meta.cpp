/*
 * Splits a cover into its description and its elements, and joins them again. One function copies
 * a cover's members, apart from the elements, into a CoverMeta; the other rebuilds a cover from
 * that record and a separate list of elements. The key table gives the record its own JSON form,
 * with a different key order and different handling of absent values from the full cover.
 */
#include "domain/album/cover_meta.hpp"

#include <utility>

namespace folio_harbor::domain::album {

using json::field;
using json::field_with_default;
using json::Fields;
using json::optional_field;
using json::Tag;

// The elements are left behind, so the caller must keep them to rebuild the cover. A new CoverSpec
// member has to be added here and in cover_from_meta, or it is lost on the round trip.
CoverMeta cover_meta_from_cover(const CoverSpec& cover) {
    return CoverMeta{
        .type = cover.type,
        .spine_width_mm = cover.spine_width_mm,
        .wrap_mm = cover.wrap_mm,
        .hinge_mm = cover.hinge_mm,
        .spine_mode = cover.spine_mode,
        .mode = cover.mode,
        .panel_mm = cover.panel_mm,
        .bleed_mm = cover.bleed_mm,
        .safe_mm = cover.safe_mm,
        .window = cover.window,
        .preview_material_hex = cover.preview_material_hex,
        .background = cover.background,
        .template_overlay = cover.template_overlay,
        .geometry_mm = cover.geometry_mm,
    };
}

// Takes both arguments by value and moves the larger parts out, so a caller that passes
// temporaries avoids copies. A missing spine mode becomes Manual, the same default the full
// cover's reader uses.
CoverSpec cover_from_meta(CoverMeta meta, std::vector<SpreadElement> elements) {
    return CoverSpec{
        .type = meta.type,
        .mode = meta.mode,
        .panel_mm = meta.panel_mm,
        .spine_width_mm = meta.spine_width_mm,
        .wrap_mm = meta.wrap_mm,
        .hinge_mm = meta.hinge_mm,
        .spine_mode = meta.spine_mode.value_or(SpineMode::Manual),
        .bleed_mm = meta.bleed_mm,
        .safe_mm = meta.safe_mm,
        .window = std::move(meta.window),
        .preview_material_hex = std::move(meta.preview_material_hex),
        .background = std::move(meta.background),
        .template_overlay = std::move(meta.template_overlay),
        .geometry_mm = meta.geometry_mm,
        .elements = std::move(elements),
    };
}

const Fields<CoverMeta>& json_record(Tag<CoverMeta>) {
    using M = CoverMeta;
    // Unlike the other optional fields here, spineMode is not omitted when none. It also has no
    // default, so a record without it stays distinct from one that says "manual" until
    // cover_from_meta joins them.
    static const Fields<M> fields{
        "CoverMeta",
        field("type", &M::type),
        field("spineWidthMm", &M::spine_width_mm),
        field("wrapMm", &M::wrap_mm),
        field("hingeMm", &M::hinge_mm),
        optional_field("spineMode", &M::spine_mode),
        field_with_default("mode", &M::mode, CoverMode::Wrap),
        optional_field("panelMm", &M::panel_mm).omit_when_none(),
        field_with_default("bleedMm", &M::bleed_mm, 0.0),
        field_with_default("safeMm", &M::safe_mm, 0.0),
        optional_field("window", &M::window).omit_when_none(),
        optional_field("previewMaterialHex", &M::preview_material_hex).omit_when_none(),
        optional_field("background", &M::background).omit_when_none(),
        optional_field("templateOverlay", &M::template_overlay).omit_when_none(),
        field("geometryMm", &M::geometry_mm),
    };
    return fields;
}

std::expected<CoverMeta, json::JsonError> read_cover_meta_from_text(std::string_view text) {
    return json::read_from_text<CoverMeta>(text);
}

std::string write_cover_meta_compact(const CoverMeta& meta) { return json::write_compact(meta); }

// Goes through the same record as the overload above, so a cover and its extracted CoverMeta give
// identical text.
std::string write_cover_meta_compact(const CoverSpec& cover) {
    return json::write_compact(cover_meta_from_cover(cover));
}

}  // namespace folio_harbor::domain::album
