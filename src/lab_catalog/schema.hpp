#pragma once

// The lab catalog document: labs, their products with sizes, papers and cover options, each
// product's page, output and spine rules, and the ICC files the catalog declares.
//
// Every record accepts only its own keys (an unknown key fails with the record's key list),
// a key twice fails, required keys must be present and not null, optional keys read absent
// or null as none, default keys read absent as their default and refuse null. The spine
// rule is tagged by `kind`, which may stand anywhere in its object. Of two equal `assets`
// keys the later is kept. The writers are compact, keys in table order, none as null.

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "color/output_settings.hpp"
#include "domain/album/cover.hpp"
#include "domain/album/lab_selection.hpp"
#include "json/record.hpp"
#include "lab_catalog/catalog_error.hpp"
#include "preflight/lab_profile.hpp"

namespace folio_harbor::lab_catalog {

using Pair = std::array<double, 2>;

// The print file settings a lab profile and a catalog product share.
using preflight::lab_profile::LabOutputFormat;
using preflight::lab_profile::LabSpreadMode;

enum class SpineTableMode : std::uint8_t { Step, Linear };
enum class SpineUnit : std::uint8_t { Pages, Sheets };
enum class SpineTextDirection : std::uint8_t { TopToBottom, BottomToTop };
enum class AssetKind : std::uint8_t { Icc };
enum class CoverKind : std::uint8_t { PhotoWrap, Material, MaterialWithWindow };

struct PageRule {
    std::uint64_t min = 0;
    std::uint64_t max = 0;
    std::uint64_t step = 0;
    friend bool operator==(const PageRule&, const PageRule&) = default;
};

struct LabOutputSpec {
    LabOutputFormat format = LabOutputFormat::Pdf;
    std::uint32_t dpi = 0;
    LabSpreadMode spread_mode = LabSpreadMode::Spread;
    std::string file_naming;
    double max_file_mb = 0;
    std::optional<std::uint8_t> jpeg_quality;
    friend bool operator==(const LabOutputSpec&, const LabOutputSpec&) = default;
};

struct SpineFormula {
    double board_mm = 0;
    double allowance_mm = 0;
    double round_to_mm = 0;
    friend bool operator==(const SpineFormula&, const SpineFormula&) = default;
};

struct SpineTable {
    SpineUnit unit = SpineUnit::Pages;
    SpineTableMode mode = SpineTableMode::Linear;
    std::vector<Pair> entries;  // [count, width in mm]
    bool clamp = false;
    friend bool operator==(const SpineTable&, const SpineTable&) = default;
};

struct SpineRule : std::variant<SpineFormula, SpineTable> {
    using variant::variant;
};

struct LabSize {
    std::string id;
    std::string label;
    Pair trim_mm{};
    double bleed_mm = 0;
    double safe_mm = 0;
    double gutter_mm = 0;
    friend bool operator==(const LabSize&, const LabSize&) = default;
};

struct LabPaper {
    std::string id;
    std::string name;
    double sheet_caliper_mm = 0;
    std::optional<std::string> icc;
    std::optional<color::BuiltInProfile> built_in_profile;
    color::RenderIntent intent = color::RenderIntent::perceptual;
    bool black_point_compensation = false;
    color::IccHandling handling = color::IccHandling::convert_embed;
    std::optional<domain::album::OutputSharpening> sharpening;
    friend bool operator==(const LabPaper&, const LabPaper&) = default;
};

struct CoverTemplate {
    Pair panel_mm{};
    double wrap_mm = 0;
    double hinge_mm = 0;
    double spine_add_mm = 0;
    SpineTextDirection spine_text_direction = SpineTextDirection::TopToBottom;
    double spine_safe_mm = 0;
    double bleed_mm = 0;
    double safe_mm = 0;
    std::optional<Pair> window_mm;
    std::optional<Pair> window_offset_mm;
    friend bool operator==(const CoverTemplate&, const CoverTemplate&) = default;
};

struct LabCoverOption {
    std::string id;
    std::string name;
    CoverKind kind = CoverKind::PhotoWrap;
    bool printable = false;
    std::optional<domain::album::CoverType> cover_type;
    std::optional<CoverTemplate> cover_template;  // key `template`
    friend bool operator==(const LabCoverOption&, const LabCoverOption&) = default;
};

struct LabProduct {
    std::string id;
    std::string name;
    std::optional<std::string> binding;
    std::vector<LabSize> sizes;
    std::vector<LabPaper> papers;
    std::vector<LabCoverOption> cover_options;
    PageRule page_rule;
    LabOutputSpec output;
    SpineRule spine;
    friend bool operator==(const LabProduct&, const LabProduct&) = default;
};

struct LabEntry {
    std::string id;
    std::string name;
    std::vector<LabProduct> products;
    friend bool operator==(const LabEntry&, const LabEntry&) = default;
};

struct CatalogAsset {
    AssetKind kind = AssetKind::Icc;
    std::uint64_t byte_length = 0;
    friend bool operator==(const CatalogAsset&, const CatalogAsset&) = default;
};

struct LabCatalogManifest {
    std::string format;
    std::uint32_t version = 0;
    std::string catalog_id;
    std::uint32_t catalog_version = 0;
    std::string publisher;
    std::string published_at_iso;
    std::string min_app_version;
    std::vector<LabEntry> labs;
    std::map<std::string, CatalogAsset> assets;  // by SHA-256 key, ascending
    friend bool operator==(const LabCatalogManifest&, const LabCatalogManifest&) = default;
};

// Reads a catalog document (no validation); a failure is Schema "manifest: " + the
// reader's message.
[[nodiscard]] std::expected<LabCatalogManifest, CatalogError> read_manifest(std::string_view text);

// The compact document text, every key in table order, none written as null.
[[nodiscard]] std::string write_manifest(const LabCatalogManifest& manifest);

const json::EnumNames<SpineTableMode>& json_enum(json::Tag<SpineTableMode>);
const json::EnumNames<SpineUnit>& json_enum(json::Tag<SpineUnit>);
const json::EnumNames<SpineTextDirection>& json_enum(json::Tag<SpineTextDirection>);
const json::EnumNames<AssetKind>& json_enum(json::Tag<AssetKind>);
const json::EnumNames<CoverKind>& json_enum(json::Tag<CoverKind>);
const json::Fields<PageRule>& json_record(json::Tag<PageRule>);
const json::Fields<LabOutputSpec>& json_record(json::Tag<LabOutputSpec>);
const json::Fields<SpineFormula>& json_record(json::Tag<SpineFormula>);
const json::Fields<SpineTable>& json_record(json::Tag<SpineTable>);
const json::TaggedVariants<SpineRule>& json_variant(json::Tag<SpineRule>);
const json::Fields<LabSize>& json_record(json::Tag<LabSize>);
const json::Fields<LabPaper>& json_record(json::Tag<LabPaper>);
const json::Fields<CoverTemplate>& json_record(json::Tag<CoverTemplate>);
const json::Fields<LabCoverOption>& json_record(json::Tag<LabCoverOption>);
const json::Fields<LabProduct>& json_record(json::Tag<LabProduct>);
const json::Fields<LabEntry>& json_record(json::Tag<LabEntry>);
const json::Fields<CatalogAsset>& json_record(json::Tag<CatalogAsset>);
const json::Fields<LabCatalogManifest>& json_record(json::Tag<LabCatalogManifest>);

}  // namespace folio_harbor::lab_catalog
