#pragma once

// The small records that finish an element: drop shadow and layout metadata (every
// element kind), border, feather, tone filter and adjustments (image elements).

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "domain/spread/enum_codec.hpp"
#include "json/record.hpp"

namespace folio_harbor::domain::album {

struct DropShadowSpec {
    std::string color_hex;
    double opacity = 1.0;
    double offset_x_mm = 0.0;
    double offset_y_mm = 0.0;
    double blur_mm = 0.0;    // always within 0..100 after reading
    double spread_mm = 0.0;  // always within 0..100 after reading

    friend bool operator==(const DropShadowSpec&, const DropShadowSpec&) = default;
};

// Where the layout engine placed an element.
struct ElementLayoutMeta {
    std::uint64_t slot_index = 0;
    std::string anchor_zone;
    std::optional<std::string> template_id;
    std::optional<double> effective_dpi;

    friend bool operator==(const ElementLayoutMeta&, const ElementLayoutMeta&) = default;
};

struct ImageBorderSpec {
    double width_mm = 0.0;
    std::string color_hex;

    friend bool operator==(const ImageBorderSpec&, const ImageBorderSpec&) = default;
};

struct FeatherEdges {
    bool top = true;
    bool right = true;
    bool bottom = true;
    bool left = true;

    friend bool operator==(const FeatherEdges&, const FeatherEdges&) = default;
};

struct FeatherSpec {
    double radius_mm = 0.0;
    FeatherEdges edges;

    friend bool operator==(const FeatherSpec&, const FeatherSpec&) = default;
};

struct ToneFilterSpec {
    ToneFilterPreset preset = ToneFilterPreset::None;
    double intensity = 1.0;

    friend bool operator==(const ToneFilterSpec&, const ToneFilterSpec&) = default;
};

// Tone and colour adjustments, each a whole number within -100..100 after reading.
struct ImageAdjust {
    std::int32_t exposure = 0;
    std::int32_t contrast = 0;
    std::int32_t temperature = 0;
    std::int32_t tint = 0;

    [[nodiscard]] bool is_neutral() const { return exposure == 0 && contrast == 0 && temperature == 0 && tint == 0; }

    friend bool operator==(const ImageAdjust&, const ImageAdjust&) = default;
};

const json::Fields<DropShadowSpec>& json_record(json::Tag<DropShadowSpec>);
const json::Fields<ElementLayoutMeta>& json_record(json::Tag<ElementLayoutMeta>);
const json::Fields<ImageBorderSpec>& json_record(json::Tag<ImageBorderSpec>);
const json::Fields<FeatherEdges>& json_record(json::Tag<FeatherEdges>);
const json::Fields<FeatherSpec>& json_record(json::Tag<FeatherSpec>);
const json::Fields<ToneFilterSpec>& json_record(json::Tag<ToneFilterSpec>);
const json::Fields<ImageAdjust>& json_record(json::Tag<ImageAdjust>);

// The value rule of every ImageAdjust field: any JSON number, rounded to a whole number
// (halves away from zero) and clamped to -100..100; anything else is refused.
[[nodiscard]] std::int32_t adjust_value_from_number(double value);
bool adjust_value(json::Reader& reader, std::int32_t& out);
[[nodiscard]] std::expected<std::int32_t, json::JsonError> adjust_value(const json::Value& value);

// The value rule of a shadow's blurMm and spreadMm: any JSON number, clamped to 0..100 mm.
[[nodiscard]] double shadow_softness_from_number(double value_mm);
bool shadow_softness_mm(json::Reader& reader, double& out);
[[nodiscard]] std::expected<double, json::JsonError> shadow_softness_mm(const json::Value& value);

}  // namespace folio_harbor::domain::album
