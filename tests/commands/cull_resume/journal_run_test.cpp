// The measuring run with its journal, over a scripted engine: the journal while a run
// measures and after it ends, and a full disk under the journal.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>

#include "culling_session/analysis.hpp"
#include "culling_session/culling_window.hpp"
#include "culling_session/journal.hpp"
#include "platform/fs/faulty_file_system.hpp"
#include "support/scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;
namespace cs = folio_harbor::culling_session;
namespace an = cs::analysis;
using folio_harbor::test_support::ScratchDir;

const std::string kKey(24, 'b');

class JournalRun : public ::testing::Test {
protected:
    JournalRun() {
        cs::set_culling_dir_for_testing(scratch_ / "culling");
        state_ = std::make_shared<cs::CullWindowState>(std::nullopt);
    }
    ~JournalRun() override { cs::set_culling_dir_for_testing({}); }

    // A session of the shoot folder (there, as an opening finds it).
    void open(std::size_t frames) {
        std::filesystem::create_directories(scratch_ / "shoot");
        state_->with_session([&](std::optional<cs::Session>& slot) {
            cs::Session s;
            s.folder = (scratch_ / "shoot").string();
            s.key = kKey;
            s.generation = 1;
            for (std::size_t i = 0; i < frames; ++i) {
                const std::string name = "f" + std::to_string(i) + ".jpg";
                s.frames.push_back(cs::CullFrame{name, std::nullopt, scratch_ / name});
                s.identities.push_back(cs::FrameIdentity{name, i, 1});
                s.signals.emplace_back();
            }
            slot = std::move(s);
        });
    }

    // Measures in order; `each` runs before each frame.
    static an::MeasureFrames engine(std::function<void(std::size_t)> each = {}) {
        return [each](const std::vector<cs::CullFrame>& frames, const an::Thresholds&, std::size_t,
                      const std::atomic<bool>& cancel, const an::NextHint&, const an::FrameCallback& on_frame,
                      const an::PictureCallback&) -> std::expected<std::vector<cs::FrameSignals>, std::string> {
            std::vector<cs::FrameSignals> out;
            for (std::size_t p = 0; p < frames.size() && !cancel.load(); ++p) {
                if (each) each(p);
                cs::FrameSignals s;
                s.name = frames[p].name;
                s.size = p;
                s.modified_ms = 1;
                s.has_jpeg = true;
                s.width = 100;
                s.height = 80;
                on_frame(p, s);
                out.push_back(s);
            }
            return out;
        };
    }

    an::RunInputs inputs(an::MeasureFrames measure) {
        an::RunInputs in;
        in.stop = state_->fresh_stop_flag();
        in.measure = std::move(measure);
        in.first_pictures_wait = std::chrono::milliseconds(0);
        return in;
    }

    std::size_t stored() {
        return state_->with_session([](const std::optional<cs::Session>& s) {
            std::size_t n = 0;
            if (s)
                for (const auto& x : s->signals) n += x.has_value();
            return n;
        });
    }

    fs::path journal_path() const { return cs::session_file(kKey, cs::journal::kJournalName); }
    fs::path signals_path() const { return cs::session_file(kKey, "signals.json"); }

    ScratchDir scratch_;
    std::shared_ptr<cs::CullWindowState> state_;
};

TEST_F(JournalRun, FramesAreJournalledAsTheyArriveAndTheJournalGoesWithTheFinalFile) {
    open(6);
    std::vector<std::size_t> journalled;
    auto results = an::run(*state_, inputs(engine([&](std::size_t p) {
        // Before frame p is measured the journal holds the frames before
        // it (the run appends each as it arrives, on its own thread).
        if (p == 0) return;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < deadline) {
            const auto c = cs::journal::read(journal_path(), cs::kSignalsVersion);
            if (c && c->signals.size() >= p) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const auto c = cs::journal::read(journal_path(), cs::kSignalsVersion);
        journalled.push_back(c ? c->signals.size() : 0);
    })));
    ASSERT_TRUE(results) << results.error();
    EXPECT_EQ(journalled, (std::vector<std::size_t>{1, 2, 3, 4, 5}));
    EXPECT_FALSE(fs::exists(journal_path()));
    EXPECT_EQ(cs::journal::stored_signals(kKey).signals.size(), 6u);
}

TEST_F(JournalRun, AFullDiskFailsTheRunAndKeepsTheJournalWritten) {
    open(8);
    folio_harbor::platform::fs::test_support::FaultyFileSystem files;
    files.failure = std::make_error_code(std::errc::no_space_on_device);
    // The header and three records are written, the fourth record's write finds the disk
    // full (a sync in between, on a slow machine, makes it the third).
    files.fail_at = 4;
    auto in = inputs(engine());
    in.journal_files = &files;
    const auto stop = in.stop;
    const auto results = an::run(*state_, std::move(in));
    ASSERT_FALSE(results);
    EXPECT_NE(results.error().find("No space left on device"), std::string::npos) << results.error();
    EXPECT_TRUE(stop->load()) << "the run stops measuring";
    EXPECT_FALSE(fs::exists(signals_path()));
    const auto kept = cs::journal::read(journal_path(), cs::kSignalsVersion);
    ASSERT_TRUE(kept);
    EXPECT_GE(kept->signals.size(), 2u);
    EXPECT_LE(kept->signals.size(), 3u);
    // Every frame that arrived is in the session; the next opening takes the journal's.
    EXPECT_GE(stored(), kept->signals.size());
    EXPECT_EQ(cs::journal::stored_signals(kKey).signals.size(), kept->signals.size());
}

}  // namespace
