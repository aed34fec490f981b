/*
 * Ties the structs of the catalog document to their JSON form and reads and writes the whole
 * document through these ties. Each json_record table pairs a key with a member and says whether
 * the key is required, optional or has a default; each json_enum table pairs an enumerator with
 * its word. The tables nest as the structs do, from the manifest through labs and products down to
 * sizes, papers, covers and spine rules. read_manifest and write_manifest start at the manifest
 * and use the same tables, so a change to a key changes both directions.
 */
#include "lab_catalog/schema.hpp"

namespace folio_harbor::lab_catalog {

using json::EnumNames;
using json::field;
using json::field_with_default;
using json::Fields;
using json::optional_field;
using json::Tag;

// These words are part of the document format: renaming one makes existing documents that use it
// unreadable. A new enumerator needs its word here as well, since nothing derives it from the C++
// name.
const EnumNames<SpineTableMode>& json_enum(Tag<SpineTableMode>) {
    static const EnumNames<SpineTableMode> names{"SpineTableMode",
                                                 {{SpineTableMode::Step, "step"}, {SpineTableMode::Linear, "linear"}}};
    return names;
}

const EnumNames<SpineUnit>& json_enum(Tag<SpineUnit>) {
    static const EnumNames<SpineUnit> names{"SpineUnit", {{SpineUnit::Pages, "pages"}, {SpineUnit::Sheets, "sheets"}}};
    return names;
}

const EnumNames<SpineTextDirection>& json_enum(Tag<SpineTextDirection>) {
    static const EnumNames<SpineTextDirection> names{
        "SpineTextDirection",
        {{SpineTextDirection::TopToBottom, "top_to_bottom"}, {SpineTextDirection::BottomToTop, "bottom_to_top"}}};
    return names;
}

const EnumNames<AssetKind>& json_enum(Tag<AssetKind>) {
    static const EnumNames<AssetKind> names{"AssetKind", {{AssetKind::Icc, "icc"}}};
    return names;
}

const EnumNames<CoverKind>& json_enum(Tag<CoverKind>) {
    static const EnumNames<CoverKind> names{"CoverKind",
                                            {{CoverKind::PhotoWrap, "photo_wrap"},
                                             {CoverKind::Material, "material"},
                                             {CoverKind::MaterialWithWindow, "material_with_window"}}};
    return names;
}

// The three numbers are read without being compared, so min above max or a step of 0 can come
// through. The sampling in resolve.cpp copes with both: the first gives no samples, the second
// counts in steps of 1.
const Fields<PageRule>& json_record(Tag<PageRule>) {
    static const Fields<PageRule> fields =
        Fields<PageRule>{
            "PageRule",
            field("min", &PageRule::min),
            field("max", &PageRule::max),
            field("step", &PageRule::step),
        }
            .deny_unknown_fields();
    return fields;
}

// jpegQuality is the one key that may be missing. Manifests made from lab profiles leave it empty.
const Fields<LabOutputSpec>& json_record(Tag<LabOutputSpec>) {
    using S = LabOutputSpec;
    static const Fields<S> fields =
        Fields<S>{
            "LabOutputSpec",
            field("format", &S::format),
            field("dpi", &S::dpi),
            field("spreadMode", &S::spread_mode),
            field("fileNaming", &S::file_naming),
            field("maxFileMb", &S::max_file_mb),
            optional_field("jpegQuality", &S::jpeg_quality),
        }
            .deny_unknown_fields();
    return fields;
}

const Fields<SpineFormula>& json_record(Tag<SpineFormula>) {
    using S = SpineFormula;
    static const Fields<S> fields =
        Fields<S>{
            "SpineFormula",
            field("boardMm", &S::board_mm),
            field("allowanceMm", &S::allowance_mm),
            field("roundToMm", &S::round_to_mm),
        }
            .deny_unknown_fields();
    return fields;
}

// `unit` says what the first number of each entry counts, pages or sheets. A document without
// `clamp` reads as false, whereas tables made from lab profiles set it to true.
const Fields<SpineTable>& json_record(Tag<SpineTable>) {
    using S = SpineTable;
    static const Fields<S> fields =
        Fields<S>{
            "SpineTable",
            field("unit", &S::unit),
            field("mode", &S::mode),
            field("entries", &S::entries),
            field_with_default("clamp", &S::clamp, false),
        }
            .deny_unknown_fields();
    return fields;
}

const json::TaggedVariants<SpineRule>& json_variant(Tag<SpineRule>) {
    // The names carry no type, so they stand in the order of the std::variant alternatives:
    // "formula" for SpineFormula, "table" for SpineTable. An alternative added or moved in
    // SpineRule needs the same change here. For example, {"kind": "table", "unit": "pages",
    // "mode": "linear", "entries": [[20, 8.5]]} reads as a SpineTable with one entry and clamp
    // false.
    static const json::TaggedVariants<SpineRule> variants{"SpineRule", "kind", {"formula", "table"}};
    return variants;
}

const Fields<LabSize>& json_record(Tag<LabSize>) {
    using S = LabSize;
    static const Fields<S> fields =
        Fields<S>{
            "LabSize",
            field("id", &S::id),
            field("label", &S::label),
            field("trimMm", &S::trim_mm),
            field("bleedMm", &S::bleed_mm),
            field("safeMm", &S::safe_mm),
            field("gutterMm", &S::gutter_mm),
        }
            .deny_unknown_fields();
    return fields;
}

// icc and builtInProfile are independent, so a paper may have both or neither; color_of settles
// which one counts. intent, blackPointCompensation and handling are required, so the defaults in
// the struct do not stand in for a missing key.
const Fields<LabPaper>& json_record(Tag<LabPaper>) {
    using S = LabPaper;
    static const Fields<S> fields =
        Fields<S>{
            "LabPaper",
            field("id", &S::id),
            field("name", &S::name),
            field("sheetCaliperMm", &S::sheet_caliper_mm),
            optional_field("icc", &S::icc),
            optional_field("builtInProfile", &S::built_in_profile),
            field("intent", &S::intent),
            field("blackPointCompensation", &S::black_point_compensation),
            field("handling", &S::handling),
            optional_field("sharpening", &S::sharpening),
        }
            .deny_unknown_fields();
    return fields;
}

// bleedMm and safeMm may be left out and then read as 0, while the other measurements must be
// given. The window keys are optional instead of defaulted, so that a cover without a window stays
// distinct from a window of size 0.
const Fields<CoverTemplate>& json_record(Tag<CoverTemplate>) {
    using S = CoverTemplate;
    static const Fields<S> fields =
        Fields<S>{
            "CoverTemplate",
            field("panelMm", &S::panel_mm),
            field("wrapMm", &S::wrap_mm),
            field("hingeMm", &S::hinge_mm),
            field("spineAddMm", &S::spine_add_mm),
            field("spineTextDirection", &S::spine_text_direction),
            field("spineSafeMm", &S::spine_safe_mm),
            field_with_default("bleedMm", &S::bleed_mm, 0.0),
            field_with_default("safeMm", &S::safe_mm, 0.0),
            optional_field("windowMm", &S::window_mm),
            optional_field("windowOffsetMm", &S::window_offset_mm),
        }
            .deny_unknown_fields();
    return fields;
}

// The key `template` is a C++ keyword, so the member has the longer name cover_template. If
// coverType is missing, resolved_cover derives it from the kind.
const Fields<LabCoverOption>& json_record(Tag<LabCoverOption>) {
    using S = LabCoverOption;
    static const Fields<S> fields =
        Fields<S>{
            "LabCoverOption",
            field("id", &S::id),
            field("name", &S::name),
            field("kind", &S::kind),
            field("printable", &S::printable),
            optional_field("coverType", &S::cover_type),
            optional_field("template", &S::cover_template),
        }
            .deny_unknown_fields();
    return fields;
}

// sizes and papers must be present as keys, but their length is not checked by this table. A
// product with an empty list of either cannot be resolved, because each selection names one size
// and one paper to look up.
const Fields<LabProduct>& json_record(Tag<LabProduct>) {
    using S = LabProduct;
    static const Fields<S> fields =
        Fields<S>{
            "LabProduct",
            field("id", &S::id),
            field("name", &S::name),
            optional_field("binding", &S::binding),
            field("sizes", &S::sizes),
            field("papers", &S::papers),
            field("coverOptions", &S::cover_options),
            field("pageRule", &S::page_rule),
            field("output", &S::output),
            field("spine", &S::spine),
        }
            .deny_unknown_fields();
    return fields;
}

const Fields<LabEntry>& json_record(Tag<LabEntry>) {
    using S = LabEntry;
    static const Fields<S> fields =
        Fields<S>{
            "LabEntry",
            field("id", &S::id),
            field("name", &S::name),
            field("products", &S::products),
        }
            .deny_unknown_fields();
    return fields;
}

// The hash is not a member here: it is the key under which the asset stands in the manifest's
// `assets` map.
const Fields<CatalogAsset>& json_record(Tag<CatalogAsset>) {
    using S = CatalogAsset;
    static const Fields<S> fields =
        Fields<S>{
            "CatalogAsset",
            field("kind", &S::kind),
            field("byteLength", &S::byte_length),
        }
            .deny_unknown_fields();
    return fields;
}

// A document without `assets` reads as an empty map. Manifests built from lab profiles have none
// either, since their papers use built-in profiles.
const Fields<LabCatalogManifest>& json_record(Tag<LabCatalogManifest>) {
    using S = LabCatalogManifest;
    static const Fields<S> fields =
        Fields<S>{
            "LabCatalogManifest",
            field("format", &S::format),
            field("version", &S::version),
            field("catalogId", &S::catalog_id),
            field("catalogVersion", &S::catalog_version),
            field("publisher", &S::publisher),
            field("publishedAtIso", &S::published_at_iso),
            field("minAppVersion", &S::min_app_version),
            field("labs", &S::labs),
            field_with_default("assets", &S::assets),
        }
            .deny_unknown_fields();
    return fields;
}

// Broken JSON and a document of the wrong shape both come back as Schema, so callers can tell them
// apart only by the message. The manifest is moved out of the result to avoid copying the whole
// tree of labs.
std::expected<LabCatalogManifest, CatalogError> read_manifest(std::string_view text) {
    auto read = json::read_from_text<LabCatalogManifest>(text);
    if (!read) return std::unexpected(CatalogError::schema("manifest: " + read.error().message()));
    return std::move(*read);
}

// Empty optional members are written as null, which the reader takes as none again, so they
// survive a round trip. The text need not match the bytes of the document first read: spacing is
// dropped, keys follow the tables, and assets come out sorted by their key.
std::string write_manifest(const LabCatalogManifest& manifest) { return json::write_compact(manifest); }

}  // namespace folio_harbor::lab_catalog
