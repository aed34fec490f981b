/*
 * Defines the JSON form of the cover: the text for each enum value, a key table for each nested
 * record, and the table of the cover itself that brings them together. The tables are built on
 * first use and returned by reference. The read and write functions at the end hand the whole
 * cover to the shared JSON code and return its result or error unchanged.
 */
#include "domain/album/cover.hpp"

namespace folio_harbor::domain::album {

using json::EnumNames;
using json::EnumUnitForm;
using json::field;
using json::field_with_default;
using json::Fields;
using json::optional_field;
using json::Tag;

const EnumNames<CoverType>& json_enum(Tag<CoverType>) {
    // Each enumerator is paired with its text explicitly, so reordering the enum leaves stored
    // documents readable, while changing a text here does not.
    static const EnumNames<CoverType> names{"CoverType",
                                            {{CoverType::HardcoverWrap, "hardcover_wrap"},
                                             {CoverType::LayflatPhoto, "layflat_photo"},
                                             {CoverType::Soft, "soft"},
                                             {CoverType::Material, "material"}},
                                            EnumUnitForm::null_only};
    return names;
}

const EnumNames<CoverMode>& json_enum(Tag<CoverMode>) {
    // FrontPanel is stored as "front_panel", not by its number or its C++ spelling.
    static const EnumNames<CoverMode> names{
        "CoverMode",
        {{CoverMode::Wrap, "wrap"}, {CoverMode::FrontPanel, "front_panel"}, {CoverMode::Window, "window"}},
        EnumUnitForm::null_only};
    return names;
}

const EnumNames<SpineMode>& json_enum(Tag<SpineMode>) {
    static const EnumNames<SpineMode> names{
        "SpineMode", {{SpineMode::Auto, "auto"}, {SpineMode::Manual, "manual"}}, EnumUnitForm::null_only};
    return names;
}

const Fields<CoverGeometryMm>& json_record(Tag<CoverGeometryMm>) {
    using G = CoverGeometryMm;
    // Only the front rectangle has no default, so a document without it is not filled in with
    // zeros.
    static const Fields<G> fields{
        "CoverGeometryMm",
        // Older documents may lack these; they read as the zero rectangle.
        field_with_default("backRect", &G::back_rect),
        field_with_default("spineRect", &G::spine_rect),
        field("frontRect", &G::front_rect),
        field_with_default("trimRectMm", &G::trim_rect_mm),
    };
    return fields;
}

const Fields<CoverWindowSpec>& json_record(Tag<CoverWindowSpec>) {
    using W = CoverWindowSpec;
    // Neither key has a default: a window, when present, needs both its size and its position.
    static const Fields<W> fields{
        "CoverWindowSpec",
        field("sizeMm", &W::size_mm),
        field("offsetMm", &W::offset_mm),
    };
    return fields;
}

const Fields<CoverTemplateOverlay>& json_record(Tag<CoverTemplateOverlay>) {
    using O = CoverTemplateOverlay;
    static const Fields<O> fields{
        "CoverTemplateOverlay",
        field("assetPath", &O::asset_path),
        field("opacity", &O::opacity),
    };
    return fields;
}

const Fields<CoverSpec>& json_record(Tag<CoverSpec>) {
    using C = CoverSpec;
    // The defaults repeat the member initialisers of CoverSpec, so a cover built in code and one
    // read without these keys agree; change both together. A document with a spine width of 12 and
    // no spineMode reads as Manual, which keeps 12 as a typed number. The optional fields are not
    // marked to be omitted, which is why they appear as null.
    static const Fields<C> fields{
        "CoverSpec",
        field("type", &C::type),
        field_with_default("mode", &C::mode, CoverMode::Wrap),
        optional_field("panelMm", &C::panel_mm),
        field("spineWidthMm", &C::spine_width_mm),
        field("wrapMm", &C::wrap_mm),
        field("hingeMm", &C::hinge_mm),
        field_with_default("spineMode", &C::spine_mode, SpineMode::Manual),
        field_with_default("bleedMm", &C::bleed_mm, 0.0),
        field_with_default("safeMm", &C::safe_mm, 0.0),
        optional_field("window", &C::window),
        optional_field("previewMaterialHex", &C::preview_material_hex),
        optional_field("background", &C::background),
        optional_field("templateOverlay", &C::template_overlay),
        field("geometryMm", &C::geometry_mm),
        field("elements", &C::elements),
    };
    return fields;
}

std::expected<CoverSpec, json::JsonError> read_cover_from_text(std::string_view text) {
    return json::read_from_text<CoverSpec>(text);
}

std::expected<CoverSpec, json::JsonError> read_cover_from_value(const json::Value& value) {
    return json::read_from_value<CoverSpec>(value);
}

std::string write_cover_compact(const CoverSpec& cover) { return json::write_compact(cover); }

}  // namespace folio_harbor::domain::album
