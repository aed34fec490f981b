#include "culling_engine/calibration.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace folio_harbor::culling_engine::calibration {
namespace {

using Map = std::optional<double> (*)(std::optional<double>);

TEST(CalibrationTest, EveryMappingIsMonotoneBoundedAndKeepsAbsentValuesAbsent) {
    struct Case {
        const char* name;
        Map map;
        double lo, hi, top;  // range of the mapped measure, and how far the inputs go
    };
    const Case cases[] = {
        {"eye opening", eye_opening, 0, 1, 1.5},
        {"eye sharpness", eye_sharpness, 0, std::numeric_limits<double>::infinity(), 50},
        {"face luma", face_luma, 0, 255, 300},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.map(std::nullopt), std::nullopt) << c.name;
        EXPECT_EQ(c.map(std::nan("")), std::nullopt) << c.name;
        EXPECT_EQ(c.map(std::numeric_limits<double>::infinity()), std::nullopt) << c.name;
        double last = -1;
        for (double x = -0.5; x <= c.top; x += c.top / 2000) {
            const auto y = c.map(x);
            ASSERT_TRUE(y) << c.name << " at " << x;
            EXPECT_TRUE(std::isfinite(*y)) << c.name << " at " << x;
            EXPECT_GE(*y, c.lo) << c.name << " at " << x;
            EXPECT_LE(*y, c.hi) << c.name << " at " << x;
            EXPECT_GE(*y, last) << c.name << " falls at " << x;
            last = *y;
        }
    }
}

TEST(CalibrationTest, ClassesLandOnTheSidesOfTheBalancedBounds) {
    // Drawn-closed lids measure about 0.10-0.15, open eyes 0.28 and more.
    EXPECT_LE(*eye_opening(0.14), 0.06);
    EXPECT_GT(*eye_opening(0.28), 0.11);
    // Eyes smeared by 14 px of motion (0.6), sharp eyes (1.1 and more).
    EXPECT_LE(*eye_sharpness(0.6), 0.06);
    EXPECT_GT(*eye_sharpness(1.1), 0.12);
    // A face 3 EV under (about 55) is dark; at 1 EV under (about 90) it is not.
    EXPECT_LE(*face_luma(55), 40);
    EXPECT_GT(*face_luma(90), 40);
}

TEST(CalibrationTest, MappedSignalsChangeOnlyTheMappedMeasures) {
    signals::FrameSignals frame;
    frame.luma_mean = 80;
    frame.sharpest_tile = 400;
    signals::FaceSignals face;
    face.eye_left = 0.3;
    face.eye_right_preview = 0.12;
    face.eye_sharp = 1.2 * 30 * 30;
    face.eye_contrast = 30;
    face.detail = 0.1;
    face.luma = 120;
    frame.faces = {face, signals::FaceSignals{}};
    const auto mapped_frame = mapped(frame);
    const auto& m = mapped_frame.faces[0];
    EXPECT_EQ(m.eye_left, eye_opening(0.3));
    EXPECT_EQ(m.eye_right, std::nullopt);
    EXPECT_EQ(m.eye_right_preview, eye_opening(0.12));
    EXPECT_EQ(m.eye_contrast, 30);
    EXPECT_NEAR(*m.eye_sharp / (30.0 * 30.0), *eye_sharpness(1.2), 1e-12);
    EXPECT_EQ(m.detail, 0.1);
    EXPECT_EQ(m.luma, face_luma(120));
    EXPECT_EQ(mapped_frame.luma_mean, 80);
    EXPECT_EQ(mapped_frame.sharpest_tile, 400);
    EXPECT_EQ(mapped_frame.faces[1], signals::FaceSignals{});
}

}  // namespace
}  // namespace folio_harbor::culling_engine::calibration
