/*
 * Maps text elements, their style and their outline to JSON, with one field table per type. The
 * element table nests the style, which in turn nests the optional stroke, so reading a text
 * element runs through all three.
 */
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
    // The defaults repeat the member initialisers of TextElementStyle, such as weight 400. Keep
    // the two equal, or a style read without the key would differ from one built in code. `stroke`
    // is not marked `omit_when_none`, unlike the optional keys of TextElement.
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
    // The element's own keys sit between the shared frame keys and the shared properties, and
    // their order here is the order written.
    static const json::Fields<E> fields =
        element_fields::record<E>("TextElement", element_fields::frame<E>(),
                                  std::make_tuple(field("content", &E::content), field("style", &E::style),
                                                  optional_field("styleRef", &E::style_ref).omit_when_none(),
                                                  optional_field("infoRole", &E::info_role).omit_when_none()),
                                  element_fields::properties<E>());
    return fields;
}

}  // namespace folio_harbor::domain::album
