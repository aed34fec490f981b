#pragma once

// A live-sync session: watches the folders of the photos the interface handed over, feeds
// the notifications into the settle machine, and every 50 ms turns its conclusions into
// events, reconciling settled files into revisions.
//
// Folders on local volumes are watched with inotify, one non-recursive watch per folder;
// a folder the kernel refuses (watch limit reached) is reported "degraded" "watch_failed"
// and polled instead. Folders on network volumes are polled every poll interval, and only
// when the photographer lets network drives be checked.
//
// Locks: `shared` (the settle machine and the watched assets) is held for short sections
// only; `watchers` is taken after `shared` is released, and nothing takes `shared` while
// holding `watchers`. Dropping the session ends the ticker (joined) before the watchers, so
// once the destructor returns the sink is never called again.

#include <atomic>
#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "image_engine/thumbnail_cache.hpp"
#include "live_sync/records.hpp"
#include "live_sync/settle.hpp"
#include "live_sync/watchers.hpp"
#include "project_engine/read_roots.hpp"

namespace folio_harbor::live_sync {

using EventSink = std::function<void(const LiveSyncEvent&)>;

struct SessionOptions {
    std::chrono::milliseconds poll_interval{std::chrono::seconds(10)};
    // Off leaves folders on network volumes unwatched.
    bool poll_network_volumes = true;
    // The volume test; tests put a network volume where there is none.
    std::function<bool(const std::filesystem::path&)> is_local = [](const std::filesystem::path& p) {
        return is_local_volume(p);
    };
};

class LiveSyncSession {
public:
    [[nodiscard]] static std::expected<std::unique_ptr<LiveSyncSession>, std::string> start(
        const std::vector<WatchedAsset>& assets, EventSink sink, std::filesystem::path thumbnail_folder,
        SessionOptions options, project_engine::read_roots::ReadRoots read_roots);

    LiveSyncSession(const LiveSyncSession&) = delete;
    LiveSyncSession& operator=(const LiveSyncSession&) = delete;
    ~LiveSyncSession();

    // Replaces the watched set: only assets inside the granted folders, keyed by their
    // canonical path (a later asset with the same file replaces an earlier one).
    [[nodiscard]] std::expected<void, std::string> update_assets(const std::vector<WatchedAsset>& assets);

    // The canonical paths watched now, and the folders handed to each watcher.
    [[nodiscard]] std::vector<std::filesystem::path> watched_paths() const;
    [[nodiscard]] std::set<std::filesystem::path> native_folders() const;
    [[nodiscard]] std::set<std::filesystem::path> polled_folders() const;

    struct Shared {
        std::mutex mutex;
        SettleMachine settle;
        std::map<std::filesystem::path, WatchedAsset> by_path;
    };

private:
    LiveSyncSession() = default;
    void event_handler(const WatchBatch& batch) const;
    void run_ticker();

    project_engine::read_roots::ReadRoots read_roots_;
    std::chrono::steady_clock::time_point started_;
    SessionOptions options_;
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
    EventSink sink_;
    std::unique_ptr<image_engine::ThumbnailCache> cache_;
    std::thread ticker_;

    mutable std::mutex watchers_mutex_;
    std::unique_ptr<PollWatcher> poll_watcher_;
    std::set<std::filesystem::path> polled_folders_;
    std::unique_ptr<InotifyWatcher> native_watcher_;
    bool native_refused_ = false;
    std::set<std::filesystem::path> watched_folders_;
    std::set<std::filesystem::path> fallback_folders_;  // local folders polled as the kernel refused them
};

}  // namespace folio_harbor::live_sync
