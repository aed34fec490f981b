// Field rules of the eight sections: normalisation, the checks the sections share, and the
// strict reading that set_preferences uses.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "json/parse.hpp"
#include "json/record.hpp"
#include "preferences/preferences.hpp"

namespace folio_harbor::preferences {
namespace {

using integrations::AppEditor;
using integrations::AutoEditor;
using integrations::ExternalEditorStrategy;
using integrations::SystemDefaultEditor;

// Text that is not JSON is recorded as a test failure and gives a default value, so the caller
// goes on without touching an empty result. A malformed text can therefore not pass unnoticed as a
// document that the reader refused.
json::Value parsed(std::string_view text) {
    auto value = json::parse(text);
    EXPECT_TRUE(value.has_value()) << text;
    return value ? std::move(*value) : json::Value();
}

// Parses to a json::Value first and then reads T from that value, so an error returned here comes
// from the reading of the fields and not from the JSON syntax.
template <class T>
std::expected<T, json::JsonError> read_text(std::string_view text) {
    return json::read_from_value<T>(parsed(text));
}

TEST(GeneralNormalization, CountsAndLengthsFollowTheirTables) {
    // The pointer to member lets one loop drive every count. Each case writes a single field,
    // normalises the whole section and reads the same field back.
    struct Case {
        std::uint32_t GeneralPreferences::*member;
        std::uint32_t given;
        std::uint32_t expected;
    };
    // A value outside a field's table is replaced and one inside it is kept: a grid of 500 gives
    // 200 and 130 stays. An undo depth of 150 lies midway between 100 and 200 and has to give 100,
    // so "take the nearest" would not be a full description of the rule.
    const Case counts[] = {
        {&GeneralPreferences::grid_size_px, 500, 200},     {&GeneralPreferences::grid_size_px, 0, 60},
        {&GeneralPreferences::grid_size_px, 130, 130},     {&GeneralPreferences::autosave_seconds, 45, 30},
        {&GeneralPreferences::autosave_seconds, 120, 120}, {&GeneralPreferences::autosave_seconds, 15, 15},
        {&GeneralPreferences::undo_depth, 150, 100},       {&GeneralPreferences::undo_depth, 200, 200},
        {&GeneralPreferences::low_dpi_warning, 240, 250},  {&GeneralPreferences::low_dpi_warning, 150, 150},
    };
    for (const auto& c : counts) {
        // A new section for each case, so that a value normalised in one case cannot affect the
        // next.
        GeneralPreferences general;
        general.*c.member = c.given;
        general.normalize();
        EXPECT_EQ(general.*c.member, c.expected) << c.given;
    }

    struct LengthCase {
        double GeneralPreferences::*member;
        double given;
        double expected;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Lengths are rounded to one decimal: 3.05 gives 3.1 and 3.04 gives 3.0. 12.25 is exact in
    // binary and still gives 12.3, which rules out rounding halves to even. Finite values beyond
    // the range move to its end, as 55.0 does to 50.0, but infinities and NaN give 3.0, 12.0 or
    // 6.0 instead of an end. A frame gap of 2.5 gives 6.0 although 0.0 and 4.0 are both kept, so
    // that field is not a plain clamp.
    const LengthCase lengths[] = {
        {&GeneralPreferences::default_bleed_mm, -1.0, 0.0},
        {&GeneralPreferences::default_bleed_mm, 55.0, 50.0},
        {&GeneralPreferences::default_bleed_mm, 3.05, 3.1},
        {&GeneralPreferences::default_bleed_mm, 3.04, 3.0},
        {&GeneralPreferences::default_bleed_mm, -0.04, 0.0},
        {&GeneralPreferences::default_bleed_mm, inf, 3.0},
        {&GeneralPreferences::default_bleed_mm, std::nan(""), 3.0},
        {&GeneralPreferences::default_safe_area_mm, 150.0, 100.0},
        {&GeneralPreferences::default_safe_area_mm, -inf, 12.0},
        {&GeneralPreferences::default_gutter_mm, 12.25, 12.3},
        {&GeneralPreferences::default_frame_gap_mm, 2.5, 6.0},
        {&GeneralPreferences::default_frame_gap_mm, 4.0, 4.0},
        {&GeneralPreferences::default_frame_gap_mm, 0.0, 0.0},
        {&GeneralPreferences::default_frame_gap_mm, inf, 6.0},
    };
    for (const auto& c : lengths) {
        GeneralPreferences general;
        general.*c.member = c.given;
        general.normalize();
        // The comparison is exact, so normalisation has to produce the very double that the
        // literal 3.1 or 12.3 stands for, with no rounding residue.
        EXPECT_EQ(general.*c.member, c.expected) << c.given;
        // Negative zero compares equal to 0.0, so the line above would let it through. Rounding
        // -0.04 is the case that could leave one behind.
        EXPECT_FALSE(std::signbit(general.*c.member)) << c.given;
    }
}

TEST(GeneralNormalization, PresetIdAndExportDpi) {
    GeneralPreferences general;
    general.default_page_preset_id = "A4";
    general.normalize();
    EXPECT_EQ(general.default_page_preset_id, "30x30_cm_square");

    // The check returns its error, if there is one, so an empty result means that the value is
    // accepted. This is the reverse of Preferences::normalize, which returns something false when
    // it refuses.
    for (const std::uint32_t dpi : {150u, 240u, 300u, 400u, 600u}) EXPECT_FALSE(check_export_dpi(dpi)) << dpi;
    const auto refused = check_export_dpi(301);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->code(), "preferences.invalid");
    EXPECT_EQ(refused->message(), "invalid preferences value: exportDpi 301 is not one of [150, 240, 300, 400, 600]");

    // A refused document is left exactly as it was, even its other out-of-range fields.
    Preferences document;
    // 500 is not a permitted export resolution, and the grid size of 5 is there as a witness: had
    // the general section been normalised before the refusal, it would differ from the copy taken
    // here.
    document.general.export_dpi = 500;
    document.general.grid_size_px = 5;
    const Preferences before = document;
    EXPECT_FALSE(document.normalize());
    EXPECT_EQ(document, before);
}

TEST(PresetId, Form) {
    for (const char* id : {"30x30_cm_square", "my-preset_2", "9", "a"}) EXPECT_TRUE(is_valid_page_preset_id(id)) << id;
    const std::string too_long(65, 'a');
    // Each text breaks the form in its own way: empty, upper case, a leading underscore or hyphen,
    // a blank, 65 characters, and a lower-case letter outside ASCII. Underscores and hyphens are
    // fine after the first character, as "my-preset_2" shows.
    for (const std::string& id : {std::string(), std::string("A4"), std::string("_square"), std::string("-x"),
                                  std::string("my preset"), too_long, std::string("é")}) {
        EXPECT_FALSE(is_valid_page_preset_id(id)) << id;
    }
    EXPECT_TRUE(is_valid_page_preset_id(std::string(64, 'a')));
}

TEST(OutputFolder, KeepsOnlyTrimmedAbsolutePaths) {
    // The slash and 4095 letters make 4096 bytes, the longest path that is kept. One byte more
    // drops the path altogether; it is not cut, since a shortened path would name another place.
    const std::string longest = "/" + std::string(4095, 'p');
    struct Case {
        std::optional<std::string> given;
        std::optional<std::string> expected;
    };
    // The path with a zero byte is built with its length of 9, because the literal alone would end
    // at that byte and become the acceptable "/home/a". Neither "~" nor ".." is resolved: the
    // first makes the path relative and so drops it, the second is kept as written.
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {"  /home/anna/Exports \t", "/home/anna/Exports"},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"Exports", std::nullopt},
        {"~/Exports", std::nullopt},
        {longest, longest},
        {longest + "p", std::nullopt},
        {std::string("/home/a\0b", 9), std::nullopt},
        {"/home/anna/../x", "/home/anna/../x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(normalize_output_folder(c.given), c.expected) << c.given.value_or("<none>");
    }
}

TEST(LayoutAndExportNormalization, Ranges) {
    LayoutPreferences layout;
    // Only the first element has to name the pair type; the list's element type is deduced from it
    // and the braces after it convert to that type. The same section is reused, as each round
    // overwrites the width before normalising.
    for (const auto& [given, expected] : {std::pair<std::uint32_t, std::uint32_t>{100, 240}, {9000, 480}, {300, 300}}) {
        layout.library_width_px = given;
        layout.normalize();
        EXPECT_EQ(layout.library_width_px, expected);
    }
    // An unset width is a state of its own and has to survive normalisation; it must not turn into
    // the lower limit of 240.
    layout.library_width_px.reset();
    layout.browser_height_percent = 0;
    layout.normalize();
    EXPECT_EQ(layout.library_width_px, std::nullopt);
    EXPECT_EQ(layout.browser_height_percent, 20u);
    layout.browser_height_percent = 75;
    layout.normalize();
    EXPECT_EQ(layout.browser_height_percent, 50u);

    ExportPreferences exports;
    exports.jpeg_quality = 100;
    exports.pdf_quality = 0;
    exports.output_folder = " /srv/out ";
    // Once trimmed, "{project}_{n}" is exchanged for a different template. "{project}-{n}" further
    // down is kept, so the use of "{n}" without a width does not by itself cause the exchange.
    exports.file_name_template = " {project}_{n}";
    exports.normalize();
    EXPECT_EQ(exports.jpeg_quality, 98u);
    EXPECT_EQ(exports.pdf_quality, 90u);
    EXPECT_EQ(exports.output_folder, "/srv/out");
    EXPECT_EQ(exports.file_name_template, "{project}_spread_{n:02}");
    exports.file_name_template = "{project}-{n}";
    exports.normalize();
    EXPECT_EQ(exports.file_name_template, "{project}-{n}");
}

TEST(StudioNormalization, NumbersAndTexts) {
    StudioPreferences studio;
    // The first round takes the opacity below its range and the scale above it, and the second
    // round swaps the ends. Together they show limits of 0.1 to 1.0 and 0.05 to 0.5.
    studio.logo_opacity = 0.0F;
    studio.logo_scale = 0.9F;
    studio.logo_path = "logo.png";
    studio.gallery_studio = "Studio\nLumen";
    // The two blanks are trimmed before the cut. Were they counted, only 118 of the 130 letters
    // would remain instead of 120.
    studio.gallery_contact = "  " + std::string(130, 'c');
    studio.offline_whatsapp = "+90 (532) 123 45 67";
    studio.offline_email = "  anna@studio.example ";
    studio.normalize();
    // The expected numbers are written in single precision too, since 0.1F and the double 0.1 are
    // not equal.
    EXPECT_EQ(studio.logo_opacity, 0.1F);
    EXPECT_EQ(studio.logo_scale, 0.5F);
    EXPECT_EQ(studio.logo_path, std::nullopt);
    EXPECT_EQ(studio.gallery_studio, "StudioLumen");
    EXPECT_EQ(studio.gallery_contact, std::string(120, 'c'));
    EXPECT_EQ(studio.offline_whatsapp, "+90 (532) 123 45 67");  // as typed, not its digits
    EXPECT_EQ(studio.offline_email, "anna@studio.example");

    studio.logo_opacity = 2.0F;
    studio.logo_scale = 0.01F;
    // The leading zero makes the number unusable and the missing dot in the domain does the same
    // to the address. Both fields then become empty strings, not unset values.
    studio.offline_whatsapp = "0532 123 45 67";
    studio.offline_email = "anna@studio";
    studio.normalize();
    EXPECT_EQ(studio.logo_opacity, 1.0F);
    EXPECT_EQ(studio.logo_scale, 0.05F);
    EXPECT_EQ(studio.offline_whatsapp, "");
    EXPECT_EQ(studio.offline_email, "");
}

TEST(StudioNormalization, TooLargeForSinglePrecisionBecomesTheDefault) {
    // 1e39 exceeds the largest finite single-precision number, about 3.4e38. The strict reader
    // still accepts it, and normalisation then gives the defaults 0.5 and 0.15. A finite value
    // that is too large, such as the opacity 2.0F in the test above, goes to the nearer limit
    // instead.
    const auto studio = read_text<StudioPreferences>(R"({"logoOpacity":1e39,"logoScale":-1e39})");
    ASSERT_TRUE(studio) << studio.error().message();
    StudioPreferences normalized = *studio;
    normalized.normalize();
    EXPECT_EQ(normalized.logo_opacity, 0.5F);
    EXPECT_EQ(normalized.logo_scale, 0.15F);
}

TEST(StudioNormalization, PerLanguageMapsAndOlderKeys) {
    StudioPreferences studio;
    // The keys "EN" and "pt" are dropped, and the "es" text is dropped because nothing is left of
    // it after trimming. As "EN" does not count as "en", the map has no English entry and the
    // older English text fills the gap. The German text keeps one line feed for its "\r\n" and
    // loses the tab.
    studio.gallery_messages = {{"EN", "upper"},
                               {"pt", "other"},
                               {"de", "  Hallo\r\n\tWelt \n"},
                               {"fr", std::string(1200, 'm')},
                               {"es", " \t "}};
    studio.gallery_message_en = "older english";
    studio.gallery_message_tr = "eski";
    // Subjects are single lines, so the line feed in the Russian text is removed and not replaced
    // by a blank. Messages keep theirs.
    studio.gallery_subjects = {{"tr", ""}, {"ru", "Тема\nписьма"}};
    studio.gallery_subject_tr = "older subject";
    studio.normalize();
    const PerLanguageTexts messages{
        {"de", "Hallo\nWelt"}, {"en", "older english"}, {"fr", std::string(1000, 'm')}, {"tr", "eski"}};
    EXPECT_EQ(studio.gallery_messages, messages);
    // An empty entry of the map wins over the older text, and is then dropped.
    EXPECT_EQ(studio.gallery_subjects, (PerLanguageTexts{{"ru", "Темаписьма"}}));
    // The older fields are emptied even when their text was not used. Otherwise a second
    // normalisation would find no "tr" entry, as the empty one has just been dropped, and would
    // bring the older subject back.
    EXPECT_TRUE(studio.gallery_message_en.empty());
    EXPECT_TRUE(studio.gallery_subject_tr.empty());
}

TEST(IntegrationNormalization, PollIntervalAndEditorCheck) {
    for (const auto& [given, expected] :
         {std::pair<std::uint32_t, std::uint32_t>{0, 5}, {4, 5}, {5, 5}, {60, 60}, {61, 60}}) {
        IntegrationPreferences section;
        section.poll_interval_sec = given;
        section.normalize();
        EXPECT_EQ(section.poll_interval_sec, expected) << given;
    }

    const std::string name512(512, 'n');
    // The slash, 503 letters and the 8 bytes of ".desktop" make exactly 512, the longest path that
    // is kept. The case with one more slash in front has 513.
    const std::string path512 = "/" + std::string(512 - 9, 'p') + ".desktop";
    struct Case {
        AppEditor editor;
        bool kept;
    };
    // The path must be absolute, end in ".desktop" in lower case and hold no zero byte, while the
    // identifier and the name may be empty. The path with the zero byte is given its length of 22
    // so that the literal does not end early.
    const Case cases[] = {
        {{"/usr/share/applications/gimp.desktop", "", ""}, true},
        {{"/usr/share/applications/gimp.desktop", "gimp.desktop", "GIMP"}, true},
        {{path512, name512, name512}, true},
        {{"usr/share/applications/gimp.desktop", "gimp", "GIMP"}, false},
        {{"/usr/share/applications/gimp.DESKTOP", "gimp", "GIMP"}, false},
        {{"/usr/bin/gimp", "gimp", "GIMP"}, false},
        {{std::string("/usr/share/a\0b.desktop", 22), "gimp", "GIMP"}, false},
        {{"/" + path512, "gimp", "GIMP"}, false},
        {{"/usr/share/applications/gimp.desktop", name512 + "n", "GIMP"}, false},
        {{"/usr/share/applications/gimp.desktop", "gimp", name512 + "n"}, false},
    };
    for (const auto& c : cases) {
        IntegrationPreferences section;
        section.external_editor = c.editor;
        section.normalize();
        if (c.kept) {
            EXPECT_EQ(section.external_editor, integrations::ExternalEditor(c.editor)) << c.editor.app_path;
        } else {
            // One bad field discards the whole editor. An identifier or name that is too long is
            // not shortened, and no half-valid editor is left in the section.
            EXPECT_EQ(section.external_editor, integrations::ExternalEditor(SystemDefaultEditor{}))
                << c.editor.app_path;
        }
    }
}

TEST(Enumerations, StrictAndLenientStrings) {
    struct Case {
        const char* text;
        GeneralPreferences expected;
    };
    // Builds the expected section from the defaults plus one change. Comparing whole sections then
    // also shows that reading one key leaves the other fields alone.
    const auto general_with = [](auto setter) {
        GeneralPreferences general;
        setter(general);
        return general;
    };
    // For the language, the photo surround and the canvas backdrop an unknown string is no error;
    // the field keeps its default. The match is exact, so "DE" and "de-AT" both count as unknown.
    const Case cases[] = {
        {R"({"language":"de"})", general_with([](auto& g) { g.language = LanguagePreference::De; })},
        {R"({"language":"DE"})", general_with([](auto&) {})},
        {R"({"language":"de-AT"})", general_with([](auto&) {})},
        {R"({"photoSurround":"sepia"})", general_with([](auto&) {})},
        {R"({"photoSurround":"mid"})", general_with([](auto& g) { g.photo_surround = PhotoSurround::Mid; })},
        {R"({"canvasBackdrop":"light_gray"})",
         general_with([](auto& g) { g.canvas_backdrop = CanvasBackdrop::LightGray; })},
        {R"({"canvasBackdrop":""})", general_with([](auto&) {})},
        {R"({"theme":"light"})", general_with([](auto& g) { g.theme = ThemePreference::Light; })},
    };
    for (const auto& c : cases) {
        const auto read = read_text<GeneralPreferences>(c.text);
        ASSERT_TRUE(read) << c.text << ": " << read.error().message();
        EXPECT_EQ(*read, c.expected) << c.text;
    }
    // The theme and the units refuse unknown strings. The lenient fields are lenient about strings
    // only: a number or null is refused there as well. Whole-number fields refuse 300.0 despite
    // its integral value, -1, and 4294967296, which is one more than 32 bits can hold.
    for (const char* refused : {R"({"theme":"sepia"})", R"({"units":"cm"})", R"({"language":5})",
                                R"({"photoSurround":null})", R"({"exportDpi":300.0})", R"({"gridSizePx":-1})",
                                R"({"gridSizePx":4294967296})", R"({"smartGuides":"true"})"}) {
        EXPECT_FALSE(read_text<GeneralPreferences>(refused)) << refused;
    }
    const auto quality = read_text<PerformancePreferences>(R"({"previewQuality":"ultra"})");
    ASSERT_TRUE(quality);
    EXPECT_EQ(quality->preview_quality, PreviewQuality::Preview);
}

TEST(StrictDocument, ShapesTheArgumentReaderAcceptsAndRefuses) {
    // A section may also be an array read by position. A short one is accepted, and the fields it
    // does not reach keep their defaults.
    const auto layout = read_text<Preferences>(R"({"layout":[300,true]})");
    ASSERT_TRUE(layout) << layout.error().message();
    EXPECT_EQ(layout->layout.library_width_px, 300u);
    EXPECT_TRUE(layout->layout.storyboard_open);
    EXPECT_TRUE(layout->layout.library_open);

    // Two less usual shapes in one document: the editor as an array with its kind first and then
    // path, identifier and name, and the strategy as an object whose single key is the variant,
    // with null as its content.
    const auto editor =
        read_text<Preferences>(R"({"integrations":{"externalEditor":["app","/a/gimp.desktop","gimp","GIMP"],)"
                               R"("externalEditorStrategy":{"copy":null}}})");
    ASSERT_TRUE(editor) << editor.error().message();
    EXPECT_EQ(editor->integrations.external_editor,
              integrations::ExternalEditor(AppEditor{"/a/gimp.desktop", "gimp", "GIMP"}));
    EXPECT_EQ(editor->integrations.external_editor_strategy, ExternalEditorStrategy::Copy);

    // An unknown key beside the kind is ignored, not refused.
    const auto stray = read_text<IntegrationPreferences>(R"({"externalEditor":{"kind":"system_default","x":1}})");
    ASSERT_TRUE(stray);
    EXPECT_EQ(stray->external_editor, integrations::ExternalEditor(SystemDefaultEditor{}));

    // The second text is a fragment that the error message has to contain, which ties each refusal
    // to its cause without fixing the full wording.
    struct Refused {
        const char* text;
        const char* names;
    };
    // The layout array has eight elements, more than the section takes, whereas a short array
    // passes. The editor without both identifier and name is reported by the first one missing,
    // "bundleId".
    const Refused refused[] = {
        {R"({"layout":[1,true,false,3,true,true,true,9]})", "fewer elements in array"},
        {R"({"layout":"wide"})", "struct LayoutPreferences"},
        {R"({"export":5})", "struct ExportPreferences"},
        {R"({"studio":true})", "struct StudioPreferences"},
        {R"({"general":null})", "struct GeneralPreferences"},
        {R"({"integrations":1})", "struct IntegrationPreferences"},
        {R"({"integrations":{"externalEditor":"auto"}})", "internally tagged enum ExternalEditor"},
        {R"({"integrations":{"externalEditor":{"kind":"Auto"}}})", "unknown variant"},
        {R"({"integrations":{"externalEditor":{}}})", "missing field `kind`"},
        {R"({"integrations":{"externalEditor":{"kind":"app","appPath":"/a.desktop"}}})", "missing field `bundleId`"},
        {R"({"integrations":{"externalEditorStrategy":"ASK"}})", "unknown variant"},
        {R"({"studio":{"logoPosition":"top_left"}})", "unknown variant"},
        {R"({"studio":{"galleryMessages":{"en":5}}})", "invalid type"},
        {R"({"studio":{"creator":null}})", "invalid type"},
    };
    for (const auto& c : refused) {
        const auto read = read_text<Preferences>(c.text);
        // This has to stop the test on an unexpected success, because the next line asks for the
        // error, which a successful result does not have.
        ASSERT_FALSE(read) << c.text;
        EXPECT_NE(read.error().message().find(c.names), std::string::npos) << c.text << ": " << read.error().message();
    }
    // Missing sections take their defaults.
    const auto empty = read_text<Preferences>("{}");
    ASSERT_TRUE(empty);
    EXPECT_EQ(*empty, Preferences{});
}

TEST(Writers, KeysInFileOrderAndShortestNumbers) {
    Preferences document;
    document.studio.gallery_messages = {{"tr", "Merhaba"}, {"en", "Hello"}};
    document.integrations.external_editor = AppEditor{"/a/gimp.desktop", "gimp", "GIMP"};
    const std::string compact = json::write_compact(document);
    // 0.15 in single precision is about 0.150000006 when widened to double. Finding "0.15"
    // followed by a comma shows that the shortest digits for the narrow type are written.
    EXPECT_NE(compact.find(R"("logoOpacity":0.5,"logoScale":0.15,)"), std::string::npos) << compact;
    EXPECT_NE(compact.find(R"("galleryMessages":{"en":"Hello","tr":"Merhaba"})"), std::string::npos);
    EXPECT_NE(compact.find(R"("externalEditor":{"kind":"app","appPath":"/a/gimp.desktop","bundleId":"gimp",)"
                           R"("displayName":"GIMP"})"),
              std::string::npos);
    EXPECT_EQ(compact.find("galleryMessageEn"), std::string::npos);
    // The searched text is 20 characters long, so a match at size minus 20 means that the document
    // ends with it. If it were absent, the result would be npos and the comparison would fail.
    EXPECT_EQ(compact.rfind(R"("updatedAtIso":null})"), compact.size() - 20);

    // The value form (command replies) carries the same short single-precision numbers.
    const json::Value value = json::to_value(document);
    EXPECT_EQ(json::write_compact(value), compact);

    const auto back = json::read_from_text<Preferences>(compact);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, document);
}

}  // namespace
}  // namespace folio_harbor::preferences
