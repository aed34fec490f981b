/*
 * Carries picture requests and cover jobs to background threads and guards the session state they
 * share. A request goes from spawn_image through the queue to a worker, which hands the answer
 * callback either the handler's response or a bare status. Cover jobs wait in a deque that one
 * thread empties in order, and the same condition variable wakes that thread and the callers
 * waiting for a key. Apart from both, Running objects enter session keys in a process-wide list
 * that wait_until_idle polls.
 */
#include "culling_session/culling_window.hpp"

#include <pthread.h>

#include <algorithm>
#include <system_error>
#include <thread>

#include "culling_session/analysis.hpp"
#include "culling_session/media.hpp"

namespace folio_harbor::culling_session {

namespace {

// Guards running_keys, which returns a bare reference: hold this mutex for as long as the list is
// in use.
std::mutex& running_mutex() {
    static std::mutex mutex;
    return mutex;
}
std::vector<std::string>& running_keys() {
    static std::vector<std::string> keys;
    return keys;
}

bool is_running(std::string_view key) {
    std::lock_guard lock(running_mutex());
    const auto& keys = running_keys();
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

std::uint8_t kind_of(const std::optional<media::ParsedName>& parsed) {
    if (!parsed) return kKindUnparsed;
    switch (parsed->kind) {
        case media::NameKind::View: return kKindView;
        case media::NameKind::Face: return kKindFace;
        case media::NameKind::Full: return kKindFull;
        case media::NameKind::Thumb: return kKindThumb;
    }
    return kKindUnparsed;
}

}  // namespace

// Only whole prefixes go: "/cull//cull/a" becomes "a", but "/cull/cull/a" becomes "cull/a". The
// result points into the caller's text and must not outlive it.
std::string_view picture_name(std::string_view path) {
    constexpr std::string_view kPrefix = "/cull/";
    while (path.starts_with(kPrefix)) path.remove_prefix(kPrefix.size());
    return path;
}

CullWindowState::CullWindowState(std::optional<std::filesystem::path> views_folder)
    : views_{std::move(views_folder)},
      demand_(std::make_shared<Demand>()),
      stop_(std::make_shared<std::atomic<bool>>(false)) {}

CullWindowState::~CullWindowState() {
    // The workers' jobs capture `this`, so the queue is closed and the workers joined while every
    // member still exists.
    queue_.close();
    for (std::thread& worker : workers_) worker.join();
    stop_run();
    covers_.close();
}

CoverJobs::~CoverJobs() { close(); }

bool CoverJobs::start(std::string key, Job job) {
    std::lock_guard lock(mutex_);
    if (closed_) return false;
    if (!thread_.joinable()) {
        try {
            // The new thread first needs mutex_, held here until the job is queued, so it cannot
            // see the queue before then.
            thread_ = std::jthread([this](const std::stop_token& stop) {
                ::pthread_setname_np(::pthread_self(), "cull-cover");
                run(stop);
            });
        } catch (const std::system_error&) {
            // Nothing is queued yet, so the refused job is simply destroyed, and a later start
            // tries to make the thread again.
            return false;
        }
    }
    queued_.emplace_back(std::move(key), std::move(job));
    changed_.notify_all();
    return true;
}

// Reads working_ and queued_ without locking; the caller holds mutex_.
bool CoverJobs::busy(std::string_view key) const {
    if (working_ && *working_ == key) return true;
    return std::any_of(queued_.begin(), queued_.end(), [&](const auto& item) { return item.first == key; });
}

void CoverJobs::wait_for(std::string_view key, std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit, [&] { return !busy(key); });
}

void CoverJobs::close() {
    std::deque<std::pair<std::string, Job>> dropped;
    std::jthread thread;
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
        dropped.swap(queued_);
        // Once moved out, thread_ is no longer joinable, so a second close has nothing to join.
        // The join waits until the lock is released, because run takes mutex_ again after its job
        // and could not end otherwise.
        thread = std::move(thread_);
        changed_.notify_all();
    }
    dropped.clear();
    if (thread.joinable()) {
        thread.request_stop();
        thread.join();
    }
}

// Holds the lock except while a job works. A job must not throw, since an exception leaving the
// thread function ends the process.
void CoverJobs::run(const std::stop_token& stop) {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, stop, [&] { return !queued_.empty(); });
        if (stop.stop_requested() || queued_.empty()) return;
        auto [key, job] = std::move(queued_.front());
        queued_.pop_front();
        // Set under the same lock that took the job off the queue, so busy never sees the key in
        // neither place.
        working_ = key;
        lock.unlock();
        job(stop);
        // The job's captures go before waiters learn the key is free.
        job = nullptr;
        lock.lock();
        working_.reset();
        changed_.notify_all();
    }
}

void CullWindowState::spawn_image(std::string_view path, AssetAnswer answer) {
    // Counted before the job is queued, so a fast worker cannot subtract its one first.
    demand_->pending.fetch_add(1);
    const auto parsed = media::parse(picture_name(path));
    PictureJob job;
    job.kind = kind_of(parsed);
    if (parsed) {
        job.generation = parsed->generation;
        job.frame = parsed->frame;
    }
    // The callback can only be moved; behind a shared pointer the closure holding it stays
    // copyable.
    auto shared_answer = std::make_shared<AssetAnswer>(std::move(answer));
    job.work = [this, shared_answer, path = std::string(path)](bool skip) {
        asset_protocol::AssetResponse response;
        if (skip) {
            response = asset_protocol::AssetResponse{503, {{"Cache-Control", "no-store"}}, {}};
        } else {
            try {
                response = media::handle_cull_asset_request(*this, path);
            } catch (...) {
                // Catching here keeps the worker alive and lets the request still be answered and
                // counted.
                response = asset_protocol::AssetResponse{422, {}, {}};
            }
        }
        (*shared_answer)(std::move(response));
        demand_->pending.fetch_sub(1);
        demand_->served.fetch_add(1);
    };
    std::call_once(workers_started_, [this] { workers_ = start_workers(queue_); });
    queue_.push(std::move(job));
}

std::optional<std::pair<std::vector<CullFrame>, std::string>> CullWindowState::frames() const {
    std::lock_guard lock(session_mutex_);
    if (!session_) return std::nullopt;
    return std::make_pair(session_->frames, session_->folder);
}

void CullWindowState::stop_run() {
    std::lock_guard lock(stop_mutex_);
    stop_->store(true);
}

// The previous flag is replaced, not raised: a run holding it goes on unless stop_run was called
// before this.
std::shared_ptr<std::atomic<bool>> CullWindowState::fresh_stop_flag() {
    auto flag = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard lock(stop_mutex_);
    stop_ = flag;
    return flag;
}

void CullWindowState::set_focus(std::optional<Focus> focus) {
    std::lock_guard lock(focus_mutex_);
    focus_ = focus;
}

std::optional<Focus> CullWindowState::focus() const {
    std::lock_guard lock(focus_mutex_);
    return focus_;
}

Running::Running(std::string key) : key_(std::move(key)) {
    std::lock_guard lock(running_mutex());
    running_keys().push_back(key_);
}

Running::~Running() {
    std::lock_guard lock(running_mutex());
    auto& keys = running_keys();
    // Removes a single entry, so with two runs of one key the key counts as running until both are
    // gone.
    if (const auto it = std::find(keys.begin(), keys.end(), key_); it != keys.end()) keys.erase(it);
}

// Looks before it checks the time, so an idle key succeeds even with a zero limit. With a limit of
// 120 ms the looks come at about 0, 50, 100 and 150 ms, and the last one gives the error. Success
// reserves nothing: a new run may start right after it.
std::expected<void, std::string> wait_until_idle(std::string_view key, std::chrono::milliseconds limit) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        if (!is_running(key)) return {};
        if (std::chrono::steady_clock::now() - start > limit)
            return std::unexpected(std::string("culling analysis running"));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace folio_harbor::culling_session
