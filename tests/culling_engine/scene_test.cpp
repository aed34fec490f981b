#include "culling_engine/scene.hpp"

#include <optional>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "culling_engine/decide.hpp"
#include "culling_engine/frame_builder.hpp"
#include "json/record.hpp"

namespace folio_harbor::culling_engine::scene {
namespace {

using test::Face;
using test::Frame;

TEST(Scenes, NoFramesAndLoneFrames) {
    const auto t = test::balanced();
    EXPECT_TRUE(scenes({}, t).empty());

    // 30 s apart, so every scene is empty: eyes from the face's own openings only.
    const std::vector<FrameSignals> frames = {
        Frame("a", 0).print(0).face(Face().eyes(0.05)).face(Face().quality(0.1)),
        Frame("b", 30).print(0).face(Face().eyes(0.3).mouth(0.3)),
        Frame("c", 60).print(0).face(Face().eyes(std::nullopt).preview_eyes(0.01, 0.01)),
    };
    const auto reads = scenes(frames, t);
    ASSERT_EQ(reads.size(), 3u);
    const FaceRead closed{std::nullopt, std::nullopt, std::nullopt, true, false, EyeState::closed};
    EXPECT_EQ(reads[0].faces, (std::vector<FaceRead>{closed, FaceRead{}}));
    EXPECT_EQ(reads[1].faces[0], (FaceRead{std::nullopt, std::nullopt, std::nullopt, true, false, EyeState::open}));
    EXPECT_EQ(reads[2].faces[0], (FaceRead{std::nullopt, std::nullopt, std::nullopt, true, false, std::nullopt}));
    for (const auto& r : reads) {
        EXPECT_FALSE(r.scene_sharpness);
        EXPECT_FALSE(r.sibling_detail);
        EXPECT_FALSE(r.open_twin);
    }
}

TEST(Scenes, TheWindowAroundAFrame) {
    const auto t = test::balanced();
    const std::vector<FrameSignals> frames = {Frame("e", 55), Frame("c", 25), Frame("a", 0),
                                              Frame("d", 31), Frame("b", 10), Frame("b2", 10)};
    EXPECT_EQ(scenes_of(frames, 1, t), (std::vector<std::size_t>{5, 4, 3}));
    EXPECT_EQ(scenes_of(frames, 2, t), (std::vector<std::size_t>{4, 5}));
    EXPECT_TRUE(scenes_of(frames, 0, t).empty());
    EXPECT_TRUE(scenes_of(frames, 6, t).empty());
}

// The read of the middle frame's face among two look-alike neighbours with the same person.
FaceRead middle(const Face& here, const Face& before, const Face& after) {
    const std::vector<FrameSignals> frames = {Frame("a", 0).print(0).face(before), Frame("b", 1).print(0).face(here),
                                              Frame("c", 2).print(0).face(after)};
    return scenes(frames, test::balanced())[1].faces[0];
}

TEST(Scenes, AFaceAgainstThePersonInItsScene) {
    const Face open = Face().eyes(0.3);
    // Eye opening against the usual one of the person.
    const auto half = middle(Face().eyes(0.2), open, open);
    EXPECT_NEAR(*half.eye_ratio, 0.2 / 0.3, 1e-12);
    EXPECT_EQ(half.eyes, EyeState::half);
    EXPECT_EQ(middle(Face().eyes(0.1), open, open).eyes, EyeState::closed);
    const auto wide = middle(Face().eyes(0.4), open, open);
    EXPECT_EQ(wide.eye_ratio, 1.0);
    EXPECT_EQ(wide.eyes, EyeState::open);
    EXPECT_FALSE(middle(Face().eyes(0.2).pose(0.8), Face(open).pose(0.8), Face(open).pose(0.8)).eye_ratio)
        << "not frontal";
    EXPECT_FALSE(middle(Face().eyes(0.2), open, Face(open).pose(0.5)).eye_ratio) << "one comparable match only";

    // Quality against the best of the person, eye sharpness against the median of the others.
    EXPECT_NEAR(*middle(Face().quality(0.8), Face().quality(0.9), Face().quality(0.6)).quality_ratio, 0.8 / 0.9, 1e-12);
    EXPECT_EQ(middle(Face().quality(0.8), Face().quality(0.5), Face().quality(0.6)).quality_ratio, 1.0);
    EXPECT_NEAR(*middle(Face().sharp(0.1), Face().sharp(0.4), Face().sharp(0.2)).sharp_ratio, 1.0 / 3.0, 1e-12);
    EXPECT_FALSE(middle(Face().sharp(0.1), Face().sharp(std::nullopt), Face().sharp(0.2)).sharp_ratio);

    // A mouth caught mid-speech: more open than usual, not wide open, not a wide smile.
    const Face usual = Face().mouth(0.1, 1.0);
    EXPECT_TRUE(middle(Face().mouth(0.35, 1.0), usual, usual).talking);
    EXPECT_TRUE(middle(Face().mouth(0.35), usual, usual).talking);
    EXPECT_FALSE(middle(Face().mouth(0.35, 1.1), usual, usual).talking);
    EXPECT_FALSE(middle(Face().mouth(0.5, 1.0), usual, usual).talking);
    EXPECT_FALSE(middle(Face().mouth(0.2, 1.0), usual, usual).talking);
    EXPECT_FALSE(middle(Face().mouth(0.35, 1.0).pose(0.6), Face(usual).pose(0.6), Face(usual).pose(0.6)).talking);
}

TEST(Scenes, WhoIsTheSamePerson) {
    const auto t = test::balanced();
    const std::vector<float> e1{1, 0, 0, 0}, e2{0, 1, 0, 0}, e1b{1, 0.5f, 0, 0};
    const FrameSignals here = Frame("a", 0).print(0).face(Face().at(0.4, 0.3, 0.2).embedding(e1));
    struct Case {
        const char* name;
        FrameSignals neighbour;
        std::optional<std::size_t> face;  // the matched face of the neighbour
    };
    const std::vector<Case> cases = {
        {"look-alike, no embedding, within 1.5 widths", Frame("b", 1).print(0.3).face(Face().at(0.7, 0.3, 0.2)), 0},
        {"look-alike, no embedding, beyond", Frame("b", 1).print(0.3).face(Face().at(0.71, 0.3, 0.2)), std::nullopt},
        {"another scene, same embedding, anywhere",
         Frame("b", 1).print(1.0).face(Face().at(0.0, 0.7, 0.1).embedding(e1)), 0},
        {"another scene without embeddings", Frame("b", 1).print(1.0).face(Face().at(0.4, 0.3, 0.2)), std::nullopt},
        {"look-alike, same embedding, too far", Frame("b", 1).print(0).face(Face().at(0.0, 0.7, 0.2).embedding(e1)),
         std::nullopt},
        {"another person", Frame("b", 1).print(0).face(Face().at(0.4, 0.3, 0.2).embedding(e2)), std::nullopt},
        {"the nearer embedding wins",
         Frame("b", 1)
             .print(0)
             .face(Face().at(0.4, 0.3, 0.2).embedding(e1b))
             .face(Face().at(0.5, 0.3, 0.2).embedding(e1)),
         1},
        {"an unjudged face is not compared", Frame("b", 1).print(0).face(Face().quality(0.1)), std::nullopt},
    };
    for (const auto& c : cases) {
        const std::vector<FrameSignals> frames = {here, c.neighbour};
        const std::vector<std::size_t> scene = {1};
        const auto matches = reads_of(frames, 0, 0, scene, t);
        if (c.face)
            EXPECT_EQ(matches, (std::vector<FaceMatch>{{1, *c.face}})) << c.name;
        else
            EXPECT_TRUE(matches.empty()) << c.name;
    }
}

TEST(Scenes, FrameLevelValues) {
    const auto t = test::balanced();
    // Scene sharpness: the look-alike neighbours only.
    const std::vector<FrameSignals> sharpness = {
        Frame("a", 0).print(0).face(Face().sharp(0.2)), Frame("b", 1).print(0.1),
        Frame("c", 2).print(0.35).face(Face().sharp(0.4)), Frame("d", 3).print(1.0).face(Face().sharp(0.9)),
        Frame("e", 4).face(Face().sharp(0.1))};
    const auto s = scenes(sharpness, t);
    EXPECT_NEAR(*s[1].scene_sharpness, 0.3, 1e-12);
    EXPECT_FALSE(s[0].scene_sharpness) << "one look-alike value only";
    EXPECT_FALSE(s[4].scene_sharpness) << "no print";

    // A smeared neighbour's eyes (streaked, their sharpness kept up) stand in the scene's
    // reference only when the other neighbours are too few: a burst of shaken frames around a
    // defocused one does not make the defocus its scene's usual sharpness.
    const Face smear = Face().sharp(0.05).detail(0.01);
    const std::vector<FrameSignals> burst = {
        Frame("a", 0).print(0).face(Face().sharp(0.2).detail(0.2)), Frame("b", 1).print(0).face(smear),
        Frame("c", 2).print(0).face(Face().sharp(0.04).detail(0.05)), Frame("d", 3).print(0).face(smear),
        Frame("e", 4).print(0).face(Face().sharp(0.3).detail(0.2))};
    const auto b = scenes(burst, t);
    EXPECT_NEAR(*b[2].scene_sharpness, 0.3, 1e-12);
    const std::vector<FrameSignals> shaken = {Frame("a", 0).print(0).face(Face().sharp(0.2).detail(0.2)),
                                              Frame("b", 1).print(0).face(smear),
                                              Frame("c", 2).print(0).face(Face().sharp(0.04).detail(0.05))};
    const auto shaken_read = scenes(shaken, t)[2];
    ASSERT_TRUE(shaken_read.scene_sharpness) << "one unsmeared neighbour: all of them";
    EXPECT_NEAR(*shaken_read.scene_sharpness, 0.2, 1e-12);

    // The reference is the scene's sharper frames (its upper quartile), not a median that a
    // burst's shaken and defocused frames pull down: a mild blur beside them is a blur, not a
    // soft face. Frames that read blurred themselves stand in it only when no other does: a burst
    // of one untouched frame beside a shake at the blur bound, two mild blurs and a defocus. A
    // frame read by its eyes' variance (a dark face) takes the median of those frames, which
    // spread widely when sharp: its burst's blurred frames do not pull it down either.
    struct QuartileCase {
        const char* name;
        std::optional<double> contrast;
        double here;
        std::vector<double> neighbours;
        double scene;
        std::optional<decide::Level> level;
    };
    const QuartileCase quartiles[] = {
        {"read by the blur width", 1.0, 0.05, {0.03, 0.04, 0.045, 0.2, 0.22}, 0.22, decide::Level::reject},
        {"one untouched frame in the burst", 1.0, 0.035, {0.2, 0.05, 0.03, 0.007}, 0.2, decide::Level::reject},
        {"every frame blurred", 1.0, 0.035, {0.05, 0.03, 0.007}, 0.05, decide::Level::keep},
        {"read by the eyes' variance", 2.0, 0.05, {0.03, 0.04, 0.045, 0.2, 0.22}, 0.21, decide::Level::reject},
        {"dark, one untouched frame among defocus", 2.0, 0.096, {0.006, 0.045, 0.2, 0.009}, 0.2, decide::Level::reject},
        {"dark, sharp frames spread", 2.0, 0.05, {0.07, 0.09, 0.2}, 0.09, std::nullopt},
        {"dark, every frame blurred", 2.0, 0.035, {0.05, 0.03, 0.007}, 0.03, std::nullopt},
    };
    for (const auto& c : quartiles) {
        std::vector<FrameSignals> frames = {Frame("a", 0).print(0).face(Face().sharp(c.here, c.contrast))};
        for (const double v : c.neighbours)
            frames.push_back(
                Frame(fmt::format("n{}", frames.size()), double(frames.size())).print(0).face(Face().sharp(v)));
        const auto read = scenes(frames, t)[0];
        ASSERT_TRUE(read.scene_sharpness) << c.name;
        EXPECT_NEAR(*read.scene_sharpness, c.scene, 1e-9) << c.name;
        if (c.level) {
            EXPECT_EQ(decide::decide(frames, t)[0].level, *c.level) << c.name;
        }
    }

    // A closed lid's sharpness (a crisp lash line can read well over the open eye's) counts no
    // higher than the sharpest open eye of the scene or this frame's reading by the lids' face
    // detail: a slight shake beside blinks of the same focus is no blur, a plain blur is still
    // one, and an open eye that reads sharp keeps the bar where it is.
    struct LidCase {
        const char* name;
        Face here, open, closed;
        double scene;
        decide::Level level;
    };
    const Face lid = Face().eyes(0.05).sharp(0.12).detail(0.13);
    const LidCase lids[] = {
        {"slight shake beside blinks", Face().sharp(0.04).detail(0.1), Face().sharp(0.04).detail(0.1), lid, 0.052,
         decide::Level::keep},
        {"a plain blur beside blinks", Face().sharp(0.01).detail(0.04), Face().sharp(0.012).detail(0.045), lid, 0.0325,
         decide::Level::reject},
        {"beside a sharp open eye", Face().sharp(0.04).detail(0.1), Face().sharp(0.2).detail(0.13), lid, 0.2,
         decide::Level::reject},
    };
    for (const auto& c : lids) {
        const std::vector<FrameSignals> frames = {
            Frame("a", 0).print(0).face(c.here), Frame("b", 1).print(0).face(c.open),
            Frame("c", 2).print(0).face(c.closed), Frame("d", 3).print(0).face(c.closed)};
        const auto read = scenes(frames, t)[0];
        ASSERT_TRUE(read.scene_sharpness) << c.name;
        EXPECT_NEAR(*read.scene_sharpness, c.scene, 1e-9) << c.name;
        EXPECT_EQ(decide::decide(frames, t)[0].level, c.level) << c.name;
    }

    // Which neighbours' eyes are closed is read alike in every preset: eyes open 0.09 (closed to
    // strict's bound of 0.11, which rejects those frames) are open eyes whose sharpness is the
    // scene's, so a blur beside them is rejected in strict as in the looser presets.
    for (const auto preset :
         {thresholds::Strictness::strict, thresholds::Strictness::balanced, thresholds::Strictness::lenient}) {
        const auto p = test::preset(preset);
        ASSERT_GT(test::preset(thresholds::Strictness::strict).eyes_closed_opening, 0.09);
        const Face narrow = Face().eyes(0.09).sharp(0.2).detail(0.13);
        const std::vector<FrameSignals> frames = {
            Frame("a", 0).print(0).face(Face().sharp(0.04).detail(0.1)), Frame("b", 1).print(0).face(narrow),
            Frame("c", 2).print(0).face(narrow), Frame("d", 3).print(0).face(narrow)};
        const auto read = scenes(frames, p)[0];
        ASSERT_TRUE(read.scene_sharpness) << int(preset);
        EXPECT_NEAR(*read.scene_sharpness, 0.2, 1e-9) << int(preset);
        EXPECT_EQ(decide::decide(frames, p)[0].level, decide::Level::reject) << int(preset);
    }

    // Which neighbours read blurred themselves is read alike in every preset too: an untouched
    // dark frame at 0.075 (under strict's blur bound of 0.08, over the balanced one) is the
    // reference beside two defocused twins, so a blur the balanced preset rejects is rejected in
    // strict as well, not kept against a median of the defocus.
    for (const auto preset :
         {thresholds::Strictness::strict, thresholds::Strictness::balanced, thresholds::Strictness::lenient}) {
        const auto p = test::preset(preset);
        ASSERT_GT(test::preset(thresholds::Strictness::strict).blur_sharpness, 0.075);
        std::vector<FrameSignals> frames = {Frame("a", 0).print(0).face(Face().sharp(0.027, 2.0))};
        for (const double v : {0.075, 0.015, 0.002})
            frames.push_back(
                Frame(fmt::format("n{}", frames.size()), double(frames.size())).print(0).face(Face().sharp(v)));
        const auto read = scenes(frames, p)[0];
        ASSERT_TRUE(read.scene_sharpness) << int(preset);
        EXPECT_NEAR(*read.scene_sharpness, 0.075, 1e-9) << int(preset);
        EXPECT_EQ(decide::decide(frames, p)[0].level, decide::Level::reject) << int(preset);
    }

    // Open twin: a closed-eyed frame beside the same picture with open eyes.
    auto twin = [&](const Face& other) {
        const std::vector<FrameSignals> frames = {Frame("a", 0).print(0).face(Face().eyes(0.05)),
                                                  Frame("b", 1).print(0.1).face(other)};
        return scenes(frames, t)[0].open_twin;
    };
    EXPECT_TRUE(twin(Face().eyes(0.3)));
    EXPECT_FALSE(twin(Face().eyes(0.05)));
    EXPECT_FALSE(twin(Face().eyes(0.3).mouth(0.3)));
    EXPECT_FALSE(twin(Face().eyes(0.3).at(0.5, 0.3, 0.2)));

    // Sibling detail: same-moment neighbours without smear.
    const std::vector<FrameSignals> smeared = {
        Frame("a", 0).print(0).face(Face().detail(0.01)), Frame("b", 1).print(0.5).face(Face().detail(0.05)),
        Frame("c", 2).print(0.2).face(Face().detail(0.07)), Frame("d", 3).print(0.9).face(Face().detail(0.5)),
        Frame("e", 4).print(0).face(Face().detail(0.012))};
    const auto d = scenes(smeared, t);
    EXPECT_NEAR(*d[0].sibling_detail, 0.06, 1e-12);
    EXPECT_FALSE(d[1].sibling_detail) << "not smeared";
}

TEST(SceneJson, FaceReadsAndEyeStates) {
    const FaceRead read{0.5, std::nullopt, 1.0, true, true, EyeState::half};
    EXPECT_EQ(json::write_compact(read),
              R"({"eyeRatio":0.5,"sharpRatio":null,"qualityRatio":1.0,"judged":true,"talking":true,"eyes":"half"})");
    EXPECT_EQ(*json::read_from_text<FaceRead>(json::write_compact(read)), read);
    EXPECT_EQ(*json::read_from_text<EyeState>(R"({"closed":null})"), EyeState::closed);
    EXPECT_EQ(quantile(std::vector<double>{3, 1, 2, 10}), 2.5);
    EXPECT_EQ(quantile(std::vector<double>{4}), 4.0);
    EXPECT_FALSE(quantile({}));
}

}  // namespace
}  // namespace folio_harbor::culling_engine::scene
