#pragma once

// A rectangle, ellipse or straight rule on a spread or the cover.

#include <cstdint>
#include <optional>
#include <string>

#include "domain/spread/effects.hpp"
#include "domain/spread/enum_codec.hpp"
#include "json/record.hpp"

namespace folio_harbor::domain::album {

struct ShapeStrokeSpec {
    double width_mm = 0.0;
    std::string color_hex;

    friend bool operator==(const ShapeStrokeSpec&, const ShapeStrokeSpec&) = default;
};

struct ShapeElement {
    std::string id;
    double x_mm = 0.0;
    double y_mm = 0.0;
    double width_mm = 0.0;
    double height_mm = 0.0;
    double rotation_deg = 0.0;
    std::int32_t z_index = 0;
    bool locked = false;
    double opacity = 1.0;
    std::optional<ElementLayoutMeta> layout_meta;
    ShapeKind shape = ShapeKind::Rect;
    std::optional<std::string> fill_hex;
    std::optional<ShapeStrokeSpec> stroke;
    bool visible = true;
    std::optional<std::string> group_id;
    BlendMode blend_mode = BlendMode::Normal;
    std::optional<DropShadowSpec> shadow;
    std::optional<std::string> name;

    friend bool operator==(const ShapeElement&, const ShapeElement&) = default;
};

const json::Fields<ShapeStrokeSpec>& json_record(json::Tag<ShapeStrokeSpec>);
// The shape's keys in writer order (the `kind` tag is the element union's).
const json::Fields<ShapeElement>& json_record(json::Tag<ShapeElement>);

}  // namespace folio_harbor::domain::album
