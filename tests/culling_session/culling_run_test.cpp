// The measuring run over a scripted engine: progress records, the shown frame, cancelling,
// frames whose face analysis failed, a session closed under the run, and the stored
// signals file; and the shoot counts the recent list gets.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

#include "culling_engine/frame_builder.hpp"
#include "culling_session/analysis.hpp"
#include "culling_session/culling_window.hpp"
#include "culling_session/files.hpp"
#include "culling_session/journal.hpp"
#include "culling_session/recent.hpp"
#include "culling_session/views.hpp"
#include "image_io/fixtures.hpp"
#include "json/write.hpp"
#include "platform/fs/file_system.hpp"
#include "support/scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;
namespace cw = folio_harbor::culling_session;
namespace an = cw::analysis;
using folio_harbor::test_support::ScratchDir;

// The fixture points the culling directory at a scratch folder and holds one in-memory window
// state, so a test can run the real `an::run` with a scripted engine in place of real measuring. A
// test fills the session with `open`, wraps an engine with `inputs`, runs it, and then checks
// three places: the records in `progress_`, the signals held in the session, and the
// `signals.json` stored under the session's key.
class CullRun : public ::testing::Test {
protected:
    // The directory is redirected before the state is made or a session opened, so that every file
    // a test reads or writes through `session_file` lands in the scratch folder. `std::nullopt`
    // gives the state no views folder; the one test that needs views replaces the state.
    CullRun() {
        cw::set_culling_dir_for_testing(scratch_ / "culling");
        state_ = std::make_shared<cw::CullWindowState>(std::nullopt);
    }
    // The override is global to the process, so it is cleared here. The destructor body runs
    // before the members are destroyed, which means the override is gone before the scratch folder
    // it points to.
    ~CullRun() override { cw::set_culling_dir_for_testing({}); }

    // A session of the shoot folder (there, as an opening finds it) whose frames' files lie
    // beside it.
    void open(std::size_t frames, std::uint64_t generation = 1) {
        std::filesystem::create_directories(scratch_ / "shoot");
        state_->with_session([&](std::optional<cw::Session>& slot) {
            cw::Session s;
            s.folder = (scratch_ / "shoot").string();
            // Every session has the same key, so a second `open` in one test finds the signals
            // file and journal left by the first. Tests that look for a file build the same
            // 24-letter key again.
            s.key = std::string(24, 'a');
            s.generation = generation;
            for (std::size_t i = 0; i < frames; ++i) {
                const std::string name = "f" + std::to_string(i) + ".jpg";
                // Only the path of the JPEG is recorded; no file is written. The scripted engine
                // never reads it, and a test that needs a real picture writes one at this path
                // itself.
                s.frames.push_back(cw::CullFrame{name, std::nullopt, scratch_ / name});
                s.identities.push_back(cw::FrameIdentity{name, i, 1});
                // An empty optional marks a frame as not yet measured. `frames`, `identities` and
                // `signals` are parallel vectors, so each pass of the loop must add exactly one
                // entry to all three.
                s.signals.emplace_back();
            }
            slot = std::move(s);
        });
    }

    // An engine that measures the frames in order, calling `each` before each frame.
    static an::MeasureFrames engine(std::function<void(std::size_t)> each = {},
                                    std::function<std::optional<std::string>(std::size_t)> error = {}) {
        // Both hooks are captured by value because the returned function outlives this call.
        // Either may be empty, and so each is tested before it is called.
        return [each, error](const std::vector<cw::CullFrame>& frames, const an::Thresholds&, std::size_t,
                             const std::atomic<bool>& cancel, const an::NextHint&, const an::FrameCallback& on_frame,
                             const an::PictureCallback&) -> std::expected<std::vector<cw::FrameSignals>, std::string> {
            std::vector<cw::FrameSignals> out;
            // The flag is read only between frames. A hook that raises it at position `p`
            // therefore still gets that frame finished and reported: raised at 5, the loop ends
            // with six results, 0 to 5.
            for (std::size_t p = 0; p < frames.size() && !cancel.load(); ++p) {
                if (each) each(p);
                cw::FrameSignals s;
                s.name = frames[p].name;
                s.has_jpeg = true;
                s.width = 100;
                s.height = 80;
                s.capture_time = static_cast<double>(p);
                if (error) s.error = error(p);
                // `p` is the position in the list the engine was handed, which on a later run
                // holds only the frames still to be measured, so it need not equal the frame's
                // index in the session.
                on_frame(p, s);
                out.push_back(s);
            }
            return out;
        };
    }

    an::RunInputs inputs(an::MeasureFrames measure) {
        an::RunInputs in;
        // Records are kept as plain tuples, so a test can compare the whole sequence at once. The
        // callback captures the fixture, which must outlive the run.
        in.progress = [this](const an::Progress& p) { progress_.push_back({p.done, p.total, p.shown}); };
        // The flag is shared. A test that cancels copies this pointer before moving the inputs
        // into `run`, and its engine then raises the same flag that the run passes on.
        in.stop = state_->fresh_stop_flag();
        in.measure = std::move(measure);
        in.first_pictures_wait = std::chrono::milliseconds(0);
        return in;
    }

    // Counts the session's frames that have signals, and gives 0 when no session is open. This
    // looks at the state in memory, while the tests read the signals file separately.
    std::size_t stored() {
        return state_->with_session([](const std::optional<cw::Session>& s) {
            std::size_t n = 0;
            if (s)
                for (const auto& x : s->signals) n += x.has_value();
            return n;
        });
    }

    ScratchDir scratch_;
    std::shared_ptr<cw::CullWindowState> state_;
    std::vector<std::tuple<std::uint64_t, std::uint64_t, bool>> progress_;
};

using P = std::tuple<std::uint64_t, std::uint64_t, bool>;

// The focus names generation 1, the default of `open`, and frame index 2. That frame is the third
// to finish, so its record is {3, 10, true}, outside the rhythm of four. The record at 10 is there
// because it is the last, as 10 is not a multiple of four, and the one at 0 comes before any frame
// is done.
TEST_F(CullRun, ReportsEveryFourthFrameTheShownOneAndTheLast) {
    open(10);
    state_->set_focus(cw::Focus{1, 2});
    auto results = an::run(*state_, inputs(engine()));
    ASSERT_TRUE(results) << results.error();
    EXPECT_EQ(results->size(), 10u);
    EXPECT_EQ(progress_,
              (std::vector<P>{{0, 10, false}, {3, 10, true}, {4, 10, false}, {8, 10, false}, {10, 10, false}}));
    const auto file =
        cw::read_json<cw::SignalsFile>(cw::session_file(std::string(24, 'a'), "signals.json"), cw::kLargeFileCap);
    EXPECT_EQ(file.version, cw::kSignalsVersion);
    EXPECT_EQ(file.signals.size(), 10u);
    // With everything measured the next run answers at once, with no record and no write.
    progress_.clear();
    // With the file removed, finding it again after the second run would prove a write. Left in
    // place, it would exist either way and the check below would say nothing.
    fs::remove(cw::session_file(std::string(24, 'a'), "signals.json"));
    ASSERT_TRUE(an::run(*state_, inputs(engine([](std::size_t) { ADD_FAILURE() << "measured again"; }))));
    EXPECT_TRUE(progress_.empty());
    EXPECT_FALSE(fs::exists(cw::session_file(std::string(24, 'a'), "signals.json")));
}

TEST_F(CullRun, TheSecondLookSeesEveryMeasuredFrameAndItsFindingsAreKept) {
    // A second look that finds a face in frame 1 and asks about every measured frame.
    std::vector<std::size_t> asked;
    // Returns only the frames whose signals changed, each paired with its position in the list it
    // was given. Frames left out of the answer keep the signals they had.
    const auto look = [&](const std::vector<cw::CullFrame>& frames, const std::vector<cw::FrameSignals>& signals,
                          const an::Thresholds&, std::size_t, const std::atomic<bool>&)
        -> std::expected<std::vector<std::pair<std::size_t, cw::FrameSignals>>, std::string> {
        asked.push_back(frames.size());
        std::vector<std::pair<std::size_t, cw::FrameSignals>> out;
        for (std::size_t k = 0; k < signals.size(); ++k)
            if (frames[k].name == "f1.jpg") {
                // Starts from a copy of the measured signals, so that the replacement adds a face
                // without losing the name, size and capture time.
                cw::FrameSignals s = signals[k];
                s.faces.emplace_back();
                out.emplace_back(k, std::move(s));
            }
        return out;
    };
    const auto faces_of_f1 = [&] {
        const auto file =
            cw::read_json<cw::SignalsFile>(cw::session_file(std::string(24, 'a'), "signals.json"), cw::kLargeFileCap);
        for (const auto& s : file.signals)
            if (s.name == "f1.jpg") return s.faces.size();
        // A value no test expects, so a frame missing from the file cannot be mistaken for one
        // stored with zero faces.
        return std::size_t(99);
    };

    // A run cut off after three frames, then the rest: the look sees all five frames once.
    open(5);
    // The inputs are made with no engine first, because the engine's hook needs the stop flag and
    // that exists only once `inputs` has run.
    auto in = inputs({});
    const auto stop = in.stop;
    in.measure = engine([&](std::size_t p) {
        if (p == 2) stop->store(true);
    });
    in.look_again = look;
    ASSERT_TRUE(an::run(*state_, std::move(in)));
    EXPECT_TRUE(asked.empty()) << "no look at a cancelled run";
    // Only frames 3 and 4 are left for the engine, yet `asked` must hold a single 5: the look is
    // given the whole shoot, including the three frames from the cancelled run.
    auto rest = inputs(engine());
    rest.look_again = look;
    ASSERT_TRUE(an::run(*state_, std::move(rest)));
    EXPECT_EQ(asked, (std::vector<std::size_t>{5}));
    EXPECT_EQ(faces_of_f1(), 1u);
    state_->with_session([](const std::optional<cw::Session>& s) {
        ASSERT_TRUE(s && s->signals[1]);
        EXPECT_EQ(s->signals[1]->faces.size(), 1u);
    });

    // Every frame in the journal of a killed run: the look runs before the signals file.
    const fs::path journal_path = cw::session_file(std::string(24, 'a'), cw::journal::kJournalName);
    {
        // The inner scope destroys the writer before the run starts, so the journal is no longer
        // open here when `run` takes it up and removes it.
        auto writer = cw::journal::Writer::open(journal_path, cw::kSignalsVersion,
                                                folio_harbor::platform::fs::default_file_system());
        ASSERT_TRUE(writer);
        for (int i = 0; i < 2; ++i) {
            cw::FrameSignals s;
            s.name = "f" + std::to_string(i) + ".jpg";
            s.has_jpeg = true;
            s.capture_time = double(i);
            ASSERT_TRUE(writer->append(s));
        }
        ASSERT_TRUE(writer->sync());
    }
    fs::remove(cw::session_file(std::string(24, 'a'), "signals.json"));
    open(2, 2);
    // Puts the same two frames into the session that the journal holds, leaving nothing to
    // measure. Unlike the earlier fully measured run, which returned without writing, this one
    // finds a journal and must still make the look, store the signals file and drop the journal.
    state_->with_session([](std::optional<cw::Session>& s) {
        for (std::size_t i = 0; i < 2; ++i) {
            cw::FrameSignals f;
            f.name = "f" + std::to_string(i) + ".jpg";
            f.has_jpeg = true;
            s->signals[i] = f;
        }
    });
    asked.clear();
    auto journalled = inputs(engine([](std::size_t) { ADD_FAILURE() << "measured again"; }));
    journalled.look_again = look;
    ASSERT_TRUE(an::run(*state_, std::move(journalled)));
    EXPECT_EQ(asked, (std::vector<std::size_t>{2}));
    EXPECT_EQ(faces_of_f1(), 1u);
    EXPECT_FALSE(fs::exists(journal_path));
}

TEST_F(CullRun, CancelKeepsWhatWasMeasuredAndTheNextRunTakesTheRest) {
    open(20);
    auto in = inputs({});
    const auto flag = in.stop;
    in.measure = engine([&](std::size_t p) {
        if (p == 5) flag->store(true);
    });
    // The engine checks the flag before each frame: frames 0..5 are finished.
    auto results = an::run(*state_, std::move(in));
    ASSERT_TRUE(results);
    EXPECT_EQ(results->size(), 6u);
    EXPECT_EQ(cw::read_json<cw::SignalsFile>(cw::session_file(std::string(24, 'a'), "signals.json"), cw::kLargeFileCap)
                  .signals.size(),
              6u);
    progress_.clear();
    ASSERT_TRUE(an::run(*state_, inputs(engine())));
    // The total counts only what this run has to measure: 20 frames less the 6 kept from the
    // cancelled run. The count of 20 below shows that the old and new signals end up together in
    // the session.
    EXPECT_EQ(std::get<1>(progress_.front()), 14u);
    EXPECT_EQ(stored(), 20u);
}

TEST_F(CullRun, TheRecentListHoldsTheFirstFramesBeforeTheRunGoesOn) {
    // A program killed a moment into a run: the shoots home must read the frames measured so
    // far, not the shoot as it was opened. The engine holds at frame 12 until the recent list
    // counts measured frames; with nothing else arriving, only a record made from the first
    // frames can let it go on.
    open(20);
    const std::string key(24, 'a');
    // The entry starts with 20 frames and none measured, so a count above zero read inside the
    // hook can only have come from the run itself.
    ASSERT_TRUE(cw::recent::record(key, (scratch_ / "shoot").string(), cw::recent::RecentCounts{{}, {}, 20, 0}, true));
    const auto measured_in_list = [&]() -> std::uint64_t {
        for (const auto& e : cw::recent::read(cw::recent::recent_path()))
            if (e.key == key) return e.measured;
        return 0;
    };
    std::uint64_t seen = 0;
    auto results = an::run(*state_, inputs(engine([&](std::size_t p) {
        if (p != 12) return;
        // The limit turns a missing record into a failed check on `seen` instead of a test that
        // hangs. A run that works leaves the loop as soon as the list shows a count.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while ((seen = measured_in_list()) == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    })));
    ASSERT_TRUE(results) << results.error();
    // While the engine holds at position 12, frames 0 to 11 have been reported, so 12 is the most
    // the list may claim. Once the run ends, the list must show all 20.
    EXPECT_GE(seen, 8u);
    EXPECT_LE(seen, 12u);
    EXPECT_EQ(measured_in_list(), 20u);
}

TEST_F(CullRun, AFrameWhoseFaceAnalysisFailedIsMeasuredAgainNextTime) {
    open(4);
    // The two errors are treated differently. The one starting with "vision:" leaves frame 1
    // unmeasured and becomes the run's own error, while "no preview" is stored as frame 2's
    // result. Frame 3 is still measured afterwards, which gives three stored signals, and the next
    // run has a total of 1.
    const auto vision = [](std::size_t p) -> std::optional<std::string> {
        if (p == 1) return "vision: model missing";
        if (p == 2) return "no preview";
        return std::nullopt;
    };
    auto results = an::run(*state_, inputs(engine({}, vision)));
    ASSERT_FALSE(results);
    EXPECT_EQ(results.error(), "vision: model missing");
    // The frame with another error counts as measured.
    EXPECT_EQ(stored(), 3u);
    EXPECT_EQ(cw::read_json<cw::SignalsFile>(cw::session_file(std::string(24, 'a'), "signals.json"), cw::kLargeFileCap)
                  .signals.size(),
              3u);
    progress_.clear();
    ASSERT_TRUE(an::run(*state_, inputs(engine())));
    EXPECT_EQ(progress_.front(), (P{0, 1, false}));
}

TEST_F(CullRun, ASessionClosedUnderTheRunIsChanged) {
    open(6);
    auto results = an::run(*state_, inputs(engine([&](std::size_t p) {
        // The session goes away in the middle of frame 2, and the engine carries on because its
        // stop flag was not raised. The file must therefore hold all six frames, including those
        // that finished after the session was closed.
        if (p == 2) state_->with_session([](std::optional<cw::Session>& s) { s.reset(); });
    })));
    ASSERT_FALSE(results);
    EXPECT_EQ(results.error(), "culling session changed");
    // The run still wrote its own shoot's signals.
    EXPECT_EQ(cw::read_json<cw::SignalsFile>(cw::session_file(std::string(24, 'a'), "signals.json"), cw::kLargeFileCap)
                  .signals.size(),
              6u);
    // A run that starts without a session gets a different error from one that loses its session
    // on the way.
    EXPECT_EQ(an::run(*state_, inputs(engine())).error(), "no culling session");
}

TEST_F(CullRun, AnEngineThatCannotStartAWorkerWritesNothing) {
    open(3);
    auto results = an::run(
        *state_, inputs([](const std::vector<cw::CullFrame>&, const an::Thresholds&, std::size_t,
                           const std::atomic<bool>&, const an::NextHint&, const an::FrameCallback&,
                           const an::PictureCallback&) -> std::expected<std::vector<cw::FrameSignals>, std::string> {
            // The engine fails as a whole before it reports any frame. The run must hand the text
            // on unchanged and must not leave an empty signals file behind.
            return std::unexpected(std::string("culling worker: Resource temporarily unavailable"));
        }));
    ASSERT_FALSE(results);
    EXPECT_EQ(results.error(), "culling worker: Resource temporarily unavailable");
    EXPECT_FALSE(fs::exists(cw::session_file(std::string(24, 'a'), "signals.json")));
}

TEST_F(CullRun, EachFramesViewIsKeptFromTheMeasuredPictureOrMadeFromItsFile) {
    const fs::path views = scratch_ / "views";
    fs::create_directories(views);
    const auto free = cw::views::free_bytes(views);
    if (!free || *free < cw::views::kMinFreeBytes) GTEST_SKIP() << "too little free space for views";
    // The state is replaced before `open`, since `open` puts the session into whichever state is
    // current. This one is given a views folder.
    state_ = std::make_shared<cw::CullWindowState>(views);
    open(3);
    // Frame 0 has no file: only the engine's picture can make its view. Frame 1 is a JPEG
    // the engine hands nothing for. Frame 2 failed.
    folio_harbor::image_io::fixtures::write_jpeg(
        scratch_ / "f1.jpg", folio_harbor::image_io::fixtures::split(300, 200, {200, 200, 200}, {20, 20, 20}));
    auto picture = folio_harbor::image_io::CgImage::from_rgba(
        folio_harbor::image_io::fixtures::split(40, 30, {250, 250, 250}, {0, 0, 0}));
    ASSERT_TRUE(picture);
    auto results = an::run(
        *state_,
        inputs([&](const std::vector<cw::CullFrame>& frames, const an::Thresholds&, std::size_t,
                   const std::atomic<bool>&, const an::NextHint&, const an::FrameCallback& on_frame,
                   const an::PictureCallback& on_picture) -> std::expected<std::vector<cw::FrameSignals>, std::string> {
            std::vector<cw::FrameSignals> out;
            for (std::size_t p = 0; p < frames.size(); ++p) {
                cw::FrameSignals s;
                s.name = frames[p].name;
                s.width = 100;
                s.height = 80;
                // The picture is handed over before the frame's signals, and only for frame 0. Its
                // 40 by 30 pixels match neither the 100 by 80 in the signals nor the 300 by 200 of
                // the file on disk, so the size of a stored view tells where it came from.
                if (p == 0) on_picture(p, folio_harbor::culling_engine::FramePicture{*picture, 3});
                // This error lacks the "vision:" start, so the run as a whole still succeeds; the
                // frame just ends up without a view.
                if (p == 2) s.error = "decode-jpeg";
                on_frame(p, s);
                out.push_back(s);
            }
            return out;
        }));
    ASSERT_TRUE(results) << results.error();
    const auto view_of = [&](std::size_t i) {
        // The identity is copied out of the session first, and the view is then read outside the
        // `with_session` call. Views are looked up by shoot key and frame identity, not by
        // position.
        const auto identity =
            state_->with_session([&](const std::optional<cw::Session>& s) { return s->identities[i]; });
        return cw::views::read(state_->views(), std::string(24, 'a'), identity);
    };
    const auto first = view_of(0), second = view_of(1);
    ASSERT_TRUE(first && second);
    const auto a = folio_harbor::image_io::CgImage::decode_jpeg(*first, folio_harbor::image_io::DecodeTiming::Now);
    const auto b = folio_harbor::image_io::CgImage::decode_jpeg(*second, folio_harbor::image_io::DecodeTiming::Now);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(std::pair(a->width(), a->height()), std::pair(40u, 30u));
    EXPECT_EQ(std::pair(b->width(), b->height()), std::pair(300u, 200u));
    EXPECT_FALSE(view_of(2));
}

TEST_F(CullRun, WaitingForIdleSeesOnlyRunsOfTheKey) {
    EXPECT_TRUE(cw::wait_until_idle("k", std::chrono::milliseconds(0)));
    {
        const cw::Running a("k");
        // Two runs of one key overlap here, and the wait for "k" times out after 60 milliseconds.
        // Another key is idle at once, and "k" is idle again when both objects have left the
        // scope.
        const cw::Running b("k");
        EXPECT_EQ(cw::wait_until_idle("k", std::chrono::milliseconds(60)).error(), "culling analysis running");
        EXPECT_TRUE(cw::wait_until_idle("other", std::chrono::milliseconds(0)));
    }
    EXPECT_TRUE(cw::wait_until_idle("k", std::chrono::milliseconds(0)));
    // The step lies just above 8 GiB: exactly that much memory gives two threads and one byte more
    // gives four. An unknown amount is treated like the small machine.
    EXPECT_EQ(an::measure_threads(8ull << 30, an::Thresholds{}), 2u);
    EXPECT_EQ(an::measure_threads((8ull << 30) + 1, an::Thresholds{}), 4u);
    EXPECT_EQ(an::measure_threads(std::nullopt, an::Thresholds{}), 2u);
}

TEST_F(CullRun, ShootCountsCoverASurplusFrameWhoseSeriesHasAPick) {
    cw::FrameSignals a, b, c;
    a.name = "A";
    b.name = "B";
    c.name = "C";
    std::vector<an::Verdict> verdicts(3);
    verdicts[0].level = cw::Level::review;
    verdicts[0].needs_edit = true;
    verdicts[0].series = 1;
    verdicts[0].series_size = 2;
    verdicts[1].level = cw::Level::reject;
    verdicts[1].series = 2;
    verdicts[1].series_size = 1;
    verdicts[2].level = cw::Level::review;
    verdicts[2].series = 1;
    verdicts[2].series_size = 2;
    cw::Marks marks;
    marks["A"].level = cw::Level::keep;
    // C is marked surplus and shares series 1 with A, whose keep mark overrides a verdict of
    // review. That makes A the pick C is surplus to.
    marks["C"].surplus = true;
    // D has a name but neither signals nor a verdict, so the names are longer than the other two
    // lists and the counts must cope with a frame not yet measured.
    const std::vector<std::string> names = {"A", "B", "C", "D"};
    const auto counts = an::shoot_counts(names, std::vector<cw::FrameSignals>{a, b, c}, verdicts, marks);
    EXPECT_EQ(counts, (cw::recent::ShootCounts{1, 1, 1, 2}));
}

TEST_F(CullRun, ABlinkTheVerdictRejectsIsMarkedClosedOnItsFace) {
    // A person whose level face reads a pitch of 0.3 (over the look-down bound), blinking in
    // one frame of a burst: the frame is rejected for its closed eyes, and its face shows them
    // closed, not doubtful.
    namespace t = folio_harbor::culling_engine::test;
    // Only the eye value varies. The shared embedding makes the three faces one person, and the
    // constant pitch of 0.3 is how her level face reads, so it must not excuse the low eye value
    // in the last frame.
    const auto her = [](double eyes) { return t::Face().eyes(eyes).pose(0.0, 0.3).embedding({0.1f, 0, 0, 0}); };
    an::Snapshot snap;
    snap.signals = {t::Frame("a.jpg", 0.0).print(0).face(her(0.3)), t::Frame("b.jpg", 0.2).print(0).face(her(0.3)),
                    t::Frame("c.jpg", 0.4).print(0).face(her(0.05))};
    snap.indices = {0, 1, 2};
    snap.thresholds = t::balanced();
    const auto out = an::results(snap);
    ASSERT_EQ(out.size(), 3u);
    // The checks search the compact JSON text, so they depend on the order of the fields as well
    // as on their values: `reasons` must follow `level` directly and hold this one reason.
    const auto text = folio_harbor::json::write_compact(out[2]);
    EXPECT_NE(text.find(R"("level":"reject","reasons":["eyesClosed"])"), std::string::npos) << text;
    EXPECT_NE(text.find(R"("eyes":"bad")"), std::string::npos) << text;
}

}  // namespace
