/*
 * Checks how a face with closed or half-closed eyes is told to be a blink or a look down. The face
 * is matched by position with one face in each other frame of its series: if more of the matches
 * are open than not, it is a blink, and otherwise the eyes are down. Most tests write verdicts by
 * hand to fix the eye states exactly, and the last one takes them from the real decision step.
 */
#include "culling_engine/hints.hpp"

#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "culling_engine/frame_builder.hpp"
#include "json/record.hpp"

namespace folio_harbor::culling_engine::hints {
namespace {

using scene::EyeState;
using scene::FaceRead;
using test::Face;
using test::Frame;

// The three scores stay unset and the first flag marks the face as judged, so what a hint rests on
// is the eye state and the face's place.
FaceRead judged(std::optional<EyeState> eyes) {
    return FaceRead{std::nullopt, std::nullopt, std::nullopt, true, false, eyes};
}

// A shoot of frames of one series unless said otherwise, each with its faces and their reads.
struct Shot {
    // Frames and verdicts belong together by index. Going through add() keeps them in step; a test
    // that wants a frame without a verdict pushes to the frames alone.
    std::vector<FrameSignals> frames;
    std::vector<Verdict> verdicts;
    // The reads are given separately from the frame's faces, so a case can make the two counts
    // differ.
    Shot& add(FrameSignals frame, std::vector<FaceRead> reads, std::uint32_t series = 0) {
        frames.push_back(std::move(frame));
        Verdict v;
        v.series = series;
        v.faces = std::move(reads);
        verdicts.push_back(std::move(v));
        return *this;
    }
};

std::vector<Hint> hints_of_first(const Shot& shot) {
    // Hints are worked out for the whole shoot, since they depend on the other frames, but only
    // the first frame's list is compared.
    return eye_hints(shot.frames, shot.verdicts, test::balanced()).at(0);
}

const Hint kDown{0, HintKind::eyes_down};
const Hint kBlink{0, HintKind::blink};

TEST(EyeHints, BlinkOrLookingDown) {
    // One frame used over and over puts the face in the same place each time, so it matches at
    // distance zero.
    const FrameSignals one = Frame().face(Face());
    struct Case {
        const char* name;
        Shot shot;
        std::vector<Hint> hints;
    };
    // A tie goes to looking down, as does a face with nothing to compare. Reach is 0.375 of the
    // face's width: for a face 0.1 wide, a shift of 0.05 exceeds 0.0375 and 0.03 does not. In the
    // case of two equally near faces the centres lie at 0.625 and 0.375 around 0.5. These values
    // are exact in binary, so the distances are truly equal and the order of the faces decides.
    const std::vector<Case> cases = {
        {"alone in its series",
         Shot().add(one, {judged(EyeState::closed)}).add(one, {judged(EyeState::open)}, 1),
         {kDown}},
        {"open in the rest of the series",
         Shot()
             .add(one, {judged(EyeState::closed)})
             .add(one, {judged(EyeState::open)})
             .add(one, {judged(EyeState::open)}),
         {kBlink}},
        {"open once, half once: 1 <= 1",
         Shot()
             .add(one, {judged(EyeState::half)})
             .add(one, {judged(EyeState::open)})
             .add(one, {judged(EyeState::half)}),
         {kDown}},
        {"open eyes get no hint", Shot().add(one, {judged(EyeState::open)}).add(one, {judged(EyeState::open)}), {}},
        {"an unjudged face gets no hint",
         Shot().add(one, {FaceRead{std::nullopt, std::nullopt, std::nullopt, false, false, EyeState::closed}}),
         {}},
        {"a face read without a face in the signals", Shot().add(Frame(), {judged(EyeState::closed)}), {}},
        {"the matched face read without eyes counts nothing",
         Shot().add(one, {judged(EyeState::closed)}).add(one, {judged(std::nullopt)}),
         {kDown}},
        {"an unjudged matched face counts nothing",
         Shot().add(one, {judged(EyeState::closed)}).add(one, {FaceRead{}}),
         {kDown}},
        {"a frame without faces is passed over",
         Shot().add(one, {judged(EyeState::closed)}).add(Frame(), {}).add(one, {judged(EyeState::open)}),
         {kBlink}},
        {"the other face is beyond reach",
         Shot()
             .add(Frame().face(Face().at(0.4, 0.3, 0.1)), {judged(EyeState::closed)})
             .add(Frame().face(Face().at(0.45, 0.3, 0.1)), {judged(EyeState::open)}),
         {kDown}},
        {"within reach",
         Shot()
             .add(Frame().face(Face().at(0.4, 0.3, 0.1)), {judged(EyeState::closed)})
             .add(Frame().face(Face().at(0.43, 0.3, 0.1)), {judged(EyeState::open)}),
         {kBlink}},
        {"of two equally near faces the first is compared",
         Shot()
             .add(Frame().face(Face().at(0.25, 0.25, 0.5)), {judged(EyeState::closed)})
             .add(Frame().face(Face().at(0.375, 0.25, 0.5)).face(Face().at(0.125, 0.25, 0.5)),
                  {judged(EyeState::open), judged(EyeState::closed)}),
         {kBlink}},
        {"the matched face has no read", Shot().add(one, {judged(EyeState::closed)}).add(one, {}), {kDown}},
    };
    for (const auto& c : cases) EXPECT_EQ(hints_of_first(c.shot), c.hints) << c.name;
}

TEST(EyeHints, VerticalDistancesInPictureWidths) {
    // 0.05 down in a picture half as tall as wide is 0.025 widths: within 0.375 x 0.1.
    const auto closed = Frame().size(2000, 1000).face(Face().at(0.4, 0.3, 0.1));
    const auto below = Frame().size(2000, 1000).face(Face().at(0.4, 0.35, 0.1));
    EXPECT_EQ(hints_of_first(Shot().add(closed, {judged(EyeState::closed)}).add(below, {judged(EyeState::open)})),
              (std::vector<Hint>{kBlink}));
    // Without a width the distance is not scaled: 0.05 is beyond.
    const auto unsized = Frame().size(0, 1000).face(Face().at(0.4, 0.3, 0.1));
    EXPECT_EQ(hints_of_first(Shot().add(unsized, {judged(EyeState::closed)}).add(below, {judged(EyeState::open)})),
              (std::vector<Hint>{kDown}));
}

TEST(EyeHints, OneListPerFrameInFaceOrder) {
    const auto t = test::balanced();
    Shot shot;
    shot.add(Frame().face(Face().at(0.1, 0.1, 0.1)).face(Face().at(0.6, 0.1, 0.1)),
             {judged(EyeState::half), judged(EyeState::closed)});
    // The first face is open here, which makes the other frame's half-closed one a blink. The
    // second is closed in both frames, so neither finds an open match and both are looking down.
    shot.add(Frame().face(Face().at(0.1, 0.1, 0.1)).face(Face().at(0.6, 0.1, 0.1)),
             {judged(EyeState::open), judged(EyeState::closed)});
    shot.frames.push_back(Frame());  // no verdict: no hints
    const auto hints = eye_hints(shot.frames, shot.verdicts, t);
    // The result has one list per frame even where the verdicts run out, so it can be indexed like
    // the frames.
    ASSERT_EQ(hints.size(), 3u);
    EXPECT_EQ(hints[0], (std::vector<Hint>{{0, HintKind::blink}, {1, HintKind::eyes_down}}));
    // The open face is skipped, but the other keeps its index 1: hints name faces by their place
    // in the frame, not by their place in the list.
    EXPECT_EQ(hints[1], (std::vector<Hint>{{1, HintKind::eyes_down}}));
    EXPECT_TRUE(hints[2].empty());
    EXPECT_EQ(json::write_compact(hints[0]), R"([{"face":0,"kind":"blink"},{"face":1,"kind":"eyesDown"}])");
}

// From measured frames: a blink in a burst, a glance down alone.
TEST(EyeHints, FromDecidedFrames) {
    const auto t = test::balanced();
    // The first three frames are a second apart with equal prints and form one series, where the
    // closed eyes meet two open matches. The last comes 58 seconds later, in a series of its own,
    // and has nothing to compare.
    const std::vector<FrameSignals> frames = {
        Frame("a", 0).print(0).face(Face().eyes(0.05)), Frame("b", 1).print(0).face(Face().eyes(0.3)),
        Frame("c", 2).print(0).face(Face().eyes(0.3)), Frame("d", 60).print(0).face(Face().eyes(0.05))};
    const auto hints = eye_hints(frames, decide::decide(frames, t), t);
    EXPECT_EQ(hints[0], (std::vector<Hint>{kBlink}));
    EXPECT_TRUE(hints[1].empty());
    EXPECT_EQ(hints[3], (std::vector<Hint>{kDown}));
}

}  // namespace
}  // namespace folio_harbor::culling_engine::hints
