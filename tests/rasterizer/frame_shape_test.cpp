#include "rasterizer/frame_shape.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "rasterizer/effects.hpp"

namespace folio_harbor::rasterizer {
namespace {

using domain::album::FeatherEdges;
using domain::album::FrameShape;

Pixmap opaque_white(std::uint32_t w, std::uint32_t h) {
    Pixmap p(w, h);
    std::fill(p.pixels.begin(), p.pixels.end(), 255);
    return p;
}

// Every byte of the pixel equals `value` (premultiplied white stays grey-and-alpha alike).
void expect_uniform(const Pixmap& p, std::uint32_t x, std::uint32_t y, int value) {
    const std::uint8_t* px = p.at(x, y);
    for (int c = 0; c < 4; ++c) EXPECT_EQ(px[c], value) << "at " << x << "," << y << " channel " << c;
}

TEST(EdgeFeather, TopEdgeFadesOverTheWidthByASmoothstep) {
    Pixmap p = opaque_white(100, 100);
    apply_edge_feather(p, FeatherEdges{true, false, false, false}, 10.0f);
    struct Row {
        std::uint32_t y;
        int value;
    } rows[] = {{0, 0}, {5, 128}, {2, int(std::round(255 * 0.104f))}, {10, 255}, {50, 255}, {99, 255}};
    for (const Row& r : rows) {
        for (std::uint32_t x : {0u, 50u, 99u}) expect_uniform(p, x, r.y, r.value);
    }
}

TEST(EdgeFeather, AllEdgesTakeTheSmallestWeight) {
    Pixmap p = opaque_white(100, 100);
    apply_edge_feather(p, FeatherEdges{}, 10.0f);
    expect_uniform(p, 0, 0, 0);
    expect_uniform(p, 99, 99, 0);
    // 3 px from the left, 8 from the top: s(0.3) = 0.216 beats s(0.8).
    expect_uniform(p, 3, 8, int(std::round(255 * 0.216f)));
    expect_uniform(p, 50, 50, 255);
    // Along a middle row only the ends fade: 2 px from the right, s(0.2) = 0.104.
    expect_uniform(p, 97, 50, int(std::round(255 * 0.104f)));
    expect_uniform(p, 89, 50, 255);
}

TEST(EdgeFeather, NoWidthOrNoEdgeChangesNothing) {
    const Pixmap before = opaque_white(20, 20);
    for (float width : {0.0f, -3.0f, NAN}) {
        Pixmap p = before;
        apply_edge_feather(p, FeatherEdges{}, width);
        EXPECT_EQ(p.pixels, before.pixels);
    }
    Pixmap p = before;
    apply_edge_feather(p, FeatherEdges{false, false, false, false}, 5.0f);
    EXPECT_EQ(p.pixels, before.pixels);
}

TEST(CornerRadiusMask, RadiusIsCutToHalfTheShortSide) {
    // 60 × 40 with radius 50: r = 20, so the ends are half circles.
    Pixmap p = opaque_white(60, 40);
    ASSERT_TRUE(apply_corner_radius_mask(p, 50.0f));
    expect_uniform(p, 0, 0, 0);
    expect_uniform(p, 59, 39, 0);
    expect_uniform(p, 30, 0, 255);   // the straight top edge between the ends
    expect_uniform(p, 1, 20, 255);   // beside the leftmost point of the left half circle
    EXPECT_GT(p.at(0, 20)[3], 240);  // the arc cuts a sliver off the outermost pixel
    expect_uniform(p, 30, 20, 255);
    // A pixel at 45° on the end circle, centre (20, 20), is half covered or so, never fully.
    const std::uint8_t a = p.at(5, 5)[3];
    EXPECT_GT(a, 0);
    EXPECT_LT(a, 255);
    // Premultiplied: colour never exceeds alpha.
    for (std::size_t i = 0; i < p.pixels.size(); i += 4) ASSERT_LE(p.pixels[i], p.pixels[i + 3]);
}

TEST(CornerRadiusMask, ZeroRadiusLeavesThePixmap) {
    const Pixmap before = opaque_white(30, 20);
    Pixmap p = before;
    ASSERT_TRUE(apply_corner_radius_mask(p, 0.0f));
    EXPECT_EQ(p.pixels, before.pixels);
}

TEST(FrameMasks, PixmapsBeyondTheRasterizersSideLimitAreRefused) {
    Pixmap wide(40'000, 1);
    const auto corner = apply_corner_radius_mask(wide, 2.0f);
    ASSERT_FALSE(corner);
    EXPECT_EQ(corner.error().message(), "invalid geometry: invalid corner-radius path");
    const auto ellipse = apply_ellipse_mask(wide);
    ASSERT_FALSE(ellipse);
    EXPECT_EQ(ellipse.error().message(), "invalid geometry: invalid ellipse mask");
    // The rectangle frame stops at the first error, before any feathering.
    wide.pixels.assign(wide.pixels.size(), 255);
    EXPECT_FALSE(apply_frame_shape(wide, FrameShape::Rect, FeatherEdges{}, 2.0f, 5.0f));
    EXPECT_EQ(wide.at(0, 0)[3], 255);
}

TEST(EllipseMask, KeepsTheInscribedEllipse) {
    Pixmap p = opaque_white(80, 40);
    ASSERT_TRUE(apply_ellipse_mask(p));
    expect_uniform(p, 0, 0, 0);
    expect_uniform(p, 79, 0, 0);
    expect_uniform(p, 40, 20, 255);
    expect_uniform(p, 2, 20, 255);
    // The rim is anti-aliased: somewhere on the top row coverage is partial.
    int partial = 0;
    for (std::uint32_t x = 0; x < 80; ++x) partial += p.at(x, 0)[3] > 0 && p.at(x, 0)[3] < 255;
    EXPECT_GT(partial, 0);
}

TEST(EllipseDistance, KnownPoints) {
    struct Case {
        double px, py, a, b, distance;
    } cases[] = {
        {0, 0, 100, 100, 100},   // centre of a circle
        {30, 40, 100, 100, 50},  // 50 from the centre of a circle of 100
        {0, 0, 50, 20, 20},      // centre of an ellipse: the short semi-axis
        {-50, 0, 50, 20, 0},     // on the rim, sign ignored
        {0, -30, 50, 20, 10},    // outside on the short axis
    };
    for (const Case& c : cases) {
        const auto d = ellipse_distance(c.px, c.py, c.a, c.b);
        EXPECT_NEAR(d.distance, c.distance, 1e-3) << c.px << "," << c.py;
        EXPECT_NEAR(d.squared, d.distance * d.distance, 1e-6);
    }
}

TEST(EllipseFeather, CircleFadesBySmoothstepOfTheRimDistance) {
    // Radius 100, feather 20. Pixel centres on the horizontal middle line y = 99.5 (row 99),
    // a hair off the centre line, so the distances are as on the axis.
    Pixmap p = opaque_white(200, 200);
    apply_ellipse_feather(p, 20.0f);
    // Column 10: centre 10.5, 10.5 px inside the rim (distance ≈ 10.5), t ≈ 0.525.
    const float t = float(ellipse_distance(100 - 10.5, 0.5, 100, 100).distance / 20.0);
    expect_uniform(p, 10, 99, int(std::round(255 * t * t * (3 - 2 * t))));
    expect_uniform(p, 25, 99, 255);  // 25 px inside: unchanged
    expect_uniform(p, 0, 0, 0);      // outside
    expect_uniform(p, 100, 100, 255);
    // Mirror symmetry: the factor of (x, y) is that of its mirror images.
    for (std::uint32_t y = 0; y < 200; y += 7)
        for (std::uint32_t x = 0; x < 200; x += 5) ASSERT_EQ(p.at(x, y)[3], p.at(199 - x, 199 - y)[3]);
}

TEST(EllipseFeather, ExactValuesOnTheAxis) {
    // A 201 × 201 circle (radius 100.5): the middle column's centres lie on the axis, so row
    // y is 100.5 - (100 - y) - 0.5 = y + 0.5 px inside the rim.
    Pixmap p = opaque_white(201, 201);
    apply_ellipse_feather(p, 21.0f);
    expect_uniform(p, 100, 10, 128);  // 10.5 px inside: s(0.5) = 0.5
    expect_uniform(p, 100, 0, 0);     // 0.5 px: s(1/42) × 255 = 0.43
    expect_uniform(p, 100, 4, 30);    // 4.5 px: s(3/14) × 255 = 30.1
    expect_uniform(p, 100, 25, 255);  // deeper than the feather
}

TEST(FrameShape, EllipseFeathersAllRoundWhateverTheEdges) {
    Pixmap with_flags_off = opaque_white(60, 60);
    Pixmap with_all = opaque_white(60, 60);
    ASSERT_TRUE(apply_frame_shape(with_flags_off, FrameShape::Ellipse, FeatherEdges{false, false, false, false}, 0, 8));
    ASSERT_TRUE(apply_frame_shape(with_all, FrameShape::Ellipse, FeatherEdges{}, 0, 8));
    EXPECT_EQ(with_flags_off.pixels, with_all.pixels);
    // Without feather edges only the mask applies: the centre of a rim pixel is kept partly.
    Pixmap mask_only = opaque_white(60, 60);
    ASSERT_TRUE(apply_frame_shape(mask_only, FrameShape::Ellipse, std::nullopt, 0, 8));
    EXPECT_NE(mask_only.pixels, with_all.pixels);
    EXPECT_EQ(mask_only.at(30, 30)[3], 255);
}

TEST(FrameShape, RectAppliesCornersThenFeather) {
    Pixmap p = opaque_white(50, 50);
    ASSERT_TRUE(apply_frame_shape(p, FrameShape::Rect, FeatherEdges{false, false, true, false}, 10.0f, 5.0f));
    expect_uniform(p, 0, 0, 0);     // rounded corner
    expect_uniform(p, 25, 49, 0);   // feathered bottom row
    expect_uniform(p, 25, 0, 255);  // top edge not feathered
    Pixmap plain = opaque_white(50, 50);
    ASSERT_TRUE(apply_frame_shape(plain, FrameShape::Rect, std::nullopt, 0.0f, 5.0f));
    EXPECT_EQ(plain.pixels, opaque_white(50, 50).pixels);
}

}  // namespace
}  // namespace folio_harbor::rasterizer
