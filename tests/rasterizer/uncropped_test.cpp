#include "rasterizer/uncropped.hpp"

#include <cmath>

#include <gtest/gtest.h>

namespace folio_harbor::rasterizer {
namespace {

TEST(UncroppedWindow, TableOfWindows) {
    struct Case {
        const char* name;
        std::uint32_t pw, ph, cx, cy, cw, ch;
        float dx, dy;
        std::uint32_t dw, dh, kw, kh;
        UncroppedWindow expected;
    } cases[] = {
        // The crop already shows the whole photo: nothing to add.
        {"whole photo", 400, 300, 0, 0, 400, 300, 50, 60, 200, 150, 1000, 800, {0, 0, 400, 300, 200, 150, 50, 60}},
        // A crop in the middle of a wide photo at scale 1 (k = 1): back by one destination
        // size (200) on the left, on by 200 on the right; vertically the crop is the photo.
        {"middle crop",
         2000,
         200,
         500,
         0,
         200,
         200,
         100,
         0,
         200,
         200,
         1000,
         200,
         {300, 0, 600, 200, 600, 200, -100, 0}},
        // A small canvas (K = 400) stops the window half a canvas before its left edge
        // (200 + 100 = 300 px back) and one and a half canvases on (100 px after the crop).
        {"half canvas",
         4000,
         400,
         1000,
         0,
         400,
         400,
         100,
         0,
         400,
         400,
         400,
         400,
         {700, 0, 800, 400, 800, 400, -200, 0}},
        // The photo ends right after the crop: no extension after it.
        {"photo edge", 1000, 100, 800, 0, 200, 100, 300, 0, 200, 100, 1000, 100, {600, 0, 400, 100, 400, 100, 100, 0}},
        // Scale 2 (200 canvas px for 100 photo px): 40 photo px before the crop are 80 px.
        {"scaled", 1000, 100, 40, 0, 100, 100, 300, 0, 200, 200, 1000, 200, {0, 0, 240, 100, 480, 200, 220, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UncroppedWindow w =
            uncropped_window(c.pw, c.ph, c.cx, c.cy, c.cw, c.ch, c.dx, c.dy, c.dw, c.dh, c.kw, c.kh);
        EXPECT_DOUBLE_EQ(w.source_x, c.expected.source_x);
        EXPECT_DOUBLE_EQ(w.source_y, c.expected.source_y);
        EXPECT_DOUBLE_EQ(w.source_width, c.expected.source_width);
        EXPECT_DOUBLE_EQ(w.source_height, c.expected.source_height);
        EXPECT_EQ(w.dest_width, c.expected.dest_width);
        EXPECT_EQ(w.dest_height, c.expected.dest_height);
        EXPECT_FLOAT_EQ(w.dest_x, c.expected.dest_x);
        EXPECT_FLOAT_EQ(w.dest_y, c.expected.dest_y);
    }
}

TEST(UncroppedWindow, NanOriginAndEmptyCropStayBounded) {
    // A NaN origin reaches back to the photo's first pixel at most; a zero-size crop counts as 1.
    const UncroppedWindow w = uncropped_window(100, 100, 10, 10, 0, 0, NAN, 0, 50, 50, 200, 200);
    EXPECT_GE(w.source_x, 0.0);
    EXPECT_LE(w.source_x + w.source_width, 100.0);
    EXPECT_TRUE(std::isnan(w.dest_x));
    EXPECT_GE(w.dest_width, 50u);
}

}  // namespace
}  // namespace folio_harbor::rasterizer
