#pragma once

// The client gallery commands, and the shared state of their one background upload.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>

#include "commands/dispatcher.hpp"
#include "commands/jobs.hpp"

namespace folio_harbor::commands {

[[nodiscard]] std::span<const CommandRow> gallery_command_rows();

// The background upload of a created or resumed gallery: a job of the registry on a thread of
// its own, stopped by the job's cancel as by gallery_cancel. The flags are the gallery area's
// process-wide ones. On destruction a running upload is asked to stop and waited for.
class GalleryUploads {
public:
    explicit GalleryUploads(std::shared_ptr<JobRegistry> jobs);
    GalleryUploads(const GalleryUploads&) = delete;
    GalleryUploads& operator=(const GalleryUploads&) = delete;
    ~GalleryUploads();

    std::atomic<bool>& running;  // RUNNING
    std::atomic<bool>& cancel;   // CANCEL

    // Runs `work` as a GalleryUpload job after the previous upload's thread has ended.
    void start(std::function<void()> work);
    // Waits for the current upload's thread (tests and shutdown).
    void join();

private:
    std::shared_ptr<JobRegistry> jobs_;
    std::mutex mutex_;
    std::thread thread_;
};

}  // namespace folio_harbor::commands
