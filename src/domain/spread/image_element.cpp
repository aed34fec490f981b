#include "domain/spread/image_element.hpp"

namespace folio_harbor::domain::album {

using json::field;
using json::field_with_default;
using json::optional_field;

namespace {
bool is_neutral(const ImageAdjust& adjust) { return adjust.is_neutral(); }
}  // namespace

const json::Fields<ImageElement>& json_record(json::Tag<ImageElement>) {
    using E = ImageElement;
    // In the array form every value up to sourceHeightPx must be present (null standing
    // for no layoutMeta or photoId); the later ones may be left off.
    static const json::Fields<E> fields = element_fields::record<E>(
        "ImageElement", element_fields::frame<E>(),
        std::make_tuple(field("photoId", &E::photo_id), field("crop", &E::crop), field("fitMode", &E::fit_mode),
                        field("sourceWidthPx", &E::source_width_px), field("sourceHeightPx", &E::source_height_px),
                        optional_field("border", &E::border).omit_when_none(),
                        optional_field("smartCrop", &E::smart_crop).omit_when_none()),
        element_fields::properties<E>(),
        std::make_tuple(field_with_default("slotRole", &E::slot_role, SlotRole::GridSlot),
                        field_with_default("cornerRadiusMm", &E::corner_radius_mm, 0.0),
                        optional_field("feather", &E::feather), optional_field("toneFilter", &E::tone_filter),
                        optional_field("clipToElementId", &E::clip_to_element_id),
                        field_with_default("flipH", &E::flip_h, false).omit_when_default(),
                        field_with_default("flipV", &E::flip_v, false).omit_when_default(),
                        // -0.0 equals 0.0, so it is left out as well.
                        field_with_default("straightenDeg", &E::straighten_deg, 0.0).omit_when_default(),
                        field_with_default("frameShape", &E::frame_shape, FrameShape::Rect).omit_when_default(),
                        field_with_default("adjust", &E::adjust, ImageAdjust{}).omit_when(&is_neutral)));
    return fields;
}

}  // namespace folio_harbor::domain::album
