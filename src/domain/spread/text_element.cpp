#include "domain/spread/text_element.hpp"

namespace folio_harbor::domain::album {

using json::field;
using json::field_with_default;
using json::optional_field;

const json::Fields<TextStrokeSpec>& json_record(json::Tag<TextStrokeSpec>) {
    static const json::Fields<TextStrokeSpec> fields{
        "TextStrokeSpec",
        field("widthPt", &TextStrokeSpec::width_pt),
        field("colorHex", &TextStrokeSpec::color_hex),
    };
    return fields;
}

const json::Fields<TextElementStyle>& json_record(json::Tag<TextElementStyle>) {
    using S = TextElementStyle;
    static const json::Fields<S> fields{
        "TextElementStyle",
        field("fontFamilyId", &S::font_family_id),
        field("fontSizePt", &S::font_size_pt),
        field("lineHeight", &S::line_height),
        field("letterSpacingEm", &S::letter_spacing_em),
        field("align", &S::align),
        field("colorHex", &S::color_hex),
        field_with_default("weight", &S::weight, std::uint16_t{400}),
        field_with_default("italic", &S::italic, false),
        field_with_default("underline", &S::underline, false),
        optional_field("stroke", &S::stroke),
        field_with_default("autoFit", &S::auto_fit, false),
    };
    return fields;
}

const json::Fields<TextElement>& json_record(json::Tag<TextElement>) {
    using E = TextElement;
    static const json::Fields<E> fields{
        "TextElement",
        field("id", &E::id),
        field("xMm", &E::x_mm),
        field("yMm", &E::y_mm),
        field("widthMm", &E::width_mm),
        field("heightMm", &E::height_mm),
        field("rotationDeg", &E::rotation_deg),
        field("zIndex", &E::z_index),
        field("locked", &E::locked),
        field("opacity", &E::opacity),
        field("layoutMeta", &E::layout_meta).omit_when_none(),
        field("content", &E::content),
        field("style", &E::style),
        optional_field("styleRef", &E::style_ref).omit_when_none(),
        optional_field("infoRole", &E::info_role).omit_when_none(),
        field_with_default("visible", &E::visible, true),
        optional_field("groupId", &E::group_id),
        field_with_default("blendMode", &E::blend_mode, BlendMode::Normal),
        optional_field("shadow", &E::shadow),
        optional_field("name", &E::name).omit_when_none(),
    };
    return fields;
}

}  // namespace folio_harbor::domain::album
