#pragma once

// The culling window state: one per process, registered among the shared state. It holds
// the open culling session (frames in capture order, their identities and measured
// signals), the generation that tells one opening from the next, the stop flag of the
// latest measuring run, the studio's focus, and the picture machinery (the image queue with
// its three workers, the picture cache, the view files) and the session covers' maker. Every
// lock is held only to check, copy or swap; no two of them at once. The workers' jobs refer to
// the state without owning it: the state ends them before any of its parts goes.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "asset_protocol/album_asset.hpp"
#include "culling_engine/learn.hpp"
#include "culling_session/files.hpp"
#include "culling_session/pictures.hpp"
#include "culling_session/queue.hpp"
#include "culling_session/views.hpp"

namespace folio_harbor::culling_session {

using culling_engine::learn::Example;
using culling_engine::thresholds::Learned;

struct Session {
    std::string folder;  // as the opening received it
    // The folder the opening listed; work that reads its pictures later holds the folder and
    // checks it is still this one (hold_shoot).
    std::optional<platform::fs::FolderIdentity> folder_identity;
    std::string key;
    std::vector<Example> examples;  // of all other shoots
    std::vector<CullFrame> frames;  // capture order
    std::vector<FrameIdentity> identities;
    std::vector<std::optional<FrameSignals>> signals;
    std::optional<std::string> raw_folder;
    std::uint64_t generation = 0;
    std::int64_t opened_ms = 0;
    Learned learned;
};

struct Focus {
    std::uint64_t generation = 0;
    std::uint64_t frame = 0;
};

using AssetAnswer = std::move_only_function<void(asset_protocol::AssetResponse)>;

// The session covers, made one at a time on a thread of their own ("cull-cover", started with
// the first job). Closing refuses new jobs, drops the queued ones (a cover is made again at
// the next opening or save), asks the one at work to stop before its next step and waits for
// it: a cover file is written whole or not at all, and no job runs while the process ends.
class CoverJobs {
public:
    // Gets the stop request; a job checks it between its steps.
    using Job = std::move_only_function<void(const std::stop_token&)>;

    CoverJobs() = default;
    ~CoverJobs();
    CoverJobs(const CoverJobs&) = delete;
    CoverJobs& operator=(const CoverJobs&) = delete;

    // Queues the key's job; false (and the job never runs) once closed or when no thread
    // could be started.
    bool start(std::string key, Job job);
    // Waits (at most `limit`) until no job of the key is queued or at work.
    void wait_for(std::string_view key, std::chrono::milliseconds limit);
    // Refuses, drops, stops and joins as described above; a second call does nothing.
    void close();

private:
    void run(const std::stop_token& stop);
    [[nodiscard]] bool busy(std::string_view key) const;

    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::deque<std::pair<std::string, Job>> queued_;
    std::optional<std::string> working_;
    bool closed_ = false;
    std::jthread thread_;
};

class CullWindowState {
public:
    // Makes the queue; its workers ("cull-image-0..2") start with the first picture asked for,
    // so a process that never shows a frame never starts them. Ends the process when a worker
    // cannot be started.
    explicit CullWindowState(std::optional<std::filesystem::path> views_folder);
    // Closes the image queue (the requests still queued are answered 503 without work), waits
    // for the pictures in the making and closes the covers' maker, so no thread of the state
    // is at work while the process tears down what it uses.
    ~CullWindowState();
    CullWindowState(const CullWindowState&) = delete;
    CullWindowState& operator=(const CullWindowState&) = delete;

    // Queues a "/cull/" request; the answer comes later from a worker.
    void spawn_image(std::string_view path, AssetAnswer answer);

    // The open session's frames and folder, none without a session.
    [[nodiscard]] std::optional<std::pair<std::vector<CullFrame>, std::string>> frames() const;

    // Raises the stop flag of the latest measuring run.
    void stop_run();
    // Puts a fresh flag into the slot (a new run) and returns it.
    [[nodiscard]] std::shared_ptr<std::atomic<bool>> fresh_stop_flag();

    [[nodiscard]] std::uint64_t next_generation() { return generation_.fetch_add(1) + 1; }

    void set_focus(std::optional<Focus> focus);
    [[nodiscard]] std::optional<Focus> focus() const;

    // Runs `f` on the session slot under the session lock.
    template <class F>
    decltype(auto) with_session(F&& f) {
        std::lock_guard lock(session_mutex_);
        return f(session_);
    }
    template <class F>
    decltype(auto) with_session(F&& f) const {
        std::lock_guard lock(session_mutex_);
        return f(session_);
    }

    [[nodiscard]] const views::Views& views() const { return views_; }
    [[nodiscard]] Queue& queue() { return queue_; }
    [[nodiscard]] Demand& demand() { return *demand_; }
    [[nodiscard]] const std::shared_ptr<Demand>& demand_handle() const { return demand_; }
    [[nodiscard]] PictureCache& pictures() { return pictures_; }
    [[nodiscard]] CoverJobs& covers() { return covers_; }

private:
    views::Views views_;
    Queue queue_;
    std::once_flag workers_started_;
    std::vector<std::thread> workers_;
    std::shared_ptr<Demand> demand_;
    mutable std::mutex focus_mutex_;
    std::optional<Focus> focus_;
    mutable std::mutex session_mutex_;
    std::optional<Session> session_;
    mutable std::mutex stop_mutex_;
    std::shared_ptr<std::atomic<bool>> stop_;
    std::atomic<std::uint64_t> generation_{0};
    PictureCache pictures_;
    CoverJobs covers_;
};

// The picture name of a "/cull/" path: every leading "/cull/" removed.
[[nodiscard]] std::string_view picture_name(std::string_view path);

// Session keys of the measuring runs in progress; a run holds its entry while it works.
class Running {
public:
    explicit Running(std::string key);
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
    ~Running();

private:
    std::string key_;
};

// Success once no run of the key is in progress (checked every 50 ms), else after the limit
// "culling analysis running".
[[nodiscard]] std::expected<void, std::string> wait_until_idle(std::string_view key, std::chrono::milliseconds limit);

}  // namespace folio_harbor::culling_session
