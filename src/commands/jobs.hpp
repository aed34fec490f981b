#pragma once

// The running jobs of long commands (relink walks, photo scans, exports, collects, culling
// measuring runs), a shared state object of each host.
//
// Every job has a stop source of its own, and a cancel names the jobs it stops: one job by
// its id, or the jobs of a kind that are running at that moment. So a cancel never reaches
// a job that starts after it, and starting a job never undoes a cancel meant for another
// job still running. A job's handle drops the job, and its token, when it is destroyed.
//
//     Job job = jobs.start(JobKind::Relink, {JobKind::RelinkPreview});
//     auto result = engine.walk(..., job.token());
//     if (job.stop_requested()) ...
//
// The engines that poll an atomic flag keep it: a JobFlagRelay raises the flag when the
// job is stopped.
//
//     JobFlagRelay relay(job, flag);      // flag: std::atomic<bool>&, outlives the relay

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <stop_token>
#include <vector>

namespace folio_harbor::commands {

enum class JobKind : std::uint8_t {
    RelinkPreview,
    Relink,
    // Folder scans and path imports; a new scan replaces the one before it.
    Scan,
    // The PDF, JPEG and layered PSD exports.
    Export,
    // Copies of an album's photos or of a whole project.
    Collect,
    // Photo analysis runs and detailed face scans.
    Analysis,
    DetailScan,
    // The measuring runs of culling sessions.
    CullMeasure,
    // Cull output runs and offline selection exports.
    CullOutput,
    SelectionExport,
    // The background upload of a client gallery's web copies.
    GalleryUpload,
    // The download and install of an update.
    UpdateDownload,
};

using JobId = std::uint64_t;

class JobRegistry;

// One running job; move-only. Its token stays valid after the job ends, but no cancel
// reaches it any more.
class Job {
public:
    Job(Job&& other) noexcept;
    Job& operator=(Job&& other) noexcept;
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;
    ~Job();

    [[nodiscard]] JobId id() const { return id_; }
    [[nodiscard]] JobKind kind() const { return kind_; }
    [[nodiscard]] std::stop_token token() const { return token_; }
    [[nodiscard]] bool stop_requested() const { return token_.stop_requested(); }

private:
    friend class JobRegistry;
    Job(JobRegistry& registry, JobId id, JobKind kind, std::stop_token token);
    void finish();

    JobRegistry* registry_ = nullptr;
    JobId id_ = 0;
    JobKind kind_ = JobKind::RelinkPreview;
    std::stop_token token_;
};

class JobRegistry {
public:
    JobRegistry() = default;
    JobRegistry(const JobRegistry&) = delete;
    JobRegistry& operator=(const JobRegistry&) = delete;
    // Every job handle must have ended before the registry does.
    ~JobRegistry() = default;

    // Starts a job of `kind`. In the same step it stops the running jobs of the kinds in
    // `replaces`, so that of two such jobs started at once only the later one runs on.
    [[nodiscard]] Job start(JobKind kind, std::initializer_list<JobKind> replaces = {});
    // Starts a job of `kind` only when none of that kind is running, in one step, so of two
    // such starts at once one is refused; none when refused.
    [[nodiscard]] std::optional<Job> start_alone(JobKind kind);

    // Stops the jobs of `kind` running now; how many were asked to stop.
    std::size_t cancel(JobKind kind);
    // Stops the job `id` when it is still running; false when it is not.
    bool cancel(JobId id);
    // Stops every running job (at exit); how many were asked to stop.
    std::size_t cancel_all();

    [[nodiscard]] std::size_t running(JobKind kind) const;
    [[nodiscard]] std::size_t running() const;

private:
    friend class Job;
    struct Entry {
        JobId id;
        JobKind kind;
        std::stop_source source;
    };

    void finish(JobId id);

    mutable std::mutex mutex_;
    JobId next_id_ = 1;
    std::vector<Entry> entries_;
};

// Raises an engine's atomic cancel flag when a job is stopped, at once when the job is
// stopped already. Neither copied nor moved; the flag must outlive it.
class JobFlagRelay {
public:
    JobFlagRelay(const Job& job, std::atomic<bool>& flag) : callback_(job.token(), Raise{&flag}) {}

private:
    struct Raise {
        std::atomic<bool>* flag;
        void operator()() const noexcept { flag->store(true); }
    };
    std::stop_callback<Raise> callback_;
};

}  // namespace folio_harbor::commands
