#pragma once

// Resolving an album's lab selection against the catalogs: the ids are looked up level by
// level (catalog, lab, product, size, paper, cover option; exact bytes, first match) and
// everything the rest of the program needs about the product is gathered into one flat
// record, with spine widths sampled over the product's page range.

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "color/output_settings.hpp"
#include "domain/album/cover.hpp"
#include "domain/album/lab_selection.hpp"
#include "json/record.hpp"
#include "lab_catalog/catalog_error.hpp"
#include "lab_catalog/schema.hpp"

namespace folio_harbor::lab_catalog {

enum class CatalogTrust : std::uint8_t { Bundled, Verified, Custom };

// A catalog document with where it comes from.
struct LoadedCatalog {
    LabCatalogManifest manifest;
    CatalogTrust trust = CatalogTrust::Bundled;
};

struct CatalogSummary {
    std::string catalog_id;
    std::uint32_t catalog_version = 0;
    std::string publisher;
    CatalogTrust trust = CatalogTrust::Bundled;
    std::uint64_t lab_count = 0;
    std::string published_at_iso;
    friend bool operator==(const CatalogSummary&, const CatalogSummary&) = default;
};

struct ResolvedCover {
    CoverKind kind = CoverKind::PhotoWrap;
    domain::album::CoverType cover_type = domain::album::CoverType::HardcoverWrap;
    bool printable = false;
    std::optional<Pair> panel_mm;
    double wrap_mm = 0;
    double hinge_mm = 0;
    double spine_add_mm = 0;
    SpineTextDirection spine_text_direction = SpineTextDirection::TopToBottom;
    double spine_safe_mm = 0;
    double bleed_mm = 0;
    double safe_mm = 0;
    std::optional<Pair> window_mm;
    std::optional<Pair> window_offset_mm;
};

struct ResolvedLabSpec {
    domain::album::LabSelection selection;
    CatalogTrust trust = CatalogTrust::Bundled;
    std::string lab_name;
    std::string product_name;
    std::string size_label;
    std::string paper_name;
    Pair trim_mm{};
    double bleed_mm = 0;
    double safe_mm = 0;
    double gutter_mm = 0;
    PageRule page_rule;
    LabOutputSpec output;
    color::OutputColorSpec color;
    SpineRule spine;
    double sheet_caliper_mm = 0;
    std::vector<Pair> spine_samples;  // [page count, width]
    std::optional<ResolvedCover> cover;
    bool icc_present = true;
    std::optional<domain::album::OutputSharpening> paper_sharpening;
};

[[nodiscard]] CatalogSummary summary_of(const LoadedCatalog& catalog);

const json::EnumNames<CatalogTrust>& json_enum(json::Tag<CatalogTrust>);
const json::Fields<CatalogSummary>& json_record(json::Tag<CatalogSummary>);
const json::Fields<ResolvedCover>& json_record(json::Tag<ResolvedCover>);
const json::Fields<ResolvedLabSpec>& json_record(json::Tag<ResolvedLabSpec>);

namespace resolve {

// NotFound "catalog <id>", "lab <id>", "product <id>", "size <id>", "paper <id>" or
// "cover option <id>" for the first level that is missing. `icc_present` stays true.
[[nodiscard]] std::expected<ResolvedLabSpec, CatalogError> resolve_lab_selection(
    const domain::album::LabSelection& selection, std::span<const LoadedCatalog> catalogs);

}  // namespace resolve

}  // namespace folio_harbor::lab_catalog
