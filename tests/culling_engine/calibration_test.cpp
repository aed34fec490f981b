#include "culling_engine/calibration.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "culling_engine/thresholds.hpp"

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

TEST(CalibrationTest, EyeSharpnessWithItsReblurReadingIsMonotoneBoundedAndOneScaleForEveryFace) {
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    // Absent or unreadable: the variance absent stays absent; a re-blur reading that is not a
    // number leaves the variance alone.
    EXPECT_EQ(eye_sharpness(std::nullopt, 0.3), std::nullopt);
    EXPECT_EQ(eye_sharpness(nan, 0.3), std::nullopt);
    EXPECT_EQ(eye_sharpness(inf, 0.3), std::nullopt);
    for (std::optional<double> r :
         {std::optional<double>{}, std::optional<double>{nan}, std::optional<double>{inf}, std::optional<double>{-inf}})
        EXPECT_EQ(eye_sharpness(0.8, r), eye_sharpness(0.8));
    // Monotone in each reading, never negative, never NaN.
    for (double r = -0.2; r <= 1.5; r += 0.05) {
        double last = -1;
        for (double x = -0.5; x <= 20; x += 0.01) {
            const auto y = eye_sharpness(x, r);
            ASSERT_TRUE(y) << x << ", " << r;
            ASSERT_TRUE(std::isfinite(*y)) << x << ", " << r;
            EXPECT_GE(*y, 0.0);
            EXPECT_GE(*y, last) << "falls at " << x << ", " << r;
            last = *y;
        }
    }
    for (double x : {0.1, 0.5, 1.2, 5.0}) {
        double last = -1;
        for (double r = -0.2; r <= 1.5; r += 0.005) {
            const double y = *eye_sharpness(x, r);
            EXPECT_GE(y, last) << "falls at " << x << ", " << r;
            last = y;
        }
    }
    // Balanced bounds: blur 0.06, soft 0.10. Variance over squared contrast, re-blur reading.
    struct Case {
        const char* name;
        double variance, reblur;
        bool blurred;  // at or below the blur bound, else above it
    };
    const Case cases[] = {
        {"sharp, detailed face", 1.2, 0.35, false},
        {"sharp face of little fine detail", 0.3, 0.25, false},
        {"the same, lids closed", 0.25, 0.23, false},
        {"detailed face, motion 14 px", 0.57, 0.15, true},
        {"detailed face, defocus 6 px", 0.15, 0.14, true},
        {"soft face shaken", 0.06, 0.17, true},
        {"strong blur whose noise reads steep", 0.14, 0.23, true},
    };
    for (const Case& c : cases) {
        const double y = *eye_sharpness(c.variance, c.reblur);
        if (c.blurred)
            EXPECT_LE(y, 0.06) << c.name;
        else
            EXPECT_GT(y, 0.06) << c.name;
    }
    // The sharp detailed face also clears the soft bound; the sharper of two near-ties reads
    // sharper though its variance is lower.
    EXPECT_GT(*eye_sharpness(1.2, 0.35), 0.10);
    EXPECT_GT(*eye_sharpness(1.1, 0.35), *eye_sharpness(1.35, 0.29));
}

TEST(CalibrationTest, AFaceFarBelowItsPersonsClearlySharpFaceReadsBlurredNeverSharper) {
    // The person's sharpest face maps to 0.2 (a detailed face's sharp eyes).
    const double best = 0.2;
    EXPECT_EQ(person_sharpness(0.19, best), 0.19);
    EXPECT_EQ(person_sharpness(0.185, best), 0.185);
    // A slight blur of that person (0.10, over the balanced blur bound 0.06 by the global
    // knots) falls under the balanced bound, not under the lenient one (0.05).
    const double slight = *person_sharpness(0.10, best);
    EXPECT_LE(slight, 0.06);
    EXPECT_GT(slight, 0.05);
    EXPECT_EQ(person_sharpness(0.04, best), 0.04);
    // A face matched less surely (another person with a like print) is never read lower.
    EXPECT_EQ(person_sharpness(0.10, best, false), 0.10);
    EXPECT_EQ(person_sharpness(std::nullopt, best), std::nullopt);
    EXPECT_EQ(person_sharpness(std::nan(""), best), std::nullopt);
    EXPECT_EQ(person_sharpness(0.1, std::nan("")), 0.1);
    for (double b : {0.15, 0.17, 0.2, 0.5, 3.0}) {
        double last = -1;
        for (double x = 0; x <= 1.0; x += 0.0005) {
            const auto y = person_sharpness(x, b);
            ASSERT_TRUE(y);
            ASSERT_TRUE(std::isfinite(*y));
            EXPECT_LE(*y, x + 1e-15) << x << " against " << b;
            EXPECT_GE(*y, last) << "falls at " << x << " against " << b;
            last = *y;
        }
    }
}

TEST(CalibrationTest, AFaceFarUnderItsPersonsSharpFaceReadsBlurredInEveryPreset) {
    // Against a sharp face of the same person at 0.2, by share of it: from a third to a little
    // over half a slight blur that only the balanced and strict presets flag, under a third a
    // blur every preset flags.
    const auto lenient = thresholds::Thresholds::make(thresholds::Strictness::lenient, 0.2);
    const auto balanced = thresholds::Thresholds::make(thresholds::Strictness::balanced, 0.2);
    struct Case {
        double share;
        bool balanced_flags, lenient_flags;
    };
    const Case cases[] = {
        {0.6, false, false}, {0.52, true, false}, {0.5, true, false}, {0.45, true, false},
        {0.36, true, false}, {0.3, true, true},   {0.2, true, true},  {0.05, true, true},
    };
    double last = HUGE_VAL;
    for (const auto& c : cases) {
        const auto y = person_sharpness(0.2 * c.share, 0.2, std::optional<double>(0.2));
        ASSERT_TRUE(y) << c.share;
        EXPECT_EQ(*y <= balanced.blur_sharpness, c.balanced_flags) << c.share;
        EXPECT_EQ(*y <= lenient.blur_sharpness, c.lenient_flags) << c.share;
        EXPECT_LE(*y, last) << c.share;
        last = *y;
    }
}

TEST(CalibrationTest, ADarkFaceIsReadByItsDetailAgainstItsLitFace) {
    // A dark face's eyes read their grain (0.09 here); its detail against a lit face of the same
    // person (detail 0.17) tells its focus. Against a clearly sharp lit face any loss of detail
    // counts; against a soft-faced person's lit face (0.12) only a plain blur does.
    const auto balanced = thresholds::Thresholds::make(thresholds::Strictness::balanced, 0.2);
    const double grain = 0.09, lit = 0.17;
    struct Case {
        double reference, detail;
        bool blurred;  // at or under the balanced blur bound
    };
    const Case cases[] = {
        {0.20, 0.17, false}, {0.20, 0.05, true}, {0.12, 0.05, true}, {0.12, 0.085, true}, {0.12, 0.14, false},
    };
    for (const auto& c : cases) {
        const auto y = dark_face_sharpness(grain, c.detail, c.reference, lit);
        ASSERT_TRUE(y) << c.reference << " " << c.detail;
        EXPECT_LE(*y, grain) << c.reference << " " << c.detail;
        EXPECT_EQ(*y <= balanced.blur_sharpness, c.blurred) << c.reference << " " << c.detail;
    }
    // A soft-faced person's face with most of its lit face's detail keeps its reading.
    EXPECT_EQ(dark_face_sharpness(grain, 0.14, 0.12, lit), grain);
    // Yet the grain must not read a face with plainly less detail (a mild smear at ISO 3200)
    // sharper than its soft-faced twin: it reads under the twin, and a share alone does not
    // make it a blur.
    for (const double twin : {0.10, 0.12}) {
        const auto lesser = dark_face_sharpness(0.11, 0.7 * lit, twin, lit);
        ASSERT_TRUE(lesser) << twin;
        EXPECT_LT(*lesser, twin) << twin;
        EXPECT_GT(*lesser, balanced.blur_sharpness) << twin;
    }
    // A plain blur (a strong defocus keeps about a third of the detail) reads under half the
    // lenient blur bound, so a scene of slightly blurred neighbours still rejects it; a slight
    // blur (60 % of the detail) against a clearly sharp face stays over that bound.
    const auto lenient = thresholds::Thresholds::make(thresholds::Strictness::lenient, 0.2);
    for (const double reference : {0.12, 0.16, 0.20}) {
        const auto plain = dark_face_sharpness(0.3, 0.38 * lit, reference, lit);
        ASSERT_TRUE(plain);
        EXPECT_LT(*plain, 0.5 * lenient.blur_sharpness) << reference;
    }
    const auto slight = dark_face_sharpness(0.3, 0.6 * lit, 0.20, lit);
    ASSERT_TRUE(slight);
    EXPECT_GT(*slight, lenient.blur_sharpness);
    // Nothing to read against: the reading stands.
    EXPECT_EQ(dark_face_sharpness(grain, std::nullopt, 0.2, lit), grain);
    EXPECT_EQ(dark_face_sharpness(grain, 0.05, 0.2, std::nullopt), grain);
    EXPECT_EQ(dark_face_sharpness(grain, 0.05, 0.0, lit), grain);
    EXPECT_FALSE(dark_face_sharpness(std::nullopt, 0.05, 0.2, lit));
}

TEST(CalibrationTest, ADarkFaceAsDetailedAsItsReferenceReadsAsSharpAsIt) {
    // The camera's noise reduction leaves a sharp dark face's eyes flat: their variance reads
    // 0.03, under every blur bound, while its detail is its sharp twin's. A mild blur keeps
    // 85-90 % of that detail and keeps its low reading; so does a face with nothing to read by.
    const auto balanced = thresholds::Thresholds::make(thresholds::Strictness::balanced, 0.2);
    const double flat = 0.03, twin = 0.13, twin_detail = 0.165;
    ASSERT_LT(flat, balanced.blur_sharpness);
    struct Case {
        const char* what;
        std::optional<double> detail, reference, reference_detail;
        std::optional<double> reads;
    };
    const Case cases[] = {
        {"as detailed as its twin", 0.163, twin, twin_detail, twin},
        {"more detailed than its twin", 0.2, twin, twin_detail, twin},
        {"a mild blur's detail", 0.88 * twin_detail, twin, twin_detail, flat},
        {"no detail", std::nullopt, twin, twin_detail, flat},
        {"a twin without detail", 0.163, twin, std::nullopt, flat},
        {"no twin, its detail plain in every direction", 0.16, std::nullopt, std::nullopt, 0.10},
        {"no twin, a dusk portrait's detail", 0.11, std::nullopt, std::nullopt, 0.10},
        {"no twin, little detail", 0.09, std::nullopt, std::nullopt, flat},
        {"no twin, a strong defocus's detail", 0.06, std::nullopt, std::nullopt, flat},
    };
    for (const auto& c : cases) {
        const auto y = detailed_face_sharpness(flat, c.detail, c.reference, c.reference_detail);
        ASSERT_TRUE(y) << c.what;
        EXPECT_DOUBLE_EQ(*y, *c.reads) << c.what;
    }
    // A reading over its twin's stays; no reading stays none.
    EXPECT_DOUBLE_EQ(*detailed_face_sharpness(0.2, 0.163, twin, twin_detail), 0.2);
    EXPECT_GT(*detailed_face_sharpness(flat, 0.16, std::nullopt, std::nullopt), balanced.blur_sharpness);
    EXPECT_FALSE(detailed_face_sharpness(std::nullopt, 0.163, twin, twin_detail));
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

TEST(CalibrationTest, ALitLidNarrowsTheOpeningToLoweredNeverToClosed) {
    // Balanced bounds: half-open 0.08, closed 0.075; lenient both 0.06.
    struct Case {
        const char* name;
        double opening;
        std::optional<double> lid;
        double lo, hi;  // where the mapped opening must land
    };
    const double nan = std::nan("");
    const double lowered = shipped().lowered_opening;
    const double half_share = thresholds::Thresholds::make(thresholds::Strictness::balanced, 0.2).half_eye_ratio - 0.05;
    ASSERT_GT(lowered, 0.075);
    ASSERT_LT(lowered, 0.08);
    const Case cases[] = {
        {"open, shaded lid", 0.29, 0.7, *eye_opening(0.29), *eye_opening(0.29)},
        {"narrow open, shaded lid", 0.21, 0.75, *eye_opening(0.21), *eye_opening(0.21)},
        {"no lid evidence", 0.22, std::nullopt, *eye_opening(0.22), *eye_opening(0.22)},
        {"lid evidence not a number", 0.22, nan, *eye_opening(0.22), *eye_opening(0.22)},
        // Narrowed, but above the floor a lit lid sets.
        {"lowered, lid a little lit", 0.26, 0.80, lowered + 1e-4, *eye_opening(0.26) - 1e-3},
        {"lowered, lid well lit", 0.217, 1.3, lowered, lowered},
        // Not half-closed to the balanced preset by itself, yet under the share of its own
        // opening at which the scene reads it half-closed beside its person's open eyes.
        {"wide eye, lid well lit", 0.38, 1.13, 0.08, half_share * *eye_opening(0.38)},
        {"closed stays closed", 0.14, 1.3, *eye_opening(0.14), *eye_opening(0.14)},
    };
    for (const Case& c : cases) {
        const auto y = eye_opening(c.opening, c.lid);
        ASSERT_TRUE(y) << c.name;
        EXPECT_GE(*y, c.lo - 1e-12) << c.name;
        EXPECT_LE(*y, c.hi + 1e-12) << c.name;
        EXPECT_LE(*y, *eye_opening(c.opening)) << c.name << ": evidence never widens";
    }
    EXPECT_EQ(eye_opening(std::nullopt, 1.3), std::nullopt);
    EXPECT_EQ(eye_opening(nan, 1.3), std::nullopt);
    // Monotone in the opening for any one lid.
    for (double lid : {0.5, 0.85, 1.0, 3.0}) {
        double last = -1;
        for (double x = 0; x <= 1; x += 0.001) {
            const double y = *eye_opening(x, lid);
            EXPECT_GE(y, last) << "lid " << lid << " at " << x;
            last = y;
        }
    }
    // In a frame, the evidence narrows the close-up's openings, not the preview's.
    signals::FrameSignals frame;
    signals::FaceSignals face;
    face.eye_left = 0.217;
    face.eye_right = 0.21;
    face.eye_left_preview = 0.217;
    face.lid_brightness = 1.3;
    frame.faces = {face};
    const auto m = mapped(frame).faces[0];
    EXPECT_EQ(m.eye_left, eye_opening(0.217, 1.3));
    EXPECT_EQ(m.eye_right, eye_opening(0.21, 1.3));
    EXPECT_EQ(m.eye_left_preview, eye_opening(0.217));
}

TEST(CalibrationTest, AnEyeCueThatCannotBeReadIsLeftOutNeverTakenForAClosedEye) {
    const double nan = std::nan("");
    const signals::EyeCues open{.iris = 0.4, .sclera = 1.2, .upright_edges = 8.0, .lid = 0.7, .detector = true};
    const signals::EyeCues closed{.iris = 0.0, .sclera = 0.7, .upright_edges = 2.0, .lid = 1.1, .detector = false};
    EXPECT_EQ(open_evidence({}), std::nullopt);
    EXPECT_EQ(open_evidence({.iris = nan, .sclera = nan}), std::nullopt);
    EXPECT_DOUBLE_EQ(*open_evidence(open), 1.0);
    EXPECT_DOUBLE_EQ(*open_evidence(closed), 0.0);
    // An unread cue does not pull the others down: the open cues that were read say open.
    EXPECT_DOUBLE_EQ(*open_evidence({.iris = 0.4, .sclera = nan, .upright_edges = 8.0}), 1.0);
    // The lid's brightness is the opening's own cue, not part of this evidence.
    EXPECT_EQ(open_evidence({.lid = 1.3}), std::nullopt);
    for (double v : {-100.0, -1.0, 0.0, 0.5, 3.0, 1e9}) {
        const auto e = open_evidence({.iris = v, .sclera = v, .upright_edges = v});
        ASSERT_TRUE(e);
        EXPECT_GE(*e, 0.0);
        EXPECT_LE(*e, 1.0);
    }
}

TEST(CalibrationTest, NoSingleCueDecidesAnEye) {
    // Landmarks that read wide open over pixels that show nothing of an eye: closed in every
    // preset; pixels that plainly show an open eye under a closed outline: lowered, never
    // closed in balanced; between, the landmarks' reading.
    EXPECT_LE(*eye_opening(0.2, 0.1, true), 0.06);
    EXPECT_GT(*eye_opening(0.02, 1.0, true), 0.075);
    EXPECT_LE(*eye_opening(0.02, 1.0, true), 0.08);
    EXPECT_DOUBLE_EQ(*eye_opening(0.12, 0.7, true), 0.12);
    // A lid over most of the eye (little evidence) reads lowered: flagged half-closed.
    EXPECT_GT(*eye_opening(0.2, 0.4, true), 0.075);
    EXPECT_LE(*eye_opening(0.2, 0.4, true), 0.08);
    // The preview's opening is only ever bounded by the close-up's evidence.
    EXPECT_DOUBLE_EQ(*eye_opening(0.02, 1.0, false), 0.02);
    EXPECT_LE(*eye_opening(0.2, 0.1, false), 0.06);
    // Absent or unreadable evidence leaves the opening; an absent opening stays absent.
    EXPECT_DOUBLE_EQ(*eye_opening(0.12, std::nullopt, true), 0.12);
    EXPECT_DOUBLE_EQ(*eye_opening(0.12, std::nan(""), true), 0.12);
    EXPECT_EQ(eye_opening(std::nullopt, 0.0, true), std::nullopt);
    EXPECT_EQ(eye_opening(std::nan(""), 0.0, true), std::nullopt);
    // Monotone in the evidence and in the opening, and within 0..1.
    for (double m : {0.0, 0.04, 0.077, 0.1, 0.5, 1.0}) {
        double last = -1;
        for (double e = -0.5; e <= 1.5; e += 0.01) {
            const double y = *eye_opening(m, e, true);
            EXPECT_GE(y, last) << m << " " << e;
            EXPECT_GE(y, 0.0);
            EXPECT_LE(y, 1.0);
            last = y;
        }
    }
}

TEST(CalibrationTest, EachEyesPixelsBoundItsOpeningsOnlyBesideALidOrANarrowOutlineOnADetailedFace) {
    signals::FrameSignals frame;
    signals::FaceSignals face;
    face.eye_left = face.eye_right = face.eye_left_preview = face.eye_right_preview = 0.3;
    face.eye_left_cues =
        signals::EyeCues{.iris = 0.0, .sclera = 0.7, .upright_edges = 2.0, .lid = 1.0, .detector = false};
    face.eye_right_cues = signals::EyeCues{.iris = 0.4, .sclera = 1.2, .upright_edges = 8.0, .detector = true};
    face.detail = 0.15;
    frame.faces = {face};
    // A second face whose close-up failed keeps its absent values.
    frame.faces.push_back(signals::FaceSignals{});
    const auto m = mapped(frame);
    EXPECT_LE(*m.faces[0].eye_left, 0.06);
    EXPECT_LE(*m.faces[0].eye_left_preview, 0.06);
    EXPECT_EQ(m.faces[0].eye_right, eye_opening(0.3, std::nullopt));
    EXPECT_EQ(m.faces[0].eye_right_preview, eye_opening(0.3));
    EXPECT_FALSE(m.faces[1].eye_left || m.faces[1].eye_right || m.faces[1].eye_left_preview);
    // The same pixels without a lid in sight (a soft, low-contrast or bespectacled open eye
    // lacks iris, sclera and edges too) and a wide outline: the landmarks' opening stands.
    frame.faces[0].eye_left_cues->lid = 0.6;
    EXPECT_EQ(mapped(frame).faces[0].eye_left, eye_opening(0.3, std::nullopt));
    EXPECT_EQ(mapped(frame).faces[0].eye_left_preview, eye_opening(0.3));
    // Smeared, defocused or soft (little detail) or without a detail figure: what the pixels
    // lack says nothing there, so without a lid in sight the landmarks alone; beside a lid
    // that shows, lid and pixels agree and the eye reads closed.
    for (const std::optional<double> detail : {std::optional<double>(0.05), std::optional<double>()}) {
        frame.faces[0].detail = detail;
        frame.faces[0].eye_left_cues->lid = 0.6;
        EXPECT_EQ(mapped(frame).faces[0].eye_left, eye_opening(0.3, std::nullopt));
        EXPECT_EQ(mapped(frame).faces[0].eye_left_preview, eye_opening(0.3));
        frame.faces[0].eye_left_cues->lid = 1.0;
        EXPECT_LE(*mapped(frame).faces[0].eye_left, 0.06);
        EXPECT_LE(*mapped(frame).faces[0].eye_left_preview, 0.06);
    }
    // A head tilted up to 30 degrees is read as an upright one (its eyes cut out level along
    // the eye line); tilted further, the landmarks alone.
    frame.faces[0].detail = 0.15;
    for (const double roll : {-0.1, 0.4, -0.52}) {
        frame.faces[0].roll = roll;
        EXPECT_LE(*mapped(frame).faces[0].eye_left, 0.06) << roll;
    }
    frame.faces[0].roll = 0.7;
    EXPECT_EQ(mapped(frame).faces[0].eye_left, eye_opening(0.3, std::nullopt));
}

TEST(CalibrationTest, ANarrowOutlineBesideAWideEyeIsNotClosedByPixelsAlone) {
    // Measured outlines: 0.28 reads wide, 0.20 narrow (under the closed-eye bounds). Both
    // eyes' pixels show nothing of an open eye (a soft or low-contrast eye), no lid unless set.
    ASSERT_GT(*eye_opening(0.28), 0.085);
    ASSERT_LT(*eye_opening(0.20), 0.075);
    const signals::EyeCues nothing_open{
        .iris = 0.0, .sclera = 0.7, .upright_edges = 2.0, .lid = 0.5, .detector = false};
    struct Case {
        const char* name;
        std::optional<double> left, right;
        double right_lid;
        bool right_closed;  // the right eye's openings read at the closed value
        double detail = 0.3;
    } cases[] = {
        {"narrow beside wide, no lid: its outline stands", 0.28, 0.20, 0.5, false},
        {"both narrow: closed", 0.20, 0.20, 0.5, true},
        {"narrow beside wide with a lid in sight: closed", 0.28, 0.20, 1.0, true},
        {"the only eye measured, narrow: closed", std::nullopt, 0.20, 0.5, true},
        // A face of little detail (soft or shaken) lacks an open eye's detail either way.
        {"both narrow on a soft face, no lid: outlines stand", 0.20, 0.20, 0.5, false, 0.1},
        {"the only eye, narrow, soft face, no lid: its outline stands", std::nullopt, 0.20, 0.5, false, 0.1},
        {"narrow on a soft face with a lid in sight: closed", 0.28, 0.20, 1.0, true, 0.1},
    };
    for (const Case& c : cases) {
        signals::FrameSignals frame;
        signals::FaceSignals face;
        face.eye_left = face.eye_left_preview = c.left;
        face.eye_right = face.eye_right_preview = c.right;
        face.eye_left_cues = face.eye_right_cues = nothing_open;
        face.eye_right_cues->lid = c.right_lid;
        face.detail = c.detail;
        frame.faces = {face};
        const auto m = mapped(frame).faces[0];
        ASSERT_TRUE(m.eye_right && m.eye_right_preview) << c.name;
        if (c.right_closed) {
            EXPECT_LE(*m.eye_right, 0.05) << c.name;
            EXPECT_LE(*m.eye_right_preview, 0.05) << c.name;
        } else {
            EXPECT_EQ(m.eye_right, eye_opening(0.20, std::nullopt)) << c.name;
            EXPECT_EQ(m.eye_right_preview, eye_opening(0.20)) << c.name;
        }
        // The wide eye keeps its outline whatever the other reads.
        if (c.left && *c.left > 0.25) {
            EXPECT_EQ(m.eye_left, eye_opening(*c.left, std::nullopt)) << c.name;
        }
    }
}

TEST(CalibrationTest, BothEyesWithoutALidAndFoundByTheCascadeReadOpenWhateverTheirOutline) {
    // A narrow-eyed person's open eyes: outlines under the closed-eye bounds, no lid in sight,
    // the eye cascade finds each eye, iris, sclera and edges middling (not plainly open).
    const auto strict = thresholds::Thresholds::make(thresholds::Strictness::strict, 0.2);
    ASSERT_LT(*eye_opening(0.19), 0.075);
    const signals::EyeCues narrow_open{.iris = 0.08, .sclera = 1.0, .upright_edges = 5.0, .lid = 0.7, .detector = true};
    struct Case {
        const char* name;
        double left_lid = 0.7;
        std::optional<bool> right_detector = true;
        double roll = 0.0;
        bool has_left_lid = true;
        bool open = false;  // both close-up openings read open in every preset
    } cases[] = {
        {"both eyes agree", 0.7, true, 0.0, true, true},
        {"tilted 25 degrees, within the levelled tilt", 0.7, true, 0.44, true, true},
        {"a lid in sight over one eye", 0.95, true, 0.0, true, false},
        {"the cascade finds no eye on one side", 0.7, false, 0.0, true, false},
        {"the cascade was not asked on one side", 0.7, std::nullopt, 0.0, true, false},
        {"one lid unread", 0.7, true, 0.0, false, false},
        {"tilted beyond the levelled tilt", 0.7, true, 0.7, true, false},
    };
    for (const Case& c : cases) {
        signals::FrameSignals frame;
        signals::FaceSignals face;
        face.eye_left = face.eye_right = 0.19;
        face.detail = 0.15;
        face.roll = c.roll;
        face.eye_left_cues = face.eye_right_cues = narrow_open;
        face.eye_left_cues->lid = c.has_left_lid ? std::optional<double>(c.left_lid) : std::nullopt;
        face.eye_right_cues->detector = c.right_detector;
        frame.faces = {face};
        EXPECT_EQ(open_pair(face), c.open) << c.name;
        const auto m = mapped(frame).faces[0];
        ASSERT_TRUE(m.eye_left && m.eye_right) << c.name;
        EXPECT_EQ(*m.eye_left > strict.eyes_closed_opening && *m.eye_right > strict.eyes_closed_opening, c.open)
            << c.name;
        EXPECT_LE(*m.eye_left, 1.0);
    }
    // An eye that was not measured stays unmeasured.
    signals::FrameSignals frame;
    signals::FaceSignals face;
    face.eye_right = 0.19;
    face.eye_left_cues = face.eye_right_cues = narrow_open;
    frame.faces = {face};
    const auto m = mapped(frame).faces[0];
    EXPECT_FALSE(m.eye_left);
    EXPECT_GT(*m.eye_right, strict.eyes_closed_opening);
}

TEST(CalibrationTest, ALidOverOneEyeNarrowsOnlyThatEyesOutlineForItsPixels) {
    // Open eyes behind glasses: a lens's glint over the right eye reads as a lit lid, and the
    // face's lid brightness is its brighter eye's. Neither eye shows an open eye's detail
    // through the lens. The left eye's own outline reads open, its own lid none.
    const signals::EyeCues through_glass{
        .iris = 0.05, .sclera = 0.95, .upright_edges = 3.6, .lid = 0.7, .detector = false};
    ASSERT_GT(*eye_opening(0.24, 0.7), 0.085);
    ASSERT_LE(*eye_opening(0.24, 1.0), 0.085);
    signals::FrameSignals frame;
    signals::FaceSignals face;
    face.eye_left = face.eye_right = 0.24;
    face.eye_left_preview = face.eye_right_preview = 0.24;
    face.eye_left_cues = face.eye_right_cues = through_glass;
    face.eye_right_cues->lid = 1.0;
    face.lid_brightness = 1.0;
    face.detail = 0.25;
    frame.faces = {face};
    const auto m = mapped(frame).faces[0];
    const auto balanced = thresholds::Thresholds::make(thresholds::Strictness::balanced, 0.2);
    ASSERT_TRUE(m.eye_left && m.eye_right);
    EXPECT_LE(*m.eye_right, 0.05);
    EXPECT_GT(*m.eye_left, balanced.eyes_closed_opening);
    EXPECT_FALSE(eyes_read_closed(face));
    // With the lid in sight over both eyes, both close.
    face.eye_left_cues->lid = 1.0;
    frame.faces = {face};
    const auto both = mapped(frame).faces[0];
    EXPECT_LE(*both.eye_left, 0.05);
    EXPECT_LE(*both.eye_right, 0.05);
    EXPECT_TRUE(eyes_read_closed(face));
}

TEST(CalibrationTest, TheEyesPixelsReadAFaceClosedAsTheMappingDoes) {
    // Both eyes show nothing of an open eye; what else is in sight decides.
    struct Case {
        const char* name;
        double detail, lid, outline;  // outline: both eyes' measured openings
        bool closed;
    } cases[] = {
        {"detailed face, lids in sight", 0.3, 1.0, 0.3, true},
        {"detailed face, narrow outlines, no lid", 0.3, 0.5, 0.2, true},
        {"detailed face, wide outlines, no lid", 0.3, 0.5, 0.3, false},
        {"soft face, lids in sight", 0.1, 1.0, 0.3, true},
        {"soft face, narrow outlines, no lid", 0.1, 0.5, 0.2, false},
        {"soft face, wide outlines, no lid", 0.1, 0.5, 0.3, false},
    };
    for (const Case& c : cases) {
        signals::FaceSignals face;
        face.eye_left = face.eye_right = c.outline;
        face.eye_left_cues = face.eye_right_cues =
            signals::EyeCues{.iris = 0.0, .sclera = 0.7, .upright_edges = 2.0, .lid = c.lid, .detector = false};
        face.detail = c.detail;
        EXPECT_EQ(eyes_read_closed(face), c.closed) << c.name;
        // An eye plainly open beside it: not closed.
        face.eye_right_cues = signals::EyeCues{.iris = 0.4, .sclera = 1.2, .upright_edges = 8.0, .detector = true};
        EXPECT_FALSE(eyes_read_closed(face)) << c.name;
    }
}

TEST(CalibrationTest, AnEyesPixelsLowerItsOpeningOnlyBesideALidOrANarrowOutline) {
    const double nan = std::nan("");
    struct Case {
        const char* name;
        std::optional<double> mapped, evidence;
        bool lid;
        std::optional<double> outline;
        double lo, hi;
    } cases[] = {
        {"nothing of an open eye, wide outline, no lid", 0.2, 0.1, false, 0.2, 0.2, 0.2},
        {"nothing of an open eye beside a lid", 0.2, 0.1, true, 0.2, 0.0, 0.06},
        {"nothing of an open eye, narrow outline", 0.08, 0.1, false, 0.08, 0.0, 0.06},
        {"little of an open eye beside a lid: lowered", 0.2, 0.4, true, 0.2, 0.075, 0.08},
        {"little of an open eye, no lid", 0.2, 0.4, false, 0.2, 0.2, 0.2},
        {"plainly open under a closed outline, no lid", 0.02, 0.95, false, 0.02, 0.075, 0.08},
        {"no evidence", 0.2, std::nullopt, true, 0.2, 0.2, 0.2},
        {"evidence not a number", 0.2, nan, true, 0.2, 0.2, 0.2},
        {"outline not a number", 0.2, 0.1, false, nan, 0.2, 0.2},
    };
    for (const Case& c : cases) {
        const auto y = bounded_opening(c.mapped, c.evidence, true, c.lid, c.outline);
        ASSERT_TRUE(y) << c.name;
        EXPECT_GE(*y, c.lo) << c.name;
        EXPECT_LE(*y, c.hi) << c.name;
    }
    EXPECT_EQ(bounded_opening(std::nullopt, 0.1, true, true, 0.2), std::nullopt);
    EXPECT_EQ(bounded_opening(nan, 0.1, true, true, 0.2), std::nullopt);
    // The lid shows from a brightness over the skin below the eye; an absent or unreadable
    // figure shows none.
    EXPECT_TRUE(lid_shows(signals::EyeCues{.lid = 1.1}));
    EXPECT_FALSE(lid_shows(signals::EyeCues{.lid = 0.7}));
    EXPECT_FALSE(lid_shows(signals::EyeCues{.lid = nan}));
    EXPECT_FALSE(lid_shows(signals::EyeCues{}));
    EXPECT_FALSE(lid_shows(std::nullopt));
}

TEST(CalibrationTest, AFaceSmearedAlongOneDirectionReadsSmearedWhateverItsOwnDetail) {
    const double nan = std::nan("");
    const double smear = thresholds::Thresholds::make(thresholds::Strictness::balanced, 0.2).smear_detail;
    // Detail spread evenly (sharp, defocused or a soft face): the detail itself.
    EXPECT_DOUBLE_EQ(*smear_bounded_detail(0.3, 0.9), 0.3);
    EXPECT_DOUBLE_EQ(*smear_bounded_detail(0.09, 0.25), 0.09);
    // Most of it gone along one direction: at or under the smear bound, a detailed face too.
    for (const auto& [weakest, strongest] : {std::pair{0.06, 0.5}, std::pair{0.3, 2.5}, std::pair{0.004, 0.1}})
        EXPECT_LE(*smear_bounded_detail(weakest, strongest), smear) << weakest << " " << strongest;
    // Without the strongest direction, or with none to compare, the detail stands; an absent
    // or unreadable detail stays absent.
    EXPECT_DOUBLE_EQ(*smear_bounded_detail(0.05, std::nullopt), 0.05);
    EXPECT_DOUBLE_EQ(*smear_bounded_detail(0.05, 0.0), 0.05);
    EXPECT_DOUBLE_EQ(*smear_bounded_detail(0.05, nan), 0.05);
    EXPECT_EQ(smear_bounded_detail(std::nullopt, 0.5), std::nullopt);
    EXPECT_EQ(smear_bounded_detail(nan, 0.5), std::nullopt);
    // Never falling as the detail rises, never negative.
    double last = -1;
    for (double d = 0; d <= 0.5; d += 0.001) {
        const double y = *smear_bounded_detail(d, 0.5);
        EXPECT_GE(y, last) << d;
        EXPECT_GE(y, 0.0);
        last = y;
    }
    // The mapping keeps the spread it read the smear from, for the shoot to read against the
    // person's other faces: the measured one, before the detail is bounded.
    signals::FrameSignals frame;
    signals::FaceSignals face;
    face.detail = 0.06;
    face.detail_strongest = 0.5;
    frame.faces = {face, signals::FaceSignals{}};
    const auto read = mapped(frame);
    EXPECT_LE(*read.faces[0].detail, smear);
    EXPECT_DOUBLE_EQ(*read.faces[0].detail_spread, 0.12);
    EXPECT_EQ(read.faces[1].detail_spread, std::nullopt);
    EXPECT_EQ(detail_spread(0.05, 0.0), std::nullopt);
    EXPECT_DOUBLE_EQ(*detail_spread(0.6, 0.5), 1.0);
}

TEST(CalibrationTest, WhereTheEyeStateModelIsSureItDecidesTheFacesOpenings) {
    const auto preset = [](thresholds::Strictness s) { return thresholds::Thresholds::make(s, 0.2); };
    const auto strict = preset(thresholds::Strictness::strict), balanced = preset(thresholds::Strictness::balanced),
               lenient = preset(thresholds::Strictness::lenient);
    const auto reading = [](double open, double lowered, double closed) {
        return signals::EyeCues{.state_open = open, .state_lowered = lowered, .state_closed = closed};
    };
    const auto lit = [](signals::EyeCues c) {
        c.lid = 1.0;
        return c;
    };
    struct Case {
        const char* name;
        std::optional<signals::EyeCues> left, right;
        ModelRead read;
        // How the face reads blurred: not at all, by its re-blur, by its eyes' blur width alone
        // (a defocus the re-blur misses), or that width on a face whose fine detail shows.
        // A dark face (measured luma 50) or a lit one (120) of a strong defocus's little detail
        // (0.05) or a sharp dark face's (0.12), its eyes re-blurring steeply (the grain).
        enum class Blur {
            none,
            reblur,
            reblur_detailed,
            wide,
            wide_detailed,
            dark_defocus,
            lit_defocus,
            dark_sharp
        } blur = Blur::none;
    } cases[] = {
        {"both eyes closed", reading(0.05, 0.05, 0.9), reading(0.1, 0.1, 0.8), ModelRead::closed},
        {"one eye read, closed", reading(0.05, 0.05, 0.9), std::nullopt, ModelRead::closed},
        {"one eye plainly closed, the other unsure: the mean", reading(0.0, 0.0, 1.0), reading(0.5, 0.2, 0.3),
         ModelRead::closed},
        {"one closed, one open: unsure", reading(0.05, 0.05, 0.9), reading(0.9, 0.05, 0.05), ModelRead::unsure},
        // The model reads an open eye surely closed now and then (a bearded usher's, 0.9986, beside
        // his other eye's 0.66 open): one eye alone does not close a face.
        {"one eye surely closed, the other open", reading(0.0002, 0.0012, 0.9986), reading(0.657, 0.342, 0.0006),
         ModelRead::unsure},
        {"both open", reading(0.9, 0.05, 0.05), reading(0.8, 0.1, 0.1), ModelRead::open},
        {"both open, a lid in sight over one of them", lit(reading(0.9, 0.05, 0.05)), reading(0.8, 0.1, 0.1),
         ModelRead::open},
        {"both lowered", reading(0.2, 0.7, 0.1), reading(0.1, 0.6, 0.3), ModelRead::lowered},
        {"no reading", signals::EyeCues{}, std::nullopt, ModelRead::unsure},
        {"neither open nor lowered, but plainly not closed", reading(0.5, 0.4, 0.1), reading(0.4, 0.5, 0.1),
         ModelRead::not_closed},
        {"unsure between open and closed", reading(0.5, 0.1, 0.4), reading(0.4, 0.2, 0.4), ModelRead::unsure},
        // A blurred face's eye lacks an iris and a white whether open or not: only a lid in sight
        // lets its reading count.
        {"blurred face, closed reading, no lid in sight", reading(0.05, 0.05, 0.9), reading(0.1, 0.1, 0.8),
         ModelRead::unsure, Case::Blur::reblur},
        {"blurred face, open reading, no lid in sight", reading(0.9, 0.05, 0.05), reading(0.8, 0.1, 0.1),
         ModelRead::not_closed, Case::Blur::reblur},
        // A soft-skinned face reads as plainly blurred untouched, and the model still reads its
        // eyes: both surely closed close it.
        {"blurred face, both eyes surely closed, no lid in sight", reading(0.02, 0.01, 0.96), reading(0.0, 0.01, 0.99),
         ModelRead::closed, Case::Blur::reblur},
        {"a defocus only the blur width shows, both eyes surely closed", reading(0.02, 0.01, 0.96),
         reading(0.0, 0.01, 0.99), ModelRead::closed, Case::Blur::wide},
        {"blurred face, one eye surely closed, no lid in sight", reading(0.0, 0.01, 0.99), reading(0.3, 0.1, 0.6),
         ModelRead::unsure, Case::Blur::reblur},
        {"eyes re-blurring little on a face whose detail shows, closed reading", reading(0.05, 0.05, 0.9),
         reading(0.1, 0.1, 0.8), ModelRead::closed, Case::Blur::reblur_detailed},
        {"a defocus only the blur width shows, closed reading, no lid in sight", reading(0.05, 0.05, 0.9),
         reading(0.1, 0.1, 0.8), ModelRead::unsure, Case::Blur::wide},
        {"as wide a blur over a face whose detail shows (shut lids), closed reading", reading(0.05, 0.05, 0.9),
         reading(0.1, 0.1, 0.8), ModelRead::closed, Case::Blur::wide_detailed},
        // A dark face's eyes tell nothing of their focus (the grain keeps their re-blur steep):
        // its little detail alone says a strong defocus, whose open eyes the model may read closed.
        {"a dark defocus, closed reading, no lid in sight", reading(0.04, 0.11, 0.85), reading(0.05, 0.16, 0.79),
         ModelRead::unsure, Case::Blur::dark_defocus},
        {"a dark defocus, both eyes surely closed, no lid in sight", reading(0.02, 0.08, 0.90),
         reading(0.01, 0.05, 0.94), ModelRead::unsure, Case::Blur::dark_defocus},
        {"a lit face as little detailed, closed reading", reading(0.04, 0.11, 0.85), reading(0.05, 0.16, 0.79),
         ModelRead::closed, Case::Blur::lit_defocus},
        {"a dark face of a sharp face's detail, closed reading", reading(0.04, 0.11, 0.85), reading(0.05, 0.16, 0.79),
         ModelRead::closed, Case::Blur::dark_sharp},
        {"both open, lids in sight over both (a lowered lid, a lens's glare)", lit(reading(0.9, 0.05, 0.05)),
         lit(reading(0.8, 0.1, 0.1)), ModelRead::not_closed},
        {"blurred face, closed reading, lids in sight", lit(reading(0.05, 0.05, 0.9)), lit(reading(0.1, 0.1, 0.8)),
         ModelRead::closed, Case::Blur::reblur},
        {"a defocus only the blur width shows, closed reading, lids in sight", lit(reading(0.05, 0.05, 0.9)),
         lit(reading(0.1, 0.1, 0.8)), ModelRead::closed, Case::Blur::wide},
    };
    for (const Case& c : cases) {
        signals::FrameSignals frame;
        signals::FaceSignals face;
        // A face whose fine detail shows, its outline read as wide open on one side and shut on
        // the other.
        face.eye_reblur = c.blur == Case::Blur::reblur || c.blur == Case::Blur::reblur_detailed ? 0.12 : 0.3;
        if (c.blur == Case::Blur::wide || c.blur == Case::Blur::wide_detailed) face.eye_blur = 5.5;
        if (c.blur == Case::Blur::wide_detailed || c.blur == Case::Blur::reblur_detailed) face.detail = 0.2;
        if (c.blur == Case::Blur::dark_defocus || c.blur == Case::Blur::lit_defocus ||
            c.blur == Case::Blur::dark_sharp) {
            face.eye_reblur = 0.45;
            face.luma = c.blur == Case::Blur::lit_defocus ? 120.0 : 50.0;
            face.detail = c.blur == Case::Blur::dark_sharp ? 0.12 : 0.05;
        }
        face.eye_left = face.eye_left_preview = 0.4;
        face.eye_right = face.eye_right_preview = 0.1;
        face.eye_left_cues = c.left;
        face.eye_right_cues = c.right;
        EXPECT_EQ(model_read(face), c.read) << c.name;
        frame.faces = {face};
        const auto m = mapped(frame).faces[0];
        ASSERT_TRUE(m.eye_left && m.eye_right && m.eye_left_preview && m.eye_right_preview) << c.name;
        const double widest = std::max({*m.eye_left, *m.eye_right, *m.eye_left_preview, *m.eye_right_preview});
        const double close_up = std::max(*m.eye_left, *m.eye_right);
        switch (c.read) {
            case ModelRead::closed:
                // Closed in every preset, and read so by the opening's fit.
                EXPECT_LE(widest, lenient.eyes_closed_opening) << c.name;
                EXPECT_TRUE(eyes_read_closed(face)) << c.name;
                break;
            case ModelRead::lowered:
                // Half-closed, not closed, with the balanced preset; closed with the strict one.
                EXPECT_GT(widest, balanced.eyes_closed_opening) << c.name;
                EXPECT_LE(close_up, balanced.eyes_half_opening) << c.name;
                EXPECT_LE(widest, strict.eyes_closed_opening) << c.name;
                EXPECT_FALSE(eyes_read_closed(face)) << c.name;
                break;
            case ModelRead::open:
                // Each close-up opening open in every preset, whatever its outline said.
                EXPECT_GT(std::min(*m.eye_left, *m.eye_right), strict.eyes_closed_opening) << c.name;
                EXPECT_GT(std::min(*m.eye_left, *m.eye_right), strict.eyes_half_opening) << c.name;
                EXPECT_FALSE(eyes_read_closed(face)) << c.name;
                break;
            case ModelRead::not_closed:
                // Never closed with the balanced preset, whatever the outline.
                EXPECT_GT(close_up, balanced.eyes_closed_opening) << c.name;
                EXPECT_FALSE(eyes_read_closed(face)) << c.name;
                break;
            case ModelRead::unsure:
                // The outlines' own mapping.
                signals::FaceSignals plain = face;
                plain.eye_left_cues.reset();
                plain.eye_right_cues.reset();
                signals::FrameSignals alone;
                alone.faces = {plain};
                EXPECT_EQ(m.eye_left, mapped(alone).faces[0].eye_left) << c.name;
                EXPECT_EQ(m.eye_right, mapped(alone).faces[0].eye_right) << c.name;
                break;
        }
    }
    // A lid in sight over both eyes: a lowered lid leaves the pupil below it, so a reading of
    // open eyes does not widen them; the lids' own evidence reads them narrower.
    signals::FrameSignals frame;
    signals::FaceSignals face;
    face.eye_left = face.eye_right = 0.1;
    face.eye_left_cues = face.eye_right_cues = lit(reading(0.9, 0.05, 0.05));
    face.lid_brightness = 1.0;
    frame.faces = {face};
    EXPECT_LE(std::max(*mapped(frame).faces[0].eye_left, *mapped(frame).faces[0].eye_right),
              balanced.eyes_half_opening);
}

TEST(CalibrationTest, ABlurWidthReadsOnTheRulesScaleAndBack) {
    double last = 1;
    for (const double blur : {0.0, 0.5, 2.0, 3.4, 5.0, 7.0, 10.0, 12.0}) {
        const auto s = blur_sharpness(blur);
        ASSERT_TRUE(s) << blur;
        EXPECT_LT(*s, last) << "narrower reads sharper: " << blur;
        last = *s;
        const auto back = blur_of_sharpness(s);
        ASSERT_TRUE(back) << blur;
        EXPECT_NEAR(*back, blur, 1e-9);
    }
    // A strong defocus (a 12 px disk reads 6 and more) is a blur in every preset.
    const auto strict = thresholds::Thresholds::make(thresholds::Strictness::strict, 0.2);
    EXPECT_LE(*blur_sharpness(6.5), strict.blur_sharpness);
    for (const double bad : {-1.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
        EXPECT_EQ(blur_sharpness(bad), std::nullopt) << bad;
    EXPECT_EQ(blur_sharpness(std::nullopt), std::nullopt);
}

// Every face whose eyes and brows give a blur width is read by it, a dark one too; at a grainy
// ISO a dark face's width is widened by what its grain narrows, and a nearly black face keeps its
// eyes' variance.
TEST(CalibrationTest, AFaceIsReadByItsBlurWidthUnlessNearlyBlack) {
    const auto t = thresholds::Thresholds::make(thresholds::Strictness::balanced, 0.2);
    struct Case {
        const char* what;
        double luma;  // measured, before face_luma
        std::uint32_t iso;
        std::optional<double> width;  // the width read, or the variance kept
    };
    const Case cases[] = {
        {"lit", 120, 200, 3.0},
        {"lit at ISO 1600", 120, 1600, 3.0},
        {"dark", 30, 200, 3.0},
        {"dark at ISO 800", 30, 800, 3.0},
        {"dark at ISO 1600", 30, 1600, 3.3},
        {"nearly black", 4, 200, std::nullopt},
    };
    ASSERT_LE(*face_luma(30), thresholds::kDarkFaceLuma);
    ASSERT_GT(*face_luma(120), thresholds::kDarkFaceLuma);
    for (const auto& c : cases) {
        signals::FrameSignals frame;
        frame.iso = c.iso;
        signals::FaceSignals face;
        face.luma = c.luma;
        face.eye_blur = 3.0;
        face.eye_sharp = 1.2 * 30 * 30;
        face.eye_contrast = 30;
        frame.faces = {face};
        const auto read = mapped(frame);
        const auto& m = read.faces[0];
        if (!c.width) {
            EXPECT_EQ(m.eye_contrast, 30) << c.what;
            continue;
        }
        EXPECT_EQ(m.eye_contrast, 1.0) << c.what;
        const double noise = c.iso > t.iso_limit ? t.iso_noise_factor : 1.0;
        EXPECT_NEAR(*m.eye_sharp, *blur_sharpness(*c.width) * noise, 1e-12) << c.what;
    }
}

// A face against its person's sharp faces of its size: what a photographer sees is the blur
// it adds to theirs, however soft the photograph of that person.
TEST(CalibrationTest, AFaceReadsTheBlurItAddsToItsPersonsSharpFaces) {
    const auto t = thresholds::Thresholds::make(thresholds::Strictness::balanced, 0.2);
    const auto read = [](double blur, double reference) {
        return *person_blur_sharpness(blur_sharpness(blur), reference);
    };
    struct Case {
        const char* what;
        double blur, reference;
        double at_least, at_most;
    };
    const Case cases[] = {
        {"as sharp as a detailed person's sharp faces", 2.5, 2.5, t.soft_face_sharpness, 1},
        {"a tenth wider (a slight shake)", 2.75, 2.5, t.blur_sharpness, 1},
        {"a quarter wider (a mild defocus)", 3.1, 2.5, 0, t.blur_sharpness},
        {"twice as wide (a strong defocus)", 5.0, 2.5, 0, t.blur_sharpness * t.relative_sharpness},
        // A soft photograph's sharp face reads sharp, not blurred as its width alone would.
        {"as sharp as a soft person's sharp faces", 5.2, 5.2, t.soft_face_sharpness, 1},
        {"a quarter wider than a soft person's", 6.5, 5.2, 0, t.blur_sharpness},
        // Blurs add in quadrature: a mild defocus (about 2.6 px) widens a soft person's face by a
        // tenth only, and is still the blur it is; a slight shake there stays sharp.
        {"a mild defocus on a soft person's face", 5.8, 5.2, 0, t.blur_sharpness},
        {"a slight shake on a soft person's face", 5.26, 5.2, t.soft_face_sharpness, 1},
        // A person seen only blurred does not read sharp.
        {"as blurred as every face of the person", 8.0, 8.0, 0, t.soft_face_sharpness},
        // A high ISO's grain narrows a sharp face's width under a pixel or so: sharp faces of one
        // person at such widths read alike, however far apart their ratio, and a blur still shows.
        {"a grainy sharp face beside a grainier one", 0.7, 0.4, t.soft_face_sharpness, 1},
        {"a sharp face beside a grainy reference", 1.6, 0.3, t.soft_face_sharpness, 1},
        {"a mild defocus beside a grainy reference", 3.0, 0.4, 0, t.blur_sharpness},
    };
    for (const auto& c : cases) {
        const double s = read(c.blur, c.reference);
        EXPECT_GE(s, c.at_least) << c.what;
        EXPECT_LE(s, c.at_most) << c.what;
    }
    // Two faces of one burst, each read against the other: the narrower never reads the less
    // sharp, wherever their widths lie beside the bound of a sharp reference.
    for (double narrow = 1.5; narrow < 9.0; narrow += 0.05)
        for (const double step : {0.02, 0.1, 0.3}) {
            const double wide = narrow + step;
            EXPECT_GE(read(narrow, wide), read(wide, narrow)) << narrow << " beside " << wide;
        }
    EXPECT_LT(*blur_sharpness(5.2), t.soft_face_sharpness) << "alone, the soft person's width reads soft";
    // Without a usable reference, or without a reading, nothing changes.
    EXPECT_EQ(person_blur_sharpness(0.12, 0), 0.12);
    EXPECT_EQ(person_blur_sharpness(0.12, std::numeric_limits<double>::quiet_NaN()), 0.12);
    EXPECT_EQ(person_blur_sharpness(std::nullopt, 3.0), std::nullopt);
}

}  // namespace
}  // namespace folio_harbor::culling_engine::calibration
