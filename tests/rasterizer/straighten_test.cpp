#include "rasterizer/straighten.hpp"

#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

namespace folio_harbor::rasterizer {
namespace {

using domain::album::SpreadPhotoCropRect;

void expect_crop_near(const SpreadPhotoCropRect& got, const SpreadPhotoCropRect& want) {
    EXPECT_NEAR(got.x, want.x, 1e-9);
    EXPECT_NEAR(got.y, want.y, 1e-9);
    EXPECT_NEAR(got.width, want.width, 1e-9);
    EXPECT_NEAR(got.height, want.height, 1e-9);
}

TEST(StraightenedCrop, UnchangedWhenThereIsNothingToTurn) {
    const SpreadPhotoCropRect crop{0.1, 0.2, 0.5, 0.4};
    EXPECT_EQ(straightened_crop(crop, 0.0, 300, 200), crop);
    EXPECT_EQ(straightened_crop(crop, 5.0, 300, 0), crop);
    EXPECT_EQ(straightened_crop(crop, 5.0, -1, 200), crop);
    EXPECT_EQ(straightened_crop(crop, NAN, 300, 200), crop);
    EXPECT_EQ(straightened_crop(crop, INFINITY, 300, 200), crop);
    EXPECT_EQ(straightened_crop(SpreadPhotoCropRect{0.1, 0.2, 0, 0.4}, 5.0, 300, 200),
              (SpreadPhotoCropRect{0.1, 0.2, 0, 0.4}));
}

TEST(StraightenedCrop, FullPhotoTurnedTenDegreesZoomsInAndStaysCentred) {
    // A 3:2 frame over a whole 3:2 photo: f = cos 10° + 1.5 sin 10° ≈ 1.245.
    const double t = 10.0 * std::numbers::pi / 180.0;
    const double f = std::cos(t) + 1.5 * std::sin(t);
    EXPECT_NEAR(f, 1.245, 5e-4);
    const auto crop = straightened_crop(SpreadPhotoCropRect{0, 0, 1, 1}, 10.0, 300, 200);
    expect_crop_near(crop, {(1 - 1 / f) / 2, (1 - 1 / f) / 2, 1 / f, 1 / f});
    // Negative angles shrink alike; 40 degrees behaves as 15.
    expect_crop_near(straightened_crop(SpreadPhotoCropRect{0, 0, 1, 1}, -10.0, 300, 200), crop);
    expect_crop_near(straightened_crop(SpreadPhotoCropRect{0.2, 0.1, 0.5, 0.5}, 40.0, 300, 200),
                     straightened_crop(SpreadPhotoCropRect{0.2, 0.1, 0.5, 0.5}, 15.0, 300, 200));
}

TEST(StraightenedCrop, ACropAtTheLeftEdgeMovesInSoTheTurnedFrameFits) {
    const auto crop = straightened_crop(SpreadPhotoCropRect{0, 0.25, 0.5, 0.5}, 8.0, 200, 200);
    const double t = 8.0 * std::numbers::pi / 180.0;
    const double hx = std::cos(t) + std::sin(t);
    // The turned frame's half width is hx × width / 2 and its box must start at 0 or later.
    EXPECT_NEAR(crop.x + crop.width / 2 - hx * crop.width / 2, 0.0, 1e-12);
    EXPECT_GT(crop.x, 0.0);
    EXPECT_NEAR(crop.y + crop.height / 2, 0.5, 1e-12);  // vertically it had room
}

TEST(LanczosTable, KnownEntries) {
    const LanczosTable table = LanczosTable::build();
    EXPECT_FLOAT_EQ(table.values[0], 1.0f);
    EXPECT_NEAR(table.values[512], 3.0 / (std::numbers::pi * std::numbers::pi / 4) * 0.5, 1e-6);  // L(0.5)
    EXPECT_NEAR(table.values[1024], 0.0, 1e-6);                                                   // L(1)
    EXPECT_LT(table.values[1536], 0.0f);                                                          // L(1.5), the lobe
    EXPECT_EQ(table.values[3072], 0.0f);
}

TEST(Taps, TwelveNormalisedWeightsAroundThePosition) {
    const LanczosTable table = LanczosTable::build();
    for (double x : {10.0, 10.25, 10.5, -3.7, 0.0}) {
        const TapSet set = taps(table, x);
        EXPECT_EQ(set.first, std::int64_t(std::floor(x)) - 5);
        float sum = 0.0f;
        for (float w : set.weights) sum += w;
        EXPECT_NEAR(sum, 1.0f, 1e-5) << x;
    }
    // On a whole position the weights are symmetric about it and it weighs most.
    const TapSet on = taps(table, 10.0);
    for (int d = 1; d <= 5; ++d) EXPECT_FLOAT_EQ(on.weights[5 - d], on.weights[5 + d]);
    EXPECT_EQ(std::max_element(on.weights.begin(), on.weights.end()) - on.weights.begin(), 5);
    // Half-way between two pixels they weigh the same.
    const TapSet half = taps(table, 10.5);
    EXPECT_FLOAT_EQ(half.weights[5], half.weights[6]);
}

DecodedPhoto photo_of(std::uint32_t w, std::uint32_t h, bool alpha, auto colour_at) {
    const std::uint32_t channels = alpha ? 4 : 3;
    std::vector<std::uint8_t> px(std::size_t(w) * h * channels);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::array<std::uint8_t, 4> c = colour_at(x, y);
            std::copy_n(c.begin(), channels, &px[(std::size_t(y) * w + x) * channels]);
        }
    return *DecodedPhoto::with_channels(w, h, std::move(px), alpha);
}

TEST(RenderStraightened, FlatOpaquePhotoStaysFlatAndOpaque) {
    const auto photo = photo_of(120, 80, false, [](auto, auto) {
        return std::array<std::uint8_t, 4>{30, 140, 220, 255};
    });
    const auto crop = straightened_crop(SpreadPhotoCropRect{0, 0, 1, 1}, 12.0, 60, 40);
    auto out = render_straightened(photo, crop, 45, 30, 12.0);
    ASSERT_TRUE(out);
    ASSERT_EQ(out->size(), 45u * 30 * 4);
    for (std::size_t i = 0; i < out->size(); i += 4) {
        ASSERT_NEAR((*out)[i], 30, 1);
        ASSERT_NEAR((*out)[i + 1], 140, 1);
        ASSERT_NEAR((*out)[i + 2], 220, 1);
        ASSERT_EQ((*out)[i + 3], 255);
    }
}

TEST(RenderStraightened, APositiveAngleTurnsThePictureClockwise) {
    // Top half white, bottom half black. Turned clockwise, the horizon falls to the right:
    // just below the middle on the right it is still white, just above it on the left black.
    const auto photo = photo_of(200, 200, false, [](auto, std::uint32_t y) {
        const std::uint8_t v = y < 100 ? 255 : 0;
        return std::array<std::uint8_t, 4>{v, v, v, 255};
    });
    const auto crop = straightened_crop(SpreadPhotoCropRect{0, 0, 1, 1}, 10.0, 100, 100);
    auto out = render_straightened(photo, crop, 100, 100, 10.0);
    ASSERT_TRUE(out);
    const auto at = [&](std::uint32_t x, std::uint32_t y) { return (*out)[(std::size_t(y) * 100 + x) * 4]; };
    EXPECT_GT(at(95, 54), 200);  // right, a little below the middle
    EXPECT_LT(at(4, 46), 55);    // left, a little above the middle
    // With the opposite angle the picture turns the other way.
    auto back = render_straightened(photo, crop, 100, 100, -10.0);
    ASSERT_TRUE(back);
    EXPECT_LT((*back)[(54 * 100 + 95) * 4], 55);
}

TEST(RenderStraightened, TransparentAreasLeaveNoDarkFringe) {
    // Left half transparent black, right half opaque orange: wherever anything shows, it
    // is orange, never darkened toward the transparent black (the kernel's lobes may
    // lighten the rim a little).
    const auto photo = photo_of(160, 100, true, [](std::uint32_t x, auto) {
        return x < 80 ? std::array<std::uint8_t, 4>{0, 0, 0, 0} : std::array<std::uint8_t, 4>{250, 150, 20, 255};
    });
    const auto crop = straightened_crop(SpreadPhotoCropRect{0, 0, 1, 1}, 7.0, 160, 100);
    auto out = render_straightened(photo, crop, 80, 50, 7.0);
    ASSERT_TRUE(out);
    int partial = 0;
    for (std::size_t i = 0; i < out->size(); i += 4) {
        const std::uint8_t a = (*out)[i + 3];
        if (a < 40) continue;  // colour under very low alpha carries little weight
        partial += a < 255;
        ASSERT_GE((*out)[i], 244) << i / 4;
        ASSERT_GE((*out)[i + 1], 144) << i / 4;
        ASSERT_GE((*out)[i + 2], 14) << i / 4;
    }
    EXPECT_GT(partial, 0);
}

TEST(RenderStraightened, ScalarAndSimdTapsAgree) {
    for (const bool alpha : {false, true}) {
        std::uint32_t seed = 7;
        const auto photo = photo_of(97, 61, alpha, [&](std::uint32_t x, std::uint32_t y) {
            seed = seed * 1664525u + 1013904223u;
            const auto noise = std::uint8_t(seed >> 24);
            return std::array<std::uint8_t, 4>{std::uint8_t(x * 2), std::uint8_t(y * 4), noise,
                                               std::uint8_t(alpha ? (x + y) * 2 : 255)};
        });
        for (const double angle : {-15.0, 3.5, 11.0}) {
            const auto crop = straightened_crop(SpreadPhotoCropRect{0.1, 0.05, 0.8, 0.9}, angle, 70, 50);
            auto simd = render_straightened(photo, crop, 70, 50, angle, StraightenKernels::Dispatch);
            auto scalar = render_straightened(photo, crop, 70, 50, angle, StraightenKernels::Scalar);
            ASSERT_TRUE(simd && scalar);
            int worst = 0;
            for (std::size_t i = 0; i < simd->size(); ++i) worst = std::max(worst, std::abs((*simd)[i] - (*scalar)[i]));
            EXPECT_LE(worst, 1) << "alpha " << alpha << " angle " << angle;
        }
    }
}

TEST(RenderStraightened, AnEmptyCropIsAnError) {
    const auto photo = photo_of(10, 10, false, [](auto, auto) { return std::array<std::uint8_t, 4>{1, 2, 3, 255}; });
    for (const SpreadPhotoCropRect crop : {SpreadPhotoCropRect{0.5, 0.5, 0, 0.2}, SpreadPhotoCropRect{0, 0, 1, NAN},
                                           SpreadPhotoCropRect{NAN, 0, 0.5, 0.5}}) {
        auto out = render_straightened(photo, crop, 10, 10, 5.0);
        ASSERT_FALSE(out);
        EXPECT_EQ(out.error().message(), "invalid geometry: straightened crop is empty");
    }
    // A sliver of a crop in a square output would need a vast intermediate: refused.
    auto sliver = render_straightened(photo, SpreadPhotoCropRect{0, 0, 1, 1e-9}, 100, 100, 5.0);
    ASSERT_FALSE(sliver);
    EXPECT_EQ(sliver.error().message(), "invalid geometry: invalid resized image buffer");
    // Output sizes of 0 count as 1.
    auto one = render_straightened(photo, SpreadPhotoCropRect{0, 0, 1, 1}, 0, 0, 3.0);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->size(), 4u);
}

}  // namespace
}  // namespace folio_harbor::rasterizer
