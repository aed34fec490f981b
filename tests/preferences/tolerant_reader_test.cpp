// Reading a damaged document: what survives and what falls back.

#include <gtest/gtest.h>

#include <string>

#include "json/parse.hpp"
#include "preferences/tolerant_reader.hpp"

namespace folio_harbor::preferences {
namespace {

// Small JSON texts go through the tolerant reader, and the tests check which stored values survive
// and which fall back to defaults. The helper here parses a text and hands its object to
// parse_preferences_tolerant, which gives back either an error or a TolerantRead with the
// preferences and an optional warning. A field or section of the wrong type costs only itself and
// raises no warning, while an exportDpi outside the allowed list adds one. An unsigned
// schemaVersion other than 1 refuses the whole document.
std::expected<TolerantRead, PreferencesError> read(std::string_view text) {
    auto value = json::parse(text);
    // This check does not stop the helper, and the next line dereferences the result, so callers
    // must pass text that is a valid JSON object.
    EXPECT_TRUE(value && value->is_object()) << text;
    return parse_preferences_tolerant(*value->as_object());
}

TEST(TolerantReader, BadFieldKeepsItsNeighbours) {
    const auto got = read(R"({
      "general": {"theme": "light", "gridSizePx": "96", "undoDepth": 200, "language": 7, "exportDpi": 600},
      "layout": {"libraryWidthPx": -5, "browserAtBottom": true},
      "export": {"jpegQuality": "95", "pdfQuality": 92, "outputFolder": 3},
      "studio": {"logoPosition": "top_left", "creator": "Anna", "galleryMessages": {"en": "Hi", "tr": 1}},
      "integrations": {"externalEditor": {"kind": "app", "appPath": "/a/gimp.desktop"},
                       "externalEditorStrategy": "COPY", "pollIntervalSec": 20, "xmpSidecars": false}
    })");
    ASSERT_TRUE(got) << got.error().message();
    const Preferences& p = got->preferences;
    EXPECT_FALSE(got->warning);
    EXPECT_EQ(p.general.theme, ThemePreference::Light);
    // The file has "96" in quotes. A string is not converted to a number even when its digits
    // would be in range, so the field takes 72.
    EXPECT_EQ(p.general.grid_size_px, 72u);
    EXPECT_EQ(p.general.undo_depth, 200u);
    EXPECT_EQ(p.general.language, LanguagePreference::En);
    EXPECT_EQ(p.general.export_dpi, 600u);
    // -5 cannot be an unsigned width, so the optional field stays unset instead of being raised to
    // some minimum.
    EXPECT_EQ(p.layout.library_width_px, std::nullopt);
    EXPECT_TRUE(p.layout.browser_at_bottom);
    EXPECT_EQ(p.export_.jpeg_quality, 95u);
    EXPECT_EQ(p.export_.pdf_quality, 92u);
    EXPECT_EQ(p.export_.output_folder, std::nullopt);
    EXPECT_EQ(p.studio.logo_position, LogoPosition::BottomRight);
    EXPECT_EQ(p.studio.creator, "Anna");
    // One bad entry discards the whole map: "tr" holds a number, so the good "en" text goes with
    // it.
    EXPECT_TRUE(p.studio.gallery_messages.empty());
    // The editor object falls back as a unit, its kind included, while pollIntervalSec in the same
    // section is kept.
    EXPECT_EQ(p.integrations.external_editor, integrations::ExternalEditor(integrations::AutoEditor{}));
    // Strategy names are matched with their case, so "COPY" is not recognised.
    EXPECT_EQ(p.integrations.external_editor_strategy, integrations::ExternalEditorStrategy::Ask);
    EXPECT_EQ(p.integrations.poll_interval_sec, 20u);
    EXPECT_FALSE(p.integrations.xmp_sidecars);
}

TEST(TolerantReader, BadSectionKeepsTheOthers) {
    const auto got = read(R"({"general": 5, "performance": {"cacheLimitMb": 100, "workerThreads": 64},
                              "export": [96, 96], "onboarding": {"completed": true, "completedAtIso": null},
                              "updatedAtIso": 12})");
    ASSERT_TRUE(got);
    EXPECT_EQ(got->preferences.general, GeneralPreferences{});
    // Both numbers have the right type yet come back changed, 100 as 256 and 64 as 32: a sound
    // section may still have its values adjusted.
    EXPECT_EQ(got->preferences.performance.cache_limit_mb, 256u);
    EXPECT_EQ(got->preferences.performance.worker_threads, 32u);
    EXPECT_EQ(got->preferences.export_, ExportPreferences{});  // the array form is not read from the file
    EXPECT_TRUE(got->preferences.onboarding.completed);
    EXPECT_EQ(got->preferences.onboarding.completed_at_iso, std::nullopt);
    EXPECT_EQ(got->preferences.updated_at_iso, std::nullopt);
}

TEST(TolerantReader, SchemaVersionOnlyCountsAsAnUnsignedInteger) {
    struct Case {
        const char* text;
        // Left empty when the document must still be read despite its odd version value.
        std::optional<std::uint32_t> refused_version;
    };
    // The edge is the 32-bit range: 4294967295 still counts as a version and is refused,
    // 4294967296 does not fit and is ignored. 2.0 and 2e0 equal two but are not written as
    // integers, so they are ignored as well.
    const Case cases[] = {
        {R"({"schemaVersion": 2, "general": {"theme": "light"}})", 2},
        {R"({"schemaVersion": 4294967295})", 4294967295u},
        {R"({"schemaVersion": 0})", 0},
        {R"({"schemaVersion": "2", "general": {"theme": "light"}})", std::nullopt},
        {R"({"schemaVersion": 1.5, "general": {"theme": "light"}})", std::nullopt},
        {R"({"schemaVersion": 2.0, "general": {"theme": "light"}})", std::nullopt},
        {R"({"schemaVersion": 2e0, "general": {"theme": "light"}})", std::nullopt},
        {R"({"schemaVersion": -2, "general": {"theme": "light"}})", std::nullopt},
        {R"({"schemaVersion": 4294967296, "general": {"theme": "light"}})", std::nullopt},
        {R"({"schemaVersion": null, "general": {"theme": "light"}})", std::nullopt},
        {R"({"schemaVersion": 1, "general": {"theme": "light"}})", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = read(c.text);
        if (c.refused_version) {
            ASSERT_FALSE(got) << c.text;
            EXPECT_EQ(got.error().kind(), PreferencesError::Kind::UnsupportedVersion);
            EXPECT_EQ(got.error().found_version(), *c.refused_version);
        } else {
            ASSERT_TRUE(got) << c.text;
            // The result carries the version this code supports, whatever the text held.
            EXPECT_EQ(got->preferences.schema_version, 1u);
            // Light differs from the default theme, which shows that the document was really read.
            EXPECT_EQ(got->preferences.general.theme, ThemePreference::Light) << c.text;
        }
    }
    const auto newer = read(R"({"schemaVersion": 2})");
    ASSERT_FALSE(newer);
    EXPECT_EQ(newer.error().message(), "unsupported preferences schema version 2 (expected 1)");
    EXPECT_EQ(newer.error().code(), "preferences.unsupported_version");
}

TEST(TolerantReader, InvalidExportDpiIsOneBadFieldWithAWarning) {
    const auto got = read(R"({"general": {"exportDpi": 123, "theme": "light", "gridSizePx": 500},
                              "studio": {"creator": "Anna Lumen"},
                              "integrations": {"pollIntervalSec": 30}})");
    ASSERT_TRUE(got) << got.error().message();
    // The warning is the error code, a colon and the message. Comparing the whole text also shows
    // that the adjusted gridSizePx is not reported.
    EXPECT_EQ(got->warning,
              "preferences.invalid: invalid preferences value: exportDpi 123 is not one of "
              "[150, 240, 300, 400, 600]");
    // 123 is replaced by the default 300, not moved to 150, the nearest allowed value.
    EXPECT_EQ(got->preferences.general.export_dpi, 300u);
    EXPECT_EQ(got->preferences.general.theme, ThemePreference::Light);
    // A plain range is treated differently from a list of choices: 500 is pulled down to the upper
    // bound 200 instead of falling back to 72.
    EXPECT_EQ(got->preferences.general.grid_size_px, 200u);
    EXPECT_EQ(got->preferences.studio.creator, "Anna Lumen");
    EXPECT_EQ(got->preferences.integrations.poll_interval_sec, 30u);
}

TEST(TolerantReader, OlderStudioKeysMoveIntoTheMaps) {
    const auto got = read(R"({"studio": {"galleryMessageEn": "Your photos", "gallerySubjectTr": "Fotoğraflar",
                                         "gallerySubjects": {"tr": ""}}})");
    ASSERT_TRUE(got);
    EXPECT_EQ(got->preferences.studio.gallery_messages, (PerLanguageTexts{{"en", "Your photos"}}));
    // The map in the document already has a "tr" entry, which keeps the older gallerySubjectTr
    // from moving in.
    EXPECT_TRUE(got->preferences.studio.gallery_subjects.empty());
    // The older field is emptied after the move, so the text lives in one place only.
    EXPECT_TRUE(got->preferences.studio.gallery_message_en.empty());
}

}  // namespace
}  // namespace folio_harbor::preferences
