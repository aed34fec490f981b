/*
 * Checks a sliding maximum, a box blur, drop shadows and tone filters on small planes and pixmaps
 * built in memory. The sliding maximum and the blur run on seeded random bytes and are compared
 * with slow loops that follow the definition directly. The shadow tests enter at three depths:
 * shadow_geometry for the pixel sizes, shadow_pixmap for the shadow alone, and draw_drop_shadow
 * for the drawn result or its error. The tone tests push one pixel at a time through a table of
 * presets. Each test builds its own inputs, so they can run in any order.
 */
#include "rasterizer/effects_filters.hpp"

#include <cmath>
#include <random>

#include <gtest/gtest.h>

namespace folio_harbor::rasterizer {
namespace {

using domain::album::DropShadowSpec;
using domain::album::ToneFilterPreset;
using domain::album::ToneFilterSpec;

// The seed fixes the sequence, so a failing case sees the same bytes on the next run.
std::vector<std::uint8_t> random_bytes(std::size_t n, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> v(n);
    for (auto& b : v) b = std::uint8_t(random() & 0xFF);
    return v;
}

TEST(SlidingMax, MatchesTheWindowMaximumForEveryReach) {
    for (std::size_t len : {1u, 2u, 7u, 64u, 301u}) {
        const auto values = random_bytes(len, unsigned(len));
        // A reach of 0 makes the window the element itself; 400 exceeds the longest input of 301,
        // so there each window covers the whole array.
        for (std::size_t n : {0u, 1u, 2u, 5u, 20u, 400u}) {
            const auto got = sliding_max(values, n);
            ASSERT_EQ(got.size(), len);
            for (std::size_t i = 0; i < len; ++i) {
                std::uint8_t want = 0;  // outside positions count as 0, which never wins
                // Signed bounds, because i - n drops below zero near the start: i = 1 with n = 5
                // begins at -4, which unsigned arithmetic would wrap to a huge index.
                for (std::int64_t j = std::int64_t(i) - std::int64_t(n); j <= std::int64_t(i + n); ++j)
                    if (j >= 0 && j < std::int64_t(len)) want = std::max(want, values[std::size_t(j)]);
                ASSERT_EQ(got[i], want) << "len " << len << " n " << n << " i " << i;
            }
        }
    }
    EXPECT_TRUE(sliding_max({}, 3).empty());
}

// The box mean straight from its definition: clamped indices, truncating division.
std::vector<std::uint8_t> box_reference(const std::vector<std::uint8_t>& plane, std::uint32_t w, std::uint32_t h,
                                        std::int64_t r) {
    // Positions past an edge repeat the edge pixel, so the divisor stays 2r + 1 everywhere. For
    // the row 10, 20, 40 and r = 1, the first mean is (10 + 10 + 20) / 3 = 13.
    auto clamp = [](std::int64_t v, std::int64_t hi) { return std::clamp<std::int64_t>(v, 0, hi - 1); };
    std::vector<std::uint8_t> rows(plane.size()), out(plane.size());
    for (std::int64_t y = 0; y < h; ++y)
        for (std::int64_t x = 0; x < w; ++x) {
            std::uint64_t sum = 0;
            for (std::int64_t i = -r; i <= r; ++i) sum += plane[std::size_t(y * w + clamp(x + i, w))];
            rows[std::size_t(y * w + x)] = std::uint8_t(sum / std::uint64_t(2 * r + 1));
        }
    // The column pass reads the row means already cut to bytes. Summing the whole square at once
    // and dividing once would lose less and could differ by a step, so the two passes and their
    // order are part of the expected result.
    for (std::int64_t y = 0; y < h; ++y)
        for (std::int64_t x = 0; x < w; ++x) {
            std::uint64_t sum = 0;
            for (std::int64_t i = -r; i <= r; ++i) sum += rows[std::size_t(clamp(y + i, h) * w + x)];
            out[std::size_t(y * w + x)] = std::uint8_t(sum / std::uint64_t(2 * r + 1));
        }
    return out;
}

TEST(BoxBlur, RunningSumsEqualTheDefinition) {
    // The table covers planes one pixel wide or high, a radius far larger than the plane (30 on 5
    // x 6), and radius 0, where the divisor is 1 and the plane must come back unchanged.
    struct Case {
        std::uint32_t w, h, r;
    } cases[] = {{1, 9, 2},
                 {9, 1, 2},
                 {17, 13, 1},
                 {17, 13, 4},
                 {5, 6, 30},
                 {64, 3, 0},
                 // Wide and tall enough to be blurred in several strips and bands at once.
                 {1100, 70, 9}};
    for (const Case& c : cases) {
        auto plane = random_bytes(std::size_t(c.w) * c.h, c.w * 7 + c.h);
        // The reference has to be taken first, since box_blur overwrites the plane in place.
        const auto want = box_reference(plane, c.w, c.h, c.r);
        box_blur(plane, c.w, c.h, c.r);
        EXPECT_EQ(plane, want) << c.w << "x" << c.h << " r " << c.r;
    }
}

TEST(BoxBlur, OnePixelWidePlaneWithRadiusTwoIsUnchangedAlongRows) {
    // Every window position of a row clamps to the one pixel; a constant column stays too.
    std::vector<std::uint8_t> plane(9, 77);
    box_blur(plane, 1, 9, 2);
    EXPECT_EQ(plane, std::vector<std::uint8_t>(9, 77));
    std::vector<std::uint8_t> single = {200};
    box_blur(single, 1, 1, 2);
    EXPECT_EQ(single[0], 200);
}

// Fills colour and alpha alike with 255, which is opaque white. A shadow that took its colour from
// the source would therefore show up as white instead of the colour in the spec.
Pixmap opaque_square(std::uint32_t side) {
    Pixmap p(side, side);
    std::fill(p.pixels.begin(), p.pixels.end(), 255);
    return p;
}

// Blur comes before spread in the argument list; both are plain doubles, so swapping them would
// still compile.
DropShadowSpec spec(std::string colour, double opacity, double dx, double dy, double blur, double spread) {
    return DropShadowSpec{std::move(colour), opacity, dx, dy, blur, spread};
}

TEST(DropShadow, WithoutBlurOrSpreadItIsAnOffsetCopyOfTheAlpha) {
    // 25.4 dpi: one pixel per millimetre.
    Pixmap target(40, 40);
    const Pixmap source = opaque_square(10);
    ASSERT_TRUE(draw_drop_shadow(target, source, spec("#ff0000", 1.0, 2.0, 3.4, 0, 0), 25, 5, 5, Transform{}));
    // 25 dpi: k = 0.984, offsets round to 2 and 3.
    for (std::uint32_t y = 0; y < 40; ++y)
        for (std::uint32_t x = 0; x < 40; ++x) {
            // The copy starts at 5 + 2 = 7 across and 5 + 3 = 8 down, and is 10 pixels long each
            // way, hence the ends at 17 and 18.
            const bool inside = x >= 7 && x < 17 && y >= 8 && y < 18;
            const std::uint8_t* p = target.at(x, y);
            ASSERT_EQ(p[3], inside ? 255 : 0) << x << "," << y;
            ASSERT_EQ(p[0], inside ? 255 : 0);
            ASSERT_EQ(p[1], 0);
        }
}

TEST(DropShadow, ColourAlphaIsIgnoredAndOpacityScales) {
    Pixmap with_alpha(30, 30), without(30, 30);
    const Pixmap source = opaque_square(8);
    // The two colours differ in letter case, surrounding spaces and an alpha pair, yet must draw
    // identical pixels. Half of 255 is 127.5, so the alpha below may be 127 or 128.
    ASSERT_TRUE(draw_drop_shadow(with_alpha, source, spec("#ff000080", 0.5, 0, 0, 0, 0), 254, 10, 10, Transform{}));
    ASSERT_TRUE(draw_drop_shadow(without, source, spec(" #FF0000 ", 0.5, 0, 0, 0, 0), 254, 10, 10, Transform{}));
    EXPECT_EQ(with_alpha.pixels, without.pixels);
    const std::uint8_t* p = without.at(12, 12);
    EXPECT_NEAR(p[3], 128, 1);
    // Pixels are premultiplied, so full red at half opacity stores the same number in red as in
    // alpha.
    EXPECT_EQ(p[0], p[3]);
}

TEST(DropShadow, SoftnessIsClampedAndMarginIsSpreadPlusThreeBlurs) {
    // Sizes are in millimetres going in and pixels coming out. A blur of 250 mm stops at 1000 px,
    // negative values become 0, and NaN and infinity also become 0 rather than the upper limit. At
    // 10 px per mm, 0.05 gives 0.5 and rounds to 1, while 0.04 gives 0.4 and rounds to 0.
    struct Case {
        double blur, spread;
        std::uint64_t want_blur, want_spread;
    } cases[] = {{250, 0, 1000, 0},    {1, -5, 10, 0},    {NAN, NAN, 0, 0},
                 {INFINITY, 2, 0, 20}, {0.5, 1.5, 5, 15}, {0.05, 0.04, 1, 0}};
    for (const Case& c : cases) {
        // 254 dpi: 10 px per mm; halves round away from zero.
        const ShadowGeometry g = shadow_geometry(spec("#000", 1, -1.5, 2.5, c.blur, c.spread), 254);
        EXPECT_EQ(g.blur, c.want_blur) << c.blur;
        EXPECT_EQ(g.spread, c.want_spread) << c.spread;
        EXPECT_EQ(g.margin, g.spread + 3 * g.blur);
        EXPECT_EQ(g.offset_x, -15);
        EXPECT_EQ(g.offset_y, 25);
    }
}

TEST(DropShadow, SpreadGrowsAndBlurSoftensTheAlpha) {
    // The density 254 / 10 is an integer division and gives 25, so 2 mm is 1.97 px and rounds to
    // 2, and 1 mm is 0.98 px and rounds to 1.
    const Pixmap source = opaque_square(4);
    // Spread 2 px (at 25.4 dpi, 2 mm): the 4 × 4 square becomes 8 × 8 inside a 8 × 8 plane.
    auto spread = shadow_pixmap(source, spec("#000000", 1, 0, 0, 0, 2), 254 / 10);
    ASSERT_TRUE(spread);
    ASSERT_EQ(spread->width, 4u + 2 * 2);
    // Full alpha in the corners shows that spread grows by a square window; a round one would
    // leave them empty.
    for (std::uint8_t a : {spread->at(0, 0)[3], spread->at(7, 7)[3], spread->at(3, 3)[3]}) EXPECT_EQ(a, 255);
    // Blur 1 px: margin 3, the alpha falls off toward the plane's border and is symmetric.
    auto blurred = shadow_pixmap(source, spec("#000000", 1, 0, 0, 1, 0), 254 / 10);
    ASSERT_TRUE(blurred);
    ASSERT_EQ(blurred->width, 4u + 2 * 3);
    // With a margin of 3 the square covers 3 to 6 on each axis, so column 2 lies just outside it
    // and gets its alpha only from the blur.
    EXPECT_GT(blurred->at(5, 5)[3], blurred->at(2, 5)[3]);
    EXPECT_GT(blurred->at(2, 5)[3], 0);
    EXPECT_EQ(blurred->at(0, 0)[3], 0);
    for (std::uint32_t y = 0; y < 10; ++y)
        for (std::uint32_t x = 0; x < 10; ++x) ASSERT_EQ(blurred->at(x, y)[3], blurred->at(9 - x, 9 - y)[3]);
}

TEST(DropShadow, ImpossibleSizesAndColoursAreErrors) {
    const Pixmap one = opaque_square(1);
    // The sizes are picked to fail at different points. A blur of 100 mm at the highest density is
    // about 17 billion pixels, more than 32 bits hold; a spread of 100 mm at 70,000,000 dpi is
    // about 276 million, which fits as a side but not as a buffer.
    struct Case {
        const Pixmap* source;
        std::string colour;
        double blur, spread;
        std::uint32_t dpi;
        std::string message;
    } empty_source{nullptr, "#000", 0, 0, 254, "invalid geometry: invalid shadow size"};
    Pixmap empty;
    // The pointer must be set before the table below copies this entry, or the copy would keep the
    // null.
    empty_source.source = &empty;
    const Case cases[] = {
        empty_source,
        {&one, "#000", 100, 0, 4'294'967'295u, "invalid geometry: shadow too large"},
        {&one, "#000", 0, 100, 70'000'000u, "invalid geometry: invalid shadow buffer"},
        {&one, "red", 0, 0, 254, "invalid colour: red"},
    };
    for (const Case& c : cases) {
        Pixmap target(4, 4);
        auto drawn =
            draw_drop_shadow(target, *c.source, spec(c.colour, 1, 0, 0, c.blur, c.spread), c.dpi, 0, 0, Transform{});
        ASSERT_FALSE(drawn) << c.message;
        EXPECT_EQ(drawn.error().message(), c.message);
    }
    // Opacity 0 draws nothing, not even a bad size.
    Pixmap target(4, 4);
    EXPECT_TRUE(draw_drop_shadow(target, empty, spec("#000", 0, 0, 0, 0, 0), 254, 0, 0, Transform{}));
}

TEST(ToneFilter, PresetsAndIntensity) {
    // In the first row, 200 moves half way to 117.66 and gives 158.8, stored as 159; 100 gives 109
    // and 50 gives 84 the same way. In the last row, 185 * 128 / 255 is 92.9 and the expected byte
    // is 92, so that step drops its fraction.
    struct Case {
        ToneFilterPreset preset;
        double intensity;
        std::array<std::uint8_t, 4> in, out;
    } cases[] = {
        // Half way to luma 117.66.
        {ToneFilterPreset::MonoClassic, 0.5, {200, 100, 50, 255}, {159, 109, 84, 255}},
        {ToneFilterPreset::MonoClassic, 1.0, {200, 100, 50, 255}, {118, 118, 118, 255}},
        {ToneFilterPreset::MatteFilm, 1.0, {0, 0, 0, 255}, {15, 15, 15, 255}},
        {ToneFilterPreset::MatteFilm, 1.0, {255, 255, 255, 255}, {245, 245, 245, 255}},
        {ToneFilterPreset::MonoHighContrast, 1.0, {255, 255, 255, 255}, {255, 255, 255, 255}},
        {ToneFilterPreset::MonoHighContrast, 1.0, {64, 64, 64, 255}, {42, 42, 42, 255}},
        {ToneFilterPreset::WarmEditorial, 1.0, {100, 100, 100, 255}, {111, 101, 90, 255}},
        // Out-of-range intensity is clamped; transparent pixels are skipped.
        {ToneFilterPreset::MonoClassic, 7.0, {200, 100, 50, 255}, {118, 118, 118, 255}},
        {ToneFilterPreset::MonoClassic, 1.0, {9, 9, 9, 0}, {9, 9, 9, 0}},
        {ToneFilterPreset::MonoClassic, 0.0, {200, 100, 50, 255}, {200, 100, 50, 255}},
        {ToneFilterPreset::MonoClassic, NAN, {200, 100, 50, 255}, {200, 100, 50, 255}},
        {ToneFilterPreset::None, 1.0, {200, 100, 50, 255}, {200, 100, 50, 255}},
        // Premultiplied half alpha: straight (199, 199, 0), luma 185 of 255, stored premultiplied.
        {ToneFilterPreset::MonoClassic, 1.0, {100, 100, 0, 128}, {92, 92, 92, 128}},
    };
    for (const Case& c : cases) {
        Pixmap p(1, 1);
        std::copy(c.in.begin(), c.in.end(), p.pixels.begin());
        apply_tone_filter(p, ToneFilterSpec{c.preset, c.intensity});
        // The array has its own parentheses because the macro would otherwise split its arguments
        // at the commas inside the braces.
        EXPECT_EQ((std::array<std::uint8_t, 4>{p.pixels[0], p.pixels[1], p.pixels[2], p.pixels[3]}), c.out)
            << int(c.preset) << " " << c.intensity << " " << int(c.in[0]);
    }
}

}  // namespace
}  // namespace folio_harbor::rasterizer
