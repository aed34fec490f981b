// The text layout: style limits and the order of its errors, line breaks, alignment, letter
// spacing, the diagnosis of missing characters, languages and rounding.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "test_fonts.hpp"
#include "text_engine/shaping.hpp"

namespace folio_harbor::text_engine_test {
namespace {

using namespace text_engine;
using domain::album::TextAlign;

// The defaults pass all the style checks, so a test names only what it changes. Arguments are
// positional: to set the alignment, a caller has to spell out size, line height and spacing too.
TextStyleMm style(std::string font = "inter", float size = 12, float line_height = 1.2f, float spacing = 0,
                  TextAlign align = TextAlign::Left) {
    // The values fill the struct by position, so a field added or moved in TextStyleMm has to be
    // followed here.
    return TextStyleMm{std::move(font), size, line_height, spacing, align, "#000000", 400, false, false};
}

// Turns success into "ok" so that one table can hold both accepted and rejected cases. The default
// box of 100 by 100 mm is valid and leaves only the content and style to fail.
std::string error_of(std::string_view content, const TextStyleMm& s, float w = 100, float h = 100) {
    auto shaped = shape_text_in_box(content, s, w, h, std::nullopt);
    return shaped ? "ok" : shaped.error().reply_text();
}

TEST(TextLayoutErrors, ChecksInOrderBoxSizeLineHeightSpacingFontLength) {
    // Each ordered comparison with NaN is false, so a box check written as "height <= 0" would let
    // it through.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::string long_text(20001, 'a');
    struct Case {
        std::string content;
        TextStyleMm style;
        float w, h;
        std::string expected;
    };
    // Most failing rows break several rules at once, and the message shows which check ran first:
    // the first row has a zero width, a size of 0.5 and an unknown font, yet reports the box. The
    // two "ok" rows sit on the limits themselves, which are therefore allowed.
    const std::vector<Case> cases{
        {"a", style("nope", 0.5f), 0, 10, "invalid_box: invalid text box: width=0 mm height=10 mm"},
        {"a", style("inter"), -1, 10, "invalid_box: invalid text box: width=-1 mm height=10 mm"},
        {"a", style("inter"), 10, nan, "invalid_box: invalid text box: width=10 mm height=nan mm"},
        {"a", style("nope", 0.5f, 9, 9), 10, 10, "invalid_font_size: invalid font size: 0.5 pt (allowed 1..=300)"},
        {"a", style("inter", 300.5f), 10, 10, "invalid_font_size: invalid font size: 300.5 pt (allowed 1..=300)"},
        {"a", style("nope", 12, 3.5f, 9), 10, 10, "invalid_line_height: invalid line height: 3.5 (allowed 0.5..=3)"},
        {"a", style("nope", 12, 1.2f, -0.2f), 10, 10,
         "invalid_letter_spacing: invalid letter spacing: -0.2 em (allowed -0.1..=1)"},
        {long_text, style("Inter"), 10, 10, "unknown_font: unknown font family: Inter"},
        {"", style("Inter"), 10, 10, "unknown_font: unknown font family: Inter"},
        {long_text, style("inter"), 10, 10, "text_too_long: text is too long: 20001 chars (max 20000)"},
        {"a", style("inter", 300, 0.5f, -0.1f), 10, 10, "ok"},
        {"a", style("inter", 1, 3, 1), 10, 10, "ok"},
    };
    for (const Case& c : cases) EXPECT_EQ(error_of(c.content, c.style, c.w, c.h), c.expected) << c.expected;

    // Characters, not bytes, count; a CR LF pair is one.
    std::string at_limit;
    for (int i = 0; i < 19998; ++i) at_limit += "ç";
    // 19998 letters, one line break and the a make exactly 20000, although the text is 39999 bytes
    // long. One more letter goes over the limit.
    at_limit += "\r\na";
    EXPECT_EQ(error_of(at_limit, style()), "ok");
    EXPECT_EQ(error_of(at_limit + "b", style()), "text_too_long: text is too long: 20001 chars (max 20000)");
}

TEST(TextLayout, EmptyTextAndLineBreaks) {
    // Empty text is no line at all, not one empty line, so its height is 0 and it cannot overflow.
    const auto empty = shape_text_in_box("", style(), 50, 10, std::nullopt);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->lines.empty());
    EXPECT_EQ(empty->total_height_mm, 0);
    EXPECT_FALSE(empty->overflow);

    const auto lf = layout_text("a\nb", style(), 50, std::nullopt);
    ASSERT_TRUE(lf);
    ASSERT_EQ(lf->lines.size(), 2u);
    EXPECT_EQ(lf->lines[0].text, "a");
    EXPECT_EQ(lf->lines[1].text, "b");
    for (const char* variant : {"a\r\nb", "a\rb"}) {
        const auto other = layout_text(variant, style(), 50, std::nullopt);
        ASSERT_TRUE(other);
        EXPECT_EQ(other->lines, lf->lines) << variant;
    }
    const auto crlf_only = layout_text("\r\n", style(), 50, std::nullopt);
    const auto lf_only = layout_text("\n", style(), 50, std::nullopt);
    ASSERT_TRUE(crlf_only && lf_only);
    // A break ends one line and opens another, so a lone break gives two empty lines, unlike empty
    // text.
    EXPECT_EQ(crlf_only->lines.size(), 2u);
    EXPECT_EQ(crlf_only->lines, lf_only->lines);
    EXPECT_EQ(crlf_only->lines[0].ink_width_mm, 0);

    // Lines stack at the line height: 12 pt x 1.2.
    const float line_mm = 12 * kMmPerPt * 1.2f;
    // One line is 12 pt x 0.3528 mm x 1.2 = 5.08 mm, so the two together are 10.16 mm high.
    EXPECT_FLOAT_EQ(lf->total_height_mm, 2 * line_mm);
    // The tolerance leaves room for two values rounded to 0.001 mm each, whose difference can be
    // off by as much as 0.001.
    EXPECT_NEAR(lf->lines[1].baseline_y_mm - lf->lines[0].baseline_y_mm, line_mm, 0.0011);
    EXPECT_GT(lf->lines[0].baseline_y_mm, 0);
    EXPECT_LT(lf->lines[0].baseline_y_mm, line_mm);
}

TEST(TextLayout, WrapsAtTheBoxWidthWidenedByTheLetterSpacing) {
    const std::string text = "Anna and Ben";
    const auto one = layout_text(text, style(), std::nullopt, std::nullopt);
    ASSERT_TRUE(one);
    ASSERT_EQ(one->lines.size(), 1u);
    const float ink = one->lines[0].ink_width_mm;

    // A box exactly as wide as the ink keeps the line whole; a little less breaks it.
    for (float spacing : {0.0f, 0.1f}) {
        // Letter spacing also follows the last glyph, where it is not ink. At 0.1 em and 12 pt
        // that is 1.2 pt, or 0.423 mm, so a box of the ink's width keeps the line whole only if
        // the wrap width is widened by the same amount.
        const auto measured = layout_text(text, style("inter", 12, 1.2f, spacing), std::nullopt, std::nullopt);
        const float w = measured->lines[0].ink_width_mm;
        EXPECT_EQ(layout_text(text, style("inter", 12, 1.2f, spacing), w, std::nullopt)->lines.size(), 1u);
        const auto narrow = layout_text(text, style("inter", 12, 1.2f, spacing), w - 0.5f, std::nullopt);
        ASSERT_EQ(narrow->lines.size(), 2u);
        // The space at the break stays at the end of the first line, so the lines joined together
        // still give the original text.
        EXPECT_EQ(narrow->lines[0].text, "Anna and ");
        EXPECT_EQ(narrow->lines[1].text, "Ben");
    }
    // A word longer than the box breaks between glyphs, every line holding at least one.
    const auto word = layout_text("Wedding", style(), ink / 6, std::nullopt);
    ASSERT_TRUE(word);
    EXPECT_GT(word->lines.size(), 2u);
    std::string joined;
    for (const auto& line : word->lines) {
        EXPECT_FALSE(line.text.empty());
        joined += line.text;
    }
    // Shows that a forced break adds no hyphen and loses no character.
    EXPECT_EQ(joined, "Wedding");
    // Measuring never wraps.
    const auto measured = measure_text_in("ab\nabcd", style(), std::nullopt);
    ASSERT_TRUE(measured);
    EXPECT_EQ(measured->line_count, 2u);
    // The widest line decides, here "abcd". The comparison is exact, so measuring has to arrive at
    // the same rounded ink width as the layout does.
    EXPECT_EQ(measured->max_line_width_mm,
              layout_text("abcd", style(), std::nullopt, std::nullopt)->lines[0].ink_width_mm);
}

TEST(TextLayout, AlignsByTheInkWidthAndNeverOffsetsNegatively) {
    const auto left = layout_text("Anna", style(), 100, std::nullopt);
    const float ink = left->lines[0].ink_width_mm;
    EXPECT_EQ(left->lines[0].x_mm, 0);
    const auto center = layout_text("Anna", style("inter", 12, 1.2f, 0, TextAlign::Center), 100, std::nullopt);
    EXPECT_NEAR(center->lines[0].x_mm, (100 - ink) / 2, 0.0011);
    const auto right = layout_text("Anna", style("inter", 12, 1.2f, 0, TextAlign::Right), 100, std::nullopt);
    EXPECT_NEAR(right->lines[0].x_mm, 100 - ink, 0.0011);

    // Letter spacing 0.1 em at 10 pt: the advance is one spacing (0.353 mm) wider than the ink.
    const auto spaced = layout_text("Anna", style("inter", 10, 1.2f, 0.1f), 100, std::nullopt);
    EXPECT_NEAR(spaced->lines[0].advance_width_mm - spaced->lines[0].ink_width_mm, 0.353, 0.0011);

    for (TextAlign align : {TextAlign::Center, TextAlign::Right}) {
        // A single W at 72 pt is wider than the 1 mm box and cannot be broken. Centring or right
        // alignment would work out a negative offset, so x is held at 0.
        const auto narrow = layout_text("W", style("inter", 72, 1.2f, 0, align), 1, std::nullopt);
        ASSERT_EQ(narrow->lines.size(), 1u);
        EXPECT_GT(narrow->lines[0].ink_width_mm, 1);
        EXPECT_EQ(narrow->lines[0].x_mm, 0);
    }
}

TEST(TextLayout, OverflowComparesTheRoundedHeights) {
    const auto shaped = shape_text_in_box("a\nb", style(), 50, 100, std::nullopt);
    const float height = shaped->total_height_mm;
    // A height equal to the box still fits. The next line takes off 0.001 mm, the smallest step
    // that survives rounding, and that is already an overflow.
    EXPECT_FALSE(shape_text_in_box("a\nb", style(), 50, height, std::nullopt)->overflow);
    EXPECT_TRUE(shape_text_in_box("a\nb", style(), 50, height - 0.001f, std::nullopt)->overflow);
    // Lines below the box are still returned.
    EXPECT_EQ(shape_text_in_box("a\nb", style(), 50, 1, std::nullopt)->lines.size(), 2u);
}

TEST(TextLayout, DiagnosesMissingAndSubstitutedCharactersOnce) {
    const auto shaped = shape_text_in_box("😀 a 😀\t😀 Привет שלום", style(), 200, 50, std::nullopt);
    ASSERT_TRUE(shaped);
    // The emoji occurs three times but is listed once, and it counts as missing rather than
    // substituted because no carried face has it.
    EXPECT_EQ(shaped->missing_chars, (std::vector<std::string>{"😀"}));
    // Hebrew is in none of Inter's faces but in another carried family.
    EXPECT_FALSE(shaped->substituted_chars.empty());
    // Spaces and the tab stand between the words, but whitespace must not be reported along with
    // the letters around it.
    for (const auto& c : shaped->substituted_chars) EXPECT_EQ(c.find(' '), std::string::npos);
    EXPECT_EQ(std::ranges::find(shaped->substituted_chars, "П"),
              shaped->substituted_chars.end());  // Inter has Cyrillic

    // A family that lacks Cyrillic takes it from another carried face.
    const auto crimson = shape_text_in_box("Привет", style("crimson-text"), 200, 50, std::nullopt);
    // The word has six different letters, so each gets an entry of its own.
    EXPECT_EQ(crimson->substituted_chars.size(), 6u);
    EXPECT_TRUE(crimson->missing_chars.empty());

    // An installed family that has gone: laid out in inter and said so.
    const auto gone = shape_text_in_box("Anna", style("system:Gone Family"), 200, 50, std::nullopt);
    ASSERT_TRUE(gone);
    EXPECT_TRUE(gone->font_missing);
    EXPECT_EQ(gone->font_family_id, "inter");
    // With nothing missing, the key is left out of the JSON altogether instead of being written as
    // an empty list.
    EXPECT_EQ(json::write_compact(*gone).find("missingChars"), std::string::npos);
}

TEST(TextLayout, ShapesInTheGivenLanguage) {
    // Turkish turns the fi ligature off: the dotted i must stay visible.
    const auto glyphs = [](const std::optional<std::string>& language) {
        // Counts the glyphs of the first line: 1 means f and i were joined into a ligature, 2
        // means they stayed apart. No language behaves like English here.
        return layout_text("fi", style("eb-garamond"), std::nullopt, language)->glyphs[0].size();
    };
    EXPECT_EQ(glyphs(std::nullopt), 1u);
    EXPECT_EQ(glyphs("en"), 1u);
    EXPECT_EQ(glyphs("tr"), 2u);
}

TEST(TextLayout, WeightsAndItalicPickFaces) {
    const auto face_of = [](std::uint16_t weight, bool italic) {
        TextStyleMm s = style();
        s.weight = weight;
        s.italic = italic;
        const auto layout = layout_text("A", s, std::nullopt, std::nullopt);
        return std::pair(layout->glyphs[0][0].face->post_script_name, layout->glyphs[0][0].synthetic_italic);
    };
    EXPECT_EQ(face_of(400, false).first, "Inter-Regular");
    EXPECT_EQ(face_of(600, false).first, "Inter-Bold");
    EXPECT_EQ(face_of(700, false).first, "Inter-Bold");
    // The weight is checked against the scale before a face is chosen; otherwise 650, being above
    // 600, would have picked the bold file.
    EXPECT_EQ(face_of(650, false).first, "Inter-Regular");  // not on the scale: 400
    // Inter is carried without an italic face, so the upright one is used and the glyph is flagged
    // to be slanted when drawn.
    EXPECT_EQ(face_of(400, true), std::pair(std::string("Inter-Regular"), true));
}

TEST(TextLayout, RightToLeftParagraphs) {
    const auto rtl = layout_text("שלום abc", style("open-sans"), 100, std::nullopt);
    ASSERT_TRUE(rtl);
    EXPECT_TRUE(rtl->lines[0].rtl);
    // The same kinds of words in the other order: the direction follows the first letter of the
    // paragraph, not whether Hebrew occurs in it.
    EXPECT_FALSE(layout_text("abc שלום", style("open-sans"), 100, std::nullopt)->lines[0].rtl);
}

TEST(TextLayout, RoundsToThousandthsOfAMillimetre) {
    EXPECT_EQ(round_mm(1.0004f), 1.0f);
    EXPECT_EQ(round_mm(1.0006f), 1.001f);
    EXPECT_EQ(round_mm(-0.0004f), 0.0f);
    // Needed beside the comparison above, because -0.0f equals 0.0f and only the sign bit tells
    // them apart.
    EXPECT_FALSE(std::signbit(round_mm(-0.0004f)));
    // Infinity and NaN become 0, so a value that cannot be measured never reaches a result as a
    // non-finite number.
    EXPECT_EQ(round_mm(std::numeric_limits<float>::infinity()), 0.0f);
    EXPECT_EQ(round_mm(std::numeric_limits<float>::quiet_NaN()), 0.0f);
    // In float arithmetic 0.0025 x 1000 is 2.5, and the half goes up to 3. Rounding halves to even
    // would give 0.002.
    EXPECT_EQ(round_mm(2.5e-3f), 0.003f);
}

}  // namespace
}  // namespace folio_harbor::text_engine_test
