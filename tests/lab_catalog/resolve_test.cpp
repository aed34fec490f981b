// Resolving a lab selection against catalogs, and the records the commands reply with.

#include <gtest/gtest.h>

#include <vector>

#include "json/record.hpp"
#include "lab_catalog/builtin.hpp"
#include "lab_catalog/resolve.hpp"

namespace folio_harbor::lab_catalog {
namespace {

using domain::album::LabSelection;

// Holds a single catalog marked Bundled. Resolution copies that mark into the spec, which is why
// the JSON further down says "trust":"bundled".
std::vector<LoadedCatalog> carried() { return {LoadedCatalog{bundled_catalog(), CatalogTrust::Bundled}}; }

// The defaults name a product, size and paper that the bundled catalog lists, so a test passes
// just the arguments it wants to vary. The cover defaults to none, which is a valid choice and
// resolves to a spec without a cover.
LabSelection selection(std::string product = "layflat-30x30-pdf", std::string size = "30x30",
                       std::string paper = "srgb-standard", std::optional<std::string> cover = std::nullopt) {
    // The braces fill the members by position: catalog id, catalog version, lab id, product, size,
    // paper, cover. Most are strings, so two swapped values would still compile and show up as a
    // wrong "not found" level.
    return {"folioharbor-generic", 7, "folioharbor", std::move(product), std::move(size), std::move(paper),
            std::move(cover)};
}

TEST(ResolveSelection, GathersTheCarriedProductIntoOneSpec) {
    const auto catalogs = carried();
    const auto spec = resolve::resolve_lab_selection(selection(), catalogs);
    ASSERT_TRUE(spec) << spec.error().message();
    EXPECT_EQ(spec->selection.catalog_version, 1u);  // the listed version, not the requested 7
    EXPECT_EQ(spec->trim_mm, (Pair{300.0, 300.0}));
    EXPECT_EQ(spec->gutter_mm, 10.0);
    EXPECT_EQ(json::write_compact(spec->color),
              R"({"profile":{"kind":"built_in","id":"srgb"},"intent":"relative_colorimetric",)"
              R"("blackPointCompensation":true,"handling":"embed_working"})");
    EXPECT_FALSE(spec->cover);
    // True although this paper uses a built-in profile and the bundled manifest has an empty asset
    // map: a built-in profile needs no ICC asset.
    EXPECT_TRUE(spec->icc_present);
    // The page rule runs from 20 to 100 in steps of 2, both ends included: (100 - 20) / 2 + 1 = 41
    // samples.
    ASSERT_EQ(spec->spine_samples.size(), 41u);
    EXPECT_EQ(spec->spine_samples.front(), (Pair{20.0, 8.0}));
    // A sample is a pair of page count and spine width in mm. Index 5 stands for 20 + 5 * 2 = 30
    // pages.
    EXPECT_EQ(spec->spine_samples[5], (Pair{30.0, 10.0}));
    EXPECT_EQ(spec->spine_samples.back(), (Pair{100.0, 24.0}));

    // The text is pinned at its start and end. The colour and spine samples in between are checked
    // by value above.
    const std::string text = json::write_compact(*spec);
    EXPECT_TRUE(text.starts_with(
        R"({"selection":{"catalogId":"folioharbor-generic","catalogVersion":1,"labId":"folioharbor",)"
        R"("productId":"layflat-30x30-pdf","sizeId":"30x30","paperId":"srgb-standard","coverOptionId":null},)"
        R"("trust":"bundled","labName":"Corvane","productName":"Layflat 30×30 cm","sizeLabel":"30×30 cm",)"
        R"("paperName":"Generic sRGB","trimMm":[300.0,300.0],"bleedMm":3.0,"safeMm":12.0,"gutterMm":10.0,)"
        R"("pageRule":{"min":20,"max":100,"step":2},)"))
        << text;
    EXPECT_TRUE(text.ends_with(R"(,"cover":null,"iccPresent":true,"paperSharpening":null})")) << text;
}

TEST(ResolveSelection, GivesTheWindowCoverAndTheAdobeProfile) {
    const auto catalogs = carried();
    const auto spec = resolve::resolve_lab_selection(
        selection("layflat-12x12-pdf", "12x12", "adobe-rgb-standard", "linen-window"), catalogs);
    ASSERT_TRUE(spec) << spec.error().message();
    // 12 inches are 12 * 25.4 = 304.8 mm.
    EXPECT_EQ(spec->trim_mm, (Pair{304.8, 304.8}));
    EXPECT_EQ(spec->color.profile.id, color::BuiltInProfile::adobe_rgb);
    EXPECT_EQ(spec->color.handling, color::IccHandling::convert_embed);
    // The numbers fit together: the panel is the trim plus 5 mm bleed on both sides, 304.8 + 10 =
    // 314.8, and the offset leaves equal margins around the window, (314.8 - 100) / 2 = 107.4.
    EXPECT_EQ(json::write_compact(*spec->cover),
              R"({"kind":"material_with_window","coverType":"material","printable":true,"panelMm":[314.8,314.8],)"
              R"("wrapMm":0.0,"hingeMm":0.0,"spineAddMm":0.0,"spineTextDirection":"top_to_bottom","spineSafeMm":0.0,)"
              R"("bleedMm":5.0,"safeMm":5.0,"windowMm":[100.0,100.0],"windowOffsetMm":[107.4,107.4]})");
}

TEST(ResolveSelection, ReportsOnlyTheFirstMissingLevel) {
    const auto catalogs = carried();
    struct Case {
        LabSelection selection;
        std::string text;
    };
    LabSelection no_catalog = selection();
    no_catalog.catalog_id = "other";
    // Both the lab and the size are wrong here. The expected text names the lab, because the
    // levels are looked up from the outside in and the first miss ends the search.
    LabSelection lab_and_size = selection("layflat-30x30-pdf", "30x40");
    lab_and_size.lab_id = "elsewhere";
    // The rows follow the lookup order: catalog, lab, product, size, paper, cover. Several rows
    // also carry a bad id at a deeper level, which must stay unreported. "layflat" is a prefix of
    // a listed product id and still counts as missing.
    const Case cases[] = {
        {no_catalog, "catalog other"},
        {lab_and_size, "lab elsewhere"},
        {selection("layflat"), "product layflat"},
        {selection("layflat-30x30-pdf", "30x40", "nope"), "size 30x40"},
        {selection("layflat-30x30-pdf", "30x30", "nope", "nope"), "paper nope"},
        {selection("layflat-30x30-pdf", "30x30", "srgb-standard", "Hardcover-wrap"), "cover option Hardcover-wrap"},
    };
    for (const Case& c : cases) {
        const auto spec = resolve::resolve_lab_selection(c.selection, catalogs);
        ASSERT_FALSE(spec) << c.text;
        EXPECT_EQ(spec.error().kind(), CatalogError::Kind::NotFound);
        EXPECT_EQ(spec.error().text(), c.text);
    }
    // An empty catalog list gives the same error as an unknown catalog id. message() puts "not
    // found: " in front of what text() returns.
    EXPECT_EQ(resolve::resolve_lab_selection(selection(), {}).error().message(),
              "not found: catalog folioharbor-generic");
}

TEST(ResolveSelection, SamplesOnlyWhatTheRuleCoversAndDefaultsACoverWithoutTemplate) {
    LabCatalogManifest m = bundled_catalog();
    // p refers into m, so the edits below change this local copy of the bundled manifest and not
    // the shared one.
    LabProduct& p = m.labs[0].products[0];
    p.page_rule = {20, 30, 0};  // step 0 samples every count
    // The table ends at 25 pages and does not clamp, so page counts 26 to 30 have no width. They
    // are left out of the samples and do not fail the resolution.
    p.spine = SpineTable{SpineUnit::Pages, SpineTableMode::Linear, {{20, 8.0}, {25, 9.0}}, false};
    p.cover_options[1].cover_template.reset();
    // With no cover type of its own, the cover reports its kind, "material", as the type. The
    // missing template turns lengths into 0.0 and the panel and window into null.
    p.cover_options[1].cover_type.reset();
    p.papers[0].built_in_profile.reset();
    // The paper now names its profile by hash. 64 characters is the length of a SHA-256 in hex.
    p.papers[0].icc = std::string(64, 'c');
    const std::vector<LoadedCatalog> catalogs{{m, CatalogTrust::Verified}};
    const auto spec = resolve::resolve_lab_selection(
        selection("layflat-30x30-pdf", "30x30", "srgb-standard", "linen-front-panel"), catalogs);
    ASSERT_TRUE(spec);
    EXPECT_EQ(spec->spine_samples.size(), 6u);  // 20..25
    EXPECT_EQ(spec->trust, CatalogTrust::Verified);
    EXPECT_EQ(spec->color.profile.kind, color::ProfileRef::Kind::catalog);
    EXPECT_EQ(spec->color.profile.sha256, std::string(64, 'c'));
    EXPECT_EQ(json::write_compact(*spec->cover),
              R"({"kind":"material","coverType":"material","printable":true,"panelMm":null,"wrapMm":0.0,)"
              R"("hingeMm":0.0,"spineAddMm":0.0,"spineTextDirection":"top_to_bottom","spineSafeMm":0.0,)"
              R"("bleedMm":0.0,"safeMm":0.0,"windowMm":null,"windowOffsetMm":null})");
    // The minimum lies above the maximum, so the rule covers no page count. Resolution still
    // succeeds, with an empty sample list.
    p.page_rule = {40, 30, 2};
    // The earlier list holds its own copy of m, so the changed page rule needs a new list to take
    // effect.
    const std::vector<LoadedCatalog> reversed{{m, CatalogTrust::Verified}};
    EXPECT_TRUE(resolve::resolve_lab_selection(selection(), reversed)->spine_samples.empty());
}

}  // namespace
}  // namespace folio_harbor::lab_catalog
