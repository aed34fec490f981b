/*
 * Holds the rules that decide whether settings can build an album, the hand-over of their
 * measurements to the spread geometry, and their JSON form. Validation and JSON reading are
 * separate: the read functions do not call validate, so a caller that needs buildable settings
 * must run it on what was read. The JSON tables are statics built on first use and returned by
 * reference.
 */
#include "domain/album/settings.hpp"

#include "text/white_space.hpp"

namespace folio_harbor::domain::album {

using json::EnumNames;
using json::EnumUnitForm;
using json::field;
using json::field_with_default;
using json::Fields;
using json::optional_field;
using json::Tag;

namespace {

std::unexpected<AlbumError> refuse(std::string_view message) {
    return std::unexpected(AlbumError{std::string(message)});
}

// Both ends count as inside, so 50 and 1000 are valid page sides. Keep the test in this positive
// form: asking instead whether the value is below low or above high would let a not-a-number value
// through.
bool within(double value, double low, double high) { return value >= low && value <= high; }

}  // namespace

// The rules run in a fixed order and the first failure ends the check, so settings with several
// faults report only the earliest. Later rules lean on earlier ones: the gutter and margin tests
// compare against a page size already known to be in range.
std::expected<void, AlbumError> AlbumSettings::validate() const {
    // Trimming serves the test alone: a name of nothing but white space is refused, while one with
    // outer spaces passes and keeps them.
    if (text::trim_white_space(name).empty()) return refuse(kAlbumNameEmpty);
    if (page_count < 2 || page_count > 200) return refuse(kPageCountRange);
    // A value that is not a number fails the range test as well.
    if (!within(page_dimensions.width_mm, 50.0, 1000.0) || !within(page_dimensions.height_mm, 50.0, 1000.0)) {
        return refuse(kPageSizeRange);
    }
    if (!within(bleed.top_mm, 0.0, 50.0) || !within(bleed.bottom_mm, 0.0, 50.0) || !within(bleed.outer_mm, 0.0, 50.0)) {
        return refuse(kBleedRange);
    }
    if (safe_area.top_mm < 0.0 || safe_area.bottom_mm < 0.0 || safe_area.outer_mm < 0.0)
        return refuse(kSafeAreaNegative);
    // A gutter as wide as the page is refused too, hence >= for the upper limit.
    if (gutter.width_mm < 0.0 || gutter.width_mm >= page_dimensions.width_mm) return refuse(kGutterRange);
    // The gutter is centred on the fold, so each page loses half of it: an outer margin of 12 and
    // a gutter of 10 take 17 mm of the width. Equality is refused because it leaves no room for
    // content: margins of 30 and 30 on a 60 mm high page fail.
    if (safe_area.outer_mm + gutter.width_mm / 2.0 >= page_dimensions.width_mm ||
        safe_area.top_mm + safe_area.bottom_mm >= page_dimensions.height_mm) {
        return refuse(kMarginsExceedPage);
    }
    return {};
}

SpreadGeometryInputs geometry_inputs(const AlbumSettings& s) {
    // Nine values of the same type are easy to swap, so each is named. Designated initialisers
    // must follow the order in which the struct declares its members.
    return SpreadGeometryInputs{
        .page_width_mm = s.page_dimensions.width_mm,
        .page_height_mm = s.page_dimensions.height_mm,
        .bleed_top_mm = s.bleed.top_mm,
        .bleed_bottom_mm = s.bleed.bottom_mm,
        .bleed_outer_mm = s.bleed.outer_mm,
        .safe_top_mm = s.safe_area.top_mm,
        .safe_bottom_mm = s.safe_area.bottom_mm,
        .safe_outer_mm = s.safe_area.outer_mm,
        .gutter_width_mm = s.gutter.width_mm,
    };
}

SpreadGeometryMm spread_geometry_from_settings(const AlbumSettings& settings) {
    return spread_geometry_from_inputs(geometry_inputs(settings));
}

const EnumNames<MeasurementUnit>& json_enum(Tag<MeasurementUnit>) {
    static const EnumNames<MeasurementUnit> names{
        "MeasurementUnit", {{MeasurementUnit::Mm, "mm"}, {MeasurementUnit::Inch, "inch"}}, EnumUnitForm::null_only};
    return names;
}

const EnumNames<AlbumOrientation>& json_enum(Tag<AlbumOrientation>) {
    static const EnumNames<AlbumOrientation> names{"AlbumOrientation",
                                                   {{AlbumOrientation::Horizontal, "horizontal"},
                                                    {AlbumOrientation::Vertical, "vertical"},
                                                    {AlbumOrientation::Square, "square"}},
                                                   EnumUnitForm::null_only};
    return names;
}

const Fields<BleedSettings>& json_record(Tag<BleedSettings>) {
    using B = BleedSettings;
    static const Fields<B> fields{
        "BleedSettings",
        field("topMm", &B::top_mm),
        field("bottomMm", &B::bottom_mm),
        field("outerMm", &B::outer_mm),
    };
    return fields;
}

const Fields<SafeAreaSettings>& json_record(Tag<SafeAreaSettings>) {
    using S = SafeAreaSettings;
    static const Fields<S> fields{
        "SafeAreaSettings",
        field("topMm", &S::top_mm),
        field("bottomMm", &S::bottom_mm),
        field("outerMm", &S::outer_mm),
    };
    return fields;
}

const Fields<GutterSettings>& json_record(Tag<GutterSettings>) {
    static const Fields<GutterSettings> fields{
        "GutterSettings",
        field("widthMm", &GutterSettings::width_mm),
    };
    return fields;
}

const Fields<AlbumPrintSettings>& json_record(Tag<AlbumPrintSettings>) {
    using P = AlbumPrintSettings;
    // The two optionals differ when empty: the selection keeps its key, the sharpening loses it.
    static const Fields<P> fields{
        "AlbumPrintSettings",
        // Always written, null when there is none.
        optional_field("labSelection", &P::lab_selection),
        optional_field("outputSharpening", &P::output_sharpening).omit_when_none(),
    };
    return fields;
}

const Fields<AlbumSettings>& json_record(Tag<AlbumSettings>) {
    using S = AlbumSettings;
    // Fields listed with plain field have no fallback given here, unlike the last two. An unset
    // spread style leaves no key behind in the written text.
    static const Fields<S> fields{
        "AlbumSettings",
        field("name", &S::name),
        field("unit", &S::unit),
        field("pageCount", &S::page_count),
        field("orientation", &S::orientation),
        field("pageDimensions", &S::page_dimensions),
        field("bleed", &S::bleed),
        field("safeArea", &S::safe_area),
        field("gutter", &S::gutter),
        field("backgroundColor", &S::background_color),
        optional_field("spreadStyle", &S::spread_style).omit_when_none(),
        // Missing: no lab selection and no sharpening; written as {"labSelection":null}.
        field_with_default("print", &S::print),
    };
    return fields;
}

std::expected<AlbumSettings, json::JsonError> read_settings_from_text(std::string_view text) {
    return json::read_from_text<AlbumSettings>(text);
}

std::expected<AlbumSettings, json::JsonError> read_settings_from_value(const json::Value& value) {
    return json::read_from_value<AlbumSettings>(value);
}

std::string write_settings_compact(const AlbumSettings& settings) { return json::write_compact(settings); }

}  // namespace folio_harbor::domain::album
