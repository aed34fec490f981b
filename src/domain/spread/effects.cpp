/*
 * Reads and writes the finishing records of an element and brings some of their numbers into range
 * while reading. The adjustment and shadow rules each exist in three layers: a plain function on a
 * double, a reader overload that the key tables call through read_with, and an overload for a
 * parsed value that wraps the reader one. All three layers therefore give the same result. The
 * ranges are applied on reading only; a record filled in code keeps whatever it was given.
 */
#include "domain/spread/effects.hpp"

#include <algorithm>
#include <cmath>

namespace folio_harbor::domain::album {

using json::field;
using json::field_with_default;
using json::Fields;
using json::optional_field;
using json::Tag;

// Examples: 12.5 gives 13, -12.5 gives -13, and 250 gives 100. The first clamp is wide enough
// never to change the result, as anything beyond 1000 ends at 100 anyway.
std::int32_t adjust_value_from_number(double value) {
    // NaN would pass through std::clamp, and converting it to an integer is undefined. Infinities
    // also become 0 here, not 100 or -100.
    if (!std::isfinite(value)) return 0;
    // std::round takes halves away from zero; clamping first keeps huge values in range.
    const double rounded = std::round(std::clamp(value, -1000.0, 1000.0));
    return static_cast<std::int32_t>(std::clamp(rounded, -100.0, 100.0));
}

// On failure out is left unchanged and the error stays in the reader for the caller to collect.
bool adjust_value(json::Reader& reader, std::int32_t& out) {
    json::Number number;
    if (!reader.read_number(number, "f64")) return false;
    out = adjust_value_from_number(number.as_f64());
    return true;
}

std::expected<std::int32_t, json::JsonError> adjust_value(const json::Value& value) {
    json::ValueReader reader(value);
    std::int32_t out = 0;
    if (!adjust_value(reader, out)) return std::unexpected(reader.take_error());
    return out;
}

// Unlike the adjustments this does not round: 2.75 stays 2.75, -3 becomes 0 and 250 becomes 100.
// Infinity gives 0, not the upper limit.
double shadow_softness_from_number(double value_mm) {
    if (!std::isfinite(value_mm)) return 0.0;
    return std::clamp(value_mm, 0.0, 100.0);
}

bool shadow_softness_mm(json::Reader& reader, double& out) {
    json::Number number;
    if (!reader.read_number(number, "f64")) return false;
    out = shadow_softness_from_number(number.as_f64());
    return true;
}

// Runs the reader overload over the parsed value, so a value that is not a number comes back as
// the reader's error.
std::expected<double, json::JsonError> shadow_softness_mm(const json::Value& value) {
    json::ValueReader reader(value);
    double out = 0.0;
    if (!shadow_softness_mm(reader, out)) return std::unexpected(reader.take_error());
    return out;
}

const Fields<DropShadowSpec>& json_record(Tag<DropShadowSpec>) {
    using S = DropShadowSpec;
    // Only blurMm and spreadMm go through the clamp. The offsets are read as they are, so a
    // negative one keeps its sign.
    static const Fields<S> fields{
        "DropShadowSpec",
        field("colorHex", &S::color_hex),
        field_with_default("opacity", &S::opacity, 1.0),
        field_with_default("offsetXMm", &S::offset_x_mm, 0.0),
        field_with_default("offsetYMm", &S::offset_y_mm, 0.0),
        field_with_default("blurMm", &S::blur_mm, 0.0).read_with(&shadow_softness_mm),
        field_with_default("spreadMm", &S::spread_mm, 0.0).read_with(&shadow_softness_mm),
    };
    return fields;
}

const Fields<ElementLayoutMeta>& json_record(Tag<ElementLayoutMeta>) {
    using M = ElementLayoutMeta;
    // The two optional keys disappear when empty, while slotIndex and anchorZone have no default.
    static const Fields<M> fields{
        "ElementLayoutMeta",
        field("slotIndex", &M::slot_index),
        field("anchorZone", &M::anchor_zone),
        optional_field("templateId", &M::template_id).omit_when_none(),
        optional_field("effectiveDpi", &M::effective_dpi).omit_when_none(),
    };
    return fields;
}

const Fields<ImageBorderSpec>& json_record(Tag<ImageBorderSpec>) {
    static const Fields<ImageBorderSpec> fields{
        "ImageBorderSpec",
        field("widthMm", &ImageBorderSpec::width_mm),
        field("colorHex", &ImageBorderSpec::color_hex),
    };
    return fields;
}

const Fields<FeatherEdges>& json_record(Tag<FeatherEdges>) {
    // A missing edge counts as feathered: {"left":false} switches off the left edge and leaves the
    // other three on.
    static const Fields<FeatherEdges> fields{
        "FeatherEdges",
        field_with_default("top", &FeatherEdges::top, true),
        field_with_default("right", &FeatherEdges::right, true),
        field_with_default("bottom", &FeatherEdges::bottom, true),
        field_with_default("left", &FeatherEdges::left, true),
    };
    return fields;
}

const Fields<FeatherSpec>& json_record(Tag<FeatherSpec>) {
    // Without "edges" all four sides are on, but the radius then still defaults to 0.
    static const Fields<FeatherSpec> fields{
        "FeatherSpec",
        field_with_default("radiusMm", &FeatherSpec::radius_mm, 0.0),
        field_with_default("edges", &FeatherSpec::edges, FeatherEdges{}),
    };
    return fields;
}

const Fields<ToneFilterSpec>& json_record(Tag<ToneFilterSpec>) {
    // A preset given without an intensity applies at 1.0.
    static const Fields<ToneFilterSpec> fields{
        "ToneFilterSpec",
        field_with_default("preset", &ToneFilterSpec::preset, ToneFilterPreset::None),
        field_with_default("intensity", &ToneFilterSpec::intensity, 1.0),
    };
    return fields;
}

namespace {
// Takes a reference to the member's type because it serves as the omit_when predicate for tint.
bool is_zero(const std::int32_t& v) { return v == 0; }
}  // namespace

const Fields<ImageAdjust>& json_record(Tag<ImageAdjust>) {
    using A = ImageAdjust;
    // Only tint is left out when 0; the other three are written even then. Reading restores the
    // missing key as 0, so nothing is lost. adjust_value is overloaded, and the parameter type of
    // read_with selects the reader version.
    static const Fields<A> fields{
        "ImageAdjust",
        field_with_default("exposure", &A::exposure, 0).read_with(&adjust_value),
        field_with_default("contrast", &A::contrast, 0).read_with(&adjust_value),
        field_with_default("temperature", &A::temperature, 0).read_with(&adjust_value),
        field_with_default("tint", &A::tint, 0).read_with(&adjust_value).omit_when(&is_zero),
    };
    return fields;
}

}  // namespace folio_harbor::domain::album
