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
