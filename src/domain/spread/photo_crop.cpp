/*
 * Describes to the JSON layer how crop rectangles and smart-crop settings are read and written,
 * with one field table per type. Each table is built on the first call and shared by reference
 * afterwards.
 */
#include "domain/spread/photo_crop.hpp"

namespace folio_harbor::domain::album {

using json::field;
using json::Fields;
using json::optional_field;
using json::Tag;

const Fields<SpreadPhotoCropRect>& json_record(Tag<SpreadPhotoCropRect>) {
    static const Fields<SpreadPhotoCropRect> fields{
        "SpreadPhotoCropRect",
        field("x", &SpreadPhotoCropRect::x),
        field("y", &SpreadPhotoCropRect::y),
        field("width", &SpreadPhotoCropRect::width),
        field("height", &SpreadPhotoCropRect::height),
    };
    return fields;
}

const Fields<SmartCropSpec>& json_record(Tag<SmartCropSpec>) {
    // An empty `pinned_face_ids` leaves its key out when written, while an empty list inside the
    // optional is still a value.
    static const Fields<SmartCropSpec> fields{
        "SmartCropSpec",
        field("mode", &SmartCropSpec::mode),
        optional_field("pinnedFaceIds", &SmartCropSpec::pinned_face_ids).omit_when_none(),
    };
    return fields;
}

}  // namespace folio_harbor::domain::album
