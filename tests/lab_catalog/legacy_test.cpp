// Lab profiles as catalogs: the custom document, its choices and the resolved lab settings.

#include <gtest/gtest.h>

#include "json/record.hpp"
#include "lab_catalog/legacy.hpp"
#include "preflight/lab_profile_builtin.hpp"

namespace folio_harbor::lab_catalog {
namespace {

namespace lp = preflight::lab_profile;

// Copies the first built-in profile and replaces only the id, ICC name, cover type and page size,
// so the other settings, such as the spine table and page counts, keep their built-in values. The
// built-in list must not be empty, because front() is called on it.
lp::LabProfile profile(std::string id, std::string icc, domain::album::CoverType cover) {
    lp::LabProfile p = lp::builtin_profiles().front();
    p.id = std::move(id);
    p.output.icc_profile = std::move(icc);
    p.cover.type = cover;
    p.page_size_mm = {304.8, 228.6};
    return p;
}

TEST(LegacyCatalog, MakesOneLabPerProfileWithTheChosenProfileAndCover) {
    using domain::album::CoverType;
    const std::vector<lp::LabProfile> profiles{profile("one", "AdobeRGB1998.icc", CoverType::Material),
                                               profile("two", "Display P3", CoverType::Soft)};
    const LabCatalogManifest m = legacy::profile_to_manifest(profiles);
    EXPECT_EQ(m.catalog_id, "custom");
    EXPECT_EQ(m.publisher, "Custom");
    // Stops the test here if the count is wrong, as the lines below index both labs.
    ASSERT_EQ(m.labs.size(), 2u);
    EXPECT_EQ(m.labs[0].id, "one");
    EXPECT_EQ(m.labs[1].id, "two");
    const LabProduct& first = m.labs[0].products[0];
    EXPECT_EQ(first.sizes[0].label, "304.8 \u00d7 228.6 mm");
    EXPECT_EQ(first.papers[0].built_in_profile, color::BuiltInProfile::adobe_rgb);
    EXPECT_EQ(first.cover_options[0].kind, CoverKind::Material);
    EXPECT_FALSE(first.cover_options[0].printable);
    const LabProduct& second = m.labs[1].products[0];
    // "Display P3" comes out as srgb, while the Adobe file name above selects adobe_rgb.
    EXPECT_EQ(second.papers[0].built_in_profile, color::BuiltInProfile::srgb);
    EXPECT_EQ(second.cover_options[0].kind, CoverKind::PhotoWrap);
    EXPECT_TRUE(second.cover_options[0].printable);
    // The kind becomes PhotoWrap, but the profile's own Soft type is still carried beside it.
    EXPECT_EQ(second.cover_options[0].cover_type, CoverType::Soft);
    // Whole millimetres are printed without a decimal part, unlike 304.8 above.
    EXPECT_EQ(legacy::size_label({300, 300}), "300 \u00d7 300 mm");
    EXPECT_TRUE(legacy::profile_to_manifest({}).labs.empty());
}

TEST(LegacyCatalog, ResolvesAProfileAsACustomLinearClampedSpine) {
    const lp::LabProfile p = lp::builtin_profiles().front();
    const ResolvedLabSpec spec = legacy::resolve_profile(p);
    EXPECT_EQ(spec.trust, CatalogTrust::Custom);
    EXPECT_EQ(spec.selection.catalog_id, "custom");
    EXPECT_EQ(spec.selection.catalog_version, 1u);
    EXPECT_EQ(spec.selection.size_id, "default");
    EXPECT_EQ(spec.selection.cover_option_id, "default");
    // std::get throws if the spine holds another alternative, so this line also checks that a
    // table was chosen.
    const auto& table = std::get<SpineTable>(spec.spine);
    EXPECT_TRUE(table.clamp);
    EXPECT_EQ(table.mode, SpineTableMode::Linear);
    EXPECT_EQ(table.entries.size(), p.spine_table_mm.size());
    EXPECT_EQ(spec.trim_mm, p.page_size_mm);
    ASSERT_FALSE(spec.spine_samples.empty());
    // Element 0 of a sample is its page count, and sampling starts at the profile's minimum.
    EXPECT_EQ(spec.spine_samples.front()[0], static_cast<double>(p.page_count.min));
}

}  // namespace
}  // namespace folio_harbor::lab_catalog
