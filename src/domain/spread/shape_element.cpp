/*
 * Maps a shape and its outline to JSON through field tables built once on first use. The shape's
 * table wraps its own keys in those that elements share.
 */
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
    // The argument order sets the key order: frame keys, then the shape's own, then the common
    // properties. `fillHex` and `stroke` drop out when unset.
    static const json::Fields<E> fields = element_fields::record<E>(
        "ShapeElement", element_fields::frame<E>(),
        std::make_tuple(field("shape", &E::shape), optional_field("fillHex", &E::fill_hex).omit_when_none(),
                        optional_field("stroke", &E::stroke).omit_when_none()),
        element_fields::properties<E>());
    return fields;
}

}  // namespace folio_harbor::domain::album
