#pragma once

// Cancel flags for the export engine's jobs: a hub of per-job atomic flags that the
// rasterizer, the data-parallel workers and the collect copies poll. The commands take
// their jobs from the host's job registry and hand the engine a detached flag that the
// job's stop raises; the hub serves callers that run the engine on their own.
//
// Each job takes a flag of its own when it starts (begin_job); a cancel request sets the
// flags of the jobs running at that moment and no others. So a job that starts later is
// not stopped by an earlier cancel, and starting a job never clears a cancel meant for
// another job still running. A job's flag leaves the hub when its handle ends.
//
//     CancellationToken::JobFlag job = token.begin_job();
//     render(..., job.flag());            // the rasterizer polls the raw flag
//     if (job.cancelled()) return std::unexpected(ExportError::cancelled());

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace folio_harbor::export_engine {

class CancellationToken {
    struct Hub;

public:
    // One job's flag; move-only. It stays readable after the hub is gone.
    class JobFlag {
    public:
        // A flag that no hub reaches: for callers that run without the shared token.
        [[nodiscard]] static JobFlag detached();

        JobFlag(JobFlag&& other) noexcept;
        JobFlag& operator=(JobFlag&& other) noexcept;
        JobFlag(const JobFlag&) = delete;
        JobFlag& operator=(const JobFlag&) = delete;
        ~JobFlag();

        [[nodiscard]] bool cancelled() const { return flag_->load(); }
        // Sets this job's flag alone.
        void cancel() const { flag_->store(true); }
        // The atomic the rasterizer and the data-parallel workers poll.
        [[nodiscard]] const std::atomic<bool>* flag() const { return flag_.get(); }

    private:
        friend class CancellationToken;
        JobFlag(std::shared_ptr<Hub> hub, std::uint64_t id, std::shared_ptr<std::atomic<bool>> flag);
        void leave();

        std::shared_ptr<Hub> hub_;
        std::uint64_t id_ = 0;
        std::shared_ptr<std::atomic<bool>> flag_;
    };

    CancellationToken();
    CancellationToken(const CancellationToken&) = delete;
    CancellationToken& operator=(const CancellationToken&) = delete;

    // A new job's flag, false, reached by the cancel requests made while it lives.
    [[nodiscard]] JobFlag begin_job();
    // Sets the flag of every job running now; how many there were.
    std::size_t request_cancel();
    [[nodiscard]] std::size_t running() const;

private:
    std::shared_ptr<Hub> hub_;
};

}  // namespace folio_harbor::export_engine
