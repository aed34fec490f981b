/*
 * Reports changed paths in watched folders through a callback, either from inotify or by comparing
 * folder listings at intervals. Each watcher owns one thread that runs its State; watch and
 * unwatch change the folder map from other threads under the State's mutex. Both threads release
 * that mutex before the callback, so a callback may call watch or unwatch. It must not destroy its
 * own watcher, since the destructors join the thread the callback runs on.
 */
#include "live_sync/watchers.hpp"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <optional>
#include <set>
#include <thread>
#include <tuple>

#include "platform/fs/unique_fd.hpp"

namespace folio_harbor::live_sync {

namespace {

// IN_ONLYDIR makes the kernel refuse a path that is not a folder, so watch returns an error for
// it.
constexpr std::uint32_t kWatchMask = IN_CREATE | IN_MODIFY | IN_CLOSE_WRITE | IN_ATTRIB | IN_MOVED_FROM | IN_MOVED_TO |
                                     IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

}  // namespace

struct InotifyWatcher::State {
    platform::fs::UniqueFd inotify;
    platform::fs::UniqueFd wake;  // an eventfd written to end the thread
    WatchCallback callback;
    std::mutex mutex;
    std::map<int, std::filesystem::path> folders;  // by watch descriptor
    std::thread thread;

    void run() {
        // The alignment is needed because events are read in place through an inotify_event
        // pointer.
        alignas(inotify_event) std::array<char, 64 * 1024> buffer{};
        for (;;) {
            std::array<pollfd, 2> fds{{{inotify.get(), POLLIN, 0}, {wake.get(), POLLIN, 0}}};
            if (::poll(fds.data(), fds.size(), -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            // Tested before the events, so a stop wins over waiting notifications. The eventfd is
            // never read and stays readable.
            if ((fds[1].revents & POLLIN) != 0) return;
            const ssize_t got = ::read(inotify.get(), buffer.data(), buffer.size());
            if (got <= 0) {
                if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
                return;
            }
            WatchBatch batch;
            {
                std::lock_guard lock(mutex);
                for (ssize_t at = 0; at < got;) {
                    const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
                    // `len` counts the name with its NUL padding: a 16-byte header with a `len` of
                    // 16 moves on by 32, while the name built below ends at its first NUL.
                    at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
                    if ((event->mask & IN_Q_OVERFLOW) != 0 || (event->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) != 0) {
                        // Either events were dropped or a watched folder itself went or moved, so
                        // no list of paths would be complete.
                        batch.rescan = true;
                        continue;
                    }
                    // Events without a name concern the folder itself, not a file in it.
                    if (event->len == 0) continue;
                    const auto folder = folders.find(event->wd);
                    // Events queued before an unwatch can still arrive after it.
                    if (folder == folders.end()) continue;
                    batch.paths.push_back(folder->second / std::string(event->name));
                }
            }
            if (batch.rescan || !batch.paths.empty()) callback(batch);
        }
    }
};

// The thread starts last, once both descriptors and the callback are in place, as run uses them
// without a lock. Failures come back as errno values, including a thread that could not be
// started.
std::expected<std::unique_ptr<InotifyWatcher>, int> InotifyWatcher::create(WatchCallback callback) {
    auto state = std::make_shared<State>();
    state->inotify = platform::fs::UniqueFd(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
    if (!state->inotify) return std::unexpected(errno);
    state->wake = platform::fs::UniqueFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!state->wake) return std::unexpected(errno);
    state->callback = std::move(callback);
    try {
        state->thread = std::thread([raw = state.get()] { raw->run(); });
    } catch (const std::system_error& e) {
        return std::unexpected(e.code().value());
    }
    return std::unique_ptr<InotifyWatcher>(new InotifyWatcher(std::move(state)));
}

InotifyWatcher::InotifyWatcher(std::shared_ptr<State> state) : state_(std::move(state)) {}

// Wakes the poll and joins. A callback already running finishes first, and none runs after the
// destructor returns.
InotifyWatcher::~InotifyWatcher() {
    const std::uint64_t one = 1;
    (void)!::write(state_->wake.get(), &one, sizeof one);
    if (state_->thread.joinable()) state_->thread.join();
}

std::expected<void, int> InotifyWatcher::watch(const std::filesystem::path& folder) {
    // Held across the kernel call and the map entry; otherwise run could read an event for the new
    // descriptor before its folder is known and drop it.
    std::lock_guard lock(state_->mutex);
    const int wd = ::inotify_add_watch(state_->inotify.get(), folder.c_str(), kWatchMask);
    if (wd < 0) return std::unexpected(errno);
    state_->folders[wd] = folder;
    return {};
}

// Finds the folder by comparing paths, so it must be spelled as it was given to watch. An unknown
// folder is ignored.
void InotifyWatcher::unwatch(const std::filesystem::path& folder) {
    std::lock_guard lock(state_->mutex);
    for (auto it = state_->folders.begin(); it != state_->folders.end(); ++it) {
        if (it->second == folder) {
            (void)::inotify_rm_watch(state_->inotify.get(), it->first);
            state_->folders.erase(it);
            return;
        }
    }
}

namespace {

// What the poller compares of one file.
using PolledStamp = std::tuple<std::uint64_t, std::int64_t, std::int64_t, std::uint64_t>;
using Listing = std::map<std::string, PolledStamp>;

// Returns none when the folder cannot be opened. Subfolders, and entries whose stat fails, are
// left out.
std::optional<Listing> list_folder(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) return std::nullopt;
    Listing listing;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        struct stat status {};
        if (::stat(it->path().c_str(), &status) != 0 || S_ISDIR(status.st_mode)) continue;
        // The inode number reveals a file replaced by another of the same size and time.
        listing[it->path().filename().string()] = {static_cast<std::uint64_t>(status.st_size), status.st_mtim.tv_sec,
                                                   status.st_mtim.tv_nsec, static_cast<std::uint64_t>(status.st_ino)};
    }
    return listing;
}

}  // namespace

struct PollWatcher::State {
    std::chrono::milliseconds interval;
    WatchCallback callback;
    std::mutex mutex;
    std::condition_variable wake;
    bool stop = false;
    std::map<std::filesystem::path, Listing> folders;
    std::thread thread;

    void run() {
        std::unique_lock lock(mutex);
        for (;;) {
            // Waits with the mutex released. The interval runs from the end of one pass to the
            // start of the next, so a slow listing delays the next pass rather than overlapping
            // it.
            if (wake.wait_for(lock, interval, [this] { return stop; })) return;
            // Each folder is listed without the lock, so watch and unwatch never wait on a
            // slow network volume.
            std::vector<std::filesystem::path> names;
            for (const auto& [folder, listing] : folders) names.push_back(folder);
            lock.unlock();
            WatchBatch batch;
            std::vector<std::pair<std::filesystem::path, Listing>> fresh;
            for (const auto& folder : names) {
                auto listing = list_folder(folder);
                // A folder that cannot be listed counts as empty: its known files are reported
                // once as gone, and again when they reappear.
                fresh.emplace_back(folder, listing ? std::move(*listing) : Listing{});
            }
            lock.lock();
            if (stop) return;
            for (auto& [folder, listing] : fresh) {
                const auto old = folders.find(folder);
                // The folder may have been unwatched while it was being listed.
                if (old == folders.end()) continue;
                for (const auto& [name, stamp] : listing) {
                    const auto was = old->second.find(name);
                    // With a and b known before and b (changed) and c found now, this loop reports
                    // b and c, and the next one reports a.
                    if (was == old->second.end() || was->second != stamp) batch.paths.push_back(folder / name);
                }
                for (const auto& [name, stamp] : old->second) {
                    if (!listing.contains(name)) batch.paths.push_back(folder / name);
                }
                // Stored before the callback, so each difference is reported in one pass only.
                old->second = std::move(listing);
            }
            if (!batch.paths.empty()) {
                lock.unlock();
                callback(batch);
                lock.lock();
            }
        }
    }
};

PollWatcher::PollWatcher(std::chrono::milliseconds interval, WatchCallback callback)
    : state_(std::make_shared<State>()) {
    state_->interval = interval;
    state_->callback = std::move(callback);
    state_->thread = std::thread([raw = state_.get()] { raw->run(); });
}

PollWatcher::~PollWatcher() {
    {
        // Setting `stop` under the mutex keeps the wake-up from falling between the thread's test
        // of it and its sleep. A listing in progress still has to finish before the join returns.
        std::lock_guard lock(state_->mutex);
        state_->stop = true;
    }
    state_->wake.notify_all();
    if (state_->thread.joinable()) state_->thread.join();
}

std::expected<void, int> PollWatcher::watch(const std::filesystem::path& folder) {
    // This first listing is what later passes compare with, so files already present are not
    // reported. It is taken before the lock, which keeps a slow volume from holding up the thread.
    // Any failure to list returns ENOENT.
    auto listing = list_folder(folder);
    if (!listing) return std::unexpected(ENOENT);
    std::lock_guard lock(state_->mutex);
    state_->folders[folder] = std::move(*listing);
    return {};
}

void PollWatcher::unwatch(const std::filesystem::path& folder) {
    std::lock_guard lock(state_->mutex);
    state_->folders.erase(folder);
}

}  // namespace folio_harbor::live_sync
