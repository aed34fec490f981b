// Properties of the decision code over random signal sets: tame shoots (bursts of look-alike
// frames with faces) and wild ones (non-finite numbers, empty and mismatched prints, boxes of
// no size, frames without a width or a time).

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "culling_engine/decide.hpp"
#include "culling_engine/decide_shoot.hpp"
#include "culling_engine/frame_builder.hpp"
#include "culling_engine/hints.hpp"
#include "culling_engine/learn.hpp"
#include "culling_engine/scene.hpp"
#include "json/record.hpp"

namespace folio_harbor::culling_engine {
namespace {

using decide::Level;
using decide::Verdict;
using test::Face;
using test::Frame;

// Builds random shoots from a seed. All draws go through the single engine rng_, so adding,
// removing or reordering one draw changes the values that follow it for a given seed. The standard
// distributions are not specified bit for bit, so another standard library may build different
// shoots from the same seeds.
class Shoots {
public:
    explicit Shoots(unsigned seed, bool wild) : rng_(seed), wild_(wild) {}

    // Times restart at 1000 and names at IMG_10000 on each call, so two calls on one object return
    // overlapping names and times. The tests here call it once per object.
    std::vector<signals::FrameSignals> next(std::size_t count) {
        std::vector<signals::FrameSignals> frames;
        double t = 1000;
        for (std::size_t i = 0; i < count; ++i) {
            // The step is at least 0.05 s, so a tame shoot comes out in capture order with no two
            // times equal. About one step in five is a pause of 3 to 30 s, which breaks the frames
            // into bursts.
            t += chance(0.2) ? uniform(3, 30) : uniform(0.05, 1.0);
            // Six frames in a row share a scene and the scenes come round again: frames 0-5 are
            // scene 0, 6-11 scene 1, 12-17 scene 2, and frame 18 is back at 0. The scene is the
            // print's first number, so prints of different scenes lie at least 1 apart, while the
            // jitter keeps those of one scene within about 0.21.
            const std::size_t scene = i / 6 % 3;
            Frame f("IMG_" + std::to_string(10000 + i) + ".CR3", t);
            f.print(std::vector<float>{static_cast<float>(scene), static_cast<float>(uniform(0, 0.15)),
                                       static_cast<float>(uniform(0, 0.15)), 0});
            if (chance(0.1)) f.print(std::nullopt);
            if (chance(0.3)) f.body("b" + std::to_string(pick(2)));
            if (chance(0.3)) f.focal(35);
            if (chance(0.3)) f.iso(400);
            if (chance(0.3)) f.long_edge(2000);
            if (chance(0.05)) f.error("decode-preview");
            if (chance(0.1)) f.luma(uniform(10, 60), uniform(20, 80));
            f.tile(uniform(2, 300)).blown(uniform(0, 0.4));
            // The upper bound is included, so a frame has 0 to 4 faces.
            const std::size_t faces = pick(4);
            for (std::size_t k = 0; k < faces; ++k) f.face(face(k));
            signals::FrameSignals record = f;
            if (wild_) spoil(record);
            frames.push_back(std::move(record));
        }
        // This pass runs after spoil, so a time it removes stays removed even where spoil had put
        // an odd number there.
        if (wild_) {
            for (auto& frame : frames) {
                if (chance(0.2)) frame.capture_time = std::nullopt;
                if (chance(0.1)) frame.width = 0;
            }
        }
        return frames;
    }

    // Lets a test shuffle with the same engine, so that its permutation also follows from the
    // seed.
    std::mt19937& rng() { return rng_; }

private:
    bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(rng_) < p; }
    double uniform(double a, double b) { return std::uniform_real_distribution<double>(a, b)(rng_); }
    // Both ends are included: pick(2) gives 0, 1 or 2. When used as an index, n must be the last
    // valid position, not the length.
    std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n)(rng_); }

    signals::FaceSignals face(std::size_t person) {
        Face f;
        // Person k stands near 0.1 + 0.25k. With 0.02 of jitter either way, neighbours stay at
        // least 0.21 apart, more than the widest face (0.12), so the boxes of one tame frame don't
        // overlap and a person keeps about the same place from frame to frame.
        f.at(0.1 + 0.25 * static_cast<double>(person) + uniform(-0.02, 0.02), 0.3 + uniform(-0.02, 0.02),
             uniform(0.08, 0.12));
        // Quality and pixel size both range across the balanced preset's bounds for a judged face
        // (0.15 and 150 px), so a frame can mix judged and unjudged faces.
        f.quality(chance(0.1) ? std::nullopt : std::optional<double>(uniform(0.05, 0.9)));
        f.px(static_cast<std::uint32_t>(uniform(100, 900)));
        f.eyes(chance(0.2) ? uniform(0.0, 0.1) : uniform(0.15, 0.4), uniform(0.0, 0.4));
        if (chance(0.2)) f.preview_eyes(uniform(0.0, 0.4), std::nullopt);
        f.sharp(chance(0.1) ? std::nullopt : std::optional<double>(uniform(0.01, 0.6)), uniform(0.5, 3));
        // About one face in ten gets a detail of 0 to 0.02, a range around the balanced smear
        // bound of 0.015, so some of these read as smeared and others fall just above it.
        f.detail(chance(0.1) ? uniform(0.0, 0.02) : uniform(0.02, 0.2));
        f.mouth(uniform(0, 0.6), chance(0.5) ? std::optional<double>(uniform(0.8, 1.3)) : std::nullopt);
        if (chance(0.3)) f.pose(uniform(-0.9, 0.9), uniform(-0.3, 0.3), uniform(-0.5, 0.5));
        f.luma(uniform(20, 200));
        // Prints of one person spread past half the same-person distance (0.6) and lie about one
        // such distance from the next person's, so that which faces stand together depends on
        // the face a person starts from.
        if (chance(0.5))
            f.embedding({static_cast<float>(0.55 * static_cast<double>(person) + uniform(0, 0.45)),
                         static_cast<float>(uniform(0, 0.1)), static_cast<float>(uniform(0, 0.1))});
        return f;
    }

    // Non-finite numbers, empty or mismatched lists and degenerate boxes in random places.
    void spoil(signals::FrameSignals& f) {
        const double odd[] = {std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(),
                              0.0,
                              -1.0,
                              1e308};
        // Index 5 is the last of the six numbers above, so the argument has to change with the
        // length of that array.
        auto any = [&] { return odd[pick(5)]; };
        if (chance(0.3)) f.capture_time = any();
        if (chance(0.2)) f.luma_mean = any();
        if (chance(0.2)) f.blown = any();
        if (chance(0.2)) f.sharpest_tile = any();
        if (chance(0.2)) f.luma_range = any();
        if (chance(0.2)) f.feature_print = std::vector<float>{};
        if (chance(0.2)) f.feature_print = std::vector<float>{1, 2};
        // Reads whatever the two lines before left: the built print, an empty one or the
        // two-number one. The check for emptiness must come first, since element 0 is written.
        if (chance(0.2) && f.feature_print && !f.feature_print->empty())
            (*f.feature_print)[0] = std::numeric_limits<float>::quiet_NaN();
        for (auto& face : f.faces) {
            // A width of zero or below gives a box without area, which reaches any division by a
            // face's width.
            if (chance(0.2)) face.rect.width = chance(0.5) ? 0.0 : -0.1;
            if (chance(0.2)) face.rect.x = any();
            if (chance(0.2)) face.quality = any();
            if (chance(0.2)) face.eye_left = any();
            if (chance(0.2)) face.eye_sharp = any();
            if (chance(0.2)) face.eye_contrast = any();
            if (chance(0.2)) face.detail = any();
            if (chance(0.2)) face.mouth = any();
            if (chance(0.2)) face.yaw = any();
            if (chance(0.2)) face.embedding = std::vector<float>{};
            // Seven numbers match no other embedding made here (three numbers, or none). Two of
            // these do match in length, and infinity minus infinity is NaN, so a distance between
            // them meets NaN and not just a large value.
            if (chance(0.2)) face.embedding = std::vector<float>(7, std::numeric_limits<float>::infinity());
        }
    }

    std::mt19937 rng_;
    bool wild_;
};

std::string text(const std::vector<Verdict>& verdicts) { return json::write_compact(verdicts); }

// Checks the rules that hold for any input, tame or wild. It returns void because ASSERT_EQ
// requires that, and a failed size check leaves this function but not the test that called it.
void check_verdicts(const std::vector<signals::FrameSignals>& frames, const std::vector<Verdict>& v,
                    const std::string& where) {
    ASSERT_EQ(v.size(), frames.size()) << where;
    std::map<std::uint32_t, std::vector<std::uint32_t>> ranks;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i].level == Level::reject) {
            EXPECT_FALSE(v[i].needs_edit) << where << " frame " << i;
        }
        // Holds in one direction: a best frame has rank 0 and is no reject, but a series made up
        // of rejects may have no best at all.
        if (v[i].series_best) {
            EXPECT_EQ(v[i].rank, 0u) << where << " frame " << i;
            EXPECT_NE(v[i].level, Level::reject) << where << " frame " << i;
        }
        EXPECT_EQ(v[i].faces.size(), frames[i].faces.size()) << where << " frame " << i;
        EXPECT_LE(v[i].tier, 5) << where;
        if (frames[i].error) {
            EXPECT_EQ(v[i].reasons, (std::vector<decide::Reason>{decide::Reason::unreadable}));
        }
        ranks[v[i].series].push_back(v[i].rank);
    }
    for (auto& [series, list] : ranks) {
        // Sorted ranks must read 0, 1, 2 and so on, which catches both gaps and duplicates: {2, 0,
        // 1} passes, while {0, 0, 1} fails at position 1.
        std::sort(list.begin(), list.end());
        for (std::size_t r = 0; r < list.size(); ++r) EXPECT_EQ(list[r], r) << where << " series " << series;
        for (const auto& verdict : v)
            if (verdict.series == series) {
                EXPECT_EQ(verdict.series_size, list.size()) << where;
            }
    }
}

TEST(DecideProperties, TameShoots) {
    for (unsigned seed = 1; seed <= 60; ++seed) {
        Shoots shoots(seed, false);
        // The remainder gives shoots of 0 to 40 frames; seed 41 gives the empty one and seed 42 a
        // single frame.
        const auto frames = shoots.next(seed % 41);
        const auto t = test::preset(static_cast<thresholds::Strictness>(seed % 3));
        const auto v = decide::decide(frames, t);
        const std::string where = "seed " + std::to_string(seed);
        check_verdicts(frames, v, where);
        EXPECT_EQ(text(decide::decide(frames, t)), text(v)) << where;

        // Times and names are distinct: a permuted input gives the permuted verdicts.
        std::vector<std::size_t> perm(frames.size());
        for (std::size_t i = 0; i < perm.size(); ++i) perm[i] = i;
        std::shuffle(perm.begin(), perm.end(), shoots.rng());
        std::vector<signals::FrameSignals> shuffled;
        for (std::size_t i : perm) shuffled.push_back(frames[i]);
        // Position k of the shuffled list holds frame perm[k], so with perm {2, 0, 1} the verdict
        // w[0] is compared with v[2]. The text includes the series number and rank, so these too
        // must not depend on the input order.
        const auto w = decide::decide(shuffled, t);
        for (std::size_t k = 0; k < perm.size(); ++k)
            EXPECT_EQ(json::write_compact(w[k]), json::write_compact(v[perm[k]])) << where << " frame " << perm[k];

        // The scene reads computed on their own must equal the ones decide stores in its verdicts.
        const auto reads = scene::scenes(frames, t);
        ASSERT_EQ(reads.size(), frames.size());
        for (std::size_t i = 0; i < frames.size(); ++i) EXPECT_EQ(reads[i].faces, v[i].faces) << where;
    }
}

TEST(DecideProperties, WildShootsStayTotal) {
    for (unsigned seed = 100; seed < 160; ++seed) {
        Shoots shoots(seed, true);
        const auto frames = shoots.next(seed % 37);
        // The first learned step runs from -2 to 2. The subtraction is unsigned and wraps for
        // remainders 0 and 1, and the cast to int8_t brings it back: seed 100 gives -2.
        const auto t = test::preset(static_cast<thresholds::Strictness>(seed % 3),
                                    {static_cast<std::int8_t>(seed % 5 - 2), 1, -1});
        const auto v = decide::decide(frames, t);
        const std::string where = "seed " + std::to_string(seed);
        check_verdicts(frames, v, where);
        EXPECT_EQ(text(decide::decide(frames, t)), text(v)) << where;

        EXPECT_EQ(hints::eye_hints(frames, v, t).size(), frames.size());
        // Lists of other lengths: the shorter one rules.
        std::vector<learn::Mark> marks;
        std::vector<bool> reviewed;
        // Written as i + 2 < size because size - 2 would wrap for a shoot of fewer than two
        // frames. The marks end two short of the frames, and are empty for up to two frames.
        for (std::size_t i = 0; i + 2 < frames.size(); ++i) {
            marks.push_back(i % 3 == 0 ? learn::Mark(Level::reject)
                                       : (i % 3 == 1 ? learn::Mark(Level::keep) : std::nullopt));
            reviewed.push_back(i % 2 == 0);
        }
        const auto examples = learn::examples(frames, v, marks);
        EXPECT_LE(examples.size(), marks.size());
        EXPECT_LE(learn::examples_reviewed(v, marks, reviewed).size(), marks.size());
        // Shoots of two frames or fewer leave no marks and so no examples, which means fit must
        // also cope with an empty list.
        const auto model = learn::Model::fit(examples, t);
        EXPECT_EQ(learn::candidates(v, marks, model, t).size(), marks.size());
        (void)learn::vote(v, marks, t);
        // Keeps the first half of the verdicts, rounded down. The hints must still have one entry
        // per frame, including frames without a verdict.
        const std::vector<Verdict> fewer(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2));
        EXPECT_EQ(hints::eye_hints(frames, fewer, t).size(), frames.size());
    }
}

// The shared distances give each frame the same neighbours whether the cache keeps every row,
// some or none.
TEST(DecideProperties, TheDistanceCacheChangesNothing) {
    for (unsigned seed = 200; seed < 210; ++seed) {
        Shoots shoots(seed, seed % 2 == 1);
        const auto frames = shoots.next(40);
        const auto t = test::balanced();
        const decide::detail::Shoot shoot(frames, t);
        // Three walks over one shoot that differ only in their cache limit. Each is asked for the
        // positions once, in ascending order.
        decide::detail::SceneWalk all(shoot), some(shoot, 200), none(shoot, 0);
        for (std::size_t p = 0; p < frames.size(); ++p) {
            const auto a = all.at(p);
            for (auto* other : {&some, &none}) {
                const auto& b = other->at(p);
                // This has to stop the test, not just record a failure, because the loop below
                // indexes b by a's length.
                ASSERT_EQ(a.size(), b.size());
                for (std::size_t k = 0; k < a.size(); ++k) {
                    ASSERT_EQ(a[k].frame, b[k].frame);
                    // p is a position in the shoot's order, while facts and a[k].frame go by frame
                    // index, so p is translated before the judged faces are looked up.
                    const auto i = shoot.order[p];
                    // Bit for bit, NaN included.
                    EXPECT_EQ(std::bit_cast<std::uint64_t>(a[k].distance), std::bit_cast<std::uint64_t>(b[k].distance));
                    for (std::size_t x = 0; x < shoot.facts[i].judged.size(); ++x)
                        for (std::size_t y = 0; y < shoot.facts[a[k].frame].judged.size(); ++y)
                            EXPECT_EQ(std::bit_cast<std::uint64_t>(a[k].face(x, y)),
                                      std::bit_cast<std::uint64_t>(b[k].face(x, y)));
                }
            }
        }
    }
}

// Thousands of frames at one instant: every frame is in every scene; it finishes, one series.
TEST(DecideProperties, ManyFramesAtOneInstant) {
    std::vector<signals::FrameSignals> frames;
    for (int i = 0; i < 2000; ++i)
        frames.push_back(Frame("F" + std::to_string(i), std::nullopt).print(0).face(Face().eyes(0.05)));
    const auto t = test::balanced();
    const auto v = decide::decide(frames, t);
    ASSERT_EQ(v.size(), frames.size());
    EXPECT_EQ(v[0].series_size, frames.size());
    // The variable has the namespace's name, but a name before :: is never looked up as a
    // variable, so hints::Hint below still finds the namespace.
    const auto hints = hints::eye_hints(frames, v, t);
    EXPECT_EQ(hints[0], (std::vector<hints::Hint>{{0, hints::HintKind::eyes_down}}));
}

}  // namespace
}  // namespace folio_harbor::culling_engine
