#pragma once

// The background of a spread (and optionally of the cover): one of five kinds.

#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "domain/spread/enum_codec.hpp"
#include "domain/spread/photo_crop.hpp"
#include "json/record.hpp"

namespace folio_harbor::domain::album {

struct SpreadGradientStop {
    double offset = 0.0;
    std::string color_hex;

    friend bool operator==(const SpreadGradientStop&, const SpreadGradientStop&) = default;
};

struct SolidBackground {
    std::string color_hex;

    friend bool operator==(const SolidBackground&, const SolidBackground&) = default;
};

struct LinearGradientBackground {
    double angle_deg = 0.0;
    std::vector<SpreadGradientStop> stops;

    friend bool operator==(const LinearGradientBackground&, const LinearGradientBackground&) = default;
};

struct RadialGradientBackground {
    double center_x = 0.0;
    double center_y = 0.0;
    std::vector<SpreadGradientStop> stops;

    friend bool operator==(const RadialGradientBackground&, const RadialGradientBackground&) = default;
};

struct TextureBackground {
    std::string preset_id;
    std::string tint_hex;
    double opacity = 1.0;

    friend bool operator==(const TextureBackground&, const TextureBackground&) = default;
};

struct ImageBackground {
    std::string photo_id;
    double opacity = 1.0;
    BlendMode blend_mode = BlendMode::Normal;
    SpreadPhotoCropRect crop;  // the whole photo unless read otherwise

    friend bool operator==(const ImageBackground&, const ImageBackground&) = default;
};

using SpreadBackground = std::variant<SolidBackground, LinearGradientBackground, RadialGradientBackground,
                                      TextureBackground, ImageBackground>;

// The background of a spread that has none of its own: solid "#FFFFFF".
[[nodiscard]] SpreadBackground default_spread_background();

const json::Fields<SpreadGradientStop>& json_record(json::Tag<SpreadGradientStop>);
const json::Fields<SolidBackground>& json_record(json::Tag<SolidBackground>);
const json::Fields<LinearGradientBackground>& json_record(json::Tag<LinearGradientBackground>);
const json::Fields<RadialGradientBackground>& json_record(json::Tag<RadialGradientBackground>);
const json::Fields<TextureBackground>& json_record(json::Tag<TextureBackground>);
const json::Fields<ImageBackground>& json_record(json::Tag<ImageBackground>);
// JSON form: one object, `kind` first when written and anywhere when read, then every key
// of the variant; also read from an array whose first item is the tag. Where a background
// is optional (the cover) use std::optional<SpreadBackground>: null or a missing key is none.
const json::TaggedVariants<SpreadBackground>& json_variant(json::Tag<SpreadBackground>);

[[nodiscard]] std::expected<SpreadBackground, json::JsonError> read_background_from_text(std::string_view text);
[[nodiscard]] std::expected<SpreadBackground, json::JsonError> read_background_from_value(const json::Value& value);
[[nodiscard]] std::string write_background_compact(const SpreadBackground& background);
// The value form, every object's keys in ascending byte order.
[[nodiscard]] json::Value background_to_value(const SpreadBackground& background);

}  // namespace folio_harbor::domain::album
