/*
 * Describes the lab selection and the sharpening settings to the JSON layer, which finds each
 * table through an overload chosen by its Tag argument. The tables are function-local statics:
 * built on the first call, then shared by reference for the rest of the program. Their strings are
 * the stored format, so renaming one stops it matching text already written.
 */
#include "domain/album/lab_selection.hpp"

namespace folio_harbor::domain::album {

using json::EnumNames;
using json::EnumUnitForm;
using json::field;
using json::field_with_default;
using json::Fields;
using json::optional_field;
using json::Tag;

const Fields<LabSelection>& json_record(Tag<LabSelection>) {
    using L = LabSelection;
    // Order matters as well as the names: a selection can also come as an array of values, so the
    // optional cover option has to stay last for six values to be enough.
    static const Fields<L> fields{
        "LabSelection",
        field("catalogId", &L::catalog_id),
        field("catalogVersion", &L::catalog_version),
        field("labId", &L::lab_id),
        field("productId", &L::product_id),
        field("sizeId", &L::size_id),
        field("paperId", &L::paper_id),
        // Missing (also from a six-value array) or null: no cover option; written as null.
        optional_field("coverOptionId", &L::cover_option_id),
    };
    return fields;
}

const EnumNames<SharpenMedium>& json_enum(Tag<SharpenMedium>) {
    static const EnumNames<SharpenMedium> names{"SharpenMedium",
                                                {{SharpenMedium::Off, "off"},
                                                 {SharpenMedium::Screen, "screen"},
                                                 {SharpenMedium::Matte, "matte"},
                                                 {SharpenMedium::Glossy, "glossy"}},
                                                EnumUnitForm::null_only};
    return names;
}

const EnumNames<SharpenStrength>& json_enum(Tag<SharpenStrength>) {
    static const EnumNames<SharpenStrength> names{
        "SharpenStrength",
        {{SharpenStrength::Low, "low"}, {SharpenStrength::Standard, "standard"}, {SharpenStrength::High, "high"}},
        EnumUnitForm::null_only};
    return names;
}

const Fields<OutputSharpening>& json_record(Tag<OutputSharpening>) {
    using S = OutputSharpening;
    // The defaults repeat the struct's own initialisers and should change together with them. An
    // empty object reads as Off and Standard; {"medium":"matte"} reads as Matte and Standard.
    static const Fields<S> fields{
        "OutputSharpening",
        field_with_default("medium", &S::medium, SharpenMedium::Off),
        field_with_default("strength", &S::strength, SharpenStrength::Standard),
    };
    return fields;
}

}  // namespace folio_harbor::domain::album
