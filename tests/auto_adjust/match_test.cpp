// Look matching between generated photos: the exposure gap, its band and highlight guard,
// the white balance band, and what counts as unchanged.

#include <gtest/gtest.h>

#include <cmath>

#include "auto_adjust/tone.hpp"
#include "samples.hpp"

namespace folio_harbor::auto_adjust {
namespace {

using testing::Rgb;
using testing::sample_of;
using testing::scaled_linear;
using testing::to8;

// A portrait on a ramp, every value scaled in linear light by `gain` (and red and blue by
// their own gains).
ToneSample scene(double gain, double red = 1, double blue = 1) {
    return sample_of(
        256, 192,
        [&](std::uint32_t x, std::uint32_t y) -> Rgb {
            Rgb c;
            if (testing::in_face(x, y, 256, 192)) {
                c = {150, 110, 95};
            } else {
                const auto v = to8(20 + 180.0 * ((x + 2 * y) % 256) / 255);
                c = {v, v, v};
            }
            return {scaled_linear(c[0], gain * red), scaled_linear(c[1], gain), scaled_linear(c[2], gain * blue)};
        },
        {testing::kFace});
}

TEST(MatchLook, GapNeedsTwoLevelsThatAgree) {
    MatchLook a, b;
    a.face_level = -1;
    b.face_level = -1.5;
    EXPECT_EQ(MatchLook::exposure_gap(a, b), 0);  // one shared level
    a.p99_level = -0.2;
    b.p99_level = -0.4;
    EXPECT_NEAR(MatchLook::exposure_gap(a, b), 0.2, 1e-12);  // the smaller of 0.5 and 0.2
    a.p90_level = -0.5;
    b.p90_level = -0.3;  // disagrees in sign
    EXPECT_EQ(MatchLook::exposure_gap(a, b), 0);
    MatchLook c, d;
    c.p99_level = -1;
    d.p99_level = -0.5;
    c.p90_level = -1.2;
    d.p90_level = -0.9;
    EXPECT_NEAR(MatchLook::exposure_gap(c, d), -0.3, 1e-12);  // the one nearest 0
}

TEST(MatchTo, HalfAStopDarkerPhotoGetsAboutFiftyExposure) {
    const ToneSample target = scene(1);
    const ToneSample photo = scene(std::exp2(-0.5));
    const MatchOutcome m = match_to({target, {}}, {photo, {}});
    EXPECT_NEAR(m.before.stops, 0.5, 0.06);
    EXPECT_NEAR(m.adjust.exposure, 50, 8);
    EXPECT_LT(std::abs(m.after.stops), 0.05);
    EXPECT_FALSE(m.unchanged);
    EXPECT_EQ(m.adjust.contrast, 0);
}

TEST(MatchTo, IdenticalPhotosAndClampedValuesAreUnchanged) {
    const ToneSample s = scene(1);
    const MatchOutcome same = match_to({s, {}}, {s, {}});
    EXPECT_TRUE(same.unchanged);
    EXPECT_EQ(same.adjust, ImageAdjust{});
    // A photo stored beyond the range compares clamped; contrast comes back clamped.
    const MatchOutcome stored = match_to({s, {100, 100, 0, 0}}, {s, {150, 180, 0, 0}});
    EXPECT_TRUE(stored.unchanged);
    EXPECT_EQ(stored.adjust, (ImageAdjust{100, 100, 0, 0}));
}

TEST(MatchTo, ExposureStaysInItsBand) {
    struct Case {
        double gain;  // of the photo against the target
        std::int32_t e0, lo, hi;
    };
    const ToneSample target = scene(1);
    for (const Case c : {Case{0.125, 10, -25, 50}, Case{0.125, 80, -25, 80}, Case{0.125, -60, -60, 50},
                         Case{1.5, 10, -25, 50}, Case{1.5, -60, -60, 50}}) {
        const ToneSample photo = scene(c.gain);
        const MatchOutcome m = match_to({target, {}}, {photo, {c.e0, 0, 0, 0}});
        EXPECT_GE(m.adjust.exposure, c.lo) << c.gain << " " << c.e0;
        EXPECT_LE(m.adjust.exposure, c.hi) << c.gain << " " << c.e0;
        if (c.gain > 1 && c.e0 > -60) EXPECT_EQ(m.adjust.exposure, c.lo) << c.e0;  // far too bright: at the edge
    }
}

TEST(MatchTo, RaisedExposureDoesNotClipMoreThanTheGuardAllows) {
    // The photo's bright ramp end sits just under white: lifting it would clip.
    const ToneSample target = scene(1);
    const ToneSample photo = sample_of(256, 192,
                                       [](std::uint32_t x, std::uint32_t y) -> Rgb {
                                           if (testing::in_face(x, y, 256, 192)) return {90, 60, 50};
                                           const auto v = x > 200 ? std::uint8_t{244} : to8(10 + 100.0 * x / 200);
                                           return {v, v, v};
                                       },
                                       {testing::kFace});
    const MatchOutcome m = match_to({target, {}}, {photo, {}});
    const double limit = luma_stats(photo, {}).clipped + 0.005;
    EXPECT_LE(luma_stats(photo, {m.adjust.exposure, 0, 0, 0}).clipped, limit);
}

TEST(MatchTo, WhiteBalanceStaysInTheBandAndOffSkinShift) {
    const ToneSample target = scene(1);
    const ToneSample cold = scene(1, 0.6, 1.6);
    const MatchOutcome m = match_to({target, {}}, {cold, {}});
    EXPECT_GT(m.adjust.temperature, 0);
    EXPECT_LE(std::abs(m.adjust.temperature), 40);
    EXPECT_LE(std::abs(m.adjust.tint), 40);
    EXPECT_LT(m.after.neutral, m.before.neutral);
    // The photo's own warm setting beyond the band may stay.
    const MatchOutcome warm = match_to({target, {}}, {cold, {0, 0, 60, 0}});
    EXPECT_LE(warm.adjust.temperature, 60);
    EXPECT_GE(warm.adjust.temperature, -40);
}

}  // namespace
}  // namespace folio_harbor::auto_adjust
