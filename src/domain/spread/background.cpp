/*
 * Describes the five kinds of spread background as JSON and offers thin functions to read and
 * write them. Each kind has its own key table, and json_variant ties them together through the
 * "kind" tag. The read functions return either a background or a JsonError, from text or from a
 * parsed value. The two write functions differ in key order, since only the value form is sorted.
 */
#include "domain/spread/background.hpp"

#include "domain/spread/sorted_value.hpp"

namespace folio_harbor::domain::album {

using json::field;
using json::field_with_default;
using json::Fields;
using json::Tag;

// The colour has to be set explicitly, because a default-constructed SolidBackground has an empty
// color_hex.
SpreadBackground default_spread_background() { return SolidBackground{.color_hex = "#FFFFFF"}; }

// Only offset has a fallback, 0.0; the colour of a stop has none.
const Fields<SpreadGradientStop>& json_record(Tag<SpreadGradientStop>) {
    static const Fields<SpreadGradientStop> fields{
        "SpreadGradientStop",
        field_with_default("offset", &SpreadGradientStop::offset, 0.0),
        field("colorHex", &SpreadGradientStop::color_hex),
    };
    return fields;
}

// The variants are named as the messages name them ("struct variant SpreadBackground::Solid").
const Fields<SolidBackground>& json_record(Tag<SolidBackground>) {
    // colorHex is the one key among the five variants without a default.
    static const Fields<SolidBackground> fields{
        "variant SpreadBackground::Solid",
        field("colorHex", &SolidBackground::color_hex),
    };
    return fields;
}

const Fields<LinearGradientBackground>& json_record(Tag<LinearGradientBackground>) {
    using B = LinearGradientBackground;
    // The table sets no minimum for stops, so code that uses a gradient must expect an empty list.
    // The same holds for the radial kind.
    static const Fields<B> fields{
        "variant SpreadBackground::LinearGradient",
        field_with_default("angleDeg", &B::angle_deg, 0.0),
        field_with_default("stops", &B::stops),
    };
    return fields;
}

const Fields<RadialGradientBackground>& json_record(Tag<RadialGradientBackground>) {
    using B = RadialGradientBackground;
    static const Fields<B> fields{
        "variant SpreadBackground::RadialGradient",
        field_with_default("centerX", &B::center_x, 0.0),
        field_with_default("centerY", &B::center_y, 0.0),
        field_with_default("stops", &B::stops),
    };
    return fields;
}

const Fields<TextureBackground>& json_record(Tag<TextureBackground>) {
    using B = TextureBackground;
    // A missing opacity means fully opaque, 1.0, here and for images, not 0.
    static const Fields<B> fields{
        "variant SpreadBackground::Texture",
        field_with_default("presetId", &B::preset_id),
        field_with_default("tintHex", &B::tint_hex),
        field_with_default("opacity", &B::opacity, 1.0),
    };
    return fields;
}

const Fields<ImageBackground>& json_record(Tag<ImageBackground>) {
    using B = ImageBackground;
    // The crop default is spelled out as the full rectangle, so an image background stored without
    // a crop shows the whole photo.
    static const Fields<B> fields{
        "variant SpreadBackground::Image",
        field_with_default("photoId", &B::photo_id),
        field_with_default("opacity", &B::opacity, 1.0),
        field_with_default("blendMode", &B::blend_mode, BlendMode::Normal),
        field_with_default("crop", &B::crop, SpreadPhotoCropRect{0.0, 0.0, 1.0, 1.0}),
    };
    return fields;
}

const json::TaggedVariants<SpreadBackground>& json_variant(Tag<SpreadBackground>) {
    // The tags match the alternatives of SpreadBackground by position. A new kind needs its tag at
    // the same place in this list as its type has in the variant.
    static const json::TaggedVariants<SpreadBackground> variants{
        "SpreadBackground", "kind", {"solid", "linear_gradient", "radial_gradient", "texture", "image"}};
    return variants;
}

std::expected<SpreadBackground, json::JsonError> read_background_from_text(std::string_view text) {
    return json::read_from_text<SpreadBackground>(text);
}

std::expected<SpreadBackground, json::JsonError> read_background_from_value(const json::Value& value) {
    return json::read_from_value<SpreadBackground>(value);
}

std::string write_background_compact(const SpreadBackground& background) { return json::write_compact(background); }

json::Value background_to_value(const SpreadBackground& background) {
    // Sorting moves "kind" among the other keys: a solid background comes out as colorHex, then
    // kind, whereas write_background_compact puts kind first.
    return with_sorted_keys(json::to_value(background));
}

}  // namespace folio_harbor::domain::album
