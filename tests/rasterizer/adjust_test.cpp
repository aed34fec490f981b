/*
 * Checks the lookup tables that adjust_lut builds from four adjustment amounts, with one table of
 * 256 output values for each of red, green and blue. Most tests read entries straight from the
 * tables, and the last one runs them over RGBA bytes with apply_adjust_lut. The expected numbers
 * are exact, so a change in the curve or its rounding shows up here.
 */
#include "rasterizer/adjust.hpp"

#include <gtest/gtest.h>

namespace folio_harbor::rasterizer {
namespace {

using domain::album::ImageAdjust;

TEST(AdjustLut, NeutralIsTheIdentity) {
    const AdjustLut lut = adjust_lut(ImageAdjust{});
    for (int j = 0; j < 256; ++j) {
        ASSERT_EQ(lut.red[j], j);
        ASSERT_EQ(lut.green[j], j);
        ASSERT_EQ(lut.blue[j], j);
    }
}

// The four amounts are exposure, contrast, warmth and tint, in that order. At exposure -100 the
// light is halved: white goes to 188, the sRGB code for half of full linear light. An amount of
// 500 gives the same result as 100, so amounts are limited before use.
TEST(AdjustLut, TableOfValues) {
    enum Channel { Red, Green, Blue, All };
    struct Case {
        const char* name;
        ImageAdjust adjust;
        Channel channel;
        int in, out;
    } cases[] = {
        {"exposure +100 mid", {100, 0, 0, 0}, All, 118, 162},
        {"exposure +100 light", {100, 0, 0, 0}, All, 200, 221},
        {"exposure +100 highlight", {100, 0, 0, 0}, All, 250, 252},
        {"exposure +100 white", {100, 0, 0, 0}, All, 255, 255},
        {"exposure 500 as 100", {500, 0, 0, 0}, All, 118, 162},
        {"exposure -100 white", {-100, 0, 0, 0}, All, 255, 188},
        {"exposure -100 mid", {-100, 0, 0, 0}, All, 118, 85},
        {"contrast black", {0, 100, 0, 0}, All, 0, 0},
        {"contrast pivot", {0, 100, 0, 0}, All, 118, 118},
        {"contrast white", {0, 100, 0, 0}, All, 255, 255},
        {"contrast light", {0, 100, 0, 0}, All, 200, 208},
        {"contrast dark", {0, 100, 0, 0}, All, 40, 33},
        {"warm red", {0, 0, 100, 0}, Red, 128, 134},
        {"warm red white", {0, 0, 100, 0}, Red, 255, 255},
        {"warm blue", {0, 0, 100, 0}, Blue, 128, 122},
        {"warm blue white", {0, 0, 100, 0}, Blue, 255, 243},
        {"warm green untouched", {0, 0, 100, 0}, Green, 128, 128},
        {"tint green", {0, 0, 0, 100}, Green, 128, 122},
        {"tint red untouched", {0, 0, 0, 100}, Red, 128, 128},
        {"tint blue untouched", {0, 0, 0, 100}, Blue, 128, 128},
    };
    for (const Case& c : cases) {
        const AdjustLut lut = adjust_lut(c.adjust);
        // A case for All goes through all three checks, while a case for one channel looks at that
        // table alone.
        if (c.channel == Red || c.channel == All) EXPECT_EQ(lut.red[c.in], c.out) << c.name;
        if (c.channel == Green || c.channel == All) EXPECT_EQ(lut.green[c.in], c.out) << c.name;
        if (c.channel == Blue || c.channel == All) EXPECT_EQ(lut.blue[c.in], c.out) << c.name;
    }
}

TEST(AdjustLut, BrighteningNeverClipsARangeOfHighlights) {
    // The shoulder keeps the table strictly rising up to white.
    const AdjustLut lut = adjust_lut(ImageAdjust{100, 0, 60, -40});
    // An entry of 255 below white would merge highlights with white, so 200 to 254 must all stay
    // under it.
    for (int j = 200; j < 255; ++j) ASSERT_LT(lut.red[j], 255) << j;
    EXPECT_EQ(lut.red[255], 255);
}

TEST(AdjustLut, ApplyKeepsAlpha) {
    const AdjustLut lut = adjust_lut(ImageAdjust{0, 0, 100, 0});
    // The alphas 77 and 0 must come back unchanged, and a fully transparent pixel still has its
    // colours adjusted: its blue goes from 255 to 243.
    std::vector<std::uint8_t> px = {128, 128, 128, 77, 255, 255, 255, 0};
    apply_adjust_lut(px, lut);
    EXPECT_EQ(px, (std::vector<std::uint8_t>{134, 128, 122, 77, 255, 255, 243, 0}));
}

}  // namespace
}  // namespace folio_harbor::rasterizer
