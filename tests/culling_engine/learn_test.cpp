/*
 * Follows the user's marks through the two ways they change later suggestions. In the first, a
 * verdict becomes eight numbers, marked frames and some unmarked ones become examples, a model is
 * fitted to them, and the model helps choose which frames to suggest for rejection. In the second,
 * marks on flagged frames are counted per family of reasons and move the thresholds by a step. The
 * lists of verdicts and marks go together by index, and the shorter one sets how far they are
 * read.
 */
#include "culling_engine/learn.hpp"

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "culling_engine/frame_builder.hpp"
#include "json/record.hpp"

namespace folio_harbor::culling_engine::learn {
namespace {

using decide::Reason;
using decide::Risk;
using decide::RiskKind;
using scene::EyeState;
using scene::FaceRead;
using test::Frame;

// An unmarked frame, as opposed to one the user marked for review.
constexpr Mark kNone = std::nullopt;

// A series of one, which is its own best frame unless the verdict is a reject; tests that need a
// larger series change the two fields afterwards.
Verdict verdict(std::vector<Reason> reasons = {}, std::vector<Risk> risks = {}, Level level = Level::review) {
    Verdict v;
    v.reasons = std::move(reasons);
    v.risks = std::move(risks);
    v.level = level;
    v.series_size = 1;
    v.series_best = level != Level::reject;
    return v;
}

TEST(Features, EightValuesFromAVerdict) {
    // A verdict without faces is zero everywhere except in the last place, which is 1 for the best
    // frame of its series.
    EXPECT_EQ(features(Verdict{}), (Features{0, 0, 0, 0, 0, 0, 0, 1})) << "no faces";

    Verdict v = verdict({}, {{0, RiskKind::eyes_half}, {1, RiskKind::mouth}});
    v.series_size = 3;
    v.series_best = false;
    v.faces = {FaceRead{0.3, 0.6, 0.9, true, false, EyeState::closed},
               FaceRead{1.5, std::numeric_limits<double>::quiet_NaN(), 0.95, true, true, EyeState::open},
               FaceRead{0.0, 0.0, 0.0, false, false, EyeState::closed}};
    const Features f = features(v);
    // The scores are turned round and the worst judged face counts: 1 - 0.3 = 0.7, 1 - 0.6 = 0.4,
    // and 1 - 0.9 = 0.1 over the other face's 0.05. The 1.5 and the NaN must not disturb the
    // result, and the third face, whose zeros would give 1, is left out because it was not judged.
    const Features expected{0.7f, 1, 0.4f, 1, 0.1f, 1, 1, 0};
    for (std::size_t k = 0; k < kFeatures; ++k) EXPECT_NEAR(f[k], expected[k], 1e-6) << "feature " << k;

    Verdict unjudged = verdict();
    unjudged.faces = {FaceRead{0.1, 0.1, 0.1, false, false, EyeState::closed}};
    unjudged.series_size = 2;  // best of two
    // The same as having no faces: the closed eyes of an unjudged face add nothing.
    EXPECT_EQ(features(unjudged), (Features{0, 0, 0, 0, 0, 0, 0, 1}));
}

TEST(Examples, MarkedFramesAndTheUnmarkedBetweenThem) {
    // The marks below fall on b at 1 s and on e, which has no capture time and is placed by its
    // file time of 3000 ms, that is 3 s. Unmarked frames from 1 s to 3 s count as seen and kept,
    // which adds c and d; a at 0 s and f at 4 s lie outside and give no example.
    const std::vector<FrameSignals> frames = {
        Frame("a", 0), Frame("b", 1), Frame("c", 1), Frame("d", 2), Frame("e", std::nullopt).modified_ms(3000),
        Frame("f", 4)};
    std::vector<Verdict> verdicts(frames.size(), verdict());
    // Gives c features that differ from the other frames', so the check below can tell that the
    // second example is this frame.
    verdicts[2].faces = {FaceRead{0.5, std::nullopt, std::nullopt, true, false, EyeState::half}};
    const std::vector<Mark> marks = {kNone, Level::reject, kNone, kNone, Level::keep, kNone};
    const auto out = examples(frames, verdicts, marks);
    ASSERT_EQ(out.size(), 4u);
    EXPECT_TRUE(out[0].rejected);
    EXPECT_FALSE(out[1].rejected) << "unmarked at the earliest marked time";
    EXPECT_EQ(out[1].features, features(verdicts[2]));
    EXPECT_FALSE(out[2].rejected);
    EXPECT_FALSE(out[3].rejected) << "marked keep, timed by its file";

    EXPECT_TRUE(examples(frames, verdicts, std::vector<Mark>(frames.size())).empty()) << "no marks";
    // Only a and b are within the two marks. Frame c has b's time and would be a second example if
    // frames past the end of the marks were read.
    EXPECT_EQ(examples(frames, verdicts, std::vector<Mark>{kNone, Level::reject}).size(), 1u) << "fewer marks";

    // Here flags replace the time range: index 0 is marked as a reject, index 1 is unmarked but
    // flagged and so counts as kept, and index 2 is neither and gives no example.
    const std::vector<Mark> reviewed_marks = {Level::reject, kNone, kNone, Level::review};
    const auto reviewed =
        examples_reviewed(verdicts, reviewed_marks, std::vector<bool>{false, true, false, false, true});
    ASSERT_EQ(reviewed.size(), 3u);
    EXPECT_TRUE(reviewed[0].rejected);
    EXPECT_FALSE(reviewed[1].rejected);
    EXPECT_FALSE(reviewed[2].rejected);
}

// Identical copies, rejected ones first, so a fit can learn nothing beyond the two feature sets
// and the class sizes.
std::vector<Example> repeated(std::size_t rejected, std::size_t kept, Features r = {}, Features k = {}) {
    std::vector<Example> out;
    for (std::size_t i = 0; i < rejected; ++i) out.push_back({r, true});
    for (std::size_t i = 0; i < kept; ++i) out.push_back({k, false});
    return out;
}

TEST(Model, FitsOnlyWithTwentyOfEachClass) {
    const auto t = test::balanced();
    EXPECT_FALSE(Model::fit({}, t));
    // Many examples of one class do not make up for too few of the other.
    EXPECT_FALSE(Model::fit(repeated(19, 200), t));
    EXPECT_FALSE(Model::fit(repeated(200, 19), t));
    // Both classes have the same features, so nothing separates them and the probability has to
    // stay at one half.
    const auto equal = Model::fit(repeated(20, 20, {0.5f, 0, 0.5f, 0, 0, 1, 0, 0}, {0.5f, 0, 0.5f, 0, 0, 1, 0, 0}), t);
    ASSERT_TRUE(equal);
    EXPECT_NEAR(equal->probability({0.5f, 0, 0.5f, 0, 0, 1, 0, 0}), 0.5, 1e-6);

    // Unbalanced but separable: the classes weigh the same, so the boundary sits between them.
    const Features closed{1, 0, 0, 0, 0, 1, 1, 0}, open{0, 0, 0, 0, 0, 0, 0, 0};
    // Only 20 of 520 are rejects, about 4 percent; a fit that ignored this would lean towards
    // keeping everything.
    const auto model = Model::fit(repeated(20, 500, closed, open), t);
    ASSERT_TRUE(model);
    EXPECT_GT(model->probability(closed), 0.55);
    EXPECT_LT(model->probability(open), 0.45);

    EXPECT_EQ(json::write_compact(std::optional<Model>()), "null");
    EXPECT_EQ(json::write_compact(Example{{1, 0, 0.5f, 0, 0, 1, 1, 0}, true}),
              "[[1.0,0.0,0.5,0.0,0.0,1.0,1.0,0.0],true]");
    EXPECT_EQ(*json::read_from_text<Example>("[[1,0,0.5,0,0,1,1,0],false]"),
              (Example{{1, 0, 0.5f, 0, 0, 1, 1, 0}, false}));
    // Seven values instead of eight: a list of the wrong length is refused and not filled up with
    // zeros.
    EXPECT_FALSE(json::read_from_text<Example>("[[1,0,0.5,0,0,1,1],false]"));
    const Model back = *json::read_from_text<Model>(json::write_compact(*model));
    // Exact equality, so the written numbers must keep enough digits to read back as the same
    // values.
    EXPECT_EQ(back, *model);
}

TEST(Candidates, WhatIsSuggestedWithAndWithoutAModel) {
    const auto t = test::balanced();
    const Features closed{1, 0, 0, 0, 0, 1, 1, 0};
    const auto model = Model::fit(repeated(20, 500, closed, {}), t);
    ASSERT_TRUE(model);

    // The variants below are copied from one another and differ in one property each, so a changed
    // answer can be traced to that property.
    Verdict second = verdict({}, {{0, RiskKind::eyes_half}});
    second.series_size = 2;
    second.series_best = false;
    Verdict best = second;
    best.series_best = true;
    Verdict closed_risky = second;
    closed_risky.faces = {FaceRead{0.0, std::nullopt, std::nullopt, true, false, EyeState::closed}};
    Verdict closed_quiet = closed_risky;
    closed_quiet.risks.clear();

    struct Case {
        const char* name;
        Verdict v;
        Mark mark;
        bool without_model, with_model;
    };
    // Closed eyes as a reason are suggested with or without a model, but not once the frame is
    // marked or already a reject. A mere risk is suggested without a model only if the frame is
    // not the best of its series. A model can withdraw such a suggestion, as for the second of
    // two, but a high probability does not create one for a frame without a risk.
    const std::vector<Case> cases = {
        {"closed eyes, review", verdict({Reason::eyes_closed}), kNone, true, true},
        {"the same marked keep", verdict({Reason::eyes_closed}), Level::keep, false, false},
        {"a reject", verdict({Reason::eyes_closed}, {}, Level::reject), kNone, false, false},
        {"half eyes, second of two", second, kNone, true, false},
        {"half eyes, best of its series", best, kNone, false, false},
        {"likely rejected, with a risk", closed_risky, kNone, true, true},
        {"likely rejected, without a risk", closed_quiet, kNone, false, false},
    };
    std::vector<Verdict> verdicts;
    std::vector<Mark> marks;
    for (const auto& c : cases) verdicts.push_back(c.v), marks.push_back(c.mark);
    const auto plain = candidates(verdicts, marks, std::nullopt, t);
    const auto fitted = candidates(verdicts, marks, model, t);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(plain[i], cases[i].without_model) << cases[i].name;
        EXPECT_EQ(fitted[i], cases[i].with_model) << cases[i].name;
    }
    // One mark fewer than verdicts: the answer is as long as the marks.
    marks.pop_back();
    EXPECT_EQ(candidates(verdicts, marks, model, t).size(), cases.size() - 1);
}

TEST(Vote, StepsFromTheMarksOfFlaggedFrames) {
    const auto t = test::balanced();
    struct Case {
        const char* name;
        std::size_t kept, rejected;
        std::int8_t step;
    };
    // Seven marks are too few for a step even when they agree, and eight are enough. Of eight, six
    // on one side (75 percent) move the threshold and five (62.5 percent) do not. Mostly kept
    // gives +1, mostly rejected gives -1.
    const std::vector<Case> cases = {
        {"7 rejected", 0, 7, 0},         {"8 rejected", 0, 8, -1},         {"6 kept, 2 rejected", 6, 2, 1},
        {"5 kept, 3 rejected", 5, 3, 0}, {"2 kept, 6 rejected", 2, 6, -1},
    };
    for (const auto& c : cases) {
        std::vector<Verdict> verdicts;
        std::vector<Mark> marks;
        for (std::size_t i = 0; i < c.kept + c.rejected; ++i) {
            // The level is keep although the frame carries a reason: it is the reason that makes
            // it count as flagged.
            verdicts.push_back(verdict({Reason::soft_face}, {}, Level::keep));
            marks.push_back(i < c.kept ? Level::keep : Level::reject);
        }
        // Frames that never count: reviewed, unmarked, engine rejects, no family.
        verdicts.push_back(verdict({Reason::blur}));
        marks.push_back(Level::review);
        verdicts.push_back(verdict({Reason::blur}));
        marks.push_back(kNone);
        // Eight rounds, so that these marks would change the outcome if they were counted: eight
        // more kept frames would cancel the -1 of the case with 8 rejected.
        for (int i = 0; i < 8; ++i) {
            verdicts.push_back(verdict({Reason::blur}, {}, Level::reject));
            marks.push_back(Level::keep);
            verdicts.push_back(verdict({Reason::misfire, Reason::unreadable}));
            marks.push_back(Level::keep);
        }
        EXPECT_EQ(vote(verdicts, marks, t), (thresholds::Learned{c.step, 0, 0})) << c.name;
    }

    // A frame counts once in each of its families: four frames are not enough for a step.
    const Verdict both = verdict({Reason::blur, Reason::soft_face, Reason::blown});
    // Blur and soft face belong to one family, so counting by reason would find eight marks in
    // these four frames and take a step.
    EXPECT_EQ(vote(std::vector<Verdict>(4, both), std::vector<Mark>(4, Level::keep), t),
              (thresholds::Learned{0, 0, 0}));
    // With eight frames the first family and the one for blown highlights each reach the number
    // needed and move together; the middle one has no reason here and stays.
    EXPECT_EQ(vote(std::vector<Verdict>(8, both), std::vector<Mark>(8, Level::keep), t),
              (thresholds::Learned{1, 0, 1}));
    // Eight verdicts but seven marks leave seven pairs, one short of a step.
    EXPECT_EQ(vote(std::vector<Verdict>(8, both), std::vector<Mark>(7, Level::keep), t), (thresholds::Learned{0, 0, 0}))
        << "the shorter list";
}

}  // namespace
}  // namespace folio_harbor::culling_engine::learn
