// Catalog validation: each rule's exact text (en dashes included), its bounds on both
// sides, the order in which rules run, and version texts.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "lab_catalog/builtin.hpp"
#include "lab_catalog/validate.hpp"

namespace folio_harbor::lab_catalog {
namespace {

// The carried catalog passes every rule; each case changes one thing of a copy.
LabCatalogManifest base() { return bundled_catalog(); }
// Returns a reference into `m`, so edits change the case's own copy. It needs a first lab with a
// first product, so it cannot be used once the labs are cleared.
LabProduct& product(LabCatalogManifest& m) { return m.labs[0].products[0]; }
// The window cases rely on the third cover option of the first product having a template with a
// window. Reordering the covers in the carried catalog would break them.
CoverTemplate& window_template(LabCatalogManifest& m) { return *product(m).cover_options[2].cover_template; }

// One row of the table below: `change` edits a fresh copy of the carried catalog, `text` is the
// exact error expected, and `name` just labels a failure.
struct Case {
    std::string name;
    std::function<void(LabCatalogManifest&)> change;
    std::string text;  // empty: passes
};

// The cases below depend on this. If the unchanged catalog failed, a refusal could come from
// something other than the case's own change.
TEST(CatalogValidation, TheCarriedCatalogPasses) { EXPECT_TRUE(validate_manifest(bundled_catalog())); }

TEST(CatalogValidation, EachRuleFailsWithItsTextAndPassesAtItsBounds) {
    const std::string key(64, 'e');
    const Case cases[] = {
        {"version 3", [](auto& m) { m.version = 3; }, "unsupported format or version"},
        {"format case", [](auto& m) { m.format = "FolioHarbor.labcatalog"; }, "unsupported format or version"},
        {"format before id",
         [](auto& m) {
             // Both the version and the id are wrong here. Validation reports one error, that of
             // the rule that runs first.
             m.version = 1;
             m.catalog_id = "X";
         },
         "unsupported format or version"},
        {"catalog id", [](auto& m) { m.catalog_id = "Lab_1"; },
         "catalogId must be 1\u201364 lowercase ASCII letters, digits or hyphens"},
        {"catalog version 0", [](auto& m) { m.catalog_version = 0; }, "catalogVersion must be >= 1"},
        {"publisher blank", [](auto& m) { m.publisher = " \u3000 "; }, "publisher must be 1\u2013120 characters"},
        {"publisher 120 two-byte letters",
         [](auto& m) {
             m.publisher.clear();
             // The limit counts characters, not bytes: these 120 letters take 240 bytes in UTF-8
             // and pass. In the next case the outer spaces count too, since 1 + 119 + 1 = 121 is
             // refused although the trimmed text has 119.
             for (int i = 0; i < 120; ++i) m.publisher += "\u00e9";
         },
         ""},
        {"publisher 121", [](auto& m) { m.publisher = " " + std::string(119, 'a') + " "; },
         "publisher must be 1\u2013120 characters"},
        {"published date", [](auto& m) { m.published_at_iso = "2026-11-03"; }, "publishedAtIso must be RFC 3339"},
        {"published fraction", [](auto& m) { m.published_at_iso = "2026-11-03T00:00:00.25+01:00"; }, ""},
        {"published in year 1", [](auto& m) { m.published_at_iso = "0001-01-01T00:00:00Z"; }, ""},
        {"published in year 9999", [](auto& m) { m.published_at_iso = "9999-12-31T23:59:59Z"; }, ""},
        {"min app version", [](auto& m) { m.min_app_version = "1.2"; }, "minAppVersion must be x.y.z"},
        {"no labs", [](auto& m) { m.labs.clear(); }, "labs must contain 1\u2013200 entries"},
        {"asset upper hex",
         [](auto& m) {
             // The length is right and A is a hex digit, so the upper case alone breaks the key
             // rule.
             m.assets[std::string(64, 'A')] = {AssetKind::Icc, 10};
         },
         "asset keys must be lowercase SHA-256 hex"},
        {"asset 10 MiB",
         [&](auto& m) {
             // 10 × 1024 × 1024 = 10,485,760 bytes is the inclusive limit, so the "10 MB" in the
             // error text means 10 MiB. The next case is one byte above it.
             m.assets[key] = {AssetKind::Icc, 10'485'760};
         },
         ""},
        {"asset 10 MiB + 1",
         [&](auto& m) {
             m.assets[key] = {AssetKind::Icc, 10'485'761};
         },
         "asset byteLength must be 1 byte\u201310 MB"},
        {"asset empty",
         [&](auto& m) {
             m.assets[key] = {AssetKind::Icc, 0};
         },
         "asset byteLength must be 1 byte\u201310 MB"},
        {"duplicate lab", [](auto& m) { m.labs.push_back(m.labs[0]); }, "duplicate lab id: folioharbor"},
        {"lab id upper", [](auto& m) { m.labs[0].id = "Lab-1"; },
         "lab.id must be 1\u201364 lowercase ASCII letters, digits or hyphens"},
        {"lab id 64", [](auto& m) { m.labs[0].id = "-" + std::string(63, 'a'); }, ""},
        {"lab id 65", [](auto& m) { m.labs[0].id = std::string(65, 'a'); },
         "lab.id must be 1\u201364 lowercase ASCII letters, digits or hyphens"},
        {"duplicate product", [](auto& m) { m.labs[0].products[1].id = m.labs[0].products[0].id; },
         "duplicate product id: layflat-30x30-pdf"},
        {"same product in two labs",
         [](auto& m) {
             // The copied lab keeps its product ids, so those need to be unique just within one
             // lab. Without the new lab id the duplicate-lab rule would fire instead.
             m.labs.push_back(m.labs[0]);
             m.labs[1].id = "other";
         },
         ""},
        {"duplicate size", [](auto& m) { product(m).sizes.push_back(product(m).sizes[0]); },
         "duplicate size id: 30x30"},
        {"duplicate paper before cover",
         [](auto& m) {
             // A paper id and a cover id are both repeated. The expected text names the paper,
             // which fixes that papers are checked before covers.
             product(m).papers[1].id = "srgb-standard";
             product(m).cover_options[1].id = "hardcover-wrap";
         },
         "duplicate paper id: srgb-standard"},
        {"trim 50 x 1000",
         [](auto& m) {
             // One side sits on each inclusive bound, 1000 and 50 mm.
             product(m).sizes[0].trim_mm = {1000, 50};
             // Cover panels must be at least as large as every trim size, so the covers are
             // removed to keep the 1000 mm side from breaking that rule.
             product(m).cover_options.clear();
         },
         ""},
        {"trim 49",
         [](auto& m) {
             // One side out of range is enough: 300 is allowed, 49 is not.
             product(m).sizes[0].trim_mm = {300, 49};
         },
         "trimMm must be 50\u20131000 mm"},
        {"gutter = width", [](auto& m) { product(m).sizes[0].gutter_mm = 300; },
         "gutterMm must be below the page width"},
        {"bleed NaN", [](auto& m) { product(m).sizes[0].bleed_mm = std::nan(""); }, "bleedMm must be 0\u201350 mm"},
        {"caliper 2", [](auto& m) { product(m).papers[0].sheet_caliper_mm = 2; }, ""},
        {"caliper 0", [](auto& m) { product(m).papers[0].sheet_caliper_mm = 0; }, "sheetCaliperMm must be in (0, 2]"},
        {"caliper 2.01", [](auto& m) { product(m).papers[0].sheet_caliper_mm = 2.01; },
         "sheetCaliperMm must be in (0, 2]"},
        {"paper both", [](auto& m) { product(m).papers[0].icc = std::string(64, 'a'); },
         "paper needs exactly one of icc or builtInProfile"},
        {"paper neither", [](auto& m) { product(m).papers[0].built_in_profile.reset(); },
         "paper needs exactly one of icc or builtInProfile"},
        {"icc not declared",
         [](auto& m) {
             // The built-in profile must go first, or the rule that a paper has exactly one source
             // would fail before the hash is looked up in the assets.
             product(m).papers[0].built_in_profile.reset();
             product(m).papers[0].icc = std::string(64, 'a');
         },
         "paper.icc must be a SHA-256 declared in assets"},
        {"no covers", [](auto& m) { product(m).cover_options.clear(); }, ""},
        {"51 covers",
         [](auto& m) {
             auto& covers = product(m).cover_options;
             while (covers.size() < 51) {
                 covers.push_back(covers[0]);
                 // The size already includes the new copy, so a fourth cover becomes c4 and the
                 // last one c51. Distinct ids keep the duplicate-id rule from being what fails.
                 covers.back().id = "c" + std::to_string(covers.size());
             }
         },
         "product has too many cover options"},
        {"panel below trim",
         [](auto& m) {
             // The panel is 1 mm narrower than the 300 mm page width, while its height still fits.
             product(m).cover_options[0].cover_template->panel_mm = {299, 300};
             // The panel rule holds for a cover that is not printable as well.
             product(m).cover_options[0].printable = false;
         },
         "cover panelMm must be >= every size trimMm"},
        {"window centred", [](auto& m) { window_template(m).window_offset_mm.reset(); }, ""},
        {"window offset within slack",
         [](auto& m) {
             // The largest horizontal offset is 210 mm. An excess of 0.0000005 mm is accepted as
             // rounding error, while the 0.1 mm excess in the next case is refused.
             window_template(m).window_offset_mm = Pair{210.0000005, 0};
         },
         ""},
        {"window offset out",
         [](auto& m) {
             window_template(m).window_offset_mm = Pair{210.1, 0};
         },
         "cover window must fit inside panelMm"},
        {"window offset negative",
         [](auto& m) {
             window_template(m).window_offset_mm = Pair{-1, 0};
         },
         "cover window must fit inside panelMm"},
        {"offset without window", [](auto& m) { window_template(m).window_mm.reset(); },
         "windowOffsetMm needs windowMm"},
        {"page rule 2..200 by 1",
         [](auto& m) {
             // Both page limits are inclusive, and 1 is the smallest step.
             product(m).page_rule = {2, 200, 1};
         },
         ""},
        {"page rule min 1",
         [](auto& m) {
             product(m).page_rule = {1, 100, 2};
         },
         "pageRule must satisfy 2 <= min <= max <= 200 and step >= 1"},
        {"page rule step above max",
         [](auto& m) {
             // The values 20, 30 and 40 meet every condition the message states, yet the rule is
             // refused: the step may not exceed the maximum either, which the text does not
             // mention.
             product(m).page_rule = {20, 30, 40};
         },
         "pageRule must satisfy 2 <= min <= max <= 200 and step >= 1"},
        {"dpi 149", [](auto& m) { product(m).output.dpi = 149; }, "output.dpi must be 150\u2013600"},
        {"file naming blank", [](auto& m) { product(m).output.file_naming = "  "; },
         "output.fileNaming must be 1\u2013200 characters"},
        {"max file 0", [](auto& m) { product(m).output.max_file_mb = 0; }, "output.maxFileMb must be positive"},
        {"jpeg 0", [](auto& m) { product(m).output.jpeg_quality = 0; }, "jpegQuality must be 1\u2013100"},
        {"jpeg 101", [](auto& m) { product(m).output.jpeg_quality = 101; }, "jpegQuality must be 1\u2013100"},
        {"round 0.25",
         [](auto& m) {
             product(m).spine = SpineFormula{3, 1, 0.25};
         },
         "roundToMm must be 0.1, 0.5 or 1"},
        {"board 21",
         [](auto& m) {
             // The rounding step 0.5 is an allowed one, so the board thickness, 1 mm over its
             // limit, is the sole fault.
             product(m).spine = SpineFormula{21, 1, 0.5};
         },
         "boardMm must be 0\u201320 mm"},
        {"table repeats a count",
         [](auto& m) {
             // The widths rise from 8 to 9 but the count stays at 20. The next case is the
             // reverse, so counts and widths must each increase strictly.
             product(m).spine = SpineTable{{}, {}, {{20, 8}, {20, 9}}, true};
         },
         "spine table must be strictly increasing"},
        {"table repeats a width",
         [](auto& m) {
             product(m).spine = SpineTable{{}, {}, {{20, 8}, {40, 8}}, true};
         },
         "spine table must be strictly increasing"},
        {"table count 0",
         [](auto& m) {
             product(m).spine = SpineTable{{}, {}, {{0, 8}}, true};
         },
         "spine entries must be finite, counts > 0, widths 0\u2013100 mm"},
        {"table width 100",
         [](auto& m) {
             // A width of exactly 100 mm is allowed, and a single entry is enough for a table.
             product(m).spine = SpineTable{{}, {}, {{20, 100}}, true};
         },
         ""},
        {"table empty", [](auto& m) { product(m).spine = SpineTable{}; }, "spine table needs 1\u2013200 entries"},
        // The first product fails first although the second breaks an earlier rule.
        {"depth first",
         [](auto& m) {
             m.labs[0].products[0].output.dpi = 100;
             m.labs[0].products[1].sizes[0].id = "Bad";
         },
         "output.dpi must be 150\u2013600"},
    };
    for (const Case& c : cases) {
        // A new copy for each case keeps one change from leaking into the next.
        LabCatalogManifest m = base();
        c.change(m);
        const auto result = validate_manifest(m);
        if (c.text.empty()) {
            EXPECT_TRUE(result) << c.name << ": " << result.error().text();
        } else {
            // The error can be read only when validation failed, so an unexpected pass ends the
            // whole test here. The EXPECT checks let the remaining cases run.
            ASSERT_FALSE(result) << c.name;
            EXPECT_EQ(result.error().kind(), CatalogError::Kind::Schema) << c.name;
            EXPECT_EQ(result.error().text(), c.text) << c.name;
        }
    }
}

TEST(VersionText, ReadsThreeUnsignedPartsAndOrdersThemPartByPart) {
    EXPECT_EQ(parse_version("1.0.0"), (Version{1, 0, 0}));
    // One leading plus sign and leading zeros are accepted, and the zeros do not affect the value.
    EXPECT_EQ(parse_version("+1.2.3"), (Version{1, 2, 3}));
    EXPECT_EQ(parse_version("01.2.3"), (Version{1, 2, 3}));
    // This is the largest 32-bit unsigned value. One more, 4294967296, is among the bad texts
    // below, so overflow is refused rather than wrapped.
    EXPECT_EQ(parse_version("4294967295.0.0"), (Version{4294967295u, 0, 0}));
    for (std::string_view bad :
         {"1.0", "1.0.0.0", "1.0.0.", "1.2.-3", "1.2.3 ", "1..3", "+.1.2", "++1.2.3", "4294967296.0.0", "1.2.a", ""})
        EXPECT_FALSE(parse_version(bad)) << bad;
    // Parts compare as numbers, so 10 is above 9; compared as text, 1.10.0 would sort below 1.9.9.
    EXPECT_GT(*parse_version("1.10.0"), *parse_version("1.9.9"));
    // This holds just while the application version is below 0.10.0.
    EXPECT_GT(*parse_version("0.10.0"), *parse_version(kAppVersion));
}

TEST(CatalogValidation, ParseAndValidateReportsReadingBeforeRules) {
    // An empty object would also break the format rule, but the missing field is reported first,
    // with its position: column 2 is the closing brace.
    const auto unreadable = parse_and_validate("{}");
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error().text(), "manifest: missing field `format` at line 1 column 2");
    // The carried catalog's text passes both reading and the rules, so it is held to the same
    // checks as an imported manifest.
    const auto parsed = parse_and_validate(bundled_catalog_text());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->labs[0].products.size(), 3u);
}

}  // namespace
}  // namespace folio_harbor::lab_catalog
