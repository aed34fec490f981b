/*
 * Builds the program's own profiles from one template plus the values that differ per product. The
 * ids sit in one array that both the list and the id lookup read, so the two cannot disagree.
 * These profiles do not pass through LabProfile::validated here, so the literals have to be in
 * normalised form already.
 */
#include "preflight/lab_profile_builtin.hpp"

#include <algorithm>

namespace folio_harbor::preflight::lab_profile {

namespace {

// Pages are square, and margins, page counts and cover sizes are shared, so a change here reaches
// all three profiles.
LabProfile layflat(std::string id, std::string product, double side_mm, std::vector<std::array<double, 2>> spine,
                   LabOutput output) {
    return LabProfile{
        .id = std::move(id),
        .lab_name = "Corvane",
        .product_name = std::move(product),
        .page_size_mm = {side_mm, side_mm},
        .bleed_mm = 3.0,
        .safe_mm = 12.0,
        .gutter_mm = 10.0,
        .page_count = {.min = 20, .max = 100, .step = 2},
        .spine_table_mm = std::move(spine),
        .output = std::move(output),
        .cover = {.type = domain::album::CoverType::HardcoverWrap, .wrap_mm = 15.0, .hinge_mm = 8.0},
    };
}

LabOutput pdf_spreads() {
    return {.format = LabOutputFormat::Pdf,
            .dpi = 300,
            .icc_profile = "sRGB",
            .spread_mode = LabSpreadMode::Spread,
            .file_naming = "{album}_spread_{spread}",
            .max_file_mb = 200.0};
}

// builtin_profiles picks these by position, so reordering them would give a product another id.
constexpr std::string_view kBuiltinIds[] = {"folioharbor-30x30-pdf", "folioharbor-12x12-pdf", "folioharbor-30x30-jpeg"};

}  // namespace

std::vector<LabProfile> builtin_profiles() {
    // The spine grows 4 mm per 20 pages; the shorter JPEG table lies on the same line, with 16 mm
    // at 60 pages.
    const std::vector<std::array<double, 2>> five{{20.0, 8.0}, {40.0, 12.0}, {60.0, 16.0}, {80.0, 20.0}, {100.0, 24.0}};
    std::vector<LabProfile> out;
    out.push_back(layflat(std::string(kBuiltinIds[0]), "Layflat 30×30 cm", 300.0, five, pdf_spreads()));
    // 12 in × 25.4 = 304.8 mm.
    out.push_back(layflat(std::string(kBuiltinIds[1]), "Layflat 12×12 in", 304.8, five, pdf_spreads()));
    out.push_back(layflat(std::string(kBuiltinIds[2]), "Layflat 30×30 cm (JPEG)", 300.0,
                          {{20.0, 8.0}, {60.0, 16.0}, {100.0, 24.0}},
                          {.format = LabOutputFormat::Jpeg,
                           .dpi = 300,
                           .icc_profile = "sRGB",
                           .spread_mode = LabSpreadMode::Page,
                           .file_naming = "{album}_page_{page}_{side}",
                           .max_file_mb = 120.0}));
    return out;
}

bool is_builtin_id(std::string_view id) { return std::ranges::find(kBuiltinIds, id) != std::end(kBuiltinIds); }

}  // namespace folio_harbor::preflight::lab_profile
