// The tone sample, its statistics and readings, and the automatic adjustment, on generated
// pictures.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "auto_adjust/tone.hpp"
#include "samples.hpp"

namespace folio_harbor::auto_adjust {
namespace {

using testing::portrait;
using testing::Rgb;
using testing::sample_of;
using testing::to8;

TEST(ToneSample, ReducesToTheLongEdgeWithoutEnlarging) {
    struct Case {
        std::uint32_t w, h, sw, sh;
    };
    for (const Case c : {Case{100, 50, 100, 50}, Case{4000, 3000, 256, 192}, Case{3000, 4000, 192, 256},
                         Case{1, 1, 1, 1}, Case{5000, 10, 256, 1}}) {
        const std::vector<std::uint8_t> px(std::size_t(c.w) * c.h * 3, 7);
        const ToneSample s = ToneSample::from_image({px.data(), c.w, c.h, std::size_t(c.w) * 3}, {});
        EXPECT_EQ(s.width, c.sw) << c.w << "x" << c.h;
        EXPECT_EQ(s.height, c.sh) << c.w << "x" << c.h;
        EXPECT_EQ(s.pixels.size(), std::size_t(c.sw) * c.sh * 3);
        EXPECT_EQ(s.pixels.front(), 7);
    }
}

TEST(ToneSample, AveragesSourceBoxesWithRoundingAndMasksFaces) {
    // 512 × 2 → 256 × 1: each sample pixel is the mean of a 2 × 2 box.
    const ToneSample s = sample_of(512, 2,
                                   [](std::uint32_t x, std::uint32_t y) -> Rgb {
                                       return {to8(x % 2 + y), 0, 255};
                                   },
                                   {{0.5, 0.0, 0.25, 1.0}});
    // (0 + 1 + 1 + 2 + 2) / 4 = 1 rounds to 1.
    EXPECT_EQ(s.pixels[0], 1);
    EXPECT_EQ(s.pixels[2], 255);
    EXPECT_EQ(s.face_count, 1u);
    // Halo: 0.5 − 0.05 .. 0.75 + 0.05 of the width; core: 0.5625 .. 0.6875.
    const auto centre = [](int k) { return (k + 0.5) / 256; };
    for (int k = 0; k < 256; ++k) {
        EXPECT_EQ(s.halo_mask[k], centre(k) >= 0.45 && centre(k) < 0.8 ? 1 : 0) << k;
        EXPECT_EQ(s.core_mask[k], centre(k) >= 0.5625 && centre(k) < 0.6875 ? 1 : 0) << k;
    }
}

TEST(LumaStats, EmptySampleAndTheSkinMedianThreshold) {
    const LumaStats empty = luma_stats(ToneSample{}, {});
    EXPECT_EQ(empty.p3, 255);
    EXPECT_EQ(empty.p99, 255);
    EXPECT_EQ(empty.clipped, 0);
    EXPECT_FALSE(empty.face_median);

    for (const std::size_t skin : {11u, 12u}) {
        ToneSample s = sample_of(10, 10, [](auto, auto) -> Rgb { return {80, 80, 80}; });
        std::fill_n(s.core_mask.begin(), skin, 1);
        EXPECT_EQ(luma_stats(s, {}).face_median.has_value(), skin == 12) << skin;
    }
}

TEST(LumaStats, PercentilesAndClippedShare) {
    // 100 pixels: luma 0..99, then one row at 255.
    const ToneSample s = sample_of(10, 11, [](std::uint32_t x, std::uint32_t y) -> Rgb {
        const auto v = y == 10 ? std::uint8_t{255} : to8(y * 10 + x);
        return {v, v, v};
    });
    const LumaStats st = luma_stats(s, {});
    EXPECT_NEAR(st.p50, 55, 1);
    EXPECT_NEAR(st.p3, 3, 0.5);
    EXPECT_NEAR(st.p99, 255, 0.3);  // inside the top bin
    EXPECT_NEAR(st.clipped, 10.0 / 110, 1e-12);
}

TEST(LightReadings, NeedFiftyUsablePixelsAndTwentyBrightNeutralOnes) {
    // `usable` grey pixels of luma 100, the rest black (unusable).
    const auto greys = [](int usable) {
        return sample_of(20, 10, [usable](std::uint32_t x, std::uint32_t y) -> Rgb {
            return int(y * 20 + x) < usable ? Rgb{100, 100, 100} : Rgb{0, 0, 0};
        });
    };
    EXPECT_FALSE(light_readings_through(greys(49), {}));
    const auto fifty = light_readings_through(greys(50), {});
    ASSERT_TRUE(fifty);
    EXPECT_NEAR(fifty->grey_world.first, 1, 1e-12);
    // All 50 share the brightest luma and are neutral: a white patch.
    EXPECT_TRUE(fifty->white_patch);

    // `neutral` bright grey pixels among coloured darker ones, 60 usable in all.
    const auto bright = [](int neutral) {
        return sample_of(60, 1, [neutral](std::uint32_t x, std::uint32_t) -> Rgb {
            return int(x) < neutral ? Rgb{200, 200, 200} : Rgb{150, 90, 60};
        });
    };
    EXPECT_FALSE(light_readings_through(bright(19), {})->white_patch);
    EXPECT_TRUE(light_readings_through(bright(20), {})->white_patch);
}

TEST(AutoAdjust, FlatPhotosAreLeftAloneWhateverTheirBrightness) {
    for (const int v : {0, 3, 90, 250, 255}) {
        const ToneSample s = sample_of(64, 48, [v](auto x, auto) -> Rgb { return {to8(v + x % 5), to8(v), to8(v)}; });
        const AutoAdjust a = auto_adjust(s);
        EXPECT_TRUE(a.flat) << v;
        EXPECT_TRUE(a.unchanged) << v;
        EXPECT_EQ(a.adjust, ImageAdjust{}) << v;
    }
}

TEST(AutoAdjust, DarkFaceIsLiftedToSixtyWithTheSmallestExposureUpToOneStop) {
    // Blacks at 0 (no lift of the 3rd percentile), highlights at 180 (nothing clips).
    // A face at 45 reaches 60 within a stop; one at 40 would need more and gets the stop.
    const ToneSample s = portrait({60, 42, 35}, 0, 110, 180);
    ASSERT_NEAR(*luma_stats(s, {}).face_median, 45, 1);
    const AutoAdjust a = auto_adjust(s);
    EXPECT_FALSE(a.flat);
    EXPECT_EQ(a.faces, 1u);
    const std::int32_t e = a.adjust.exposure;
    EXPECT_GT(e, 7);
    EXPECT_GE(*luma_stats(s, {e, 0, 0, 0}).face_median, 60);
    EXPECT_LT(*luma_stats(s, {e - 1, 0, 0, 0}).face_median, 60);

    const ToneSample darker = portrait({54, 37, 31}, 0, 110, 180);
    ASSERT_NEAR(*luma_stats(darker, {}).face_median, 40, 1);
    EXPECT_EQ(auto_adjust(darker).adjust.exposure, 100);
}

TEST(AutoAdjust, LiftStopsBeforeItClipsHighlights) {
    // The same dark face, with a fifth of the picture just below white.
    const ToneSample s = sample_of(256, 192,
                                   [](std::uint32_t x, std::uint32_t y) -> Rgb {
                                       if (y < 40) return {235, 235, 235};
                                       if (testing::in_face(x, y, 256, 192)) return {54, 37, 31};
                                       const auto v = to8(110.0 * x / 255);
                                       return {v, v, v};
                                   },
                                   {testing::kFace});
    const LumaStats s0 = luma_stats(s, {});
    const AutoAdjust a = auto_adjust(s);
    const LumaStats after = luma_stats(s, a.adjust);
    EXPECT_LE(after.clipped, s0.clipped + 0.005);
    EXPECT_LE(after.p3, s0.p3 + 8);
    EXPECT_LT(*after.face_median, 60);  // the lift was cut back
    EXPECT_TRUE(a.adjust.exposure == 0 || a.adjust.exposure > 7);
}

TEST(AutoAdjust, OnlyFacesDarkenAndByAtMostHalfAStop) {
    const ToneSample face = portrait({240, 228, 222}, 20, 200, 210);
    ASSERT_GT(*luma_stats(face, {}).face_median, 225);
    const AutoAdjust darkened = auto_adjust(face);
    EXPECT_LT(darkened.adjust.exposure, -7);
    EXPECT_GE(darkened.adjust.exposure, -50);
    EXPECT_TRUE(darkened.adjust.exposure == -50 || *luma_stats(face, darkened.adjust).face_median <= 200);

    // The same bright picture without a face is never darkened.
    const ToneSample no_face = portrait({240, 228, 222}, 20, 200, 210, {});
    EXPECT_GE(auto_adjust(no_face).adjust.exposure, 0);
}

TEST(AutoAdjust, VeiledPhotoGetsTheLeastContrastThatReachesBlackOrWhite) {
    const ToneSample s = sample_of(200, 100, [](std::uint32_t x, std::uint32_t) -> Rgb {
        const auto v = to8(42 + 158.0 * x / 199);
        return {v, v, v};
    });
    const AutoAdjust a = auto_adjust(s);
    const auto reaches = [&](std::int32_t c) {
        const LumaStats st = luma_stats(s, {a.adjust.exposure, c, 0, 0});
        return st.p3 < 45 || st.p97 > 210;
    };
    EXPECT_GT(a.adjust.contrast, 0);
    EXPECT_TRUE(reaches(a.adjust.contrast));
    EXPECT_FALSE(reaches(a.adjust.contrast - 1));
}

// A grey ramp seen through a light of the given linear red and blue gains.
ToneSample cast_ramp(double red, double blue, std::vector<NormRect> faces = {}) {
    return sample_of(
        200, 100,
        [&](std::uint32_t x, std::uint32_t y) -> Rgb {
            const auto v = to8(30 + 190.0 * ((x + y) % 200) / 199);
            return {testing::scaled_linear(v, red), v, testing::scaled_linear(v, blue)};
        },
        std::move(faces));
}

TEST(AutoAdjust, BlueCastIsWarmedTowardNeutral) {
    const ToneSample s = cast_ramp(0.92, 1.08);
    const AutoAdjust a = auto_adjust(s);
    EXPECT_GT(a.adjust.temperature, 0);
    EXPECT_FALSE(a.skin_limited);
    const auto readings = light_readings_through(s, {});
    ASSERT_TRUE(readings && readings->white_patch);
    const double p50 = luma_stats(s, {}).p50;
    const Ratios before = mid_reference({}, p50, readings->cast());
    const Ratios after = mid_reference(a.adjust, p50, readings->cast());
    const auto off = [](const Ratios& r) { return std::hypot(std::log(r.first), std::log(r.second)); };
    EXPECT_LT(off(after), off(before) / 2);
}

TEST(AutoAdjust, NoWhiteBalanceWhenTheReadingsDisagree) {
    // Bright neutral highlights slightly blue-green, the rest strongly red: the white patch
    // says "less red", the grey world "more red".
    const ToneSample s = sample_of(100, 100, [](std::uint32_t x, std::uint32_t y) -> Rgb {
        if (y < 8) return {to8(200 - 12), 200, 200};
        const auto v = to8(40 + x);
        return {to8(std::min(240.0, v * 1.5)), v, v};
    });
    const auto readings = light_readings_through(s, {});
    ASSERT_TRUE(readings && readings->white_patch);
    ASSERT_LT(readings->white_patch->first, 1);
    ASSERT_GT(readings->grey_world.first, 1);
    const AutoAdjust a = auto_adjust(s);
    EXPECT_EQ(a.adjust.temperature, 0);
    EXPECT_EQ(a.adjust.tint, 0);
}

TEST(LimitSkin, ScalesTheWhiteBalanceUntilSkinMovesAtMostTheLimit) {
    // Measured skin, and the reference patches when faces are unknown.
    ToneSample unknown = cast_ramp(1, 1);
    unknown.faces_unknown = true;
    const ToneSample skin = portrait({200, 150, 130}, 10, 200, 220);
    for (const ToneSample* s : {static_cast<const ToneSample*>(&unknown), &skin}) {
        const SkinLimit l = limit_skin(*s, 0, 0, 100, -60);
        EXPECT_TRUE(l.limited);
        ASSERT_TRUE(l.skin_shift);
        EXPECT_LE(*l.skin_shift, kSkinShiftLimit);
        EXPECT_LT(l.temperature, 100);
        EXPECT_GT(l.temperature, 0);
        // With 100 proposed the temperature is the share k taken; k + 1 would break the limit.
        const std::int32_t k = l.temperature;
        EXPECT_EQ(l.tint, round_i32(-60 * k / 100.0));
        EXPECT_TRUE(limit_skin(*s, 0, 0, k + 1, round_i32(-60 * (k + 1) / 100.0)).limited);
    }
    // A photo known to have no faces is not checked.
    const SkinLimit none = limit_skin(cast_ramp(1, 1), 0, 0, 100, -60);
    EXPECT_FALSE(none.limited);
    EXPECT_FALSE(none.skin_shift);
    EXPECT_EQ(none.temperature, 100);
}

TEST(Rounding, HalfAwayFromZeroSaturatingWithNanAsZero) {
    EXPECT_EQ(round_i32(2.5), 3);
    EXPECT_EQ(round_i32(-2.5), -3);
    EXPECT_EQ(round_i32(std::nan("")), 0);
    EXPECT_EQ(round_i32(1e12), 2147483647);
    EXPECT_EQ(round_i32(-1e12), -2147483647 - 1);
}

}  // namespace
}  // namespace folio_harbor::auto_adjust
