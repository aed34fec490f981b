/*
 * Defines the tables that tie the request and result types to their JSON names. Each function is
 * selected by its json::Tag argument and returns a reference to a static table, built once on the
 * first call and valid until the program ends. The ProofResult table serves both directions in the
 * proof cache, where render writes records and later reads them back.
 */
#include "proof_engine/request.hpp"

namespace folio_harbor::color::proof_engine {

using json::field;
using json::field_with_default;
using json::optional_field;

const json::EnumNames<ProofSurface>& json_enum(json::Tag<ProofSurface>) {
    static const json::EnumNames<ProofSurface> names{"ProofSurface",
                                                     {{ProofSurface::Spread, "spread"}, {ProofSurface::Cover, "cover"}},
                                                     json::EnumUnitForm::null_only};
    return names;
}

// The optional fields take their defaults so that the array form may stop after any field
// from the fourth on.
const json::Fields<ProofRequest>& json_record(json::Tag<ProofRequest>) {
    // The order here is the order of the array form, so a new field belongs at the end. An array
    // of five values sets paperWhite last and leaves the other eight fields at their defaults.
    static const json::Fields<ProofRequest> fields{
        "ProofRequest",
        field("album", &ProofRequest::album),
        field("spreadIndex", &ProofRequest::spread_index),
        field("longEdgePx", &ProofRequest::long_edge_px),
        field("color", &ProofRequest::color),
        field_with_default("paperWhite", &ProofRequest::paper_white, false),
        field_with_default("inkBlack", &ProofRequest::ink_black, false),
        field_with_default("gamutWarning", &ProofRequest::gamut_warning, false),
        field_with_default("projectPath", &ProofRequest::project_path, std::optional<std::string>{}),
        field_with_default("assets", &ProofRequest::assets, std::optional<json::Value>{}),
        field_with_default("regionMm", &ProofRequest::region_mm, std::optional<domain::album::PhysicalRectMm>{}),
        field_with_default("dpi", &ProofRequest::dpi, std::optional<std::uint32_t>{}),
        field_with_default("sharpening", &ProofRequest::sharpening, domain::album::OutputSharpening{}),
        field_with_default("surface", &ProofRequest::surface, ProofSurface::Spread),
    };
    return fields;
}

const json::Fields<ProofResult>& json_record(json::Tag<ProofResult>) {
    // These names are also stored in cached records, so changing them affects how records already
    // on disk are read.
    static const json::Fields<ProofResult> fields{
        "ProofResult",
        field("key", &ProofResult::key),
        field("widthPx", &ProofResult::width_px),
        field("heightPx", &ProofResult::height_px),
        optional_field("outOfGamutRatio", &ProofResult::out_of_gamut_ratio),
        field("cached", &ProofResult::cached),
    };
    return fields;
}

}  // namespace folio_harbor::color::proof_engine
