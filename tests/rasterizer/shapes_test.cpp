// Shape elements in pixels: rect and ellipse coverage, the rule's minimum width and colour,
// translucent fills, one-layer fill and stroke, rotation, and the compositing helpers.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "rasterizer/shapes.hpp"

namespace folio_harbor::rasterizer_shapes_test {
namespace {

using namespace rasterizer;
using namespace domain::album;

constexpr std::uint32_t kDpi = 254;  // 10 px per mm

std::vector<int> pixel(const Pixmap& p, std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* q = p.at(x, y);
    return {q[0], q[1], q[2], q[3]};
}

ShapeElement shape(ShapeKind kind, double x, double y, double w, double h) {
    ShapeElement s;
    s.shape = kind;
    s.x_mm = x;
    s.y_mm = y;
    s.width_mm = w;
    s.height_mm = h;
    return s;
}

Pixmap drawn(const ShapeElement& s, std::uint32_t w = 40, std::uint32_t h = 40) {
    Pixmap p(w, h);
    auto done = draw_shape_into(p, kDpi, s, 0, 0);
    EXPECT_TRUE(done.has_value()) << (done ? "" : done.error().message());
    return p;
}

int alpha_count(const Pixmap& p) {
    int n = 0;
    for (std::size_t i = 3; i < p.pixels.size(); i += 4) {
        n += p.pixels[i] > 0;
    }
    return n;
}

TEST(Shapes, RectsFillTheirRoundedPixelsExactly) {
    ShapeElement r = shape(ShapeKind::Rect, 0.52, 1.04, 1.0, 2.0);  // 5.2..15.2, 10.4..30.4 px
    r.fill_hex = "#FF0000";
    const Pixmap p = drawn(r);
    // x0 = 5, w = round(15.2) - 5 = 10; y0 = 10, h = 20: whole pixels, no soft edge.
    EXPECT_EQ(alpha_count(p), 200);
    EXPECT_EQ(pixel(p, 5, 10), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(pixel(p, 14, 29), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(pixel(p, 15, 29)[3], 0);
    EXPECT_EQ(pixel(p, 14, 30)[3], 0);
}

TEST(Shapes, NothingDrawnForZeroSizeTransparentOrUnfilledRects) {
    std::vector<ShapeElement> cases;
    ShapeElement zero = shape(ShapeKind::Rect, 1, 1, 0, 2);
    zero.fill_hex = "#000";
    cases.push_back(zero);
    ShapeElement clear = shape(ShapeKind::Rect, 1, 1, 2, 2);
    clear.fill_hex = "#000";
    clear.opacity = 0;
    cases.push_back(clear);
    cases.push_back(shape(ShapeKind::Rect, 1, 1, 2, 2));  // no fill, no stroke
    ShapeElement no_width = shape(ShapeKind::Ellipse, 1, 1, 2, 2);
    no_width.stroke = ShapeStrokeSpec{0, "#000"};
    cases.push_back(no_width);
    for (const ShapeElement& s : cases) {
        EXPECT_EQ(alpha_count(drawn(s)), 0);
    }
}

TEST(Shapes, BadColoursAndGeometryFail) {
    ShapeElement fill = shape(ShapeKind::Rect, 0, 0, 1, 1);
    fill.fill_hex = "#12";
    Pixmap p(4, 4);
    EXPECT_EQ(draw_shape_into(p, kDpi, fill, 0, 0).error(), RasterizeError::invalid_color("#12"));
    ShapeElement stroke = shape(ShapeKind::Line, 0, 0, 1, 1);
    stroke.stroke = ShapeStrokeSpec{1, "blue"};
    EXPECT_EQ(draw_shape_into(p, kDpi, stroke, 0, 0).error(), RasterizeError::invalid_color("blue"));
    ShapeElement far = shape(ShapeKind::Rect, std::numeric_limits<double>::infinity(), 0, 1, 1);
    far.fill_hex = "#000";
    EXPECT_EQ(draw_shape_into(p, kDpi, far, 0, 0).error(), RasterizeError::invalid_geometry("invalid shape rect"));
}

TEST(Shapes, RulesAreAtLeastHalfAMillimetreAndBlackWithoutFill) {
    // 0.2 mm high at 300 dpi: stroked max(0.5 mm, 0.2 mm) = 5.9 px wide.
    ShapeElement rule = shape(ShapeKind::Line, 0, 0, 2, 0.2);
    Pixmap p(30, 12);
    ASSERT_TRUE(draw_shape_into(p, 300, rule, 0, -0.5));
    // Centre line at (0.5 + 0.1) mm = 7.09 px; 5.9 px wide covers 4.14..10.04.
    int full = 0;
    for (std::uint32_t y = 0; y < 12; ++y) {
        const auto px = pixel(p, 10, y);
        if (px[3] == 255) {
            ++full;
            EXPECT_EQ(px, (std::vector<int>{0, 0, 0, 255}));
        }
    }
    EXPECT_EQ(full, 5);                               // rows 5..9 fully covered
    EXPECT_NEAR(pixel(p, 10, 4)[3], 0.866 * 255, 8);  // 4.134..5 covered
    EXPECT_EQ(pixel(p, 10, 11)[3], 0);
    // A rule with a fill colour uses it.
    rule.fill_hex = "#00FF00";
    Pixmap q(30, 12);
    ASSERT_TRUE(draw_shape_into(q, 300, rule, 0, -0.5));
    EXPECT_EQ(pixel(q, 10, 7), (std::vector<int>{0, 255, 0, 255}));
}

TEST(Shapes, AlphaZeroFillStillPaintsOneStep) {
    ShapeElement r = shape(ShapeKind::Rect, 0, 0, 1, 1);
    r.fill_hex = "#FFFFFF00";
    const Pixmap p = drawn(r, 12, 12);
    EXPECT_EQ(pixel(p, 5, 5), (std::vector<int>{1, 1, 1, 1}));
    EXPECT_EQ(apply_opacity(Color{0.5f, 0.25f, 1.0f, 0.0f}, 1.0f),
              (Color{128 / 255.0f, 64 / 255.0f, 1.0f, 1 / 255.0f}));
    EXPECT_EQ(apply_opacity(Color{0, 0, 0, 1}, 0.5f).a, 128 / 255.0f);
}

TEST(Shapes, TranslucentFillAndStrokeReachTheCanvasAsOneLayer) {
    ShapeElement r = shape(ShapeKind::Rect, 1, 1, 2, 2);  // 10..30 px
    r.fill_hex = "#0000FF";
    r.stroke = ShapeStrokeSpec{0.4, "#0000FF"};  // 4 px centred on the edge: 8..12
    r.opacity = 0.5;
    const Pixmap p = drawn(r);
    const auto fill = pixel(p, 20, 20);
    const auto overlap = pixel(p, 11, 20);  // stroke over the fill edge
    const auto outer = pixel(p, 9, 20);     // stroke only
    EXPECT_NEAR(fill[3], 128, 1);
    EXPECT_EQ(overlap, fill);
    EXPECT_EQ(outer, fill);
    EXPECT_EQ(pixel(p, 7, 20)[3], 0);
}

TEST(Shapes, EllipsesAreInscribedAndRotationTurnsAboutTheCentre) {
    ShapeElement e = shape(ShapeKind::Ellipse, 0, 0, 4, 2);  // 40 x 20 px
    e.fill_hex = "#000";
    const Pixmap p = drawn(e, 40, 20);
    EXPECT_EQ(pixel(p, 20, 10)[3], 255);
    EXPECT_EQ(pixel(p, 1, 10)[3], 255);
    EXPECT_EQ(pixel(p, 0, 0)[3], 0);
    EXPECT_EQ(pixel(p, 39, 19)[3], 0);
    // The coverage is near pi/4 of the rectangle.
    double covered = 0;
    for (std::size_t i = 3; i < p.pixels.size(); i += 4) {
        covered += p.pixels[i] / 255.0;
    }
    EXPECT_NEAR(covered / 800.0, 3.14159265 / 4, 0.005);

    // A 20 x 4 px bar turned by 90 degrees about its centre (20, 20) stands upright.
    ShapeElement bar = shape(ShapeKind::Rect, 1, 1.8, 2, 0.4);
    bar.fill_hex = "#000";
    bar.rotation_deg = 90;
    const Pixmap turned = drawn(bar);
    EXPECT_EQ(pixel(turned, 19, 11)[3], 255);
    EXPECT_EQ(pixel(turned, 20, 28)[3], 255);
    EXPECT_EQ(pixel(turned, 12, 20)[3], 0);
    EXPECT_EQ(alpha_count(turned), 80);
}

TEST(Compositing, RotationTransformAndLayers) {
    const Transform t = rotation_transform(90, 10, 0);
    // (20, 0) turns clockwise about (10, 0) to (10, 10).
    EXPECT_NEAR(t.a * 20 + t.c * 0 + t.e, 10, 1e-5);
    EXPECT_NEAR(t.b * 20 + t.d * 0 + t.f, 10, 1e-5);
    EXPECT_EQ(rotation_transform(0, 5, 5), Transform{});

    Pixmap dot(2, 2);
    for (std::size_t i = 0; i < dot.pixels.size(); i += 4) {
        dot.pixels[i] = 255;
        dot.pixels[i + 3] = 255;
    }
    Pixmap target(6, 6);
    ASSERT_TRUE(draw_layer(target, dot, BlendMode::Normal, Transform{}, 2.5f, 1.49f, 0.5f));
    // 2.5 rounds away to 3, 1.49 to 1.
    for (const auto& [x, y] : {std::pair{3u, 1u}, std::pair{4u, 2u}}) {
        const auto got = pixel(target, x, y);
        EXPECT_NEAR(got[0], 128, 1);
        EXPECT_EQ(got[0], got[3]);
        EXPECT_EQ(got[1] + got[2], 0);
    }
    EXPECT_EQ(pixel(target, 2, 1)[3], 0);
    EXPECT_EQ(pixel(target, 3, 3)[3], 0);
    // A short buffer is not drawn.
    Pixmap broken = dot;
    broken.pixels.resize(8);
    Pixmap untouched(6, 6);
    ASSERT_TRUE(draw_layer(untouched, broken, BlendMode::Normal, Transform{}, 0, 0, 1));
    EXPECT_EQ(alpha_count(untouched), 0);
}

// A premultiplied pixmap of varied pixels: opaque, clear and translucent ones mixed.
Pixmap varied(std::uint32_t w, std::uint32_t h, std::uint32_t seed) {
    Pixmap p(w, h);
    for (std::size_t i = 0; i < p.pixels.size(); i += 4) {
        seed = seed * 1664525u + 1013904223u;
        const unsigned kind = seed >> 30;
        const unsigned a = kind == 0 ? 0 : kind == 1 ? 255 : (seed >> 8) & 0xFF;
        for (int c = 0; c < 3; ++c) {
            seed = seed * 1664525u + 1013904223u;
            p.pixels[i + c] = std::uint8_t(a == 0 ? 0 : (seed >> 24) % (a + 1));
        }
        p.pixels[i + 3] = std::uint8_t(a);
    }
    return p;
}

TEST(Compositing, PlacedLayersMatchTheGeneralPath) {
    // Drawn at whole pixels without a turn, a normal layer is composited directly; a layer
    // moved by a one-pixel translation instead goes through the general path. Both must give
    // the same bytes at every opacity, on a canvas and on a box of it, the layer partly off
    // its edges.
    const Pixmap source = varied(37, 23, 7);
    const std::pair<float, float> places[] = {{5, 4}, {-6, -3}, {20, 12}, {2.4f, 3.6f}};
    for (const float opacity : {1.0f, 0.5f, 0.3f, 0.77f, 0.999f, 0.002f, 0.9999999f}) {
        for (const std::int64_t origin : {0, 3}) {
            for (const auto& [x, y] : places) {
                Pixmap direct = varied(40, 24, 11), general = direct;
                direct.origin_x = general.origin_x = origin;
                direct.origin_y = general.origin_y = origin;
                ASSERT_TRUE(draw_layer(direct, source, BlendMode::Normal, {}, x, y, opacity).has_value());
                ASSERT_TRUE(
                    draw_layer(general, source, BlendMode::Normal, Transform{1, 0, 0, 1, 1, 0}, x - 1, y, opacity)
                        .has_value());
                EXPECT_EQ(direct.pixels, general.pixels)
                    << "at " << x << "," << y << " origin " << origin << " opacity " << opacity;
                if (opacity > 0.1f) EXPECT_NE(direct.pixels, varied(40, 24, 11).pixels);
            }
        }
    }
}

TEST(Compositing, OpaqueColourTakesStraightColourWhereCovered) {
    const std::vector<std::uint8_t> a = {64, 32, 0, 128, 9, 9, 9, 0};
    Pixmap b(3, 1);
    b.pixels = {1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13};
    const Pixmap out = opaque_colour(a, b);
    EXPECT_EQ(out.pixels, (std::vector<std::uint8_t>{128, 64, 0, 255, 5, 6, 7, 8, 10, 11, 12, 13}));
}

}  // namespace
}  // namespace folio_harbor::rasterizer_shapes_test
