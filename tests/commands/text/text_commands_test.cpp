// The font and text commands answered through the real dispatcher (corvane-invoke).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/record.hpp"
#include "support/files.hpp"
#include "support/invoke.hpp"
#include "support/process.hpp"
#include "text/base64.hpp"
#include "text_engine/fonts.hpp"
#include "text_engine/shaping.hpp"

namespace folio_harbor::text_commands_test {
namespace {

using test_support::InvokeHome;
using test_support::InvokeReply;

// CORVANE_TEST_FONTS is a macro that has to be defined when this file is built. Its folder holds
// the `families` and `big` subfolders that the system font test points the commands at.
const std::string kTestFonts = CORVANE_TEST_FONTS;
// The style as an object with named keys. Other cases give it as an array whose values stand in
// this same order, and the command takes both forms. At 12 pt and a line height of 1.2, a line is
// 14.4 pt, or 5.08 mm, which is where the heights expected below come from.
const std::string kStyle =
    R"({"fontFamilyId":"inter","fontSizePt":12,"lineHeight":1.2,"letterSpacingEm":0,"align":"left","colorHex":"#000"})";

// Joins pieces that are already JSON and escapes nothing. `content` brings its own quotes, `box`
// is bare key and value pairs without braces, and `extra` has to start with a comma. This lets a
// case pass a value of the wrong type, such as a width in quotes.
std::string shape_args(const std::string& content, const std::string& style, const std::string& box,
                       const std::string& extra = "") {
    return R"({"content":)" + content + R"(,"style":)" + style + "," + box + extra + "}";
}

TEST(ListAvailableFonts, AnswersTheThirteenCarriedFamiliesInOrder) {
    const InvokeHome home;
    const InvokeReply r = home.invoke("list_available_fonts");
    ASSERT_TRUE(r.ok) << r.line;
    auto list = json::read_from_value<std::vector<text_engine::FontInfo>>(r.value);
    ASSERT_TRUE(list) << r.line;
    std::vector<std::string> ids;
    for (const auto& info : *list) ids.push_back(info.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"inter", "roboto", "open-sans", "montserrat", "source-serif-4",
                                             "cormorant-garamond", "eb-garamond", "crimson-text", "bebas-neue",
                                             "abril-fatface", "pacifico", "caveat", "great-vibes"}));
    // A find that answers 0 is a prefix check: it pins the key order and number format of the
    // first record and leaves the rest of the reply free.
    EXPECT_EQ(r.line.find(R"({"ok":[{"id":"inter","displayName":"Inter","family":"Inter","category":"sans",)"
                          R"("weights":[400,700],"licenseSpdx":"OFL-1.1","fsTypeEmbeddingOk":true,"cyrillic":true})"),
              0u);
}

TEST(ShapeTextCommand, AnswersLayoutsAndErrorsAsText) {
    const InvokeHome home;
    struct Case {
        std::string args;
        std::string error;  // empty: ok
    };
    // The first case breaks three rules at once (unknown font, 0.5 pt, zero height) and expects
    // the box error, so the box is checked first. Empty content does not skip the font lookup, and
    // ids are case-sensitive: `Inter` is unknown. A style array may hold nine values, as in the
    // last case; a tenth is refused.
    const std::vector<Case> cases{
        {shape_args(R"("Anna")", R"(["nope",0.5,1,0,"left","#000"])", R"("boxWidthMm":10,"boxHeightMm":0)"),
         "invalid_box: invalid text box: width=10 mm height=0 mm"},
        {shape_args(R"("Anna")", R"(["inter",0.5,1,0,"left","#000"])", R"("boxWidthMm":10,"boxHeightMm":5)"),
         "invalid_font_size: invalid font size: 0.5 pt (allowed 1..=300)"},
        {shape_args(R"("")", R"(["Inter",12,1,0,"left","#000"])", R"("boxWidthMm":10,"boxHeightMm":5)"),
         "unknown_font: unknown font family: Inter"},
        {shape_args(R"("Anna")", R"(["inter",12,1,0,"left","#000",400,false,false,1])",
                    R"("boxWidthMm":10,"boxHeightMm":5)"),
         "invalid args `style` for command `shape_text_cmd`: "},
        {shape_args(R"("Anna")", R"({"fontFamilyId":"inter","fontSizePt":12})", R"("boxWidthMm":10,"boxHeightMm":5)"),
         "invalid args `style` for command `shape_text_cmd`: "},
        {shape_args(R"("Anna")", kStyle, R"("boxWidthMm":"10","boxHeightMm":5)"),
         "invalid args `boxWidthMm` for command `shape_text_cmd`: "},
        {R"({"style":)" + kStyle + R"(,"boxWidthMm":10,"boxHeightMm":5})",
         "invalid args `content` for command `shape_text_cmd`: command shape_text_cmd missing required key content"},
        {shape_args(R"("Anna")", R"(["inter",12,1.2,0,"center","#000",700,true,true])",
                    R"("boxWidthMm":100,"boxHeightMm":5)"),
         ""},
    };
    for (const Case& c : cases) {
        const InvokeReply r = home.invoke("shape_text_cmd", c.args);
        if (c.error.empty()) {
            EXPECT_TRUE(r.ok) << r.line;
            continue;
        }
        // A reply that is ok has no error to compare, so the test stops here instead of going on
        // to the next case.
        ASSERT_FALSE(r.ok) << c.args;
        // Only as many characters as the case gives are compared, so cases ending in a colon and a
        // space leave the detail after it open.
        EXPECT_EQ(r.error_text().substr(0, c.error.size()), c.error) << r.line;
    }

    // In a raw string the \r\n stays as JSON escapes, which become a real line break only when the
    // command parses its arguments.
    const InvokeReply r =
        home.invoke("shape_text_cmd", shape_args(R"("Anna\r\n😀😀")", kStyle, R"("boxWidthMm":100,"boxHeightMm":5)"));
    ASSERT_TRUE(r.ok) << r.line;
    // Keys in their order, lengths in thousandths of a millimetre.
    EXPECT_EQ(r.line.find(R"({"ok":{"lines":[{"text":"Anna","xMm":0.0,"baselineYMm":)"), 0u) << r.line;
    // Two lines of 5.08 mm make 10.16 mm, more than the 5 mm box, hence the overflow. The emoji
    // occurs twice in the content but is listed once.
    EXPECT_NE(r.line.find(R"("totalHeightMm":10.16,"overflow":true,"shapingVersion":3,"fontFamilyId":"inter",)"
                          R"("fontMissing":false,"missingChars":["😀"]}})"),
              std::string::npos)
        << r.line;
}

TEST(ShapeTextCommand, LanguageArgumentOverridesThePublishedLanguage) {
    const InvokeHome home;
    const std::string garamond = R"(["eb-garamond",40,1.2,0,"left","#000"])";
    // Gives the ink width of the first line for one language argument. The check inside is an
    // EXPECT because ASSERT cannot be used in a function that returns a value. A reply without a
    // width gives -1 each time, which the inequality below would catch.
    const auto width = [&](const std::string& extra) {
        const InvokeReply r = home.invoke(
            "shape_text_cmd", shape_args(R"("fi")", garamond, R"("boxWidthMm":100,"boxHeightMm":50)", extra));
        EXPECT_TRUE(r.ok) << r.line;
        return r.value["lines"][0]["inkWidthMm"].as_f64().value_or(-1);
    };
    const double english = width(R"(,"language":"en")");
    EXPECT_NE(width(R"(,"language":"tr")"), english);  // no fi ligature in Turkish
    EXPECT_EQ(width(R"(,"language":"pt")"), english);  // an unknown code: no language
    EXPECT_EQ(width(R"(,"language":null)"), english);  // the published one (none in a lone command)
}

TEST(MeasureTextCommand, MeasuresLinesWithoutWrapping) {
    const InvokeHome home;
    const InvokeReply r = home.invoke("measure_text_cmd", R"({"content":"ab\nabcd","style":)" + kStyle + "}");
    ASSERT_TRUE(r.ok) << r.line;
    // The box is 1000 mm wide so that `abcd` stays on one line. Its ink width is then what
    // measuring should report for the wider of the two lines.
    const InvokeReply longer =
        home.invoke("shape_text_cmd", shape_args(R"("abcd")", kStyle, R"("boxWidthMm":1000,"boxHeightMm":50)"));
    // The replies are compared as text, so the width is narrowed to float and written by the same
    // JSON writer to get matching digits.
    EXPECT_EQ(r.line, R"({"ok":{"lineCount":2,"totalHeightMm":10.16,"maxLineWidthMm":)" +
                          json::write_compact(float(longer.value["lines"][0]["inkWidthMm"].as_f64().value_or(-1))) +
                          "}}");
    // Empty content counts as no lines at all, not as one blank line with a height.
    const InvokeReply empty = home.invoke("measure_text_cmd", R"({"content":"","style":)" + kStyle + "}");
    EXPECT_EQ(empty.line, R"({"ok":{"lineCount":0,"totalHeightMm":0.0,"maxLineWidthMm":0.0}})");
}

TEST(SystemFontCommands, ListAndServeTheFamiliesOfTheFontFolders) {
    InvokeHome home;
    // The double colon leaves an empty entry between the two folders, and the exact list below has
    // to come out regardless.
    home.set_env("FOLIOHARBOR_FONT_DIRS", kTestFonts + "/families::" + kTestFonts + "/big");
    const InvokeReply list = home.invoke("list_system_fonts");
    ASSERT_TRUE(list.ok) << list.line;
    std::vector<std::string> ids;
    const auto infos = json::read_from_value<std::vector<text_engine::FontInfo>>(list.value);
    ASSERT_TRUE(infos);
    for (const auto& info : *infos) ids.push_back(info.id);
    // Ids carry a `system:` prefix and come in alphabetical order. The restricted family is listed
    // too, although its face is refused below.
    EXPECT_EQ(ids, (std::vector<std::string>{"system:Corvane Big", "system:Corvane Restricted", "system:Corvane Upper",
                                             "system:Corvane Weights", "system:DejaVu Sans"}));

    const auto face = [&](const std::string& id, bool bold, bool preview) {
        return home.invoke("system_font_face_data", R"({"fontFamilyId":")" + id + R"(","bold":)" +
                                                        (bold ? "true" : "false") + R"(,"preview":)" +
                                                        (preview ? "true" : "false") + "}");
    };
    // `inter` is one of the carried families, yet this command does not serve it.
    EXPECT_EQ(face("inter", false, false).error_text(), "font_unavailable: inter");
    EXPECT_EQ(face("system:Corvane Restricted", true, false).error_text(),
              "font_unavailable: system:Corvane Restricted");
    // The same family is refused as a preview and served in full on the next line, so the refusal
    // hangs on the preview flag alone.
    EXPECT_EQ(face("system:Corvane Big", false, true).error_text(), "font_unavailable: system:Corvane Big");
    EXPECT_TRUE(face("system:Corvane Big", false, false).ok);
    const InvokeReply bold = face("system:DejaVu Sans", true, false);
    ASSERT_TRUE(bold.ok) << bold.line;
    // For this family the preview flag changes nothing: both replies are identical to the byte.
    EXPECT_EQ(face("system:DejaVu Sans", true, true).line, bold.line);
    const InvokeReply missing_arg = home.invoke("system_font_face_data", R"({"fontFamilyId":"inter","bold":false})");
    EXPECT_EQ(missing_arg.error_text(),
              "invalid args `preview` for command `system_font_face_data`: command system_font_face_data missing "
              "required key preview");

    // The bytes are a font of their own that fontconfig reads as the bold face.
    const auto bytes = text::decode_base64(*bold.value.as_string());
    ASSERT_TRUE(bytes);
    const std::string file = home.scratch().file("bold.ttf", *bytes);
    const auto scanned = test_support::run_process("/usr/bin/fc-scan", {"--format", "%{family}|%{weight}", file}, {});
    EXPECT_EQ(scanned.exit_status, 0);
    // On fontconfig's scale 200 is bold and 80 is regular, so a regular face served by mistake
    // would show here.
    EXPECT_EQ(scanned.out, "DejaVu Sans|200");

    // A family that is not installed is set in inter and said so.
    const InvokeReply gone = home.invoke(
        "shape_text_cmd",
        shape_args(R"("Anna")", R"(["system:Gone",12,1,0,"left","#000"])", R"("boxWidthMm":10,"boxHeightMm":5)"));
    // An unknown id without the prefix, such as `Inter` above, is an error, whereas a missing
    // `system:` family still gets a layout.
    ASSERT_TRUE(gone.ok) << gone.line;
    EXPECT_NE(gone.line.find(R"("fontFamilyId":"inter","fontMissing":true)"), std::string::npos) << gone.line;
    const InvokeReply installed =
        home.invoke("shape_text_cmd", shape_args(R"("Anna")", R"(["system:DejaVu Sans",12,1,0,"left","#000"])",
                                                 R"("boxWidthMm":10,"boxHeightMm":5)"));
    EXPECT_NE(installed.line.find(R"("fontFamilyId":"system:DejaVu Sans","fontMissing":false)"), std::string::npos)
        << installed.line;
}

}  // namespace
}  // namespace folio_harbor::text_commands_test
