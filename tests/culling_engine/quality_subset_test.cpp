// The verdicts on a small part of the labelled culling set (the sharp portrait: clean and
// closed eyes, mild and strong blur, exposure, a near-black frame with lights, a burst with
// a blink, frames without faces), measured by the real vision backend: every verdict must
// be one a photographer accepts, so a change that breaks a class fails here; and a few
// robustness renderings of open and closed eyes, each keeping its state. Lowered lids are
// left to the benchmark: the landmarks do not yet tell them from narrow open eyes.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>

#include "culling_engine/decide.hpp"
#include "culling_engine/measure.hpp"
#include "culling_engine/support/labelled_set.hpp"
#include "image_engine/vision/provider.hpp"

namespace {

namespace ce = folio_harbor::culling_engine;
using ce::decide::Level;
using ce::decide::Reason;
using ce::test::FaultKind;
using ce::thresholds::Strictness;
using ce::thresholds::Thresholds;

class QualitySubset : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!ce::test::face_photos_present()) return;
        if (!folio_harbor::image_engine::vision::ensure_vision_loaded()) return;
        // Kept between runs in the temporary folder: made once, then only checked.
        const auto dir = std::filesystem::temp_directory_path() / "corvane-cull-quality-subset-v8";
        auto made = ce::test::make_labelled_set(dir, {.subset = true, .threads = 4});
        if (!made) return;
        set_ = new std::vector<ce::test::LabelledFrame>(std::move(*made));
        std::vector<ce::signals::CullFrame> frames;
        for (const auto& l : *set_) frames.push_back(l.frame);
        const std::atomic<bool> cancel{false};
        auto measured = ce::measure_frames(
            frames, Thresholds::make(Strictness::balanced, ce::thresholds::kDefaultSeriesDist), 4, cancel, {}, {});
        if (measured) signals_ = new std::vector<ce::signals::FrameSignals>(std::move(*measured));
    }
    static void TearDownTestSuite() {
        delete set_;
        delete signals_;
        set_ = nullptr;
        signals_ = nullptr;
    }
    void SetUp() override {
        if (const auto present = ce::test::face_photos_present(); !present) GTEST_SKIP() << present.error();
        if (!folio_harbor::image_engine::vision::ensure_vision_loaded()) GTEST_SKIP() << "no vision backend";
        ASSERT_NE(set_, nullptr);
        ASSERT_NE(signals_, nullptr);
        ASSERT_EQ(signals_->size(), set_->size());
    }
    static std::vector<ce::decide::Verdict> verdicts(Strictness s) {
        return ce::decide::decide(*signals_, Thresholds::make(s, ce::thresholds::kDefaultSeriesDist));
    }
    static inline std::vector<ce::test::LabelledFrame>* set_ = nullptr;
    static inline std::vector<ce::signals::FrameSignals>* signals_ = nullptr;
};

const char* level_name(Level l) { return l == Level::keep ? "keep" : l == Level::review ? "review" : "reject"; }

TEST_F(QualitySubset, EveryBalancedVerdictIsAcceptable) {
    const auto v = verdicts(Strictness::balanced);
    for (std::size_t i = 0; i < set_->size(); ++i) {
        const auto& l = (*set_)[i];
        EXPECT_TRUE(ce::test::acceptable(l, v[i])) << l.frame.name << " (" << ce::test::fault_name(l.kind) << ", "
                                                   << l.variant << ") is " << level_name(v[i].level);
    }
}

TEST_F(QualitySubset, FacesAreFoundAndTheBurstsBestIsAnOpenSharpFrame) {
    const auto v = verdicts(Strictness::balanced);
    std::size_t bests = 0;
    for (std::size_t i = 0; i < set_->size(); ++i) {
        const auto& l = (*set_)[i];
        EXPECT_EQ((*signals_)[i].faces.size() >= l.faces.size(), true) << l.frame.name << " lost a face";
        if (l.burst && v[i].series_best) {
            ++bests;
            EXPECT_TRUE(l.best_ok) << l.frame.name << " (" << l.variant << ") was picked as the best of its burst";
        }
    }
    EXPECT_EQ(bests, 1u);
}

TEST_F(QualitySubset, ANearlyBlackFrameIsNeverKeptAndSaysWhy) {
    const auto v = verdicts(Strictness::balanced);
    std::size_t dark = 0;
    for (std::size_t i = 0; i < set_->size(); ++i) {
        if ((*set_)[i].kind != FaultKind::dark) continue;
        ++dark;
        EXPECT_NE(v[i].level, Level::keep) << (*set_)[i].variant;
        const auto& r = v[i].reasons;
        EXPECT_NE(std::find(r.begin(), r.end(), Reason::frame_dark), r.end()) << (*set_)[i].variant;
    }
    EXPECT_EQ(dark, 2u);
}

// The same person's open and closed eyes rendered at half size, as a JPEG of quality 50,
// behind glasses, on a head tilted 30 degrees, 3 EV under and 2 EV under softened: an open
// eye is never read closed, and a closed one is always flagged.
TEST_F(QualitySubset, EveryRenderingOfAnEyeKeepsItsState) {
    const auto v = verdicts(Strictness::balanced);
    std::size_t open = 0, closed = 0;
    for (std::size_t i = 0; i < set_->size(); ++i) {
        const auto& l = (*set_)[i];
        if (!l.rendering) continue;
        const auto& r = v[i].reasons;
        const bool read_closed = std::find(r.begin(), r.end(), Reason::eyes_closed) != r.end() ||
                                 std::find(r.begin(), r.end(), Reason::eyes_closed_context) != r.end();
        if (l.kind == FaultKind::eyes_closed) {
            ++closed;
            EXPECT_NE(v[i].level, Level::keep) << l.variant;
        } else {
            ++open;
            EXPECT_FALSE(read_closed) << l.variant;
        }
    }
    EXPECT_EQ(open, 6u);
    EXPECT_EQ(closed, 6u);
}

TEST_F(QualitySubset, StrictFlagsAtLeastAsManyLadderFramesAsBalancedAndLenientAtMost) {
    const auto strict = verdicts(Strictness::strict), balanced = verdicts(Strictness::balanced),
               lenient = verdicts(Strictness::lenient);
    const auto flagged = [&](const std::vector<ce::decide::Verdict>& v) {
        int n = 0;
        for (std::size_t i = 0; i < set_->size(); ++i) n += (*set_)[i].ladder && v[i].level != Level::keep;
        return n;
    };
    EXPECT_GE(flagged(strict), flagged(balanced));
    EXPECT_LE(flagged(lenient), flagged(balanced));
}

}  // namespace
