#include "culling_engine/decide.hpp"
#include "culling_engine/calibration.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <span>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "culling_engine/calibration.hpp"
#include "culling_engine/frame_builder.hpp"
#include "json/record.hpp"

namespace folio_harbor::culling_engine::decide {
namespace {

using test::Face;
using test::Frame;
using thresholds::Learned;
using thresholds::Strictness;

constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(CaptureOrder, TimeThenNameBytesThenInputOrder) {
    const std::vector<FrameSignals> frames = {
        Frame("b", 10.0),          Frame("z", std::nullopt).modified_ms(5000),  // 5 s from its file time
        Frame("a", 10.0).iso(100), Frame("a", 10.0).iso(200),
        Frame("ab", 10.0),         Frame("c", -kInf),
    };
    EXPECT_EQ(capture_order(frames), (std::vector<std::size_t>{5, 1, 2, 3, 4, 0}));
    EXPECT_TRUE(capture_order({}).empty());
}

TEST(FacePredicates, JudgedSmearedAndSharpness) {
    const auto t = test::balanced();
    const std::vector<FaceSignals> faces = {Face().quality(0.15).px(150), Face().quality(0.1499).px(900),
                                            Face().quality(0.9).px(149), Face().quality(std::nullopt)};
    EXPECT_EQ(judged_faces(faces, t), (std::vector<std::size_t>{0}));

    struct Case {
        const char* name;
        std::vector<FaceSignals> faces;
        std::vector<std::size_t> smeared;
    };
    const std::vector<Case> cases = {
        {"a judged face at or below the smear detail", {Face().detail(0.015)}, {0}},
        {"a judged face above it", {Face().detail(0.016)}, {}},
        {"a judged face without detail", {Face().detail(std::nullopt)}, {}},
        {"a small face does not count", {Face().detail(0.01), Face().px(100).detail(0.5)}, {0}},
        {"a large unjudged face with detail spoils it", {Face().detail(0.01), Face().quality(0.1).detail(0.03)}, {}},
        {"large unjudged faces alone", {Face().quality(std::nullopt).detail(0.01), Face().px(90).detail(0.01)}, {0}},
    };
    for (const auto& c : cases) EXPECT_EQ(smeared_faces(c.faces, t), c.smeared) << c.name;

    // Eye sharpness over the squared contrast, divided by the noise factor above the ISO limit.
    FrameSignals frame =
        Frame().face(Face().sharp(0.2, 2.0)).face(Face().sharp(0.04, 0.5)).face(Face().quality(0.1).sharp(9.0));
    EXPECT_DOUBLE_EQ(*frame_sharpness(frame, t), 0.05);
    frame.iso = 400;
    EXPECT_DOUBLE_EQ(*frame_sharpness(frame, t), 0.05 / 1.4);
    frame.iso = 250;
    EXPECT_DOUBLE_EQ(*frame_sharpness(frame, t), 0.05);
    EXPECT_FALSE(frame_sharpness(Frame().face(Face().sharp(std::nullopt)), t));

    // Absent openings count as open; a negative close-up left eye counts as 0.
    EXPECT_DOUBLE_EQ(maximal_opening(Face().eyes(0.05)), 0.05);
    EXPECT_DOUBLE_EQ(maximal_opening(Face().eyes(0.05).preview_eyes(0.05, std::nullopt)), 1.0);
    EXPECT_DOUBLE_EQ(maximal_opening(Face().eyes(-0.5, -0.5)), 0.0);
}

TEST(PrintDistance, EuclideanOrInfinite) {
    const std::vector<float> zero{0, 0, 0, 0}, far{3, 4, 0, 0}, shorter{3, 4};
    EXPECT_DOUBLE_EQ(print_distance(zero, far), 5.0);
    EXPECT_DOUBLE_EQ(print_distance(far, far), 0.0);
    EXPECT_EQ(print_distance(zero, shorter), kInf);
    EXPECT_EQ(print_distance({}, {}), kInf);
    // A long print, beside a plain double sum of the single-precision differences.
    std::vector<float> a(515), b(515);
    double plain = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        a[i] = static_cast<float>(std::sin(0.1 * static_cast<double>(i)));
        b[i] = static_cast<float>(std::cos(0.07 * static_cast<double>(i)));
        const double d = static_cast<double>(a[i] - b[i]);
        plain += d * d;
    }
    EXPECT_NEAR(print_distance(a, b), std::sqrt(plain), 1e-12);
    // Whatever instructions the processor offers, the sums run in eight interleaved lanes,
    // added up in one fixed order, then the tail: the same bits as this plain form.
    double lane[8] = {};
    std::size_t k = 0;
    for (; k < a.size() / 8 * 8; ++k) {
        const double d = static_cast<double>(a[k] - b[k]);
        lane[k % 8] += d * d;
    }
    double sum = ((lane[0] + lane[1]) + (lane[2] + lane[3])) + ((lane[4] + lane[5]) + (lane[6] + lane[7]));
    for (; k < a.size(); ++k) {
        const double d = static_cast<double>(a[k] - b[k]);
        sum += d * d;
    }
    EXPECT_EQ(print_distance(a, b), std::sqrt(sum));
    EXPECT_EQ(print_distance(a, b), print_distance(b, a));
}

// Two frames at the default series distance: print distance, focal length and faces.
TEST(SameMoment, PrintFocalAndFaceAgreement) {
    const auto t = test::balanced();
    const Face here = Face().at(0.4, 0.3, 0.2);
    struct Case {
        const char* name;
        FrameSignals a, b;
        bool same;
    };
    const std::vector<Case> cases = {
        {"no faces, print 0.25 apart", Frame().print(0), Frame().print(0.25), true},
        {"no faces, print 0.31 apart", Frame().print(0), Frame().print(0.31), false},
        {"focal lengths differ", Frame().print(0).focal(35), Frame().print(0).focal(50), false},
        {"one focal length unknown", Frame().print(0).focal(35), Frame().print(0), false},
        {"same focal length", Frame().print(0).focal(35), Frame().print(0).focal(35), true},
        // A face missed in one frame: the pictures alone decide, as closely as one moment's.
        {"a judged face against no faces, print 0.15 apart", Frame().print(0).face(here), Frame().print(0.15), true},
        {"a judged face against no faces, print 0.25 apart", Frame().print(0).face(here), Frame().print(0.25), false},
        {"a judged face against no faces, focal lengths differ", Frame().print(0).face(here).focal(35),
         Frame().print(0).focal(50), false},
        // One of two people's faces missed in one frame: the same, as closely as one moment's.
        {"one of two faces missed, print 0.15 apart", Frame().print(0).face(here).face(Face().at(0.7, 0.3, 0.2)),
         Frame().print(0.15).face(here), true},
        {"one of two faces missed, the other way round", Frame().print(0.15).face(here),
         Frame().print(0).face(here).face(Face().at(0.7, 0.3, 0.2)), true},
        {"one of two faces missed, print 0.25 apart", Frame().print(0).face(here).face(Face().at(0.7, 0.3, 0.2)),
         Frame().print(0.25).face(here), false},
        {"one of two faces missed and the other moved", Frame().print(0).face(here).face(Face().at(0.7, 0.3, 0.2)),
         Frame().print(0.1).face(Face().at(0.48, 0.3, 0.2)), false},
        {"each frame has a face the other lacks", Frame().print(0).face(here).face(Face().at(0.7, 0.3, 0.2)),
         Frame().print(0.1).face(here).face(Face().at(0.1, 0.6, 0.2)), false},
        {"the face moved 0.075 (within 0.375 face widths)", Frame().print(0).face(here),
         Frame().print(0).face(Face().at(0.475, 0.3, 0.2)), true},
        {"the face moved 0.08", Frame().print(0).face(here), Frame().print(0).face(Face().at(0.48, 0.3, 0.2)), false},
        {"the face grew by e^0.2", Frame().print(0).face(here),
         Frame().print(0).face(Face().at(0.4, 0.3, 0.2 * std::exp(0.2))), true},
        {"the face grew by e^0.25", Frame().print(0).face(here),
         Frame().print(0).face(Face().at(0.4, 0.3, 0.2 * std::exp(0.25))), false},
        {"smeared faces allow a wider print distance", Frame().print(0).face(Face(here).detail(0.01)),
         Frame().print(0.8).face(here), true},
        {"but not beyond the smeared distance", Frame().print(0).face(Face(here).detail(0.01)),
         Frame().print(0.9).face(here), false},
        {"a smeared face must be matched", Frame().print(0).face(Face(here).detail(0.01)),
         Frame().print(0.1).face(Face().at(0.1, 0.6, 0.2)), false},
        {"a smeared face against no faces", Frame().print(0).face(Face(here).detail(0.01)), Frame().print(0), false},
        // A smear widens the box found around its face.
        {"a smeared face e^0.3 wider than the sharp one", Frame().print(0).face(Face(here).detail(0.01)),
         Frame().print(0).face(Face().at(0.4, 0.3, 0.2 / std::exp(0.3))), true},
        {"a smeared face e^0.35 wider", Frame().print(0).face(Face(here).detail(0.01)),
         Frame().print(0).face(Face().at(0.4, 0.3, 0.2 / std::exp(0.35))), false},
    };
    for (const auto& c : cases) EXPECT_EQ(same_moment(c.a, c.b, t), c.same) << c.name;
}

// From six faces on, a small unmatched face is not held against the same moment.
TEST(SameMoment, CrowdOfFacesForgivesSmallUnmatchedFaces) {
    const auto t = test::balanced();
    auto a = Frame().print(0).face(Face().at(0.1, 0.1, 0.1)).face(Face().at(0.5, 0.1, 0.1));
    auto b = Frame().print(0).face(Face().at(0.1, 0.1, 0.1)).face(Face().at(0.5, 0.1, 0.1));
    b.face(Face().at(0.1, 0.6, 0.1));  // judged, nowhere in a
    for (double x : {0.3, 0.4, 0.5, 0.6}) b.face(Face().at(x, 0.85, 0.05).quality(0.1));
    const FrameSignals seven = b;
    EXPECT_EQ(seven.faces.size(), 7u);

    // a's small third face is unmatched; with seven faces in b it is forgiven.
    const FrameSignals small = FrameSignals(a.face(Face().at(0.85, 0.4, 0.05)));
    EXPECT_TRUE(same_moment(small, seven, t));
    FrameSignals five = seven;
    five.faces.resize(5);
    EXPECT_FALSE(same_moment(small, five, t));
    // A face wider than the narrowest one there still counts.
    FrameSignals wider = small;
    wider.faces[2].rect.width = 0.06;
    EXPECT_FALSE(same_moment(wider, seven, t));
}

TEST(SamePicture, FaceForFaceWithinTheTwinTolerances) {
    const auto t = test::balanced();
    const Face left = Face().at(0.1, 0.3, 0.2).mouth(0.1).pose(0.1, 0.0, 0.0);
    const Face right = Face().at(0.6, 0.3, 0.2).mouth(0.1).pose(0.1, 0.0, 0.0);
    const FrameSignals a = Frame().print(0).face(left).face(right);
    struct Case {
        const char* name;
        FrameSignals b;
        bool same;
    };
    const std::vector<Case> cases = {
        {"identical", a, true},
        {"faces listed the other way round", Frame().print(0.125).face(right).face(left), true},
        {"print beyond the unscaled series distance", Frame().print(0.21).face(left).face(right), false},
        {"a face moved 0.06 (tolerance 0.05)", Frame().print(0).face(Face(left).at(0.16, 0.3, 0.2)).face(right), false},
        {"mouth 0.09 apart", Frame().print(0).face(Face(left).mouth(0.19)).face(right), false},
        {"yaw 0.13 apart", Frame().print(0).face(Face(left).pose(0.23, 0.0, 0.0)).face(right), false},
        {"an absent yaw counts as 0", Frame().print(0).face(Face(left).pose(std::nullopt, 0.0, 0.0)).face(right), true},
        {"one judged face fewer", Frame().print(0).face(left).face(Face(right).quality(0.1)), false},
    };
    for (const auto& c : cases) EXPECT_EQ(same_picture(a, c.b, t), c.same) << c.name;
    EXPECT_TRUE(same_picture(Frame().print(0), Frame().print(0.1), t)) << "no judged faces on either side";
}

std::vector<std::uint32_t> series_in_input_order(const std::vector<FrameSignals>& frames) {
    const auto order = capture_order(frames);
    const auto ids = series_ids(frames, order, test::balanced());
    std::vector<std::uint32_t> out(frames.size());
    for (std::size_t p = 0; p < order.size(); ++p) out[order[p]] = ids[p];
    return out;
}

TEST(Series, GapsBodiesPrintsAndAnchors) {
    using Ids = std::vector<std::uint32_t>;
    EXPECT_EQ(series_in_input_order({Frame("a", 0).print(0), Frame("b", 4).print(0), Frame("c", 8).print(0)}),
              (Ids{0, 0, 0}))
        << "the gap is measured from the last frame";
    EXPECT_EQ(series_in_input_order({Frame("a", 0).print(0), Frame("b", 6).print(0)}), (Ids{0, 1}))
        << "6 s after the last frame";
    EXPECT_EQ(series_in_input_order({Frame("a", 0).print(0), Frame("b", 1).print(1.0)}), (Ids{0, 1}));
    EXPECT_EQ(series_in_input_order({Frame("a", 0).print(0), Frame("b", 1), Frame("c", 2).print(0)}), (Ids{0, 1, 0}))
        << "a frame without a print has its own series and does not end its body's";
    EXPECT_EQ(series_in_input_order({Frame("a", 0).print(0).body("x"), Frame("b", 1).print(0).body("y"),
                                     Frame("c", 2).print(0).body("x")}),
              (Ids{0, 1, 0}));
    EXPECT_EQ(series_in_input_order({Frame("c", 2).print(0), Frame("a", 0).print(5), Frame("b", 1).print(5)}),
              (Ids{1, 0, 0}))
        << "numbered by the first frame in capture order";

    // A smeared anchor hands over to the next frame: c matches b but not a.
    const auto smeared = Frame("a", 0).print(0).face(Face().at(0.40, 0.3, 0.2).detail(0.01));
    const auto b = Frame("b", 1).print(0).face(Face().at(0.46, 0.3, 0.2));
    const auto c = Frame("c", 2).print(0).face(Face().at(0.52, 0.3, 0.2));
    EXPECT_EQ(series_in_input_order({smeared, b, c}), (Ids{0, 0, 0}));
    const auto sharp_anchor = Frame("a", 0).print(0).face(Face().at(0.40, 0.3, 0.2));
    EXPECT_EQ(series_in_input_order({sharp_anchor, b, c}), (Ids{0, 0, 1}));
}

// One frame of a burst that matches nothing (its face found at another size, another
// print) does not end the burst: the next frame joins the series it interrupted. Only a
// single frame is passed over, and the gap still counts from the series' last frame.
TEST(Series, OneOddFrameDoesNotEndTheBurst) {
    using Ids = std::vector<std::uint32_t>;
    const auto at = [](const char* name, double time, double width, double print = 0) {
        return Frame(name, time).print(print).face(Face().at(0.4, 0.3, width));
    };
    const auto couple = [](const char* name, double time) {
        return Frame(name, time).print(0).face(Face().at(0.4, 0.3, 0.2)).face(Face().at(0.7, 0.3, 0.2));
    };
    const struct {
        const char* what;
        std::vector<FrameSignals> frames;
        Ids ids;
    } cases[] = {
        {"a face of another size",
         {at("a", 0, 0.2), at("b", 0.2, 0.2), at("c", 0.4, 0.26), at("d", 0.6, 0.2)},
         {0, 0, 1, 0}},
        {"another print", {at("a", 0, 0.2), at("b", 0.2, 0.2, 1.0), at("c", 0.4, 0.2)}, {0, 1, 0}},
        {"two odd frames are a series of their own",
         {at("a", 0, 0.2), at("b", 0.2, 0.26), at("c", 0.4, 0.26), at("d", 0.6, 0.2)},
         {0, 1, 1, 2}},
        {"the series before is ended by the gap", {at("a", 0, 0.2), at("b", 3, 0.26), at("c", 6, 0.2)}, {0, 1, 2}},
        {"the frame after joins the odd one when it matches it",
         {at("a", 0, 0.2), at("b", 0.2, 0.26), at("c", 0.4, 0.26)},
         {0, 1, 1}},
        // A member whose face the detectors missed stays in its burst, wherever it falls.
        {"a missed face inside the burst",
         {at("a", 0, 0.2), Frame("b", 0.2).print(0.05), at("c", 0.4, 0.2), at("d", 0.6, 0.2)},
         {0, 0, 0, 0}},
        {"two missed faces in a row",
         {at("a", 0, 0.2), Frame("b", 0.2).print(0.05), Frame("c", 0.4).print(0.1), at("d", 0.6, 0.2)},
         {0, 0, 0, 0}},
        {"the first member's face missed",
         {Frame("a", 0).print(0.05), at("b", 0.2, 0.2), at("c", 0.4, 0.2)},
         {0, 0, 0}},
        {"one of two people's faces missed inside the burst",
         {couple("a", 0), at("b", 0.2, 0.2, 0.05), couple("c", 0.4), couple("d", 0.6)},
         {0, 0, 0, 0}},
        {"one of two people's faces missed in two members in a row",
         {couple("a", 0), at("b", 0.2, 0.2, 0.05), at("c", 0.4, 0.2, 0.1), couple("d", 0.6)},
         {0, 0, 0, 0}},
        {"a frame without faces and another picture",
         {at("a", 0, 0.2), Frame("b", 0.2).print(0.25), at("c", 0.4, 0.2), at("d", 0.6, 0.2)},
         {0, 1, 0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(series_in_input_order(c.frames), c.ids) << c.what;
}

std::string level_and_reasons(const std::pair<Level, std::vector<Reason>>& result) {
    std::string out = std::string(json_enum(json::Tag<Level>{}).to_name(result.first)) + ":";
    for (std::size_t i = 0; i < result.second.size(); ++i) {
        if (i > 0) out += ",";
        out += json_enum(json::Tag<Reason>{}).to_name(result.second[i]);
    }
    return out;
}

// The rules of one frame's level under each preset and with learned steps: the columns are
// strict, balanced, lenient, then balanced with blur +2, eyes +2 and exposure -1.
TEST(Classify, RulesUnderPresetsAndLearnedSteps) {
    const std::vector<thresholds::Thresholds> columns = {
        test::preset(Strictness::strict),
        test::preset(Strictness::balanced),
        test::preset(Strictness::lenient),
        test::preset(Strictness::balanced, Learned{2, 0, 0}),
        test::preset(Strictness::balanced, Learned{0, 2, 0}),
        test::preset(Strictness::balanced, Learned{0, 0, -1}),
    };
    auto closed = [] { return Face().eyes(0.05); };
    struct Row {
        const char* name;
        FrameSignals frame;
        scene::SceneRead read;
        std::vector<std::string> expected;
    };
    auto same = [](const char* e) { return std::vector<std::string>(6, e); };
    const scene::SceneRead none;
    scene::SceneRead twin;
    twin.open_twin = true;
    scene::SceneRead sharp_scene;
    sharp_scene.scene_sharpness = 0.2;
    scene::SceneRead soft_scene;
    soft_scene.scene_sharpness = 0.07;
    scene::SceneRead siblings;
    siblings.sibling_detail = 0.05;
    scene::SceneRead read_closed;
    read_closed.faces = {scene::FaceRead{0.3, std::nullopt, std::nullopt, true, false, scene::EyeState::closed}};

    const std::vector<Row> rows = {
        {"not measured", Frame().error("open").blown(0.9), none, same("review:unreadable")},
        {"flat and featureless", Frame().luma(120, 40).tile(5), none, same("reject:misfire")},
        {"flat and dark", Frame().luma(20, 40).tile(20), none, same("reject:misfire")},
        {"sharp without faces", Frame(), none, same("keep:")},
        {"nearly black with small lights, no faces", Frame().luma(2, 200).tile(40), none, same("review:frameDark")},
        {"nearly black with a sharp open face", Frame().luma(25, 120).face(Face()), none, same("review:frameDark")},
        {"nearly black and blurred against a sharp scene", Frame().luma(10, 120).face(Face().sharp(0.04)), sharp_scene,
         same("reject:blur")},
        {"dark but above the misfire grey", Frame().luma(26, 120), none, same("keep:")},
        {"soft without faces",
         Frame().tile(28),
         none,
         {"keep:softFrame", "keep:softFrame", "keep:softFrame", "keep:", "keep:softFrame", "keep:softFrame"}},
        {"only unjudged faces",
         Frame().face(Face().quality(0.1)).tile(28),
         none,
         {"keep:softFrame", "keep:softFrame", "keep:softFrame", "keep:", "keep:softFrame", "keep:softFrame"}},
        {"blown highlights", Frame().blown(0.22), none, {"keep:", "keep:", "keep:", "keep:", "keep:", "keep:blown"}},
        {"eye sharpness 0.07 without a scene",
         Frame().face(Face().sharp(0.07)),
         none,
         {"review:blur", "keep:softFace", "keep:softFace", "keep:softFace", "keep:softFace", "keep:softFace"}},
        {"eye sharpness 0.09",
         Frame().face(Face().sharp(0.09)),
         none,
         {"keep:softFace", "keep:softFace", "keep:", "keep:", "keep:softFace", "keep:softFace"}},
        {"blurred against a sharp scene, blown, full size", Frame().blown(0.3).face(Face().sharp(0.04)), sharp_scene,
         same("reject:blur")},
        {"the same from a small preview", Frame().blown(0.3).long_edge(2000).face(Face().sharp(0.04)), sharp_scene,
         same("review:blur,blown")},
        {"blurred against a soft scene",
         Frame().face(Face().sharp(0.04)),
         soft_scene,
         {"reject:blur", "keep:softFace", "keep:softFace", "keep:softFace", "keep:softFace", "keep:softFace"}},
        {"smeared, closed and dark: blur only", Frame().face(closed().detail(0.01).luma(20)), none,
         same("review:blur")},
        {"smeared against sharper siblings", Frame().face(closed().detail(0.01).luma(20)), siblings,
         same("reject:blur")},
        {"closed eyes looking straight", Frame().face(closed()), none, same("review:eyesClosed")},
        {"closed eyes with an open twin", Frame().face(closed()), twin, same("reject:eyesClosed")},
        {"the same from a small preview", Frame().long_edge(2999).face(closed()), twin, same("review:eyesClosed")},
        {"closed eyes in the scene read", Frame().face(Face()), read_closed, same("review:eyesClosed")},
        {"closed eyes turned away", Frame().face(closed().pose(-0.6)), twin, same("review:eyesClosedContext")},
        {"closed eyes looking down", Frame().face(closed().pose(0.0, 0.2)), twin, same("review:eyesClosedContext")},
        {"closed eyes looking up is no excuse", Frame().face(closed().pose(0.0, -0.3)), none,
         same("review:eyesClosed")},
        {"closed eyes with the head tilted", Frame().face(closed().pose(0.0, 0.0, -0.35)), twin,
         same("review:eyesClosedContext")},
        {"closed eyes, mouth wide open", Frame().face(closed().mouth(0.5)), twin, same("review:eyesClosedContext")},
        {"closed eyes beside another face",
         Frame().face(closed().at(0.4, 0.3, 0.1)).face(Face().quality(0.1).at(0.52, 0.3, 0.1)), twin,
         same("review:eyesClosedContext")},
        {"one closed face excused, another not", Frame().face(closed().pose(0.7)).face(closed().at(0.0, 0.0, 0.1)),
         twin, same("reject:eyesClosed")},
        {"all openings 0.07",
         Frame().face(Face().eyes(0.07)),
         none,
         {"review:eyesClosed", "review:eyesClosed", "keep:", "review:eyesClosed", "review:eyesClosed",
          "review:eyesClosed"}},
        {"close-up openings 0.07, open in the preview",
         Frame().face(Face().close_up_eyes(0.07, 0.07)),
         none,
         {"review:eyesHalfClosed", "review:eyesHalfClosed", "keep:", "review:eyesHalfClosed",
          "keep:", "review:eyesHalfClosed"}},
        {"one eye open", Frame().face(Face().close_up_eyes(0.07, 0.3)), none, same("keep:")},
        {"a face of luma 42",
         Frame().face(Face().luma(42)),
         none,
         {"keep:", "keep:", "keep:", "keep:", "keep:", "keep:faceDark"}},
        {"dark, soft and half closed",
         Frame().face(Face().luma(30).sharp(0.09).close_up_eyes(0.07, 0.07)),
         none,
         {"review:eyesHalfClosed,softFace,faceDark", "review:eyesHalfClosed,softFace,faceDark", "keep:faceDark",
          "review:eyesHalfClosed,faceDark", "keep:softFace,faceDark", "review:eyesHalfClosed,softFace,faceDark"}},
    };
    for (const auto& row : rows)
        for (std::size_t c = 0; c < columns.size(); ++c)
            EXPECT_EQ(level_and_reasons(classify(row.frame, row.read, columns[c])), row.expected[c])
                << row.name << ", column " << c;
}

// A burst of one moment: levels stay as classified, the ranking puts the best first.
TEST(Decide, RanksTheMembersOfASeries) {
    const auto t = test::balanced();
    const std::vector<FrameSignals> frames = {
        Frame("c.jpg", 2).print(0).face(Face().eyes(0.05)),   // closed eyes
        Frame("b.jpg", 1).print(0).face(Face().sharp(0.09)),  // soft face
        Frame("a.jpg", 0).print(0).face(Face()),              // good
        Frame("d.jpg", 60).print(0).luma(120, 40).tile(5),    // a misfire alone
    };
    const auto v = decide(frames, t);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[2].level, Level::keep);
    EXPECT_EQ(v[1].level, Level::keep);
    EXPECT_TRUE(v[1].needs_edit);
    // Closed eyes beside an open-eyed twin of the same picture.
    EXPECT_EQ(v[0].level, Level::reject);
    EXPECT_EQ(v[0].reasons, (std::vector<Reason>{Reason::eyes_closed}));
    EXPECT_FALSE(v[0].needs_edit);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(v[i].series, 0u);
        EXPECT_EQ(v[i].series_size, 3u);
    }
    EXPECT_EQ(v[2].rank, 0u);
    EXPECT_EQ(v[1].rank, 1u);
    EXPECT_EQ(v[0].rank, 2u);
    EXPECT_TRUE(v[2].series_best);
    EXPECT_FALSE(v[1].series_best);
    EXPECT_FALSE(v[0].series_best);
    // The closed-eyed face is class 0, the others open (4): tiers 1 and 5.
    EXPECT_EQ(v[0].tier, 1);
    EXPECT_EQ(v[2].tier, 5);
    EXPECT_GT(v[2].score, v[0].score);

    // A series of one that is a reject has no best.
    EXPECT_EQ(v[3].level, Level::reject);
    EXPECT_EQ(v[3].series, 1u);
    EXPECT_EQ(v[3].series_size, 1u);
    EXPECT_EQ(v[3].rank, 0u);
    EXPECT_FALSE(v[3].series_best);
    EXPECT_FALSE(v[3].needs_edit);
}

TEST(Decide, AFaceReadsItsSharpnessAgainstTheSamePersonsSharpestFace) {
    const auto t = test::balanced();
    // Mapped eye sharpness of eyes measured at 0.66 (a sharp face with little fine detail, or
    // a detailed face smeared a little), 0.68 and 0.15 (strongly blurred).
    const double soft = *calibration::eye_sharpness(0.66), sharpest = *calibration::eye_sharpness(0.68),
                 blurred = *calibration::eye_sharpness(0.15);
    ASSERT_LE(soft, t.blur_sharpness);
    const std::vector<float> her{1, 0, 0, 0}, him{0, 5, 0, 0};
    const auto face = [](double sharpness, const std::vector<float>& who, std::uint32_t px = 800) {
        FaceSignals f = Face().px(px).sharp(sharpness);
        f.embedding = who;
        return f;
    };
    // Each frame a scene of its own (prints far apart, minutes between them).
    const auto alone = [](const char* name, double at, const FaceSignals& f) {
        return FrameSignals(Frame(name, at).print(at).face(f));
    };
    const std::vector<FrameSignals> frames = {
        alone("a.jpg", 0, face(soft, her)),
        alone("b.jpg", 600, face(sharpest, her)),
        alone("c.jpg", 1200, face(blurred, her)),
        // Her face at twice the size is read against no other face.
        alone("d.jpg", 1800, face(soft, her, 1600)),
        // Nobody else of his: his own measure decides.
        alone("e.jpg", 2400, face(soft, him)),
    };
    const auto v = decide(frames, t);
    ASSERT_EQ(v.size(), 5u);
    EXPECT_EQ(v[0].level, Level::keep);
    EXPECT_EQ(v[0].reasons, std::vector<Reason>{});
    EXPECT_EQ(v[1].level, Level::keep);
    for (std::size_t i : {2u, 3u, 4u}) {
        EXPECT_NE(v[i].level, Level::keep) << i;
        EXPECT_EQ(v[i].reasons, (std::vector<Reason>{Reason::blur})) << i;
    }
}

TEST(Decide, MeasuresOnOneScaleKeepASoftFacedPortraitAndRankTheUntouchedFrameFirst) {
    const auto t = test::balanced();
    // Measured (unmapped) eyes: variance over squared contrast and the re-blur reading.
    const auto face = [](double variance, std::optional<double> reblur) {
        FaceSignals f = Face().sharp(variance * 30 * 30, 30);
        f.eye_reblur = reblur;
        return f;
    };
    const auto mapped = [](FrameSignals f) { return calibration::mapped(std::move(f)); };
    // A burst: untouched frames, one with a slight blur whose variance reads higher (its
    // face moved and caught more texture), and a shaken one.
    const std::vector<FrameSignals> burst = {
        mapped(Frame("a.jpg", 0).print(0).face(face(1.10, 0.35))),
        mapped(Frame("b.jpg", 0.2).print(0).face(face(1.35, 0.28))),
        mapped(Frame("c.jpg", 0.4).print(0).face(face(1.15, 0.34))),
        mapped(Frame("d.jpg", 0.6).print(0).face(face(0.5, 0.15))),
        // A sharp isolated portrait of a face with little fine detail, minutes later.
        mapped(Frame("e.jpg", 600).print(9).face(face(0.3, 0.25))),
    };
    const auto v = decide(burst, t);
    ASSERT_EQ(v.size(), 5u);
    EXPECT_EQ(v[0].series, v[1].series);
    EXPECT_EQ(v[1].series, v[2].series);
    EXPECT_TRUE(v[0].series_best || v[2].series_best);
    EXPECT_GT(v[1].rank, std::max(v[0].rank, v[2].rank)) << "the slightly blurred frame ranks below the untouched ones";
    EXPECT_NE(v[3].level, Level::keep);
    EXPECT_EQ(v[4].level, Level::keep);
    EXPECT_EQ(std::count(v[4].reasons.begin(), v[4].reasons.end(), Reason::blur), 0);
    // Without its re-blur reading the portrait's variance alone reads it as blurred.
    FrameSignals unread = Frame("e.jpg", 600).print(9).face(face(0.3, std::nullopt));
    EXPECT_NE(decide(std::vector<FrameSignals>{mapped(unread)}, t)[0].level, Level::keep);
}

TEST(Decide, AFaceFarBelowItsPersonsClearlySharpFaceIsBlurredUnlessItMayBeSomeoneElse) {
    const auto t = test::balanced();
    ASSERT_NEAR(t.same_person_dist, 0.6, 1e-9);
    // Mapped sharpness: his sharp eyes 0.2, a slight blur of his and her sharp portrait
    // (a face of little fine detail whose print lies near his) both 0.10, over the bound.
    // Read by the blur width over the eyes and brows (contrast 1) or by an eye's variance.
    for (const double contrast : {1.0, 10.0}) {
        SCOPED_TRACE(contrast);
        const auto face = [&](double sharpness, float where) {
            FaceSignals f = Face().sharp(sharpness * contrast * contrast, contrast);
            f.embedding = std::vector<float>{where, 0, 0, 0};
            return f;
        };
        const auto alone = [](const char* name, double at, const FaceSignals& f) {
            return FrameSignals(Frame(name, at).print(at).face(f));
        };
        // Hers lies within the same-person distance of his sharpest face but further than
        // blur moves one person's prints (0.97 of that distance); his blurred face 0.17 of it.
        const std::vector<FrameSignals> frames = {
            alone("a.jpg", 0, face(0.2, 0)), alone("b.jpg", 600, face(0.19, -0.05f)),
            alone("c.jpg", 1200, face(0.10, 0.1f)),   // his, slightly blurred
            alone("d.jpg", 1800, face(0.10, 0.58f)),  // hers
        };
        const auto v = decide(frames, t);
        ASSERT_EQ(v.size(), 4u);
        EXPECT_EQ(v[0].level, Level::keep);
        EXPECT_EQ(v[1].level, Level::keep);
        EXPECT_NE(v[2].level, Level::keep);
        EXPECT_EQ(v[2].reasons, (std::vector<Reason>{Reason::blur}));
        EXPECT_EQ(v[3].level, Level::keep);
    }
}

// Whether a verdict's reasons hold "blur".
bool blurred_verdict(const Verdict& v) { return std::count(v.reasons.begin(), v.reasons.end(), Reason::blur) > 0; }

// The two sharp faces' frames kept; the third blurred and not kept, or neither.
void expect_sharp_pair_and_third(const std::vector<Verdict>& v, std::size_t frames, const char* what, bool blurred) {
    ASSERT_EQ(v.size(), frames) << what;
    EXPECT_EQ(v[0].level, Level::keep) << what;
    EXPECT_EQ(v[1].level, Level::keep) << what;
    const bool blur = blurred_verdict(v[2]);
    EXPECT_EQ(blur, blurred) << what;
    EXPECT_EQ(v[2].level != Level::keep, blurred) << what;
}

TEST(Decide, ABlurredFaceIsReadAgainstASharpFaceOfTheSamePersonNearItsPrint) {
    const auto t = test::balanced();
    ASSERT_NEAR(t.same_person_dist, 0.6, 1e-9);
    // Mapped sharpness. Her sharpest face (0.21) and another sharp one (0.2) lie 0.5 apart; a
    // blurred face of hers (0.08, over the balanced blur bound but well below her sharp faces)
    // lies 0.55 from the sharpest, as far as blur moves a print, and 0.05 from the face of
    // the case. Read against a sharp face that near it is blurred; with none it may be
    // someone else and keeps its reading.
    // Read by the blur width over the eyes and brows (contrast 1) or by an eye's variance.
    for (const double contrast : {1.0, 10.0}) {
        SCOPED_TRACE(contrast);
        const bool by_blur = contrast == 1.0;
        const auto face = [&](double sharpness, float where) {
            return Face().sharp(sharpness * contrast * contrast, contrast).embedding({where, 0, 0, 0});
        };
        const auto alone = [](const char* name, double at, const FaceSignals& f) {
            return FrameSignals(Frame(name, at).print(at).face(f));
        };
        ASSERT_GT(0.08, t.blur_sharpness);
        struct Case {
            const char* what;
            std::optional<FaceSignals> near;  // a face of hers 0.05 from the blurred one
            bool blurred;
        };
        const Case cases[] = {
            {"beside a sharp face of hers", face(0.19, 0.60f), true},
            // Its blur width is half again that face's; an eye's variance says less.
            {"beside a face of hers reading sharp but not clearly so", face(0.16, 0.60f), by_blur},
            {"beside a face of hers as soft as it", face(0.085, 0.60f), false},
            // 0.8 of the same-person distance from it, as far as blur moves a print; an eye's
            // variance is read only against a face within half that distance.
            {"beside sharp faces of hers as far as blur moves its print", face(0.19, 0.07f), by_blur},
            {"beside a dark face of hers", face(0.19, 0.60f).luma(30), false},
            {"beside a smeared face of hers", face(0.19, 0.60f).detail(0.01), false},
            {"no face of hers near its print", std::nullopt, false},
        };
        for (const auto& c : cases) {
            std::vector<FrameSignals> frames = {
                alone("a.jpg", 0, face(0.21, 0)),
                alone("b.jpg", 600, face(0.2, -0.5f)),
                alone("c.jpg", 1200, face(0.08, 0.55f)),
            };
            // A blur width is read against two faces of hers or more (one alone may read
            // narrow from its own pose, light or grain); an eye's variance against one.
            if (c.near) frames.push_back(alone("d.jpg", 1800, *c.near));
            if (c.near && by_blur) frames.push_back(alone("e.jpg", 2400, *c.near));
            expect_sharp_pair_and_third(decide(frames, t), frames.size(), c.what, c.blurred);
        }
        if (by_blur) {
            const std::vector<FrameSignals> frames = {
                alone("a.jpg", 0, face(0.21, 0)),
                alone("b.jpg", 600, face(0.2, -0.5f)),
                alone("c.jpg", 1200, face(0.08, 0.55f)),
                alone("d.jpg", 1800, face(0.19, 0.60f)),
            };
            expect_sharp_pair_and_third(decide(frames, t), frames.size(), "beside one sharp face of hers alone", false);
        }
    }
}

TEST(Decide, EveryPresetReadsABlurredFaceAgainstTheSameSharpFacesOfItsPerson) {
    // Her sharp faces' eyes open 0.09: open to the balanced and lenient presets, closed to
    // strict (whose closed bound is 0.11), which rejects those frames. Whether they may stand
    // as her sharp faces is the same in every preset, so her blurred face (0.09, between
    // strict's blur and soft-face bounds) reads as blurred against them in strict too, as it
    // does in the looser presets.
    const auto face = [](double sharpness, float where, double eyes) {
        return Face().sharp(sharpness, 1.0).embedding({where, 0, 0, 0}).eyes(eyes);
    };
    const auto alone = [](const char* name, double at, const FaceSignals& f) {
        return FrameSignals(Frame(name, at).print(at).face(f));
    };
    const std::vector<FrameSignals> frames = {
        alone("a.jpg", 0, face(0.21, 0, 0.09)),        alone("b.jpg", 600, face(0.2, -0.5f, 0.09)),
        alone("c.jpg", 1200, face(0.09, 0.55f, 0.3)),  alone("d.jpg", 1800, face(0.19, 0.60f, 0.09)),
        alone("e.jpg", 2400, face(0.19, 0.60f, 0.09)),
    };
    const auto strict = test::preset(thresholds::Strictness::strict);
    ASSERT_LT(strict.blur_sharpness, 0.09);
    ASSERT_GT(strict.eyes_closed_opening, 0.09);
    for (const auto s :
         {thresholds::Strictness::strict, thresholds::Strictness::balanced, thresholds::Strictness::lenient}) {
        const auto v = decide(frames, test::preset(s));
        ASSERT_EQ(v.size(), frames.size());
        EXPECT_TRUE(blurred_verdict(v[2])) << int(s);
        EXPECT_NE(v[2].level, Level::keep) << int(s);
    }
}

TEST(Decide, APersonIsFoundAlikeHoweverTheShootsFilesAreListed) {
    // Four lone portraits ten minutes apart, their prints along one line: 0, 0.25, 0.28 and 0.75
    // (the same-person distance 0.6). Which of them stand together as one person depends on the
    // face they start from: from 0 the last is someone else, from 0.25 it is the same person,
    // read against two sharp faces as blurred. The shoot's people are found in capture order, so
    // files named or listed otherwise (a second camera's prefix, a rename) give the same culls.
    const auto portrait = [](const char* name, double at, float where, double sharpness) {
        return FrameSignals(Frame(name, at).face(Face().sharp(sharpness).embedding({where, 0, 0, 0})));
    };
    const FrameSignals a = portrait("P1.jpg", 0, 0.0f, 0.2), b = portrait("A1.jpg", 600, 0.25f, 0.2),
                       c = portrait("A2.jpg", 1200, 0.28f, 0.2), d = portrait("B1.jpg", 1800, 0.75f, 0.12);
    const auto t = test::balanced();
    std::map<std::string, std::string> first;
    for (const auto& listing : {std::vector<FrameSignals>{a, b, c, d}, std::vector<FrameSignals>{b, c, a, d},
                                std::vector<FrameSignals>{d, c, b, a}}) {
        const auto v = decide(listing, t);
        ASSERT_EQ(v.size(), listing.size());
        for (std::size_t i = 0; i < v.size(); ++i) {
            const std::string got = json::write_compact(v[i].level) + json::write_compact(v[i].reasons);
            const auto [at, added] = first.emplace(listing[i].name, got);
            EXPECT_EQ(at->second, got) << listing[i].name;
        }
    }
}

TEST(Decide, ALookDownIsAPitchAboveThePersonsOwn) {
    // The landmarks give a level face a pitch that depends on the person's features: this one
    // reads 0.3 looking straight at the camera, over the bound (0.2) that excuses closed eyes
    // as a look down. Her blink beside open frames of the same moment is a blink; closed eyes
    // read 0.25 over her usual pitch are a look down; a lone face of someone the shoot shows
    // once keeps the pitch it reads.
    const auto her = [](double pitch, double eyes) {
        return Face().eyes(eyes).pose(0.0, pitch).embedding({0.1f, 0, 0, 0});
    };
    const std::vector<FrameSignals> frames = {
        Frame("a.jpg", 0.0).print(0).face(her(0.30, 0.3)),
        Frame("b.jpg", 0.2).print(0).face(her(0.31, 0.3)),
        Frame("c.jpg", 0.4).print(0).face(her(0.29, 0.05)),
        Frame("d.jpg", 60).print(0.5).face(her(0.55, 0.05)),
        Frame("e.jpg", 600).print(1.5).face(Face().eyes(0.05).pose(0.0, 0.3).embedding({0.9f, 0, 0, 0})),
    };
    const auto v = decide(frames, test::balanced());
    ASSERT_EQ(v.size(), 5u);
    EXPECT_EQ(level_and_reasons({v[2].level, v[2].reasons}), "reject:eyesClosed");
    EXPECT_EQ(level_and_reasons({v[3].level, v[3].reasons}), "review:eyesClosedContext");
    EXPECT_EQ(level_and_reasons({v[4].level, v[4].reasons}), "review:eyesClosedContext");
}

TEST(Decide, ALearnedExposureStepMovesTheDarkNoteNotHowFocusIsRead) {
    // A lit face whose blur width reads blurred beside a face at luma 35, whose eye variance
    // reads its grain as sharp. Whatever the photographer taught the exposure family, the face
    // at 35 is too dark for its eyes to say anything of the focus, so the frame stays blurred;
    // the step only moves the faceDark note (bound 40 - 5 x step).
    const std::vector<FrameSignals> frames = {Frame("a.jpg", 0)
                                                  .face(Face().at(0.1, 0.3, 0.2).luma(100).sharp(0.03))
                                                  .face(Face().at(0.6, 0.3, 0.2).luma(35).sharp(1.2, 2.0))};
    for (const std::int8_t step : {-2, 0, 2}) {
        const auto v = decide(frames, test::preset(Strictness::balanced, Learned{0, 0, step}));
        ASSERT_EQ(v.size(), 1u);
        EXPECT_TRUE(blurred_verdict(v[0])) << int(step);
        EXPECT_NE(v[0].level, Level::keep) << int(step);
        const bool dark_note = std::count(v[0].reasons.begin(), v[0].reasons.end(), Reason::face_dark) > 0;
        EXPECT_EQ(dark_note, step < 2) << int(step);
    }
}

TEST(Decide, AFaceIsReadAgainstTheSharpFacesOfItsOwnCameraAndPose) {
    const auto t = test::balanced();
    // One person, mapped sharpness read by the blur width over the eyes and brows: three faces
    // read 0.25 (drawn by a sharper lens, or with her head turned half away, its edges
    // foreshortened), three untouched faces of hers read 0.15 (a third wider), and one of
    // those blurred (0.08). Each face is read against the sharp faces of its own camera and
    // of about its pose only.
    constexpr const char* kFirst = "00000000000000f1";
    constexpr const char* kSecond = "00000000000000f2";
    struct Case {
        const char* what;
        const char* body;  // of the faces reading 0.25
        double yaw;        // of the faces reading 0.25
    };
    for (const Case& c : {Case{"another camera", kSecond, 0.1}, Case{"another pose", kFirst, 0.9}}) {
        SCOPED_TRACE(c.what);
        const auto face = [](double sharpness, float where, double yaw) {
            return Face().sharp(sharpness, 1.0).embedding({where, 0, 0, 0}).pose(yaw);
        };
        const auto shot = [](const char* name, double at, const char* body, const FaceSignals& f) {
            return FrameSignals(Frame(name, at).print(at).body(std::string(body)).face(f));
        };
        const std::vector<FrameSignals> frames = {
            shot("p1.jpg", 0, c.body, face(0.25, 0, c.yaw)),
            shot("p2.jpg", 600, c.body, face(0.25, 0.02f, c.yaw)),
            shot("p3.jpg", 1200, c.body, face(0.24, 0.04f, c.yaw)),
            shot("f1.jpg", 1800, kFirst, face(0.15, 0.01f, 0.1)),
            shot("f2.jpg", 2400, kFirst, face(0.15, 0.03f, 0.1)),
            shot("f3.jpg", 3000, kFirst, face(0.155, 0.05f, 0.1)),
            shot("f4.jpg", 3600, kFirst, face(0.08, 0.02f, 0.1)),
        };
        const auto v = decide(frames, t);
        ASSERT_EQ(v.size(), frames.size());
        for (std::size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(v[i].level, Level::keep) << frames[i].name;
            EXPECT_FALSE(blurred_verdict(v[i])) << frames[i].name;
        }
        EXPECT_NE(v[6].level, Level::keep);
        EXPECT_TRUE(blurred_verdict(v[6]));
    }
}

TEST(Decide, FacesBehindGlassesSetNoBlurReferenceForTheSamePersonsOtherFaces) {
    const auto t = test::balanced();
    // One person, one camera and pose, read by the blur width over the eyes and brows. In one
    // scene she wears glasses, whose rims read 0.4-1.0 px wide; without them her untouched
    // faces read 2.0-2.1 px and a mildly blurred one 2.9. The faces without glasses are read
    // against each other, not against the rims.
    const auto face = [](double width, float where) {
        return Face().sharp(*calibration::blur_sharpness(width)).embedding({where, 0, 0, 0});
    };
    struct Shot {
        double width;
        bool blurred;
    };
    const Shot shots[] = {{0.4, false}, {0.7, false}, {1.0, false},  {0.6, false},
                          {2.0, false}, {2.1, false}, {2.05, false}, {2.9, true}};
    std::vector<FrameSignals> frames;
    for (std::size_t n = 0; n < std::size(shots); ++n) {
        const double at = 600.0 * double(n);
        frames.push_back(Frame(fmt::format("g{}.jpg", n), at).print(at).face(face(shots[n].width, 0.01f * float(n))));
    }
    const auto v = decide(frames, t);
    ASSERT_EQ(v.size(), frames.size());
    for (std::size_t n = 0; n < std::size(shots); ++n) {
        EXPECT_EQ(blurred_verdict(v[n]), shots[n].blurred) << frames[n].name;
        EXPECT_EQ(v[n].level == Level::keep, !shots[n].blurred) << frames[n].name;
    }
}

TEST(Decide, FacesWhoseRimsShowStandForNoFaceWithoutGlasses) {
    const auto t = test::balanced();
    // One person, camera and pose. In one scene she wears glasses whose rims read 2.2-2.5 px,
    // wider than the least width read apart but narrower than her eyes and brows read at the
    // same focus (3.85-4.0 untouched). Her faces without glasses are read against each other;
    // behind glasses, a face is read against all of hers.
    struct Shot {
        double width;
        std::optional<double> rim;
        bool blurred;
    };
    const Shot shots[] = {{2.2, 0.3, false},  {2.4, 0.3, false},   {2.5, 0.25, false},
                          {2.3, 0.35, false}, {3.4, 0.2, true},    {3.9, 0.04, false},
                          {4.0, 0.03, false}, {3.85, 0.05, false}, {5.6, 0.03, true}};
    const auto shoot = [&](std::span<const Shot> list, bool rims_read) {
        std::vector<FrameSignals> frames;
        for (std::size_t n = 0; n < list.size(); ++n) {
            const double at = 600.0 * double(n);
            frames.push_back(Frame(fmt::format("g{}.jpg", n), at)
                                 .print(at)
                                 .face(Face()
                                           .sharp(*calibration::blur_sharpness(list[n].width))
                                           .embedding({0.01f * float(n), 0, 0, 0})
                                           .glasses(rims_read ? list[n].rim : std::nullopt)));
        }
        return decide(frames, t);
    };
    const auto check = [&](std::span<const Shot> list) {
        const auto v = shoot(list, true);
        ASSERT_EQ(v.size(), list.size());
        for (std::size_t n = 0; n < list.size(); ++n) {
            EXPECT_EQ(blurred_verdict(v[n]), list[n].blurred) << n;
            EXPECT_EQ(v[n].level == Level::keep, !list[n].blurred) << n;
        }
    };
    check(shots);
    // Without the rims' reading the rims set her reference, and her untouched faces without
    // glasses read blurred.
    const auto unread = shoot(shots, false);
    EXPECT_TRUE(blurred_verdict(unread[5]) && blurred_verdict(unread[6]) && blurred_verdict(unread[7]));
    // Behind glasses in every frame, faces blurred past showing their rims are read against
    // them, not against each other.
    const Shot always[] = {{2.2, 0.3, false},  {2.4, 0.3, false},  {3.6, 0.05, true},  {2.5, 0.25, false},
                           {2.3, 0.35, false}, {3.8, 0.04, true},  {2.35, 0.2, false}, {2.45, 0.3, false},
                           {3.7, 0.03, true},  {2.25, 0.28, false}};
    check(always);
}

TEST(Decide, APersonsFewSharpFacesSetTheReferenceForHerManyBlurredOnes) {
    const auto t = test::balanced();
    // A run of mildly defocused frames (3.5-3.7 px) beside two in focus (2.0-2.05): the two are
    // her focus, not a lash line or rims sharper than it, and the run reads blurred.
    const double widths[] = {2.0, 3.5, 3.55, 2.05, 3.6, 3.65, 3.7};
    std::vector<FrameSignals> frames;
    for (std::size_t n = 0; n < std::size(widths); ++n) {
        const double at = 600.0 * double(n);
        frames.push_back(
            Frame(fmt::format("l{}.jpg", n), at)
                .print(at)
                .face(Face().sharp(*calibration::blur_sharpness(widths[n])).embedding({0.01f * float(n), 0, 0, 0})));
    }
    const auto v = decide(frames, t);
    ASSERT_EQ(v.size(), frames.size());
    for (std::size_t n = 0; n < std::size(widths); ++n) EXPECT_EQ(blurred_verdict(v[n]), widths[n] > 3) << widths[n];
}

TEST(Decide, ADarkOrGrainyFaceIsReadByItsOwnBlurAgainstItsPersonsLitFaces) {
    const auto t = test::balanced();
    // His lit faces read 0.2 and 0.19. A reading stands for the blur width of the edges under
    // the grain (the measure's smoothing keeps the grain out of it), so a face 2.5 EV under or
    // lit at ISO 3200 reads as its focus is; the rules divide a high ISO frame's reading by the
    // noise factor, which the mapping has already put in. A dark face never stands as his sharp
    // reference, so his lit faces keep theirs beside it.
    const auto face = [](double sharpness, float where) { return Face().sharp(sharpness).embedding({where, 0, 0, 0}); };
    const auto alone = [](const char* name, double at, const FaceSignals& f, std::optional<std::uint32_t> iso = {}) {
        return FrameSignals(Frame(name, at).print(at).iso(iso).face(f));
    };
    const double noise = t.iso_noise_factor;
    struct Case {
        const char* what;
        FaceSignals odd;
        bool blurred;
        std::optional<std::uint32_t> iso = {};
        bool dark_person = false;  // his other faces as dark as it (a low-key portrait)
    };
    const Case cases[] = {
        {"dark and defocused", face(0.04, 0.1f).luma(30), true},
        {"dark and sharp", face(0.19, 0.1f).luma(30), false},
        {"dark and sharper than his lit faces", face(0.30, 0.1f).luma(30), false},
        {"lit at ISO 3200, defocused", face(0.04 * noise, 0.1f), true, 3200},
        {"lit at ISO 3200, sharp", face(0.19 * noise, 0.1f), false, 3200},
        {"dark in every frame, defocused", face(0.04, 0.1f).luma(30), true, {}, true},
        {"dark in every frame, sharp", face(0.19, 0.1f).luma(30), false, {}, true},
    };
    for (const auto& c : cases) {
        const double his = c.dark_person ? 30 : 120;
        const std::vector<FrameSignals> frames = {
            alone("a.jpg", 0, face(0.2, 0).luma(his)),
            alone("b.jpg", 600, face(0.19, 0.05f).luma(his)),
            alone("c.jpg", 1200, c.odd, c.iso),
        };
        expect_sharp_pair_and_third(decide(frames, t), 3, c.what, c.blurred);
    }
}

TEST(Decide, ADarkFaceReadByItsBlurIsReadAgainstItsPersonsDarkFacesAndAtHighIsoByItsDetail) {
    const auto t = test::balanced();
    // A person dark in every frame (a dim reception), her faces read by their blur width: two
    // sharp ones (0.2 and 0.19, about 2.3 px wide) of 0.16 detail. Her dark faces stand as her
    // reference, so a face a third wider is the mild blur it is, where alone its width reads
    // over every blur bound. At ISO 1600 the grain narrows a strong defocus to a sharp face's
    // width; its detail, under the grain's share of hers, tells it.
    const auto face = [](double sharpness, double detail, float where) {
        return Face().sharp(sharpness).luma(30).detail(detail).embedding({where, 0, 0, 0});
    };
    const auto alone = [](const char* name, double at, const FaceSignals& f, std::optional<std::uint32_t> iso = {}) {
        return FrameSignals(Frame(name, at).print(at).iso(iso).face(f));
    };
    const double noise = t.iso_noise_factor;
    const double third_wider = *calibration::blur_sharpness(*calibration::blur_of_sharpness(0.195) * 1.33);
    ASSERT_GT(third_wider, t.soft_face_sharpness) << "alone it reads sharp";
    struct Case {
        const char* what;
        FaceSignals odd;
        bool blurred;
        std::optional<std::uint32_t> iso = {};
    };
    const Case cases[] = {
        {"as sharp as her dark faces", face(0.195, 0.16, 0.1f), false},
        {"a third wider than her dark faces", face(third_wider, 0.15, 0.1f), true},
        {"at ISO 1600, sharp", face(0.2 * noise, 0.17, 0.1f), false, 1600},
        {"at ISO 1600, as detailed as the grain leaves a sharp face", face(0.2 * noise, 0.11, 0.1f), false, 1600},
        {"at ISO 1600, defocused under the grain's width", face(0.2 * noise, 0.09, 0.1f), true, 1600},
        {"at ISO 200, as detailed as that defocus", face(0.2, 0.09, 0.1f), false, 200},
    };
    for (const auto& c : cases) {
        const std::vector<FrameSignals> frames = {
            alone("a.jpg", 0, face(0.2, 0.16, 0)),
            alone("b.jpg", 600, face(0.19, 0.16, 0.05f)),
            alone("c.jpg", 1200, c.odd, c.iso),
        };
        expect_sharp_pair_and_third(decide(frames, t), 3, c.what, c.blurred);
    }
}

TEST(Decide, ASmearEveryFaceOfAPersonShowsIsTheirLightNotAMotion) {
    const auto t = test::balanced();
    // One person under a side light in four frames minutes apart, every face sharp by its blur
    // width (0.2) and open, their detail spreading 0.16-0.17 over its directions: each reads
    // as smeared (its detail bounded to 0.013) where the light narrows the spread alike on all
    // of hers. A fifth face is read against them: at her usual spread a sharp face is kept and
    // a shut one is a blink; a smear well past her spread, one with too few of her faces to
    // tell her usual spread, and a face of little detail in every direction are still smears.
    const auto lit = [](double spread, double detail, float where) {
        return Face().sharp(0.2).detail(detail).spread(spread).embedding({where, 0, 0, 0});
    };
    const auto alone = [](const char* name, double at, const FaceSignals& f) {
        return FrameSignals(Frame(name, at).print(at).face(f));
    };
    struct Case {
        const char* what;
        FaceSignals odd;
        std::string verdict;
        bool spreads_known = true;
    };
    const Case cases[] = {
        {"sharp, at her usual spread", lit(0.165, 0.013, 0.1f), "keep:"},
        {"shut, at her usual spread", Face(lit(0.16, 0.013, 0.1f)).eyes(0.05), "review:eyesClosed"},
        {"smeared well past her spread", lit(0.06, 0.005, 0.1f), "review:blur"},
        {"of little detail in every direction", lit(0.35, 0.01, 0.1f), "review:blur"},
        {"sharp, her other faces' spreads unknown", lit(0.165, 0.013, 0.1f), "review:blur", false},
    };
    for (const auto& c : cases) {
        std::vector<FrameSignals> frames;
        const double spreads[] = {0.16, 0.17, 0.16, 0.165};
        for (int k = 0; k < 4; ++k) {
            auto f = FaceSignals(lit(spreads[k], 0.013, 0.02f * float(k)));
            if (!c.spreads_known) f.detail_spread.reset();
            frames.push_back(alone(("f" + std::to_string(k) + ".jpg").c_str(), 600.0 * k, f));
        }
        frames.push_back(alone("odd.jpg", 2400, c.odd));
        const auto v = decide(frames, t);
        ASSERT_EQ(v.size(), 5u) << c.what;
        for (std::size_t k = 0; k < 4; ++k)
            EXPECT_EQ(v[k].level, c.spreads_known ? Level::keep : Level::review) << c.what << " " << k;
        EXPECT_EQ(level_and_reasons({v[4].level, v[4].reasons}), c.verdict) << c.what;
    }
}

TEST(Decide, ADarkFaceFlattenedByNoiseReductionIsReadByItsDetail) {
    const auto t = test::balanced();
    // A person dark in every frame, read by the eyes' variance (contrast 10). The camera's noise
    // reduction flattens the eyes of a sharp face at a low ISO to 0.025, under the blur bound,
    // beside a frame of hers at a high ISO reading 0.12; her faces' detail tells them apart.
    const auto face = [](double sharpness, double detail, float where) {
        return Face().sharp(sharpness * 100.0, 10.0).luma(30).detail(detail).embedding({where, 0, 0, 0});
    };
    const auto alone = [](const char* name, double at, const FaceSignals& f) {
        return FrameSignals(Frame(name, at).print(at).face(f));
    };
    ASSERT_LT(0.025, t.blur_sharpness);
    struct Case {
        const char* what;
        double detail;
        bool blurred;
    };
    const Case cases[] = {
        {"as detailed as her sharp face", 0.163, false},
        {"a mild blur's detail", 0.14, true},
        {"a strong defocus's detail", 0.06, true},
    };
    for (const auto& c : cases) {
        const std::vector<FrameSignals> frames = {
            alone("a.jpg", 0, face(0.12, 0.165, 0)),
            alone("b.jpg", 600, face(0.025, c.detail, 0.05f)),
        };
        const auto v = decide(frames, t);
        ASSERT_EQ(v.size(), 2u) << c.what;
        EXPECT_EQ(v[0].level, Level::keep) << c.what;
        const bool blur = blurred_verdict(v[1]);
        EXPECT_EQ(blur, c.blurred) << c.what;
    }
    // Two faces of hers, both flattened (no frame of hers at a high ISO): the one as detailed as
    // the other is read by its detail as her only face would be, whichever it is; a mild blur's
    // detail beside a sharp face's stays a blur.
    struct Pair {
        const char* what;
        double first_detail, second_detail;
        bool first_blurred, second_blurred;
    };
    for (const Pair& c : {Pair{"both as detailed", 0.165, 0.163, false, false},
                          Pair{"the second with a mild blur's detail", 0.165, 0.14, false, true}}) {
        const std::vector<FrameSignals> frames = {
            alone("a.jpg", 0, face(0.025, c.first_detail, 0)),
            alone("b.jpg", 600, face(0.03, c.second_detail, 0.05f)),
        };
        const auto v = decide(frames, t);
        ASSERT_EQ(v.size(), 2u) << c.what;
        EXPECT_EQ(blurred_verdict(v[0]), c.first_blurred) << c.what;
        EXPECT_EQ(blurred_verdict(v[1]), c.second_blurred) << c.what;
    }
    // Her only face: plain detail in every direction reads a soft face, never a blur by the
    // eyes alone; little detail stays a blur.
    for (const auto& [detail, blurred] : {std::pair{0.16, false}, std::pair{0.08, true}}) {
        const auto v = decide(std::vector<FrameSignals>{alone("c.jpg", 0, face(0.025, detail, 0))}, t);
        ASSERT_EQ(v.size(), 1u);
        EXPECT_EQ(blurred_verdict(v[0]), blurred) << detail;
        EXPECT_EQ(v[0].level == Level::keep, !blurred) << detail;
    }
}

// Four frames of one person 10 minutes apart, their faces 3.3-3.6 px wide (`face` makes a face
// of a blur width, its print placed by its second argument).
template <class MakeFace>
std::vector<FrameSignals> faces_elsewhere(const MakeFace& face) {
    std::vector<FrameSignals> frames;
    int n = 0;
    for (const double w : {3.3, 3.4, 3.5, 3.6}) {
        frames.push_back(Frame(fmt::format("a{}.jpg", n), 600.0 * n).print(600.0 * n).face(face(w, 0.01f * float(n))));
        ++n;
    }
    return frames;
}

TEST(Decide, AFaceIsReadAgainstTheSharpestFrameOfItsOwnBurst) {
    const auto t = test::balanced();
    // Her faces elsewhere in the shoot read 3.3-3.6 px wide (other poses and light), and a
    // burst of hers holds a frame 3.0 wide. A burst member 3.8 wide adds a mild blur to that
    // frame, though it is only a seventh wider than her usual faces; a member as sharp as that
    // frame stays sharp.
    const auto face = [](double width, float where) {
        return Face().sharp(*calibration::blur_sharpness(width)).embedding({where, 0, 0, 0});
    };
    struct Case {
        const char* what;
        double width;
        bool blurred;
    };
    const Case cases[] = {
        {"a mild blur beside the burst's sharp frame", 3.8, true},
        {"as sharp as the burst's sharp frame", 3.05, false},
    };
    for (const auto& c : cases) {
        std::vector<FrameSignals> frames = faces_elsewhere(face);
        int n = int(frames.size());
        for (const double w : {3.0, c.width}) {
            frames.push_back(Frame(fmt::format("b{}.jpg", n), 5000 + 0.3 * n).print(5000).face(face(w, 0.05f)));
            ++n;
        }
        const auto v = decide(frames, t);
        ASSERT_EQ(v.size(), 6u) << c.what;
        const auto blurred = [&](std::size_t i) { return blurred_verdict(v[i]); };
        EXPECT_EQ(blurred(5), c.blurred) << c.what;
        EXPECT_FALSE(blurred(4)) << c.what << ": the burst's sharp frame";
    }
}

TEST(Decide, AFaceIsReadAgainstTheSharpFaceAtItsPlaceInItsBurstWhateverItsPrint) {
    const auto t = test::balanced();
    // A burst: his sharp face 1.8 px wide, his blink, and a strong defocus 5.2 wide. Blur and the
    // shut lids moved the last two faces' prints 0.65-0.7 from the sharp one's (past the
    // same-person distance), so by their prints they are someone else, read against nothing.
    // At the sharp face's place in the burst the defocus is his, and blurred beside it.
    const auto face = [](double width, float where) {
        return Face().sharp(*calibration::blur_sharpness(width)).eyes(0.16).embedding({where, 0, 0, 0});
    };
    ASSERT_GT(*calibration::blur_sharpness(5.2), t.blur_sharpness);
    struct Case {
        const char* what;
        double sharp_at, sharp_x;  // the sharp face's time and place
        bool blurred;
    };
    const Case cases[] = {
        {"at its place in its burst", 0, 0.4, true},
        {"at another place in its burst", 0, 0.1, false},
        {"at its place a minute before", -60, 0.4, false},
    };
    for (const auto& c : cases) {
        const std::vector<FrameSignals> frames = {
            Frame("b0.jpg", 1000 + c.sharp_at).print(0).face(face(1.8, 0).at(c.sharp_x, 0.3, 0.2)),
            Frame("b1.jpg", 1000.4).print(0).face(face(1.77, 0.65f).eyes(0.05)),
            Frame("b2.jpg", 1000.8).print(0).face(face(5.2, 0.7f)),
        };
        const auto v = decide(frames, t);
        ASSERT_EQ(v.size(), 3u) << c.what;
        EXPECT_EQ(blurred_verdict(v[2]), c.blurred) << c.what;
        EXPECT_FALSE(blurred_verdict(v[0])) << c.what;
    }
}

TEST(Decide, ADarkFacePlainlyBlurredBesideItsBurstIsReadSoWhateverItsPrint) {
    const auto t = test::balanced();
    // A dim burst: her dark face (luma 30), whose eyes' variance reads the grain as fine detail,
    // so that a strong defocus reads as sharp as her sharp frame; her face detail tells them
    // apart. The defocus moved its print past the same-person distance, beside a face of that
    // print a minute later as little detailed. At her sharp face's place in the burst, the
    // defocus is hers and plainly blurred; a frame as detailed as a burst's equal frames spread
    // (0.8 of the sharp one) is not, nor a defocus at another place.
    const auto dark = [](double detail, float where) {
        return Face().luma(30).sharp(0.2 * 144, 12.0).detail(detail).eyes(0.16).embedding({where, 0, 0, 0});
    };
    struct Case {
        const char* what;
        double detail, sharp_x;  // the second frame's face detail; the sharp face's place
        bool blurred;
    };
    const Case cases[] = {
        {"a defocus at its place in its burst", 0.04, 0.4, true},
        {"as detailed as equal frames spread", 0.19, 0.4, false},
        {"a defocus at another place", 0.04, 0.1, false},
    };
    for (const auto& c : cases) {
        const std::vector<FrameSignals> frames = {
            Frame("b0.jpg", 1000).print(0).face(dark(0.24, 0).at(c.sharp_x, 0.3, 0.2)),
            Frame("b1.jpg", 1000.4).print(0).face(dark(c.detail, 0.7f)),
            Frame("c0.jpg", 1060).print(5).face(dark(0.045, 0.7f)),
        };
        const auto v = decide(frames, t);
        ASSERT_EQ(v.size(), 3u) << c.what;
        EXPECT_EQ(blurred_verdict(v[1]), c.blurred) << c.what;
        EXPECT_EQ(v[1].level != Level::keep, c.blurred) << c.what;
        EXPECT_FALSE(blurred_verdict(v[0])) << c.what;
    }
}

TEST(Decide, AFaceTooDarkForItsEyesIsReadByItsDetailAgainstItsBurst) {
    const auto t = test::balanced();
    // A burst shot 3.5 stops under: faces at luma 14, whose eyes spread too few grey levels for
    // any reading, or whose eyes' variance reads the grain (ISO 1600) as a sharp face's. The face
    // detail still tells a strong defocus (about half the burst's most detailed face) from the
    // burst's equal and slightly shaken frames (0.8 and more): the defocus is rejected for blur
    // beside them, which keep, whichever of them is read by its eyes. A burst with no plain blur
    // is left unread, with no note, and a low detail at another place is no twin of these faces.
    const auto unread = [](double detail) { return Face().luma(14).sharp(std::nullopt).detail(detail).eyes(0.16); };
    const auto grainy = [](double detail) { return Face().luma(14).sharp(0.3 * 64, 8.0).detail(detail).eyes(0.16); };
    struct Case {
        const char* what;
        double last;                 // the last frame's face detail
        double place;                // its face's left edge (the others' at 0.4)
        bool read_last, read_sharp;  // the last face, the others read by their eyes' variance
        bool blurred;
    };
    const Case cases[] = {
        {"a strong defocus in its burst", 0.07, 0.4, false, false, true},
        {"a strong defocus beside frames read by their eyes", 0.07, 0.4, false, true, true},
        {"a strong defocus read by its eyes beside unread frames", 0.07, 0.4, true, false, true},
        {"as detailed as a slight shake", 0.12, 0.4, false, false, false},
        {"a low detail at another place", 0.07, 0.05, false, false, false},
    };
    for (const auto& c : cases) {
        const auto sharp = [&](double detail) { return c.read_sharp ? grainy(detail) : unread(detail); };
        const std::vector<FrameSignals> frames = {
            Frame("b0.jpg", 1000).iso(1600).print(0).face(sharp(0.16)),
            Frame("b1.jpg", 1000.4).iso(1600).print(0).face(sharp(0.13)),
            Frame("b2.jpg", 1000.8).iso(1600).print(0).face(unread(0.128)),
            Frame("b3.jpg", 1001.2)
                .iso(1600)
                .print(0)
                .face((c.read_last ? grainy(c.last) : unread(c.last)).at(c.place, 0.3, 0.2)),
        };
        const auto v = decide(frames, t);
        ASSERT_EQ(v.size(), 4u) << c.what;
        EXPECT_EQ(blurred_verdict(v[3]), c.blurred) << c.what;
        EXPECT_EQ(v[3].level, c.blurred ? Level::reject : Level::keep) << c.what;
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(v[i].level, Level::keep) << c.what << ", frame " << i;
            EXPECT_FALSE(blurred_verdict(v[i])) << c.what << ", frame " << i;
        }
        // An unread face is read only beside a plain blur, and then as soft as its eyes may be.
        const bool noted = std::count(v[2].reasons.begin(), v[2].reasons.end(), Reason::soft_face) > 0;
        EXPECT_EQ(noted, c.blurred) << c.what;
    }
}

TEST(Decide, AFaceThatMayBeClosedIsNoReferenceForItsBurst) {
    const auto t = test::balanced();
    // His faces elsewhere read 3.3-3.6 px wide with eyes open 0.16. In a burst of his, a frame
    // 2.6 wide whose close-up eyes open 0.05 and 0.08 (half his usual) and whose preview reads
    // one eye over the closed bound may be a closed lid, whose lash line is sharper than his open
    // eyes at the same focus: his sharp frame 3.2 wide beside it is not read blurred against it.
    // Open as his usual, that frame stands as the burst's sharp frame.
    const auto face = [](double width, float where) {
        return Face().sharp(*calibration::blur_sharpness(width)).eyes(0.16).embedding({where, 0, 0, 0});
    };
    struct Case {
        const char* what;
        Face narrow;
        bool blurred;
    };
    const Case cases[] = {
        {"beside a frame whose eyes may be closed", face(2.6, 0.05f).close_up_eyes(0.05, 0.08).preview_eyes(0.05, 0.13),
         false},
        {"beside an open frame as narrow", face(2.6, 0.05f), true},
    };
    for (const auto& c : cases) {
        std::vector<FrameSignals> frames = faces_elsewhere(face);
        frames.push_back(Frame("b0.jpg", 5000).print(5000).face(c.narrow));
        frames.push_back(Frame("b1.jpg", 5000.3).print(5000).face(face(3.2, 0.05f)));
        const auto v = decide(frames, t);
        ASSERT_EQ(v.size(), 6u) << c.what;
        EXPECT_EQ(blurred_verdict(v[5]), c.blurred) << c.what;
    }
}

TEST(Decide, APersonsSharpnessIsReadAgainstALitUnsmearedFaceOnly) {
    const auto t = test::balanced();
    // Her well-lit faces read 0.16 (sharp for a face of hers); a third face of hers reads 0.30,
    // clearly sharp. Lit, unsmeared and open, it is her sharpest and the others are blurred
    // beside it; dark or smeared it reads so only from its grain or its streaks, and closed from
    // the crisp line of its lashes, and read against it her sharp faces would fall under the
    // blur bound.
    // Read by the blur width over the eyes and brows (contrast 1) or by an eye's variance, which
    // closed lids read lower than the open eyes of their focus.
    for (const double contrast : {1.0, 10.0}) {
        SCOPED_TRACE(contrast);
        const auto face = [&](double sharpness, float where) {
            return Face().sharp(sharpness * contrast * contrast, contrast).embedding({where, 0, 0, 0});
        };
        const auto alone = [](const char* name, double at, const FaceSignals& f) {
            return FrameSignals(Frame(name, at).print(at).face(f));
        };
        struct Case {
            const char* what;
            FaceSignals odd;
            bool stands;  // whether the 0.30 face may stand as her sharpest
        };
        const Case cases[] = {
            {"open and lit", face(0.30, 0.1f), true},
            {"closed lids", face(0.30, 0.1f).eyes(0.05), contrast != 1.0},
            {"a dark face", face(0.30, 0.1f).luma(30), false},
            {"a smeared face", face(0.30, 0.1f).detail(0.01), false},
        };
        for (const auto& c : cases) {
            const std::vector<FrameSignals> frames = {
                alone("a.jpg", 0, face(0.16, 0)),
                alone("b.jpg", 600, face(0.16, 0.05f)),
                alone("c.jpg", 1200, c.odd),
            };
            const auto v = decide(frames, t);
            ASSERT_EQ(v.size(), 3u);
            for (std::size_t i : {0u, 1u}) {
                const bool blurred = blurred_verdict(v[i]);
                EXPECT_EQ(blurred, c.stands) << c.what << ", frame " << i;
                if (!c.stands) {
                    EXPECT_EQ(v[i].level, Level::keep) << c.what << ", frame " << i;
                }
            }
        }
    }
}

// A dark face read by its eyes' variance (a cut-out too dark for its blur width to be read: its
// contrast is the eye's own, not 1), whose eye crops read the grain.
TEST(Decide, ADarkFaceIsReadByItsDetailAgainstALitFaceOfTheSamePersonByItsEyesVariance) {
    const auto t = test::balanced();
    // His lit faces: sharp eyes 0.2 and a face detail of 0.16. A face of his 2.5 EV under, or
    // lit at ISO 3200: its eye crops read the grain as steep edges (0.30 whatever its focus),
    // while its detail at a 50 px face shows what the defocus took.
    const auto face = [](double sharpness, double detail, float where) {
        return Face().sharp(sharpness * 100, 10.0).detail(detail).embedding({where, 0, 0, 0});
    };
    const auto alone = [](const char* name, double at, const FaceSignals& f, std::optional<std::uint32_t> iso = {}) {
        return FrameSignals(Frame(name, at).print(at).iso(iso).face(f));
    };
    struct Case {
        const char* what;
        FaceSignals odd;
        bool blurred;
        std::optional<std::uint32_t> iso = {};
        bool dark_person = false;  // his other faces as dark as it (a low-key portrait)
    };
    const Case cases[] = {
        {"dark, its detail a third of his", face(0.30, 0.05, 0.1f).luma(30), true},
        {"dark, as detailed as his lit faces", face(0.30, 0.16, 0.1f).luma(30), false},
        {"dark, a little less detailed", face(0.30, 0.15, 0.1f).luma(30), false},
        {"dark, with no lit face of his near its print", face(0.30, 0.05, 0.5f).luma(30), false},
        {"lit: its own eyes tell", face(0.19, 0.05, 0.1f), false},
        // At ISO 3200 and 800 alike the rules divide the reading by the noise factor (0.21).
        {"lit at ISO 3200, its detail a third of his", face(0.30, 0.05, 0.1f), true, 3200},
        {"lit at ISO 3200, as detailed as his other faces", face(0.30, 0.16, 0.1f), false, 3200},
        {"lit at ISO 800: its own eyes tell", face(0.30, 0.05, 0.1f), false, 800},
        {"dark in every frame, its detail a third of his", face(0.30, 0.05, 0.1f).luma(30), true, {}, true},
        {"dark in every frame, as detailed as his other faces", face(0.30, 0.16, 0.1f).luma(30), false, {}, true},
    };
    for (const auto& c : cases) {
        const double his = c.dark_person ? 30 : 120;
        const std::vector<FrameSignals> frames = {
            alone("a.jpg", 0, face(0.2, 0.16, 0).luma(his)),
            alone("b.jpg", 600, face(0.19, 0.16, 0.05f).luma(his)),
            alone("c.jpg", 1200, c.odd, c.iso),
        };
        expect_sharp_pair_and_third(decide(frames, t), 3, c.what, c.blurred);
    }
}

TEST(Decide, ADarkPersonsOpenFacesAreNotReadAgainstTheirBlink) {
    const auto t = test::balanced();
    // Dark in every frame, her eyes' variance flattened to 0.03 by the noise reduction: two open
    // twins alike in detail, and a blink whose lash line reads 9 % more detailed. Read against
    // the blink, the twins' detail said a mild blur; against each other they are as sharp.
    const auto face = [](double detail, double opening) {
        return Face().sharp(3.0, 10.0).detail(detail).eyes(opening).luma(30).embedding({0.1f, 0, 0, 0});
    };
    const std::vector<FrameSignals> frames = {
        Frame("a.jpg", 0).print(0).face(face(0.1297, 0.3)),
        Frame("b.jpg", 600).print(600).face(face(0.1295, 0.3)),
        Frame("c.jpg", 1200).print(1200).face(face(0.1416, 0.04)),
    };
    const auto v = decide(frames, t);
    ASSERT_EQ(v.size(), 3u);
    for (std::size_t i : {0u, 1u}) {
        EXPECT_FALSE(blurred_verdict(v[i])) << "frame " << i;
        EXPECT_EQ(v[i].level, Level::keep) << "frame " << i;
    }
}

TEST(Decide, ADarkFaceDoesNotLiftAFrameWhoseLitFacesReadBlurred) {
    const auto t = test::balanced();
    // A dark face's eye crop reads its grain as steep edges: defocused, it still reads 0.30.
    // Beside a lit face the lit one tells how sharp the frame is; alone it is all there is.
    const auto lit = [](double s) { return Face().at(0.2, 0.3, 0.1).sharp(s); };
    const auto dark = [](double s) { return Face().at(0.6, 0.3, 0.1).sharp(s).luma(30); };
    struct Case {
        const char* what;
        std::vector<FaceSignals> faces;
        bool blurred;
    };
    const Case cases[] = {
        {"a blurred lit face beside a dark one reading sharp", {lit(0.02), dark(0.30)}, true},
        {"the dark face first", {dark(0.30), lit(0.02)}, true},
        {"a sharp lit face beside the dark one", {lit(0.16), dark(0.30)}, false},
        {"a sharp lit face beside a blurred lit one", {lit(0.02), lit(0.16)}, false},
        {"a dark face alone reading sharp", {dark(0.30)}, false},
        {"a dark face alone reading blurred", {dark(0.02)}, true},
        {"a lit face without a reading beside the dark one", {lit(0.02).sharp(std::nullopt), dark(0.30)}, false},
        {"a dark face too small to be judged", {lit(0.02), dark(0.30).px(100)}, true},
    };
    for (const auto& c : cases) {
        FrameSignals frame = Frame("a.jpg", 0);
        frame.faces = c.faces;
        const auto sharpness = frame_sharpness(frame, t);
        ASSERT_TRUE(sharpness) << c.what;
        EXPECT_EQ(*sharpness <= t.blur_sharpness, c.blurred) << c.what;
        const std::vector<FrameSignals> frames = {frame};
        const auto v = decide(frames, t);
        ASSERT_EQ(v.size(), 1u);
        const bool blur = blurred_verdict(v[0]);
        EXPECT_EQ(blur, c.blurred) << c.what;
        if (c.blurred) {
            EXPECT_NE(v[0].level, Level::keep) << c.what;
        }
    }
}

TEST(Decide, EqualMembersRankInCaptureOrderAndRisksNameTheirFaces) {
    const auto t = test::balanced();
    const std::vector<FrameSignals> frames = {Frame("b", 1).print(0), Frame("c", 2).print(0), Frame("a", 0).print(0)};
    const auto v = decide(frames, t);
    EXPECT_EQ(v[2].rank, 0u);
    EXPECT_EQ(v[0].rank, 1u);
    EXPECT_EQ(v[1].rank, 2u);
    EXPECT_EQ(v[0].score, v[2].score);

    // Half-open eyes against the same face open in its scene: a half risk on that face.
    const std::vector<FrameSignals> burst = {
        Frame("a", 0).print(0).face(Face().quality(0.1).at(0.0, 0.0, 0.1)).face(Face().eyes(0.2)),
        Frame("b", 1).print(0).face(Face().quality(0.1).at(0.0, 0.0, 0.1)).face(Face().eyes(0.3)),
        Frame("c", 2).print(0).face(Face().quality(0.1).at(0.0, 0.0, 0.1)).face(Face().eyes(0.3)),
    };
    const auto w = decide(burst, t);
    EXPECT_EQ(w[0].faces[1].eyes, scene::EyeState::half);
    EXPECT_FALSE(w[0].faces[0].judged);
    EXPECT_EQ(w[0].risks, (std::vector<Risk>{{1, RiskKind::eyes_half}}));
    EXPECT_EQ(w[0].rank, 2u);
    EXPECT_TRUE(w[1].series_best);
}

TEST(DecideJson, VerdictVocabulary) {
    EXPECT_EQ(json::write_compact(Risk{0, RiskKind::eyes_soft}), R"({"face":0,"kind":"eyesSoft"})");
    EXPECT_EQ(json::write_compact(std::optional<Level>()), "null");
    EXPECT_EQ(
        json::write_compact(std::vector<Reason>{Reason::eyes_closed_context, Reason::face_dark, Reason::unreadable}),
        R"(["eyesClosedContext","faceDark","unreadable"])");
    EXPECT_EQ(*json::read_from_text<Level>(R"({"keep":null})"), Level::keep);
    EXPECT_FALSE(json::read_from_text<Level>(R"({"keep":{}})"));
    EXPECT_FALSE(json::read_from_text<Level>(R"("Keep")"));
    EXPECT_EQ(*json::read_from_text<std::optional<Level>>("null"), std::nullopt);

    Verdict v;
    v.level = Level::keep;
    v.faces = {scene::FaceRead{}};
    v.score = 5.5;
    const std::string text = json::write_compact(v);
    EXPECT_EQ(text, R"({"reasons":[],"risks":[],"faces":[{"eyeRatio":null,"sharpRatio":null,"qualityRatio":null,)"
                    R"("judged":false,"talking":false,"eyes":null}],"score":5.5,"series":0,"seriesSize":0,"rank":0,)"
                    R"("needsEdit":false,"seriesBest":false,"sharpnessUnread":false,"level":"keep","tier":0})");
    EXPECT_EQ(*json::read_from_text<Verdict>(text), v);
}

}  // namespace
}  // namespace folio_harbor::culling_engine::decide
