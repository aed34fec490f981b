// The live-sync session on the real disk: which assets it watches, what an outside save, a
// polled network folder and a stop each send.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "image_io/fixtures.hpp"
#include "json/write.hpp"
#include "live_sync/session.hpp"
#include "support/read_roots.hpp"
#include "support/scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;
namespace fixtures = folio_harbor::image_io::fixtures;
using namespace folio_harbor::live_sync;
using folio_harbor::project_engine::read_roots::ReadRoots;
using folio_harbor::test_support::ScratchDir;

// Gathers what the session sends so that a test can count and inspect it. The sink may run on a
// thread other than the test's, so each access to the list takes the mutex.
class Events {
public:
    // The returned function holds a bare pointer to this object, so the object must outlive the
    // session that keeps the sink. The fixture ensures that: events_ is a member, while each
    // session is a local of the test body and goes first.
    EventSink sink() {
        return [this](const LiveSyncEvent& event) {
            std::lock_guard lock(mutex_);
            events_.push_back(event);
            changed_.notify_all();
        };
    }
    // Waits until `count` events have come (or 10 s pass) and returns them all.
    std::vector<LiveSyncEvent> wait_for(std::size_t count) {
        std::unique_lock lock(mutex_);
        // The condition is tested before the first sleep, so events that came earlier count and a
        // wake-up without a new event does no harm. After a timeout the list is shorter than
        // asked, which is why callers assert its size before indexing.
        changed_.wait_for(lock, std::chrono::seconds(10), [&] { return events_.size() >= count; });
        return events_;
    }
    std::size_t size() {
        std::lock_guard lock(mutex_);
        return events_.size();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<LiveSyncEvent> events_;
};

class LiveSyncSessionTest : public ::testing::Test {
protected:
    // Only shoot_ is granted. other_ exists on disk without a grant, so a test can offer a real,
    // readable photo that the session must leave out.
    LiveSyncSessionTest() : roots_(folio_harbor::test_support::scratch_access_folders(dir_)) {
        fs::create_directories(shoot_);
        fs::create_directories(other_);
        EXPECT_TRUE(roots_.grant(shoot_.string()));
    }

    // Writes a 40 x 30 photo. save_over writes 60 x 30, so a width of 60 in an event proves that
    // the saved file was read and not the first one.
    fs::path photo(const fs::path& folder, const std::string& name, std::uint8_t shade) {
        const fs::path path = folder / name;
        fixtures::write_jpeg(path, fixtures::split(40, 30, {shade, 10, 10}, {10, 10, shade}));
        return path;
    }
    // Describes the file as it is on disk now, so the file must exist first. The time is cut to
    // whole seconds, and the fingerprint is the fixed text "known", which a later revision should
    // give back as its previous one.
    static WatchedAsset asset(const std::string& id, const fs::path& path) {
        const auto size = fs::file_size(path);
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::file_clock::to_sys(fs::last_write_time(path)).time_since_epoch())
                                 .count();
        return {id, path.string(), "known", size, seconds};
    }
    // An editor's save: a new file written beside it and renamed over it.
    void save_over(const fs::path& path, std::uint8_t shade) {
        // The temporary file lies in the same folder so that the rename stays on one file system
        // and replaces the photo in a single step.
        const fs::path temporary = path.parent_path() / ".saving.jpg";
        fixtures::write_jpeg(temporary, fixtures::split(60, 30, {shade, shade, 10}, {10, shade, 10}));
        fs::rename(temporary, path);
    }
    // A failed start is recorded here and gives a null pointer. ASSERT macros need a void
    // function, so each test must assert the pointer itself before using it.
    std::unique_ptr<LiveSyncSession> start(const std::vector<WatchedAsset>& assets, SessionOptions options = {}) {
        auto session =
            LiveSyncSession::start(assets, events_.sink(), dir_.path() / "thumbs", std::move(options), roots_);
        EXPECT_TRUE(session) << (session ? "" : session.error());
        return session ? std::move(*session) : nullptr;
    }

    // The order of these members matters: shoot_, other_ and roots_ are all initialised from dir_,
    // so it must come first. It is then also destroyed last.
    ScratchDir dir_;
    fs::path shoot_ = dir_.path() / "shoot";
    fs::path other_ = dir_.path() / "other";
    ReadRoots roots_;
    Events events_;
};

TEST_F(LiveSyncSessionTest, AnOutsideSaveOfAGrantedPhotoSendsPendingThenItsRevision) {
    const fs::path a = photo(shoot_, "a.jpg", 200);
    const fs::path link = shoot_ / "a-link.jpg";
    fs::create_symlink(a, link);
    const fs::path outside = photo(other_, "x.jpg", 90);
    // The link and the file are one photo: the later asset is the one watched.
    auto session = start({asset("first", a), asset("second", link), asset("ungranted", outside)});
    ASSERT_TRUE(session);
    // Three assets go in and one path comes out: the link resolves to the same file as the first
    // asset, and the third lies in the folder without a grant.
    EXPECT_EQ(session->watched_paths(), std::vector{fs::canonical(a)});
    EXPECT_EQ(session->native_folders().size(), 1u);

    // The ungranted photo is saved first, so if it were watched its events would be likely to land
    // among the two checked below.
    save_over(outside, 30);
    save_over(a, 120);
    const auto seen = events_.wait_for(2);
    ASSERT_EQ(seen.size(), 2u);
    ASSERT_TRUE(std::holds_alternative<PendingEvent>(seen[0]));
    EXPECT_EQ(std::get<PendingEvent>(seen[0]).photo_id, "second");
    ASSERT_TRUE(std::holds_alternative<RevisionEvent>(seen[1])) << folio_harbor::json::write_compact(to_json(seen[1]));
    const AssetRevision& revision = std::get<RevisionEvent>(seen[1]).revision;
    EXPECT_EQ(revision.photo_id, "second");
    EXPECT_EQ(revision.previous_fingerprint, "known");
    EXPECT_EQ(revision.width_px, 60u);
    EXPECT_EQ(revision.hires_url, "album-asset://localhost/hires/" + revision.fast_fingerprint);
    // The watched asset now carries the new state: touching nothing sends nothing more.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_EQ(events_.size(), 2u);
}

TEST_F(LiveSyncSessionTest, ANetworkFolderIsPolledAndReportedOnce) {
    const fs::path a = photo(shoot_, "a.jpg", 200);
    SessionOptions options;
    options.poll_interval = std::chrono::milliseconds(100);
    // Calls every folder a network one, so the scratch folder takes the polling route although it
    // is on an ordinary disk.
    options.is_local = [](const fs::path&) { return false; };
    auto session = start({asset("a", a)}, options);
    ASSERT_TRUE(session);
    // The same list is given again on purpose. A second degraded event would take the place of the
    // pending one in the order checked below.
    ASSERT_TRUE(session->update_assets({asset("a", a)}));
    EXPECT_EQ(session->polled_folders(), std::set{fs::canonical(shoot_)});
    EXPECT_TRUE(session->native_folders().empty());
    save_over(a, 60);
    const auto seen = events_.wait_for(3);
    ASSERT_EQ(seen.size(), 3u);
    ASSERT_TRUE(std::holds_alternative<DegradedEvent>(seen[0]));
    EXPECT_EQ(std::get<DegradedEvent>(seen[0]).reason, "network_volume");
    EXPECT_EQ(std::get<DegradedEvent>(seen[0]).root, fs::canonical(shoot_).string());
    EXPECT_TRUE(std::holds_alternative<PendingEvent>(seen[1]));
    EXPECT_TRUE(std::holds_alternative<RevisionEvent>(seen[2]));
}

TEST_F(LiveSyncSessionTest, NetworkFoldersStayUnwatchedWhenTheSettingIsOff) {
    const fs::path a = photo(shoot_, "a.jpg", 200);
    SessionOptions options;
    options.poll_interval = std::chrono::milliseconds(100);
    options.poll_network_volumes = false;
    options.is_local = [](const fs::path&) { return false; };
    auto session = start({asset("a", a)}, options);
    ASSERT_TRUE(session);
    EXPECT_TRUE(session->polled_folders().empty());
    save_over(a, 60);
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    // Zero events also rules out a degraded notice: with the setting off, the folder is skipped
    // silently. The wait covers eight poll intervals.
    EXPECT_EQ(events_.size(), 0u);
}

TEST_F(LiveSyncSessionTest, NothingIsSentOnceTheSessionIsDropped) {
    std::vector<WatchedAsset> assets;
    for (int i = 0; i < 5; ++i) {
        assets.push_back(asset(std::to_string(i), photo(shoot_, fmt::format("p{}.jpg", i), 40)));
    }
    auto session = start(assets);
    ASSERT_TRUE(session);
    // Changes in flight: notifications arrive while the session goes.
    for (int i = 0; i < 5; ++i) save_over(shoot_ / fmt::format("p{}.jpg", i), 150);
    // By the times in settle_test.cpp, Pending follows a change after about 150 ms and Ready after
    // about 450 ms, so a stop at 200 ms falls between the two.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    session.reset();
    // Counted after the reset has returned, so events sent while the session is stopping are
    // allowed and only later ones fail the test.
    const std::size_t at_stop = events_.size();
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    EXPECT_EQ(events_.size(), at_stop);
}

TEST_F(LiveSyncSessionTest, UpdatingWithOtherStampsChangesOnlyTheBaselines) {
    const fs::path a = photo(shoot_, "a.jpg", 200);
    auto session = start({asset("a", a)});
    ASSERT_TRUE(session);
    WatchedAsset stale = asset("a", a);
    // One byte more than the file really has, so the baseline no longer matches the disk. Without
    // a notification that difference alone must not be reported.
    stale.file_size_bytes += 1;
    ASSERT_TRUE(session->update_assets({stale}));
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    EXPECT_EQ(events_.size(), 0u);
    // An empty list unwatches everything; later saves are not reported.
    ASSERT_TRUE(session->update_assets({}));
    EXPECT_TRUE(session->watched_paths().empty());
    save_over(a, 10);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    EXPECT_EQ(events_.size(), 0u);
}

}  // namespace
