// Watermarks: the single mark's size and colour rules, the tile lattice's sizes, the mean luma
// of the middle half, and marks laid over finished pictures (or not, for blank text).

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "rasterizer/spread.hpp"
#include "rasterizer/text/watermark.hpp"

namespace folio_harbor::rasterizer_watermark_test {
namespace {

using namespace rasterizer;

RasterizedSpread picture(std::uint32_t w, std::uint32_t h, std::uint8_t grey, std::uint32_t dpi) {
    RasterizedSpread p;
    p.width = w;
    p.height = h;
    p.dpi = dpi;
    p.frame = {0, 0, w * 25.4 / dpi, h * 25.4 / dpi};
    p.pixels.assign(std::size_t(w) * h * 4, grey);
    for (std::size_t i = 3; i < p.pixels.size(); i += 4) p.pixels[i] = 255;
    return p;
}

std::size_t changed(const RasterizedSpread& a, const RasterizedSpread& b) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) n += a.pixels[i] != b.pixels[i];
    return n;
}

TEST(WatermarkLayout, SizeAndColourFollowTheFrameAndTheLuma) {
    const CanvasFrame spread{0, 0, 600, 300};
    const auto bright = watermark_layout(spread, "Studio", 255);
    ASSERT_TRUE(bright.has_value()) << bright.error().message();
    ASSERT_TRUE(bright->has_value());
    EXPECT_LE((*bright)->size_mm, 27.0);
    EXPECT_GE((*bright)->size_mm, 3.0);
    EXPECT_EQ((*bright)->colour, "#1A1A1A");
    EXPECT_EQ((*bright)->red, 26);
    EXPECT_EQ((*bright)->box_height_mm, 300.0);
    const std::pair<double, const char*> lumas[] = {
        {0, "#FFFFFF"}, {127.9, "#FFFFFF"}, {128, "#1A1A1A"}, {NAN, "#FFFFFF"}};
    for (const auto& [luma, colour] : lumas) {
        EXPECT_EQ((*watermark_layout(spread, "Studio", luma))->colour, colour) << luma;
    }
    // A long text keeps to the 3 mm floor and wraps in a box that narrows by 5 % steps.
    const auto tiny = watermark_layout({0, 0, 60, 20}, "a long studio name that cannot fit across a small frame", 0);
    ASSERT_TRUE(tiny.has_value()) << tiny.error().message();
    EXPECT_EQ((*tiny)->size_mm, 3.0);
    EXPECT_LE((*tiny)->box_width_mm, 0.72 * 60);
    EXPECT_FALSE(*watermark_layout(spread, "  ", 0));
    // Past 300 pt the first shaping fails, naming the watermark.
    const auto wide = watermark_layout({0, 0, 2400, 3000}, "x", 0);
    ASSERT_FALSE(wide.has_value());
    EXPECT_EQ(wide.error().kind(), RasterizeError::Kind::TextShape);
    EXPECT_TRUE(wide.error().message().starts_with("text shaping failed for watermark: ")) << wide.error().message();
}

TEST(WatermarkTiles, SizeBoundsAndTrimmedText) {
    const std::pair<CanvasFrame, double> sizes[] = {
        {{0, 0, 300, 300}, 4.2}, {{0, 0, 500, 185}, 2.6}, {{0, 0, 358, 400}, 5.0}, {{0, 0, 100, 100}, 2.6}};
    for (const auto& [frame, size] : sizes) {
        const auto t = tiled_mark(frame, "Studio");
        ASSERT_TRUE(t.has_value() && t->has_value());
        EXPECT_NEAR((*t)->size_mm, size, 1e-9) << frame.width_mm << "x" << frame.height_mm;
        for (const auto& [x, y] : (*t)->centres) {
            EXPECT_GT(x, frame.x_mm - (*t)->widest_mm / 2);
            EXPECT_LT(y, frame.y_mm + frame.height_mm + (*t)->widest_mm / 2);
        }
        EXPECT_GT((*t)->centres.size(), 10u);
    }
    const auto padded = tiled_mark({0, 0, 300, 300}, "  W  ");
    const auto bare = tiled_mark({0, 0, 300, 300}, "W");
    ASSERT_TRUE(padded.has_value() && bare.has_value());
    EXPECT_EQ((*padded)->widest_mm, (*bare)->widest_mm);
    EXPECT_EQ((*padded)->centres, (*bare)->centres);
    EXPECT_FALSE(*tiled_mark({0, 0, 0, 300}, "W"));
}

TEST(WatermarkTiles, OneTileIsTheTurnedMarkAtItsCentre) {
    // 200 x 100 mm at 100 dpi: 787 x 394 px.
    const CanvasFrame frame{10, 20, 200, 100};
    const std::uint32_t dpi = 100, w = 787, h = 394;
    const auto tiles = tiled_mark(frame, "  Studio Nord  ");
    ASSERT_TRUE(tiles.has_value() && tiles->has_value());
    const TiledMark& t = **tiles;
    EXPECT_EQ(t.text, "Studio Nord");

    // One tile at the frame's centre, on a transparent canvas: white marks over a black
    // shadow, nothing far from the centre, and the line descending to the right by 30 degrees.
    Pixmap one(w, h);
    ASSERT_TRUE(draw_tiled_mark(one, frame, dpi, t, 110, 70, 1.0f).has_value());
    const double k = dpi / 25.4, cx = 100 * k, cy = 50 * k;
    const double reach = (t.box_width_mm / 2 + t.size_mm) * k;
    bool white = false, black = false;
    double left_y = 0, right_y = 0, left_n = 0, right_n = 0;
    for (std::uint32_t y = 0; y < h; ++y) {
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::uint8_t* p = one.at(x, y);
            if (p[3] == 0) continue;
            ASSERT_LE(std::hypot(x + 0.5 - cx, y + 0.5 - cy), reach) << x << "," << y;
            // Premultiplied: white ink has colour equal to its alpha, the shadow colour 0.
            white = white || (p[3] > 200 && p[0] + 8 >= p[3]);
            black = black || (p[3] > 200 && p[0] < 8);
            (x < cx ? left_y : right_y) += y * double(p[3]);
            (x < cx ? left_n : right_n) += p[3];
        }
    }
    EXPECT_TRUE(white);
    EXPECT_TRUE(black);
    ASSERT_GT(left_n, 0);
    ASSERT_GT(right_n, 0);
    // The ink's middle moves down by tan 30 of the run between the halves' centres.
    EXPECT_GT(right_y / right_n - left_y / left_n, 0.3 * t.widest_mm * k / 2);

    // Every centre drawn one by one is the tiled style; the opacity is clamped.
    Pixmap each(w, h), whole(w, h), strong(w, h), none(w, h);
    for (const auto& [x, y] : t.centres) ASSERT_TRUE(draw_tiled_mark(each, frame, dpi, t, x, y, 0.6f).has_value());
    ASSERT_TRUE(draw_tiled_watermark(whole, frame, dpi, "  Studio Nord  ", 0.6f).has_value());
    EXPECT_EQ(each.pixels, whole.pixels);
    ASSERT_TRUE(draw_tiled_mark(strong, frame, dpi, t, 110, 70, 1.5f).has_value());
    EXPECT_EQ(strong.pixels, one.pixels);
    ASSERT_TRUE(draw_tiled_mark(none, frame, dpi, t, 110, 70, 0.0f).has_value());
    EXPECT_EQ(none.pixels, Pixmap(w, h).pixels);
}

TEST(WatermarkLuma, MiddleHalfOverWhite) {
    std::vector<std::uint8_t> black(64 * 32 * 4, 0);
    for (std::size_t i = 3; i < black.size(); i += 4) black[i] = 255;
    EXPECT_EQ(mean_luma_of_straight_rgba(black, 64, 32), 0.0);
    const std::vector<std::uint8_t> clear(64 * 32 * 4, 0);
    EXPECT_NEAR(mean_luma_of_straight_rgba(clear, 64, 32), 255.0, 1e-9);
    EXPECT_EQ(mean_luma_of_straight_rgba(clear, 0, 32), 255.0);
    EXPECT_EQ(mean_luma_of_straight_rgba(std::vector<std::uint8_t>(10), 64, 32), 255.0);
    // Only the middle half counts: a black border around a white middle reads white.
    std::vector<std::uint8_t> framed = black;
    for (std::uint32_t y = 8; y < 24; ++y)
        for (std::uint32_t x = 16; x < 48; ++x)
            for (int c = 0; c < 3; ++c) framed[(y * 64 + x) * 4 + c] = 255;
    EXPECT_NEAR(mean_luma_of_straight_rgba(framed, 64, 32), 255.0, 1e-6);
    Pixmap premultiplied(4, 4);  // transparent
    EXPECT_NEAR(mean_luma_of_pixmap(premultiplied), 255.0, 1e-9);
}

TEST(ApplyWatermark, MarksThePictureOrLeavesItAlone) {
    const RasterizedSpread white = picture(400, 200, 255, 40);
    RasterizedSpread single = white;
    ASSERT_TRUE(apply_watermark(single, WatermarkMark{"Studio", 1.0f, false}).has_value());
    const std::size_t touched = changed(white, single);
    EXPECT_GT(touched, 400u);
    EXPECT_LT(touched, white.pixels.size() / 2);
    // On white the mark is dark: some pixel is near #1A1A1A.
    int darkest = 255;
    for (std::size_t i = 0; i < single.pixels.size(); i += 4) darkest = std::min<int>(darkest, single.pixels[i]);
    EXPECT_LE(darkest, 40);

    RasterizedSpread tiled = picture(400, 200, 0, 40);
    ASSERT_TRUE(apply_watermark(tiled, WatermarkMark{"Studio", 0.5f, true}).has_value());
    EXPECT_GT(changed(picture(400, 200, 0, 40), tiled), 2000u);

    for (const WatermarkMark& none : {WatermarkMark{"   ", 1.0f, false}, WatermarkMark{"Studio", 0.0f, false}}) {
        RasterizedSpread same = white;
        ASSERT_TRUE(apply_watermark(same, none).has_value());
        EXPECT_EQ(changed(white, same), 0u);
    }
    RasterizedSpread empty;
    EXPECT_EQ(apply_watermark(empty, WatermarkMark{"Studio", 1.0f, false}).error().message(),
              "invalid geometry: empty canvas");
    RasterizedSpread torn = white;
    torn.pixels.resize(100);
    EXPECT_EQ(apply_watermark(torn, WatermarkMark{"Studio", 1.0f, false}).error().message(),
              "invalid geometry: invalid canvas buffer");
    EXPECT_EQ(torn.pixels.size(), 100u);
}

}  // namespace
}  // namespace folio_harbor::rasterizer_watermark_test
