/*
 * Keeps a set of photo files under watch and reports their changes to a sink. Watcher batches pass
 * through event_handler into the shared settle state; the ticker thread ticks that state, scans
 * files that are ready and sends the events. update_assets replaces the photo set, then brings the
 * folder watches in line with it. shared_->mutex guards the photo map and settle state,
 * watchers_mutex_ the watchers and folder sets, and update_assets releases the first before taking
 * the second. The sink is called from the ticker and from update_assets, so it must bear calls
 * from different threads.
 */
#include "live_sync/session.hpp"

#include "live_sync/reconcile.hpp"
#include "text/utf8.hpp"

namespace folio_harbor::live_sync {

namespace {

constexpr auto kTickPeriod = std::chrono::milliseconds(50);

std::string folder_text(const std::filesystem::path& path) { return text::utf8_lossy(path.native()); }

// event_handler and the ticker both measure from started_ on the steady clock, so their times can
// be compared and a change of the system time does not disturb them.
Millis millis_since(std::chrono::steady_clock::time_point started) {
    const auto now = std::chrono::steady_clock::now();
    if (now < started) return 0;
    return static_cast<Millis>(std::chrono::duration_cast<std::chrono::milliseconds>(now - started).count());
}

bool resolves(const project_engine::read_roots::ReadRoots& roots, const std::string& path) {
    return !std::holds_alternative<project_engine::read_roots::Denied>(roots.resolve(path));
}

// Resolving symbolic links gives one file one key. A file that is missing right now cannot be
// resolved and keeps the path as given, so it still enters the watch set.
std::filesystem::path canonical_or_given(const std::string& path) {
    std::error_code ec;
    auto canonical = std::filesystem::canonical(path, ec);
    return ec ? std::filesystem::path(path) : canonical;
}

}  // namespace

std::expected<std::unique_ptr<LiveSyncSession>, std::string> LiveSyncSession::start(
    const std::vector<WatchedAsset>& assets, EventSink sink, std::filesystem::path thumbnail_folder,
    SessionOptions options, project_engine::read_roots::ReadRoots read_roots) {
    std::unique_ptr<LiveSyncSession> session(new LiveSyncSession());
    session->read_roots_ = std::move(read_roots);
    session->started_ = std::chrono::steady_clock::now();
    session->options_ = std::move(options);
    session->sink_ = std::move(sink);
    // The scans of settled files write their thumbnails there; a fresh cache has no folder yet.
    std::error_code ignored;
    std::filesystem::create_directories(thumbnail_folder, ignored);
    session->cache_ = std::make_unique<image_engine::ThumbnailCache>(std::move(thumbnail_folder));
    try {
        // The ticker uses started_, sink_ and cache_, so it starts only after they are set. The
        // raw pointer stays valid because the session lives on the heap and its destructor joins
        // the thread.
        session->ticker_ = std::thread([raw = session.get()] { raw->run_ticker(); });
    } catch (const std::system_error& e) {
        return std::unexpected(std::string("cannot start the live-sync ticker: ") + e.what());
    }
    if (auto updated = session->update_assets(assets); !updated) return std::unexpected(updated.error());
    return session;
}

// The ticker is joined first because it uses members that are destroyed afterwards; this can wait
// for a scan in progress. The watchers go next, while the state their handler reaches through the
// session still exists.
LiveSyncSession::~LiveSyncSession() {
    stop_->store(true);
    if (ticker_.joinable()) ticker_.join();
    std::lock_guard lock(watchers_mutex_);
    native_watcher_.reset();
    poll_watcher_.reset();
}

std::expected<void, std::string> LiveSyncSession::update_assets(const std::vector<WatchedAsset>& assets) {
    std::set<std::filesystem::path> folders;
    {
        std::lock_guard lock(shared_->mutex);
        std::map<std::filesystem::path, WatchedAsset> fresh;
        for (const WatchedAsset& asset : assets) {
            if (!resolves(read_roots_, asset.absolute_path)) continue;
            // Two assets that resolve to the same file share one entry: the last one wins, and
            // events carry its photo id.
            fresh.insert_or_assign(canonical_or_given(asset.absolute_path), asset);
        }
        // Needs the old map, so it has to run before by_path is replaced below.
        for (const auto& [path, asset] : shared_->by_path) {
            if (!fresh.contains(path)) shared_->settle.unwatch(path);
        }
        for (const auto& [path, asset] : fresh) {
            // The starting stamp is what the library recorded, not what the disk holds now. A
            // negative time is raised to 0 first, since the cast would turn it into a huge
            // unsigned number.
            shared_->settle.watch(
                path,
                FileStamp{asset.file_size_bytes,
                          static_cast<std::uint64_t>(std::max<std::int64_t>(0, asset.modified_at_unix)), std::nullopt});
            if (path.has_parent_path() && path.parent_path() != path) folders.insert(path.parent_path());
        }
        shared_->by_path = std::move(fresh);
    }

    std::lock_guard lock(watchers_mutex_);
    std::set<std::filesystem::path> local;
    std::set<std::filesystem::path> network;
    for (const auto& folder : folders) (options_.is_local(folder) ? local : network).insert(folder);
    // With polling off, network folders get neither a watch nor an event.
    if (!options_.poll_network_volumes) network.clear();

    const auto handler = [this](const WatchBatch& batch) { event_handler(batch); };
    const auto poller = [&]() -> PollWatcher& {
        if (!poll_watcher_) poll_watcher_ = std::make_unique<PollWatcher>(options_.poll_interval, handler);
        return *poll_watcher_;
    };

    for (const auto& folder : network) {
        // Folders already in the set are skipped, so the degraded event goes out when a folder is
        // added and not at every update.
        if (polled_folders_.contains(folder)) continue;
        const bool watched = poller().watch(folder).has_value();
        sink_(DegradedEvent{folder_text(folder), watched ? "network_volume" : "watch_failed"});
    }
    for (const auto& folder : polled_folders_) {
        if (!network.contains(folder) && poll_watcher_) poll_watcher_->unwatch(folder);
    }
    polled_folders_ = network;

    for (const auto& folder : local) {
        if (watched_folders_.contains(folder)) continue;
        // A refusal is remembered: later local folders go straight to polling without another
        // attempt to create the native watcher.
        if (!native_watcher_ && !native_refused_) {
            auto created = InotifyWatcher::create(handler);
            if (created) {
                native_watcher_ = std::move(*created);
            } else {
                native_refused_ = true;
            }
        }
        const bool watched = native_watcher_ && native_watcher_->watch(folder).has_value();
        if (!watched) {
            // Refused by the kernel (watch limit, no instance left): polled instead.
            sink_(DegradedEvent{folder_text(folder), "watch_failed"});
            // Recorded only if polling works, so the loop below knows which local folders to take
            // out of the poll watcher.
            if (poller().watch(folder)) fallback_folders_.insert(folder);
        }
    }
    for (const auto& folder : watched_folders_) {
        if (local.contains(folder)) continue;
        if (native_watcher_) native_watcher_->unwatch(folder);
        if (fallback_folders_.erase(folder) > 0 && poll_watcher_) poll_watcher_->unwatch(folder);
    }
    watched_folders_ = local;
    return {};
}

void LiveSyncSession::event_handler(const WatchBatch& batch) const {
    const Millis now = millis_since(started_);
    std::lock_guard lock(shared_->mutex);
    if (batch.rescan) shared_->settle.on_rescan(now);
    for (const auto& path : batch.paths) shared_->settle.on_fs_event(path, now);
}

void LiveSyncSession::run_ticker() {
    const RealProbe probe;
    while (!stop_->load()) {
        std::this_thread::sleep_for(kTickPeriod);
        if (stop_->load()) return;
        std::vector<SettleOutcome> outcomes;
        {
            std::lock_guard lock(shared_->mutex);
            // The outcomes are collected under the lock, while the sink and the scans run without
            // it, so watcher batches need not wait for them.
            outcomes = shared_->settle.tick(millis_since(started_), probe);
        }
        for (const SettleOutcome& outcome : outcomes) {
            std::optional<WatchedAsset> asset;
            {
                // update_assets may have dropped the photo since the tick; its outcome is then
                // ignored.
                std::lock_guard lock(shared_->mutex);
                if (const auto it = shared_->by_path.find(outcome.path); it != shared_->by_path.end())
                    asset = it->second;
            }
            if (!asset) continue;
            switch (outcome.kind) {
                case OutcomeKind::Pending: sink_(PendingEvent{asset->photo_id}); break;
                case OutcomeKind::Missing: sink_(MissingEvent{asset->photo_id, asset->absolute_path}); break;
                case OutcomeKind::CloudPlaceholder:
                    sink_(DegradedEvent{outcome.path.has_parent_path() ? folder_text(outcome.path.parent_path()) : "",
                                        "cloud_placeholder"});
                    break;
                case OutcomeKind::DecodeFailed: sink_(ErrorEvent{asset->photo_id, "decode_failed"}); break;
                case OutcomeKind::Unstable: sink_(ErrorEvent{asset->photo_id, "unstable"}); break;
                case OutcomeKind::Ready: {
                    // Scanned without a lock held; no tick runs meanwhile.
                    ReconcileResult result = reconcile_one(*asset, *cache_);
                    if (std::holds_alternative<MissingFile>(result)) {
                        sink_(MissingEvent{asset->photo_id, asset->absolute_path});
                    } else if (std::holds_alternative<ScanFailed>(result)) {
                        sink_(ErrorEvent{asset->photo_id, "decode_failed"});
                    } else if (auto* revision = std::get_if<AssetRevision>(&result)) {
                        {
                            // Moves the stored state forward before the event is sent: when the
                            // fingerprint goes from a to b to c, the second revision names b as
                            // the previous one. The entry is looked up again because update_assets
                            // may have replaced the map during the scan.
                            std::lock_guard lock(shared_->mutex);
                            if (const auto it = shared_->by_path.find(outcome.path); it != shared_->by_path.end()) {
                                it->second.fast_fingerprint = revision->fast_fingerprint;
                                it->second.file_size_bytes = revision->file_size_bytes;
                                it->second.modified_at_unix = revision->modified_at_unix;
                            }
                        }
                        sink_(RevisionEvent{std::move(*revision)});
                    }
                    break;
                }
            }
        }
    }
}

std::vector<std::filesystem::path> LiveSyncSession::watched_paths() const {
    std::lock_guard lock(shared_->mutex);
    std::vector<std::filesystem::path> paths;
    for (const auto& [path, asset] : shared_->by_path) paths.push_back(path);
    return paths;
}

// Includes local folders that fell back to polling, since watched_folders_ takes in every local
// folder.
std::set<std::filesystem::path> LiveSyncSession::native_folders() const {
    std::lock_guard lock(watchers_mutex_);
    return watched_folders_;
}

std::set<std::filesystem::path> LiveSyncSession::polled_folders() const {
    std::lock_guard lock(watchers_mutex_);
    return polled_folders_;
}

}  // namespace folio_harbor::live_sync
