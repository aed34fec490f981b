// The culling pictures' machinery: the order the queue serves jobs in and what it skips,
// its closing with the window, the covers' maker, the picture cache's budget and
// generations, the claims, the picture names and the face crops in every orientation.

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

#include "culling_engine/support/mini_tiff.hpp"
#include "culling_session/culling_window.hpp"
#include "culling_session/media.hpp"
#include "culling_session/pictures.hpp"
#include "culling_session/queue.hpp"

namespace {

namespace cw = folio_harbor::culling_session;
namespace media = cw::media;

cw::PictureJob job(std::uint64_t generation, std::uint64_t frame, std::uint8_t kind, std::vector<int>* served,
                   int tag) {
    cw::PictureJob j;
    j.generation = generation;
    j.frame = frame;
    j.kind = kind;
    j.work = [served, tag](bool) { served->push_back(tag); };
    return j;
}

// The tags in serving order, with the skip flags.
std::vector<std::pair<int, bool>> drain(cw::Queue& queue) {
    std::vector<std::pair<int, bool>> out;
    while (auto taken = queue.try_take()) {
        const auto& [j, skip] = *taken;
        out.emplace_back(static_cast<int>(j.frame * 10 + j.kind), skip);
    }
    return out;
}

TEST(CullQueue, ServesTheFocusFirstAndSkipsWhatTheStudioNoLongerWants) {
    std::vector<int> served;
    {
        cw::Queue queue;
        const std::uint64_t wanted[] = {8, 9};
        queue.focus(1, 7, wanted);
        queue.push(job(1, 5, cw::kKindView, &served, 0));
        queue.push(job(1, 9, cw::kKindThumb, &served, 0));
        queue.push(job(1, 7, cw::kKindView, &served, 0));
        const auto order = drain(queue);
        EXPECT_EQ(order, (std::vector<std::pair<int, bool>>{{70, false}, {93, false}, {50, false}}));
    }
    {
        cw::Queue queue;
        queue.push(job(1, 4, cw::kKindThumb, &served, 0));
        queue.push(job(1, 4, cw::kKindFull, &served, 0));
        queue.push(job(1, 4, cw::kKindFace, &served, 0));
        queue.push(job(1, 4, cw::kKindView, &served, 0));
        queue.push(job(1, 3, cw::kKindView, &served, 0));
        queue.push(job(1, 3, cw::kKindThumb, &served, 0));
        queue.push(job(2, 0, cw::kKindView, &served, 0));
        queue.focus(1, 4, {});
        queue.push(job(1, 3, cw::kKindView, &served, 0));
        queue.push(job(0, 0, cw::kKindUnparsed, &served, 0));
        const auto order = drain(queue);
        // Another generation and unparsed names first; the active frame's view, face, full
        // and thumbnail; thumbnails; the view of frame 3 queued before the focus is skipped,
        // the one queued after it is made.
        EXPECT_EQ(order, (std::vector<std::pair<int, bool>>{{0, false},
                                                            {255, false},
                                                            {40, false},
                                                            {41, false},
                                                            {42, false},
                                                            {43, false},
                                                            {33, false},
                                                            {30, true},
                                                            {30, false}}));
    }
    {
        // Before any focus nothing is skipped.
        cw::Queue queue;
        queue.push(job(1, 3, cw::kKindView, &served, 0));
        EXPECT_EQ(drain(queue), (std::vector<std::pair<int, bool>>{{30, false}}));
    }
}

TEST(CullQueue, AClosedQueueSkipsWhatIsLeftAndAnswersLaterJobsAtOnce) {
    std::vector<int> served;
    cw::Queue queue;
    queue.push(job(1, 2, cw::kKindThumb, &served, 0));
    queue.close();
    // A thumbnail is never skipped while the queue is open.
    const auto left = queue.take();
    ASSERT_TRUE(left.has_value());
    EXPECT_EQ(left->first.frame, 2u);
    EXPECT_TRUE(left->second);
    EXPECT_FALSE(queue.take().has_value());
    std::vector<bool> skips;
    cw::PictureJob late;
    late.kind = cw::kKindThumb;
    late.work = [&skips](bool skip) { skips.push_back(skip); };
    queue.push(std::move(late));
    EXPECT_EQ(skips, std::vector<bool>{true});
    EXPECT_EQ(queue.size(), 0u);
}

// The window state ending (as the process does) while every worker is busy with a picture:
// it waits for those answers and answers the queued requests 503, so no worker is left
// running on a state, or a process, that is being torn down.
TEST(CullWindowPictures, EndingWaitsForTheWorkersAndAnswersTheQueuedRequests) {
    std::mutex mutex;
    std::condition_variable changed;
    int busy = 0;
    bool release = false;
    std::vector<int> statuses(5, 0);
    auto state = std::make_shared<cw::CullWindowState>(std::nullopt);
    for (int i = 0; i < 3; ++i) {
        state->spawn_image("/cull/1-view-0", [&, i](folio_harbor::asset_protocol::AssetResponse response) {
            std::unique_lock lock(mutex);
            ++busy;
            changed.notify_all();
            changed.wait(lock, [&] { return release; });
            statuses[i] = response.status;
        });
    }
    {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return busy == 3; });
    }
    for (int i = 3; i < 5; ++i) {
        state->spawn_image("/cull/1-view-0", [&, i](folio_harbor::asset_protocol::AssetResponse response) {
            std::lock_guard lock(mutex);
            statuses[i] = response.status;
        });
    }
    // The busy answers end only after the state began to end: once its queue is closed, which
    // a job pushed then shows by being answered at once. (Jobs pushed before that wait their
    // turn and are skipped in the end.)
    cw::Queue& queue = state->queue();
    std::thread releaser([&] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        for (;;) {
            auto answered = std::make_shared<std::atomic<bool>>(false);
            cw::PictureJob probe;
            probe.kind = cw::kKindThumb;
            probe.work = [answered](bool) { answered->store(true); };
            queue.push(std::move(probe));
            if (answered->load() || std::chrono::steady_clock::now() > deadline) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::lock_guard lock(mutex);
        release = true;
        changed.notify_all();
    });
    state.reset();
    {
        std::lock_guard lock(mutex);
        // No session: the pictures in the making are not found; the queued ones are skipped.
        EXPECT_EQ(statuses, (std::vector<int>{404, 404, 404, 503, 503}));
    }
    releaser.join();
}

// A one-way gate the test opens from another thread.
struct Gate {
    std::mutex mutex;
    std::condition_variable_any changed;
    bool open = false;
    void set() {
        std::lock_guard lock(mutex);
        open = true;
        changed.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return open; });
    }
};

// Closing the covers' maker (as the window state's end does) while a cover is being made:
// the job is asked to stop and waited for, the queued one never runs, later ones are refused.
TEST(CullCovers, ClosingStopsAndWaitsForTheJobAtWorkAndRunsNoOther) {
    Gate started;
    std::atomic<bool> finished{false};
    std::atomic<int> others{0};
    cw::CoverJobs covers;
    ASSERT_TRUE(covers.start("a", [&](const std::stop_token& stop) {
        started.set();
        std::mutex mutex;
        std::condition_variable_any stopped;
        std::unique_lock lock(mutex);
        stopped.wait(lock, stop, [] { return false; });
        finished = true;
    }));
    ASSERT_TRUE(covers.start("b", [&](const std::stop_token&) { ++others; }));
    started.wait();
    covers.close();
    EXPECT_TRUE(finished);
    EXPECT_FALSE(covers.start("c", [&](const std::stop_token&) { ++others; }));
    covers.close();
    EXPECT_EQ(others, 0);
}

// Saving or deleting a record waits for that record's covers only, queued ones included.
TEST(CullCovers, WaitingForAKeyWaitsForItsQueuedAndRunningJobsOnly) {
    Gate started;
    Gate release;
    std::atomic<int> done{0};
    cw::CoverJobs covers;
    ASSERT_TRUE(covers.start("a", [&](const std::stop_token&) {
        started.set();
        release.wait();
        ++done;
    }));
    ASSERT_TRUE(covers.start("a", [&](const std::stop_token&) { ++done; }));
    started.wait();
    covers.wait_for("b", std::chrono::minutes(10));
    EXPECT_EQ(done, 0);
    std::thread opener([&] { release.set(); });
    covers.wait_for("a", std::chrono::minutes(10));
    EXPECT_EQ(done, 2);
    opener.join();
}

cw::Pictures bytes(std::size_t n) {
    return std::make_shared<std::vector<std::vector<std::uint8_t>>>(1, std::vector<std::uint8_t>(n, 1));
}

TEST(CullPictureCache, KeepsOneGenerationWithinTheBudgetAndTheNewestEntryAlways) {
    cw::Lru lru;
    const std::uint64_t budget = 100;
    lru.put({3, 1, cw::PictureKind::View}, bytes(150), budget);
    EXPECT_TRUE(lru.get({3, 1, cw::PictureKind::View}));
    lru.put({3, 2, cw::PictureKind::View}, bytes(10), budget);
    EXPECT_FALSE(lru.get({3, 1, cw::PictureKind::View}));
    EXPECT_EQ(lru.bytes(), 10u);
    lru.put({2, 5, cw::PictureKind::View}, bytes(10), budget);
    EXPECT_FALSE(lru.get({2, 5, cw::PictureKind::View}));
    lru.put({4, 5, cw::PictureKind::Faces}, bytes(10), budget);
    EXPECT_FALSE(lru.get({3, 2, cw::PictureKind::View}));
    EXPECT_EQ(lru.size(), 1u);
}

TEST(CullPictureCache, TwoWorkersAskingForOnePictureMakeItOnce) {
    cw::PictureCache cache;
    std::atomic<int> made{0};
    const auto make = [&]() -> cw::Pictures {
        ++made;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return bytes(5);
    };
    std::vector<std::thread> workers;
    std::vector<cw::Pictures> got(4);
    for (int i = 0; i < 4; ++i)
        workers.emplace_back([&, i] { got[i] = cache.make_cached({1, 1, cw::PictureKind::View}, make); });
    for (auto& w : workers) w.join();
    EXPECT_EQ(made.load(), 1);
    for (const auto& g : got) EXPECT_EQ(g, got[0]);
    // A result without bytes is not kept: the next request makes it again.
    const auto nothing = [&]() -> cw::Pictures {
        ++made;
        return std::make_shared<std::vector<std::vector<std::uint8_t>>>(1);
    };
    (void)cache.make_cached({1, 2, cw::PictureKind::Faces}, nothing);
    (void)cache.make_cached({1, 2, cw::PictureKind::Faces}, nothing);
    EXPECT_EQ(made.load(), 3);
}

TEST(CullPictureNames, ParseStrictly) {
    EXPECT_EQ(media::parse("7-view-12"), (media::ParsedName{7, media::NameKind::View, 12, 0}));
    EXPECT_EQ(media::parse("+7-view-+12"), (media::ParsedName{7, media::NameKind::View, 12, 0}));
    EXPECT_EQ(media::parse("7-face-12-2"), (media::ParsedName{7, media::NameKind::Face, 12, 2}));
    EXPECT_EQ(media::parse("18446744073709551615-full-0")->generation, 18446744073709551615ull);
    for (const char* bad : {"7-views-12", "7-view", "7-view-12-0", "7-face-12", "-7-view-12", "7-View-1", "7--view-1",
                            "7-view-1 ", "18446744073709551616-view-0", "7-thumb-++1", "7-thumb-"})
        EXPECT_FALSE(media::parse(bad)) << bad;
    EXPECT_EQ(cw::picture_name("/cull//cull/1-view-2"), "1-view-2");
    EXPECT_EQ(cw::picture_name("/cull//cull/"), "");
    EXPECT_EQ(cw::picture_name("/cull/cull/1"), "cull/1");
}

TEST(CullFaceCrops, MapTheUprightBoxIntoTheStoredPicture) {
    // A face near the upright picture's top left, in a 400 x 200 stored picture.
    const folio_harbor::image_engine::analysis::NormRect rect{0.1234, 0.1234, 0.2, 0.2};
    struct Case {
        std::uint8_t orientation;
        folio_harbor::image_io::CropRect expected;
    };
    // Upright 400 x 200: left 21, top 10, right 158, bottom 79.
    // Turned (5..8), upright 200 x 400: left 10, top 21, right 79, bottom 158.
    for (const Case& c : {Case{1, {21, 10, 137, 69}}, Case{2, {21, 10, 137, 69}}, Case{3, {242, 121, 137, 69}},
                          Case{4, {242, 121, 137, 69}}, Case{6, {21, 121, 137, 69}}, Case{5, {21, 121, 137, 69}},
                          Case{8, {242, 10, 137, 69}}, Case{7, {242, 10, 137, 69}}}) {
        const auto got = media::face_crop(rect, 400, 200, c.orientation);
        EXPECT_EQ(std::tie(got.x, got.y, got.width, got.height),
                  std::tie(c.expected.x, c.expected.y, c.expected.width, c.expected.height))
            << int(c.orientation);
    }
    // A face at the corner is cut off at the edges.
    const auto corner = media::face_crop({0.9, 0.9, 0.3, 0.3}, 100, 100, 1);
    EXPECT_EQ(std::tie(corner.x, corner.y, corner.width, corner.height),
              std::make_tuple(std::size_t{79}, std::size_t{79}, std::size_t{21}, std::size_t{21}));
}

}  // namespace

// A RAW whose embedded previews are all small, that the system here cannot render either,
// shows the camera JPEG beside it; alone it shows nothing.
TEST(CullPreview, ARawWithoutALargePreviewShowsTheCameraJpegBesideIt) {
    namespace ct = folio_harbor::culling_engine::test;
    const auto dir = std::filesystem::temp_directory_path() / ("cull-preview-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    ct::write_file(dir / "A.NEF", ct::camera_raw(ct::Shot{}, {160, 120}, {{640, 480}}));
    ct::write_file(dir / "A.JPG", ct::camera_jpeg(ct::Shot{}, 1500, 1000));
    cw::CullFrame pair;
    pair.name = "A";
    pair.raw = dir / "A.NEF";
    pair.jpeg = dir / "A.JPG";
    const auto shown = media::preview(pair, 600);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->image.width(), 600u);
    EXPECT_EQ(shown->image.height(), 400u);
    cw::CullFrame alone = pair;
    alone.jpeg.reset();
    EXPECT_FALSE(media::preview(alone, 600));
    std::filesystem::remove_all(dir);
}
