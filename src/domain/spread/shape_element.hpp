#pragma once

// A rectangle, ellipse or straight rule on a spread or the cover.

#include <cstdint>
#include <optional>
#include <string>

#include "domain/spread/effects.hpp"
#include "domain/spread/element_common.hpp"
#include "domain/spread/enum_codec.hpp"
#include "json/record.hpp"

namespace folio_harbor::domain::album {

struct ShapeStrokeSpec {
    double width_mm = 0.0;
    std::string color_hex;

    friend bool operator==(const ShapeStrokeSpec&, const ShapeStrokeSpec&) = default;
};

struct ShapeElement : ElementCommon {
    ShapeKind shape = ShapeKind::Rect;
    std::optional<std::string> fill_hex;
    std::optional<ShapeStrokeSpec> stroke;

    friend bool operator==(const ShapeElement&, const ShapeElement&) = default;
};

const json::Fields<ShapeStrokeSpec>& json_record(json::Tag<ShapeStrokeSpec>);
// The shape's keys in writer order (the `kind` tag is the element union's).
const json::Fields<ShapeElement>& json_record(json::Tag<ShapeElement>);

}  // namespace folio_harbor::domain::album
