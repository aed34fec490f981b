/*
 * Presents lab profiles in the form of a catalog, so that they go through the same resolving code
 * as any other catalog. lab_of turns one profile into one lab, profile_to_manifest gathers these
 * labs under fixed header values, and resolve_profile resolves a manifest of a single profile. The
 * ids "custom", "default" and "standard" are written both where the manifest is built and where
 * the selection is made, and the two places must stay equal.
 */
#include "lab_catalog/legacy.hpp"

#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "text/ascii_case.hpp"

namespace folio_harbor::lab_catalog {

namespace lp = preflight::lab_profile;

CatalogError v1_error(const lp::LabProfileError& error) {
    switch (error.kind()) {
        case lp::LabProfileError::Kind::TooLarge: return CatalogError::too_large();
        case lp::LabProfileError::Kind::Io: return CatalogError::io(platform::fs::FsError::other(error.detail()));
        default: return CatalogError::schema(error.display());
    }
}

namespace legacy {
namespace {

// Without a precision, std::to_chars writes the fewest digits that read back as the same double,
// whatever the locale: 300.0 gives "300". It adds no terminating zero, hence the string built from
// the end pointer.
std::string shortest(double value) {
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return {buffer, result.ptr};
}

LabEntry lab_of(const lp::LabProfile& profile) {
    using domain::album::CoverType;
    const bool material = profile.cover.type == CoverType::Material;

    LabSize size{
        "default",        size_label(profile.page_size_mm), profile.page_size_mm, profile.bleed_mm, profile.safe_mm,
        profile.gutter_mm};
    LabPaper paper;
    paper.id = "standard";
    paper.name = "Standard";
    paper.sheet_caliper_mm = 0.3;
    // Matched anywhere in the name and in any case: "AdobeRGB1998.icc" gives adobe_rgb, any name
    // without "adobe" gives srgb. paper.icc stays unset, because color_of would prefer it to the
    // built-in profile.
    const bool adobe = text::to_ascii_lower(profile.output.icc_profile).find("adobe") != std::string::npos;
    paper.built_in_profile = adobe ? color::BuiltInProfile::adobe_rgb : color::BuiltInProfile::srgb;
    paper.intent = color::RenderIntent::relative_colorimetric;
    paper.black_point_compensation = true;
    paper.handling = color::IccHandling::embed_working;

    CoverTemplate cover_template;
    cover_template.panel_mm = profile.page_size_mm;
    cover_template.wrap_mm = profile.cover.wrap_mm;
    cover_template.hinge_mm = profile.cover.hinge_mm;
    LabCoverOption cover{"default", "Standard",         material ? CoverKind::Material : CoverKind::PhotoWrap,
                         !material, profile.cover.type, cover_template};

    LabProduct product;
    product.id = profile.id;
    product.name = profile.product_name;
    product.sizes = {std::move(size)};
    product.papers = {std::move(paper)};
    product.cover_options = {std::move(cover)};
    product.page_rule = {profile.page_count.min, profile.page_count.max, profile.page_count.step};
    product.output = {profile.output.format,      profile.output.dpi,         profile.output.spread_mode,
                      profile.output.file_naming, profile.output.max_file_mb, std::nullopt};
    product.spine = SpineTable{
        SpineUnit::Pages, SpineTableMode::Linear, {profile.spine_table_mm.begin(), profile.spine_table_mm.end()}, true};
    // The lab and its product share the profile's id, which is why resolve_profile passes that id
    // twice.
    return {profile.id, profile.lab_name, {std::move(product)}};
}

}  // namespace

std::string size_label(const Pair& page_size_mm) {
    return shortest(page_size_mm[0]) + " \u00d7 " + shortest(page_size_mm[1]) + " mm";
}

LabCatalogManifest profile_to_manifest(std::span<const lp::LabProfile> profiles) {
    LabCatalogManifest manifest;
    manifest.format = "folioharbor.labcatalog";
    manifest.version = 2;
    manifest.catalog_id = "custom";
    manifest.catalog_version = 1;
    manifest.publisher = "Custom";
    manifest.published_at_iso = "1970-01-01T00:00:00Z";
    manifest.min_app_version = "0.0.0";
    for (const lp::LabProfile& profile : profiles) manifest.labs.push_back(lab_of(profile));
    return manifest;
}

ResolvedLabSpec resolve_profile(const lp::LabProfile& profile) {
    const LoadedCatalog catalog{profile_to_manifest({&profile, 1}), CatalogTrust::Custom};
    const domain::album::LabSelection selection{"custom", 1, profile.id, profile.id, "default", "standard", "default"};
    auto spec = resolve::resolve_lab_selection(selection, {&catalog, 1});
    // Every id in the selection comes from the manifest just built, so a failed lookup means that
    // lab_of and the selection no longer agree. That is a programming error, so it aborts and is
    // not returned to the caller.
    if (!spec) {
        std::fputs("a single-profile manifest resolves the selection derived from its own id\n", stderr);
        std::abort();
    }
    return std::move(*spec);
}

}  // namespace legacy
}  // namespace folio_harbor::lab_catalog
