#include "domain/spread/shape_element.hpp"

namespace folio_harbor::domain::album {

using json::field;
using json::field_with_default;
using json::optional_field;

const json::Fields<ShapeStrokeSpec>& json_record(json::Tag<ShapeStrokeSpec>) {
    static const json::Fields<ShapeStrokeSpec> fields{
        "ShapeStrokeSpec",
        field("widthMm", &ShapeStrokeSpec::width_mm),
        field("colorHex", &ShapeStrokeSpec::color_hex),
    };
    return fields;
}

const json::Fields<ShapeElement>& json_record(json::Tag<ShapeElement>) {
    using E = ShapeElement;
    static const json::Fields<E> fields{
        "ShapeElement",
        field("id", &E::id),
        field("xMm", &E::x_mm),
        field("yMm", &E::y_mm),
        field("widthMm", &E::width_mm),
        field("heightMm", &E::height_mm),
        field("rotationDeg", &E::rotation_deg),
        field("zIndex", &E::z_index),
        field("locked", &E::locked),
        field("opacity", &E::opacity),
        field("layoutMeta", &E::layout_meta).omit_when_none(),
        field("shape", &E::shape),
        optional_field("fillHex", &E::fill_hex).omit_when_none(),
        optional_field("stroke", &E::stroke).omit_when_none(),
        field_with_default("visible", &E::visible, true),
        optional_field("groupId", &E::group_id),
        field_with_default("blendMode", &E::blend_mode, BlendMode::Normal),
        optional_field("shadow", &E::shadow),
        optional_field("name", &E::name).omit_when_none(),
    };
    return fields;
}

}  // namespace folio_harbor::domain::album
