#pragma once

// Which part of a photo a frame (or an image background) shows, and how that crop was chosen.

#include <optional>
#include <string>
#include <vector>

#include "domain/spread/enum_codec.hpp"
#include "json/record.hpp"

namespace folio_harbor::domain::album {

// A rectangle in fractions of the photo's width and height; {0, 0, 1, 1} is the whole photo.
struct SpreadPhotoCropRect {
    double x = 0.0;
    double y = 0.0;
    double width = 1.0;
    double height = 1.0;

    friend bool operator==(const SpreadPhotoCropRect&, const SpreadPhotoCropRect&) = default;
};

struct SmartCropSpec {
    SmartCropMode mode = SmartCropMode::Auto;
    std::optional<std::vector<std::string>> pinned_face_ids;

    friend bool operator==(const SmartCropSpec&, const SmartCropSpec&) = default;
};

const json::Fields<SpreadPhotoCropRect>& json_record(json::Tag<SpreadPhotoCropRect>);
const json::Fields<SmartCropSpec>& json_record(json::Tag<SmartCropSpec>);

}  // namespace folio_harbor::domain::album
