// Spread backgrounds painted into pixels: solid colours with alpha, gradient directions and
// stops, the radial radius, paper grain thresholds and the blend of a photo layer.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "rasterizer/effects.hpp"

namespace folio_harbor::rasterizer_background_test {
namespace {

using namespace rasterizer;
using namespace domain::album;

// Widens the bytes to int so that differences can be negative and a failed comparison prints
// numbers instead of characters.
std::vector<int> pixel(const Pixmap& p, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* q = p.at(x, y);
    return {q[0], q[1], q[2], q[3]};
}

// Paints one background on a fresh pixmap. A failure is recorded with its message but does not
// stop the caller, which then compares the pixels as they are.
Pixmap painted(std::uint32_t w, std::uint32_t h, const SpreadBackground& bg, std::uint32_t dpi = 300,
               const ImageLayer* layer = nullptr) {
    Pixmap p(w, h);
    auto done = draw_spread_background(p, dpi, bg, layer);
    EXPECT_TRUE(done.has_value()) << (done ? "" : done.error().message());
    return p;
}

// Compares channel by channel and expects four values on both sides. The tolerance allows for
// rounding in blends and gradients.
void expect_near(const std::vector<int>& got, const std::vector<int>& want, int tolerance, const char* what) {
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_LE(std::abs(got[i] - want[i]), tolerance) << what << " channel " << i << ": " << got[i];
    }
}

// Colour channels are stored multiplied by alpha: #FF000080 has alpha 128, so its red is 255 * 128
// / 255 = 128, and #12345600 loses its colour entirely. Blanks around the text are ignored, and
// #fff means the same as #ffffff.
TEST(Backgrounds, SolidHoldsTheColourPremultipliedEverywhere) {
    struct Case {
        const char* hex;
        std::vector<int> want;
    };
    const Case cases[] = {
        {"#FF000080", {128, 0, 0, 128}},
        {" #fff ", {255, 255, 255, 255}},
        {"#12345600", {0, 0, 0, 0}},
        {"#336699", {0x33, 0x66, 0x99, 255}},
    };
    for (const Case& c : cases) {
        const Pixmap p = painted(3, 2, SolidBackground{c.hex});
        for (std::uint32_t y = 0; y < 2; ++y) {
            for (std::uint32_t x = 0; x < 3; ++x) {
                EXPECT_EQ(pixel(p, x, y), c.want) << c.hex;
            }
        }
    }
}

TEST(Backgrounds, UnparsableColoursFailWithTheirText) {
    // Case i must fail with text i, so both lists keep the same order. In the linear gradient the
    // first stop is valid and the second has five digits, which shows that later stops are checked
    // too.
    const std::vector<SpreadBackground> cases = {
        SolidBackground{"red"},
        LinearGradientBackground{0, {{0, "#000"}, {1, "#12345"}}},
        RadialGradientBackground{0.5, 0.5, {{0, "#GGG"}}},
        TextureBackground{"paper", "#1234567", 1},
    };
    const char* texts[] = {"red", "#12345", "#GGG", "#1234567"};
    for (std::size_t i = 0; i < cases.size(); ++i) {
        Pixmap p(2, 2);
        auto got = draw_spread_background(p, 300, cases[i], nullptr);
        ASSERT_FALSE(got.has_value());
        EXPECT_EQ(got.error(), RasterizeError::invalid_color(texts[i]));
    }
}

TEST(Backgrounds, GradientStopsSortClampAndDefault) {
    // No stops at all yields the default ramp from white to black.
    auto none = gradient_stops({});
    ASSERT_TRUE(none.has_value());
    EXPECT_EQ(*none, (std::vector<GradientStop>{{0, Color{1, 1, 1, 1}}, {1, Color{0, 0, 0, 1}}}));

    // 1.2 is pulled back to 1 and -0.5 up to 0, then the stops are ordered by position, so white
    // comes first although it was given last.
    auto swapped = gradient_stops({{1.2, "#000"}, {-0.5, "#fff"}});
    ASSERT_TRUE(swapped.has_value());
    EXPECT_EQ(*swapped, (std::vector<GradientStop>{{0, Color{1, 1, 1, 1}}, {1, Color{0, 0, 0, 1}}}));

    const double nan = std::numeric_limits<double>::quiet_NaN();
    // NaN compares false with everything, so it could slip through a clamp or upset a sort. The
    // stop must survive with position 0; it is found by its green colour, because its place in the
    // list is not fixed here.
    auto with_nan = gradient_stops({{0.7, "#f00"}, {nan, "#0f0"}, {0.25, "#00f"}});
    ASSERT_TRUE(with_nan.has_value());
    ASSERT_EQ(with_nan->size(), 3u);
    for (const auto& s : *with_nan) {
        if (s.color == Color{0, 1, 0, 1}) {
            EXPECT_EQ(s.position, 0.0f);
        }
    }
}

TEST(Backgrounds, LinearGradientRunsAlongItsAngleAcrossTheWholeRectangle) {
    const std::vector<SpreadGradientStop> black_to_white = {{0, "#000000"}, {1, "#FFFFFF"}};
    // 90 degrees runs left to right over 200 px: column x holds about x/200 of white.
    const Pixmap across = painted(200, 100, LinearGradientBackground{90, black_to_white});
    for (std::uint32_t x : {0u, 50u, 100u, 199u}) {
        // The gradient is sampled at pixel centres, hence the half: column 100 gives 100.5 / 200 *
        // 255 = 128.1, so 128.
        const int want = int(std::lround((x + 0.5) / 200.0 * 255));
        expect_near(pixel(across, x, 50), {want, want, want, 255}, 2, "90 degrees");
        EXPECT_EQ(pixel(across, x, 0), pixel(across, x, 99)) << "rows of 90 degrees agree";
    }
    // 0 degrees runs from the bottom (first stop) to the top.
    const Pixmap up = painted(200, 100, LinearGradientBackground{0, black_to_white});
    // Row 99 is half a pixel above the lower edge: 0.5 / 100 * 255 = 1.3. Row 49 lies 50.5 rows
    // up, which gives 129.
    expect_near(pixel(up, 10, 99), {1, 1, 1, 255}, 2, "bottom");
    expect_near(pixel(up, 10, 0), {254, 254, 254, 255}, 2, "top");
    expect_near(pixel(up, 10, 49), {129, 129, 129, 255}, 2, "middle");
    // Stops inside the line pad beyond their ends.
    const Pixmap padded = painted(100, 10, LinearGradientBackground{90, {{0.4, "#FF0000"}, {0.6, "#0000FF"}}});
    // Column 5 sits at 0.055 of the line, before the stop at 0.4, and column 95 at 0.955, past the
    // one at 0.6. Both show a pure end colour, so they are compared exactly.
    EXPECT_EQ(pixel(padded, 5, 5), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(pixel(padded, 95, 5), (std::vector<int>{0, 0, 255, 255}));
}

TEST(Backgrounds, RadialGradientReachesTheFarthestCorner) {
    // Centre (0,0) on 300 x 400: radius 500, so the far corner is at the last stop.
    const Pixmap p = painted(300, 400, RadialGradientBackground{0, 0, {{0, "#000000"}, {1, "#FFFFFF"}}});
    expect_near(pixel(p, 0, 0), {0, 0, 0, 255}, 2, "centre");
    // The centre of this pixel is about 499.3 px away, just short of the radius.
    expect_near(pixel(p, 299, 399), {254, 254, 254, 255}, 2, "far corner");
    // (180, 240) is 300 px from the centre: three fifths of the way.
    expect_near(pixel(p, 180, 240), {153, 153, 153, 255}, 2, "three fifths");
}

// Grain needs an opacity above 0 and cells of at least one pixel on the 300-per-inch grid, that is
// dpi * cell >= 300. Linen at 100 dpi meets this exactly with 3 * 100, while paper at 72 dpi
// misses it with 4 * 72 = 288.
TEST(Backgrounds, TextureGrainFollowsItsThresholds) {
    struct Case {
        const char* name;
        TextureBackground texture;
        std::uint32_t dpi;
        bool grain;
    };
    const Case cases[] = {
        {"opacity 0 keeps the tint with its alpha", {"paper", "#80808080", 0}, 300, false},
        {"72 dpi, cell 4: 288 < 300", {"paper", "#808080", 1}, 72, false},
        {"linen at 100 dpi: 300", {"fine-linen", "#808080", 1}, 100, true},
        {"paper at 300 dpi", {"paper", "#808080", 1}, 300, true},
    };
    for (const Case& c : cases) {
        const Pixmap p = painted(12, 12, c.texture, c.dpi);
        if (!c.grain) {
            // Without grain the result must equal the plain tint, so the expected value comes from
            // painting that tint as a solid colour.
            const std::vector<int> tint = pixel(painted(1, 1, SolidBackground{c.texture.tint_hex}), 0, 0);
            for (std::uint32_t i = 0; i < 12; ++i) {
                EXPECT_EQ(pixel(p, i, 11 - i), tint) << c.name;
            }
            continue;
        }
        // The grain on its 300-per-inch grid, base 128 (0x80 = 128.0/255 * 255, truncated).
        const std::uint32_t cell = c.texture.preset_id.find("linen") != std::string::npos ? 3 : 4;
        for (std::uint32_t y = 0; y < 12; ++y) {
            for (std::uint32_t x = 0; x < 12; ++x) {
                // Maps the pixel to the 300-per-inch grid, so the pattern keeps its physical size
                // at other resolutions. At 100 dpi column 1 lands on grid column 3.
                const int gx = int(x * 300 / c.dpi), gy = int(y * 300 / c.dpi);
                // h runs from 0 to 12. In row 0 at 300 dpi, column 1 gives 37 % 13 = 11.
                const int h = std::abs((gx * 37) ^ (gy * 17)) % 13;
                const bool even = (gx / int(cell) + gy / int(cell)) % 2 == 0;
                // Cells alternate like a chessboard between a lighter and a darker range. With h =
                // 11 an even cell gives 13 * 0.5 = 6.5, cut to 6, so the pixel is 134. Truncation
                // goes towards zero: h = 0 gives -4 in an even cell and -7 in an odd one.
                const int d = int(std::trunc(float(even ? 2 * h - 9 : 2 * h - 15) * 0.5f));
                EXPECT_EQ(pixel(p, x, y), (std::vector<int>{128 + d, 128 + d, 128 + d, 255}))
                    << c.name << " at " << x << "," << y;
            }
        }
    }
}

TEST(Backgrounds, PhotoLayerBlendsWithItsModeAndOpacity) {
    Pixmap photo(4, 4);
    for (std::size_t i = 0; i < photo.pixels.size(); i += 4) {
        photo.pixels[i] = 200;
        photo.pixels[i + 1] = 100;
        photo.pixels[i + 2] = 0;
        photo.pixels[i + 3] = 255;
    }
    struct Case {
        const char* name;
        const char* paper;
        double opacity;
        BlendMode mode;
        std::vector<int> want;
    };
    // The photo is (200, 100, 0). Half over white gives 100 + 127.5 for red, so 228; multiply on
    // grey gives 200 * 128 / 255 = 100; screen gives 200 + 128 - 100 = 228. Darken and lighten
    // take the smaller and the larger value of each channel.
    const Case cases[] = {
        {"half over black", "#000000", 0.5, BlendMode::Normal, {100, 50, 0, 255}},
        {"half over white", "#FFFFFF", 0.5, BlendMode::Normal, {228, 178, 128, 255}},
        {"multiply on grey", "#808080", 1.0, BlendMode::Multiply, {100, 50, 0, 255}},
        {"screen on grey", "#808080", 1.0, BlendMode::Screen, {228, 178, 128, 255}},
        {"darken on grey", "#808080", 1.0, BlendMode::Darken, {128, 100, 0, 255}},
        {"lighten on grey", "#808080", 1.0, BlendMode::Lighten, {200, 128, 128, 255}},
        {"opacity clamped above 1", "#000000", 3.0, BlendMode::Normal, {200, 100, 0, 255}},
        {"opacity clamped below 0", "#000000", -1.0, BlendMode::Normal, {0, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        Pixmap p = painted(4, 4, SolidBackground{c.paper});
        // The layer points to the photo without owning it, so the photo has to outlive the
        // drawing.
        const ImageLayer layer{&photo, c.opacity, c.mode};
        // Draws over the paper already in the pixmap. The paper must still show through at half
        // opacity, so an image background may not clear the pixels first.
        ASSERT_TRUE(draw_spread_background(p, 300, ImageBackground{"p", c.opacity, c.mode, {}}, &layer));
        expect_near(pixel(p, 2, 1), c.want, 2, c.name);
    }
    // Without a prepared layer an image background draws nothing.
    Pixmap empty(2, 2);
    // This counts as success, not as an error, and the pixmap keeps its initial transparent zeros.
    ASSERT_TRUE(draw_spread_background(empty, 300, ImageBackground{"p"}, nullptr));
    EXPECT_EQ(pixel(empty, 1, 1), (std::vector<int>{0, 0, 0, 0}));
}

}  // namespace
}  // namespace folio_harbor::rasterizer_background_test
