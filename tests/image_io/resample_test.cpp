/*
 * Checks the resizer, the long-edge fit and the orientation turn on pictures built in memory. Some
 * tests send the same content down two routes and compare the results: dispatched against scalar
 * kernels, RGB against RGBA, translucent against opaque. Others use patterns whose result follows
 * from arithmetic, such as a flat colour or a checkerboard. The noise comes from fixed seeds, so a
 * failure can be repeated.
 */
#include "image_io/resample.hpp"

#include <random>

#include <gtest/gtest.h>

#include "image_io/rgba_image.hpp"

namespace folio_harbor::image_io {
namespace {

// The generator gives the same sequence for a seed on every platform. With opaque set, no number
// is drawn for the alpha bytes, so the opaque and the translucent picture of one seed differ in
// their colours too, not just in alpha.
RgbaImage noise(std::uint32_t width, std::uint32_t height, unsigned seed, bool opaque = true) {
    std::mt19937 random(seed);
    RgbaImage image{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4)};
    for (std::size_t i = 0; i < image.pixels.size(); ++i)
        image.pixels[i] = (opaque && i % 4 == 3) ? 255 : static_cast<std::uint8_t>(random() & 0xFF);
    return image;
}

TEST(Resample, SimdAndScalarKernelsAgree) {
    struct Case {
        std::uint32_t w, h, out_w, out_h;
        SourceBox box;
        bool opaque;
    } cases[] = {
        {640, 480, 80, 60, {0, 0, 640, 480}, true},              // strong reduction
        {333, 217, 101, 67, {0, 0, 333, 217}, true},             // odd sizes
        {50, 40, 173, 139, {0, 0, 50, 40}, true},                // enlargement
        {300, 200, 120, 90, {10.25, 7.5, 200.5, 150.75}, true},  // fractional crop box
        {64, 64, 17, 31, {0, 0, 64, 64}, false},                 // transparent pixels
        {7, 1, 3, 1, {0, 0, 7, 1}, true},                        // a single row
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.w << "x" << c.h << " -> " << c.out_w << "x" << c.out_h);
        // The seed follows from the size, 640 * 31 + 480 = 20320 for the first case, so the cases
        // do not share their noise.
        const auto source = noise(c.w, c.h, c.w * 31 + c.h, c.opaque);
        const auto simd = resize_rgba(source.view(), c.box, c.out_w, c.out_h, ResampleKernels::Dispatch);
        const auto scalar = resize_rgba(source.view(), c.box, c.out_w, c.out_h, ResampleKernels::Scalar);
        // Fatal, because the loop below indexes both results up to simd.size().
        ASSERT_EQ(simd.size(), std::size_t(c.out_w) * c.out_h * 4);
        ASSERT_EQ(simd.size(), scalar.size());
        int worst = 0;
        for (std::size_t i = 0; i < simd.size(); ++i) worst = std::max(worst, std::abs(simd[i] - scalar[i]));
        // The kernels may round differently, so one step per byte is allowed. The bytes are
        // promoted to int before the subtraction, so a negative difference does not wrap.
        EXPECT_LE(worst, 1);
    }
}

TEST(Resample, FlatColourStaysFlatAndGeometryIsExact) {
    RgbaImage flat{100, 1, {}};
    for (int i = 0; i < 100; ++i) flat.pixels.insert(flat.pixels.end(), {90, 140, 210, 255});
    // The colour survives only if the filter weights of each output pixel add up to one, also at
    // the ends of the row, where part of the kernel falls outside the picture.
    const auto half = resize_rgba(flat.view(), 50, 1);
    ASSERT_EQ(half.size(), 50u * 4);
    for (std::size_t i = 0; i < half.size(); i += 4) {
        EXPECT_EQ(half[i], 90);
        EXPECT_EQ(half[i + 1], 140);
        EXPECT_EQ(half[i + 2], 210);
        EXPECT_EQ(half[i + 3], 255);
    }
    EXPECT_EQ(resize_rgba(flat.view(), 0, 0).size(), 4u);  // 0 × 0 asks for 1 × 1
}

TEST(Resample, TransparentColourDoesNotBleed) {
    // Left half transparent red, right half opaque blue: no red may reach the output.
    RgbaImage image{40, 10, {}};
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 40; ++x) {
            if (x < 20) {
                image.pixels.insert(image.pixels.end(), {255, 0, 0, 0});
            } else {
                image.pixels.insert(image.pixels.end(), {0, 0, 255, 255});
            }
        }
    // 40 to 13 is no whole ratio, so one output pixel straddles the border: pixel 6 covers source
    // columns 18.5 to 21.5, both red and blue. Its red stays 0 only if colours are weighted by
    // their alpha before they are mixed.
    const auto out = resize_rgba(image.view(), 13, 4);
    for (std::size_t i = 0; i < out.size(); i += 4) {
        // Where alpha is 0 the colour is invisible, so its value is left open.
        if (out[i + 3] > 0) {
            EXPECT_EQ(out[i], 0) << "pixel " << i / 4;
        }
    }
}

TEST(Resample, ReductionAveragesEverySourcePixel) {
    // A one-pixel checkerboard halved four times over is mid grey: the widened kernel sees
    // all of it, a point sampler would give black or white.
    RgbaImage board{64, 64, {}};
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const std::uint8_t v = (x + y) % 2 ? 255 : 0;
            board.pixels.insert(board.pixels.end(), {v, v, v, 255});
        }
    // Each output pixel covers 16 × 16 source pixels, half of them 255, so the mean is 127.5.
    // Checking red is enough, as the three colours are equal.
    const auto out = resize_rgba(board.view(), 4, 4);
    for (std::size_t i = 0; i < out.size(); i += 4) EXPECT_NEAR(out[i], 128, 3);
}

TEST(Resample, RgbSourcesMatchTheirOpaqueRgbaAndComeOutOpaque) {
    const auto rgba = noise(91, 57, 5);
    std::vector<std::uint8_t> rgb;
    // The second pointer is an exclusive end, so three bytes are copied and the alpha is dropped.
    for (std::size_t i = 0; i < rgba.pixels.size(); i += 4) rgb.insert(rgb.end(), &rgba.pixels[i], &rgba.pixels[i + 3]);
    const PixelView rgb_view{rgb.data(), 91, 57, 91 * 3, 3};
    for (auto kernels : {ResampleKernels::Dispatch, ResampleKernels::Scalar}) {
        for (const SourceBox box : {SourceBox{0, 0, 91, 57}, SourceBox{3.5, 10.25, 40, 30.5}}) {
            const auto from_rgb = resize_to_rgba(rgb_view, box, 33, 71, kernels);
            const auto from_rgba = resize_rgba(rgba.view(), box, 33, 71, kernels);
            // Exact equality, with no tolerance: an RGB source has to go through the same
            // arithmetic as its opaque RGBA twin. The size 33 × 71 reduces the width and enlarges
            // the height in one call.
            EXPECT_EQ(from_rgb, from_rgba);
            for (std::size_t i = 3; i < from_rgb.size(); i += 4) ASSERT_EQ(from_rgb[i], 255);
        }
    }
}

TEST(Resample, TranslucentPicturesKeepTheirRowsInPlace) {
    // A vertical gradient at alpha 200 resizes to the colours of the same gradient opaque
    // (give or take the premultiplied rounding), over enough output rows for many work items.
    RgbaImage opaque{60, 600, {}}, translucent{60, 600, {}};
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 60; ++x) {
            // Runs from 0 in the first row to 255 in the last; row 300 gives 76500 / 599 = 127.
            // Each row's colour thus tells roughly where it came from, and rows written to the
            // wrong place stand out.
            const auto v = std::uint8_t(y * 255 / 599);
            opaque.pixels.insert(opaque.pixels.end(), {v, std::uint8_t(255 - v), 90, 255});
            translucent.pixels.insert(translucent.pixels.end(), {v, std::uint8_t(255 - v), 90, 200});
        }
    // Two reductions and an enlargement of the 600 rows.
    for (const std::uint32_t out_h : {150u, 450u, 1300u}) {
        const auto want = resize_rgba(opaque.view(), 20, out_h);
        const auto got = resize_rgba(translucent.view(), 20, out_h);
        for (std::size_t i = 0; i < got.size(); i += 4) {
            ASSERT_NEAR(got[i], want[i], 2) << "row " << i / 4 / 20 << " of " << out_h;
            ASSERT_NEAR(got[i + 1], want[i + 1], 2);
            ASSERT_EQ(got[i + 3], 200);
        }
    }
}

TEST(Resample, OnlyPixelsTheFilterReachesCount) {
    // A transparent pixel far outside the box changes nothing: the box's neighbourhood is
    // opaque, so it is filtered as an opaque picture.
    auto image = noise(200, 50, 9);
    const auto opaque = resize_rgba(image.view(), SourceBox{0, 0, 60, 50}, 30, 25);
    // The alpha byte of the pixel at x = 190, y = 10, 130 columns to the right of the box. The
    // expected result above has to be taken before this change.
    image.pixels[(10 * 200 + 190) * 4 + 3] = 0;
    EXPECT_EQ(resize_rgba(image.view(), SourceBox{0, 0, 60, 50}, 30, 25), opaque);
}

TEST(FitLongEdge, KeepsAspectAndNeverEnlarges) {
    // For 6000 × 4000 and a limit of 360 the short side is 4000 * 360 / 6000 = 240. For 10000 × 1
    // it would be 0.01 and is raised to 1, so no side vanishes. A limit of 0 means no limit.
    struct Case {
        std::uint32_t w, h, max, out_w, out_h;
    } cases[] = {{6000, 4000, 360, 360, 240}, {4000, 6000, 360, 240, 360}, {300, 200, 360, 300, 200},
                 {360, 10, 360, 360, 10},     {10000, 1, 100, 100, 1},     {600, 400, 0, 600, 400}};
    for (const auto& c : cases) {
        const auto fit = fit_long_edge(c.w, c.h, c.max);
        EXPECT_EQ(fit.width, c.out_w);
        EXPECT_EQ(fit.height, c.out_h);
    }
}

TEST(ApplyOrientation, EveryOrientationTurnsTheCornersUpright) {
    // Stored 3 × 2 with a marked top-left pixel: where the mark lands upright.
    RgbaImage image{3, 2, std::vector<std::uint8_t>(3 * 2 * 4, 0)};
    image.pixels[0] = 255;
    // Orientations 5 to 8 swap the sides. Size and mark position together differ for all eight, so
    // no turn can pass for another. With 6 the mark lands at x = 1, y = 0 of a 2 × 3 picture, byte
    // (0 * 2 + 1) * 4 = 4.
    struct Case {
        std::uint16_t orientation;
        std::uint32_t w, h, x, y;
    } cases[] = {{1, 3, 2, 0, 0}, {2, 3, 2, 2, 0}, {3, 3, 2, 2, 1}, {4, 3, 2, 0, 1},
                 {5, 2, 3, 0, 0}, {6, 2, 3, 1, 0}, {7, 2, 3, 1, 2}, {8, 2, 3, 0, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.orientation);
        const auto turned = apply_orientation(image, c.orientation);
        ASSERT_EQ(turned.width, c.w);
        ASSERT_EQ(turned.height, c.h);
        EXPECT_EQ(turned.pixels[(c.y * c.w + c.x) * 4], 255);
    }
}

}  // namespace
}  // namespace folio_harbor::image_io
