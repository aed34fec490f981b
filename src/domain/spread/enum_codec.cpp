/*
 * Supplies the name tables through which the spread enumerations are read and written as JSON. The
 * overloads differ only in their Tag parameter, so the enum type alone selects the table, both for
 * the json code and for enum_name. Each table is a function-local static, built on the first call
 * and then shared, which makes the returned reference good for later use. The strings are part of
 * the stored format, so changing one alters what is written and which existing documents can be
 * read.
 */
#include "domain/spread/enum_codec.hpp"

namespace folio_harbor::domain::album {

using json::EnumNames;
using json::EnumUnitForm;
using json::Tag;

const EnumNames<SpreadKind>& json_enum(Tag<SpreadKind>) {
    // The one-key form of a spread kind takes null only, not {}.
    static const EnumNames<SpreadKind> names{
        "SpreadKind",
        {{SpreadKind::InnerSpread, "inner_spread"}, {SpreadKind::CoverSpread, "cover_spread"}},
        EnumUnitForm::null_only};
    return names;
}

// Names of two words are joined by an underscore, so SoftLight is written as "soft_light". Normal
// is also the default that the shared element properties give to blendMode.
const EnumNames<BlendMode>& json_enum(Tag<BlendMode>) {
    static const EnumNames<BlendMode> names{"BlendMode",
                                            {{BlendMode::Normal, "normal"},
                                             {BlendMode::Multiply, "multiply"},
                                             {BlendMode::Screen, "screen"},
                                             {BlendMode::Overlay, "overlay"},
                                             {BlendMode::SoftLight, "soft_light"},
                                             {BlendMode::HardLight, "hard_light"},
                                             {BlendMode::Darken, "darken"},
                                             {BlendMode::Lighten, "lighten"}}};
    return names;
}

const EnumNames<ImageFitMode>& json_enum(Tag<ImageFitMode>) {
    static const EnumNames<ImageFitMode> names{"ImageFitMode",
                                               {{ImageFitMode::Fill, "fill"}, {ImageFitMode::Fit, "fit"}}};
    return names;
}

// Rect is the default of an image's frameShape and is omitted when written, so in image elements
// normally just "ellipse" shows up.
const EnumNames<FrameShape>& json_enum(Tag<FrameShape>) {
    static const EnumNames<FrameShape> names{"FrameShape",
                                             {{FrameShape::Rect, "rect"}, {FrameShape::Ellipse, "ellipse"}}};
    return names;
}

// GridSlot is the default of an image's slotRole, but unlike frameShape that field is not marked
// to be omitted when it holds the default.
const EnumNames<SlotRole>& json_enum(Tag<SlotRole>) {
    static const EnumNames<SlotRole> names{"SlotRole",
                                           {{SlotRole::GridSlot, "grid_slot"}, {SlotRole::FreeLayer, "free_layer"}}};
    return names;
}

const EnumNames<SmartCropMode>& json_enum(Tag<SmartCropMode>) {
    static const EnumNames<SmartCropMode> names{"SmartCropMode",
                                                {{SmartCropMode::Auto, "auto"}, {SmartCropMode::Manual, "manual"}}};
    return names;
}

// None is a preset with a name of its own, "none". That is a different state from an image whose
// optional tone_filter is empty.
const EnumNames<ToneFilterPreset>& json_enum(Tag<ToneFilterPreset>) {
    static const EnumNames<ToneFilterPreset> names{"ToneFilterPreset",
                                                   {{ToneFilterPreset::None, "none"},
                                                    {ToneFilterPreset::MonoClassic, "mono_classic"},
                                                    {ToneFilterPreset::MonoHighContrast, "mono_high_contrast"},
                                                    {ToneFilterPreset::WarmEditorial, "warm_editorial"},
                                                    {ToneFilterPreset::MatteFilm, "matte_film"}}};
    return names;
}

const EnumNames<TextAlign>& json_enum(Tag<TextAlign>) {
    static const EnumNames<TextAlign> names{
        "TextAlign", {{TextAlign::Left, "left"}, {TextAlign::Center, "center"}, {TextAlign::Right, "right"}}};
    return names;
}

// "rect" and "ellipse" also occur in the FrameShape table. The two tables are independent, and
// "line" is known here only.
const EnumNames<ShapeKind>& json_enum(Tag<ShapeKind>) {
    static const EnumNames<ShapeKind> names{
        "ShapeKind", {{ShapeKind::Rect, "rect"}, {ShapeKind::Line, "line"}, {ShapeKind::Ellipse, "ellipse"}}};
    return names;
}

// "dateYear" is in camel case, unlike the underscore names of the other tables. It has to stay
// that way to match stored text.
const EnumNames<AlbumInfoRole>& json_enum(Tag<AlbumInfoRole>) {
    static const EnumNames<AlbumInfoRole> names{"AlbumInfoRole",
                                                {{AlbumInfoRole::Names, "names"},
                                                 {AlbumInfoRole::Date, "date"},
                                                 {AlbumInfoRole::DateYear, "dateYear"},
                                                 {AlbumInfoRole::Monogram, "monogram"},
                                                 {AlbumInfoRole::Place, "place"}}};
    return names;
}

// As with SpreadKind, the one-key object form accepts null only; the tables that pass no third
// argument use the default of EnumNames.
const EnumNames<SpreadStyle>& json_enum(Tag<SpreadStyle>) {
    static const EnumNames<SpreadStyle> names{
        "SpreadStyle", {{SpreadStyle::Tight, "tight"}, {SpreadStyle::Airy, "airy"}}, EnumUnitForm::null_only};
    return names;
}

const EnumNames<PageSide>& json_enum(Tag<PageSide>) {
    static const EnumNames<PageSide> names{"PageSide", {{PageSide::Left, "left"}, {PageSide::Right, "right"}}};
    return names;
}

// The cover has two page kinds here, front and back, while SpreadKind has a single "cover_spread"
// for the whole cover.
const EnumNames<PageKind>& json_enum(Tag<PageKind>) {
    static const EnumNames<PageKind> names{
        "PageKind",
        {{PageKind::Inner, "inner"}, {PageKind::CoverFront, "cover_front"}, {PageKind::CoverBack, "cover_back"}}};
    return names;
}

}  // namespace folio_harbor::domain::album
