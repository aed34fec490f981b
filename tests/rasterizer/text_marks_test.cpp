// Text elements painted into pixels: colour strings, golden pixels of a rendered element,
// underline bars, opacity through one layer and colour glyphs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "rasterizer/text/color.hpp"
#include "rasterizer/text/text_marks.hpp"

namespace folio_harbor::rasterizer_text_test {
namespace {

using namespace rasterizer;
using domain::album::TextAlign;
using domain::album::TextElement;

// The box spans 1 to 39 mm across and 1 to 15 mm down, so its centre (20, 8) mm is also the centre
// of the 40 x 16 mm page behind canvas(). The turned-text test relies on that: half a turn keeps
// the ink on the canvas. The id set here reappears in the shaping error checked below.
TextElement element(std::string content, std::string font = "inter", double size_pt = 24) {
    TextElement e;
    e.id = "text-1";
    e.x_mm = 1;
    e.y_mm = 1;
    e.width_mm = 38;
    e.height_mm = 14;
    e.content = std::move(content);
    e.style.font_family_id = std::move(font);
    e.style.font_size_pt = size_pt;
    e.style.line_height = 1.2;
    e.style.align = TextAlign::Left;
    e.style.color_hex = "#1a3c8f";
    e.style.weight = 400;
    return e;
}

// 40 x 16 mm at 150 dpi.
Pixmap canvas() { return Pixmap(236, 94); }

// Writes a text header and then the pixel bytes just as the pixmap holds them, with no conversion
// of colour or alpha, so golden files compare byte for byte with memory.
std::string pam(const Pixmap& p) {
    std::ostringstream out;
    out << "P7\nWIDTH " << p.width << "\nHEIGHT " << p.height << "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    out.write(reinterpret_cast<const char*>(p.pixels.data()), std::streamsize(p.pixels.size()));
    return out.str();
}

// A file that cannot be opened yields an empty string rather than an error, so a missing golden
// file shows up as a size mismatch in the caller.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

TEST(ParseColor, AcceptsTheThreeFormsAndKeepsTheTextInErrors) {
    // Surrounding white space is trimmed and each short digit is doubled: f becomes ff, 255 / 255
    // = 1.
    EXPECT_EQ(parse_color(" #fff \n"), (Color{1, 1, 1, 1}));
    EXPECT_EQ(parse_color("#a1b2c3"), (Color{0xa1 / 255.0f, 0xb2 / 255.0f, 0xc3 / 255.0f, 1}));
    EXPECT_EQ(parse_color("#A1B2C380")->a, 128 / 255.0f);
    // Digit counts other than 3, 6 and 8 are refused, as is a space after the hash. The message
    // quotes the input untrimmed, so " # fff" keeps its leading space.
    for (const char* bad : {"fff", "#ffff", "#fffff", "#ggg", "#", "", " # fff", "#fff0000"})
        EXPECT_EQ(parse_color(bad).error().message(), std::string("invalid colour: ") + bad) << bad;
}

TEST(TextElementPaint, MatchesItsGoldenPixels) {
    TextElement e = element("Anna & Ben\nAğustos 2026", "inter", 14);
    e.style.underline = true;
    e.style.italic = true;
    Pixmap p = canvas();
    ASSERT_TRUE(draw_text_element(p, 0, 0, 150, e));
    const std::string golden_path = std::string(CORVANE_SOURCE_DIR) + "/tests/rasterizer/golden/text-element.pam";
    // With the variable set, the golden file is rewritten before it is read, so the comparison
    // then checks the picture against itself. The temporary stream closes at the end of the
    // statement, which flushes the bytes in time for read_file.
    if (std::getenv("CORVANE_UPDATE_GOLDEN") != nullptr) {
        std::ofstream(golden_path, std::ios::binary) << pam(p);
    }
    const std::string golden = read_file(golden_path);
    const std::string actual = pam(p);
    // The loop below indexes both strings by the golden length, so unequal sizes must stop the
    // test here.
    ASSERT_EQ(golden.size(), actual.size()) << "see " << CORVANE_BINARY_DIR << "/text-element.pam";
    std::size_t off = 0;
    int worst = 0;
    for (std::size_t i = 0; i < golden.size(); ++i) {
        // Plain char may be signed: without the casts, bytes 255 and 0 would read as -1 and 0 and
        // differ by only 1.
        const int d = std::abs(int(std::uint8_t(golden[i])) - int(std::uint8_t(actual[i])));
        worst = std::max(worst, d);
        // Differences of up to 2 levels per byte are tolerated; only larger ones count.
        off += d > 2;
    }
    if (off > 0) std::ofstream(std::string(CORVANE_BINARY_DIR) + "/text-element.pam", std::ios::binary) << actual;
    EXPECT_EQ(off, 0u) << "worst difference " << worst << "; see " << CORVANE_BINARY_DIR << "/text-element.pam";
}

TEST(TextElementPaint, UnderlineBarsAreSolidUnderEachLine) {
    TextElement e = element("ABC\n\nABC");
    e.style.underline = true;
    e.style.color_hex = "#ff0000";
    const auto marks = text_marks(e, std::nullopt, 150, 0, 0, 1.0f);
    ASSERT_TRUE(marks);
    std::vector<UnderlineBar> bars;
    for (const auto& m : marks->marks)
        if (const auto* bar = std::get_if<UnderlineBar>(&m)) bars.push_back(*bar);
    ASSERT_EQ(bars.size(), 2u);  // the empty middle line has none
    const auto shaped = shape_text_element_in(e, std::nullopt);
    // Pixels per millimetre, about 5.906.
    const double k = 150 / 25.4;
    // 24 pt is 50 px at 150 dpi, so the bar is 0.08 x 50 = 4 px thick. Its top lies 2 pt, about
    // 4.17 px, below the baseline, which is measured from the box top, hence the added 1 mm.
    EXPECT_NEAR(bars[0].bottom - bars[0].top, 24 * 0.08 * 150 / 72.0, 1e-3);
    EXPECT_NEAR(bars[0].top, (1 + shaped->lines[0].baseline_y_mm) * k + 2 * 150 / 72.0, 1e-3);
    EXPECT_NEAR(bars[0].right - bars[0].left, shaped->lines[0].ink_width_mm * k, 1e-3);

    Pixmap p = canvas();
    ASSERT_TRUE(marks->draw(p, 0, 0));
    // The bar is 4 px high and may start at a fraction. This row begins between 1 and 2 px below
    // its top, so it is fully covered and free of soft edges.
    const std::uint32_t row = std::uint32_t(std::ceil(bars[0].top)) + 1;
    const std::uint8_t* inside = p.at(std::uint32_t(bars[0].left) + 5, row);
    EXPECT_EQ(std::vector<int>(inside, inside + 4), (std::vector<int>{255, 0, 0, 255}));
}

TEST(TextElementPaint, OpacityGoesThroughOneLayer) {
    // Overlapping glyphs (negative letter spacing) at half opacity never go past half alpha.
    TextElement e = element("WWWW");
    // At 24 pt this pulls the letters 5 px closer. Blended one by one at half opacity, an overlap
    // would reach 0.75 x 255, about 191; as one layer it stays near 127.5.
    e.style.letter_spacing_em = -0.1;
    e.style.color_hex = "#000000";
    e.opacity = 0.5;
    Pixmap p = canvas();
    ASSERT_TRUE(draw_text_element(p, 0, 0, 150, e));
    int max_alpha = 0;
    for (std::size_t i = 3; i < p.pixels.size(); i += 4) max_alpha = std::max<int>(max_alpha, p.pixels[i]);
    // The lower bound shows that ink was painted at all.
    EXPECT_GE(max_alpha, 126);
    EXPECT_LE(max_alpha, 128);

    e.opacity = 0;
    Pixmap untouched = canvas();
    ASSERT_TRUE(draw_text_element(untouched, 0, 0, 150, e));
    EXPECT_EQ(untouched.pixels, canvas().pixels);

    // Empty content paints nothing even with a bad colour; a bad colour otherwise is the error.
    TextElement empty = element("");
    empty.style.color_hex = "blue";
    EXPECT_TRUE(draw_text_element(untouched, 0, 0, 150, empty));
    TextElement bad = element("A");
    bad.style.color_hex = "blue";
    EXPECT_EQ(draw_text_element(untouched, 0, 0, 150, bad).error().message(), "invalid colour: blue");
    TextElement unknown = element("A", "Nope");
    EXPECT_EQ(draw_text_element(untouched, 0, 0, 150, unknown).error().message(),
              "text shaping failed for text-1: unknown font family: Nope");
}

// A turned text is the upright text turned about its box's centre: half a turn puts its ink
// where the point reflection of the upright ink lies, at full strength and at half opacity.
TEST(TextElementPaint, TurnedTextTurnsAboutItsBoxCentre) {
    // The bounds start inverted so the first inked pixel sets them all; right stays -1 if there is
    // none.
    struct Ink {
        int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1, max_alpha = 0;
    };
    const auto ink_of = [](const Pixmap& p) {
        Ink ink;
        for (std::uint32_t y = 0; y < p.height; ++y)
            for (std::uint32_t x = 0; x < p.width; ++x) {
                const int a = p.at(x, y)[3];
                ink.max_alpha = std::max(ink.max_alpha, a);
                // Edges count from alpha 128. Solid ink at opacity 0.6 reaches 153 and still
                // passes, while max_alpha above also sees the fainter pixels.
                if (a < 128) continue;
                ink.left = std::min(ink.left, int(x));
                ink.top = std::min(ink.top, int(y));
                ink.right = std::max(ink.right, int(x));
                ink.bottom = std::max(ink.bottom, int(y));
            }
        return ink;
    };
    for (const double opacity : {1.0, 0.6}) {
        TextElement upright = element("WAVE");
        upright.style.color_hex = "#000000";
        upright.opacity = opacity;
        Pixmap a = canvas();
        ASSERT_TRUE(draw_text_element(a, 0, 0, 150, upright));
        TextElement turned = upright;
        turned.rotation_deg = 180;
        Pixmap b = canvas();
        const auto drawn = draw_text_element(b, 0, 0, 150, turned);
        ASSERT_TRUE(drawn) << drawn.error().message();
        const Ink i = ink_of(a), j = ink_of(b);
        ASSERT_GE(i.right, 0);
        ASSERT_GE(j.right, 0) << "the turned text left no ink";
        // The box centre (20, 8) mm in pixels, doubled.
        const double cx2 = 2 * 20 * 150 / 25.4, cy2 = 2 * 8 * 150 / 25.4;
        // Reflection about c sends x to 2c - x, so the left edge comes from the upright right
        // edge: with cx2 about 236.2, a right edge at 100 lands near 136. The tolerance absorbs
        // the one-pixel shift of mirrored pixel indices and soft edges.
        EXPECT_NEAR(j.left, cx2 - i.right, 3) << opacity;
        EXPECT_NEAR(j.right, cx2 - i.left, 3) << opacity;
        EXPECT_NEAR(j.top, cy2 - i.bottom, 3) << opacity;
        EXPECT_NEAR(j.bottom, cy2 - i.top, 3) << opacity;
        EXPECT_NEAR(j.max_alpha, i.max_alpha, 2) << opacity;
    }
}

TEST(TextElementPaint, ColourGlyphsKeepTheirColours) {
    ::setenv("FOLIOHARBOR_FONT_DIRS", "/usr/share/fonts/truetype/noto", 1);
    TextElement e = element("😀", "system:Noto Color Emoji");
    const auto marks = text_marks(e, std::nullopt, 150, 0, 0, 1.0f);
    ASSERT_TRUE(marks);
    ASSERT_EQ(marks->marks.size(), 1u);
    const auto& sprite = std::get<GlyphSprite>(marks->marks[0]);
    // 24 pt is 50 px, so the sprite may be 60 px wide, give or take 20.
    EXPECT_NEAR(double(sprite.pixels.width), 24 * 150 / 72.0 * 1.2, 24 * 150 / 72.0 * 0.4);
    // Yellow face: red and green high, blue low, somewhere in the middle of the sprite.
    const std::uint8_t* mid = sprite.pixels.at(sprite.pixels.width / 2, sprite.pixels.height / 4);
    EXPECT_GT(mid[0], 180);
    EXPECT_GT(mid[1], 120);
    EXPECT_LT(mid[2], 100);
    EXPECT_EQ(mid[3], 255);
}

}  // namespace
}  // namespace folio_harbor::rasterizer_text_test
