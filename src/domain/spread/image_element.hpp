#pragma once

// A photo in a frame on a spread or the cover.

#include <cstdint>
#include <optional>
#include <string>

#include "domain/spread/effects.hpp"
#include "domain/spread/element_common.hpp"
#include "domain/spread/enum_codec.hpp"
#include "domain/spread/photo_crop.hpp"
#include "json/record.hpp"

namespace folio_harbor::domain::album {

struct ImageElement : ElementCommon {
    // The photo.
    std::optional<std::string> photo_id;
    SpreadPhotoCropRect crop;
    ImageFitMode fit_mode = ImageFitMode::Fill;
    std::uint32_t source_width_px = 0;
    std::uint32_t source_height_px = 0;
    std::optional<ImageBorderSpec> border;
    std::optional<SmartCropSpec> smart_crop;
    // Frame finish.
    SlotRole slot_role = SlotRole::GridSlot;
    double corner_radius_mm = 0.0;
    std::optional<FeatherSpec> feather;
    std::optional<ToneFilterSpec> tone_filter;
    std::optional<std::string> clip_to_element_id;
    bool flip_h = false;
    bool flip_v = false;
    double straighten_deg = 0.0;
    FrameShape frame_shape = FrameShape::Rect;
    ImageAdjust adjust;

    friend bool operator==(const ImageElement&, const ImageElement&) = default;
};

// The image's keys in writer order (the `kind` tag is the element union's).
const json::Fields<ImageElement>& json_record(json::Tag<ImageElement>);

}  // namespace folio_harbor::domain::album
