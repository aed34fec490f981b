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
#include "gallery/store.hpp"

namespace folio_harbor::commands {

[[nodiscard]] std::span<const CommandRow> gallery_command_rows();

// The one gallery creation or upload at a time: its busy and stop flags, the lock of the
// gallery records, and the background upload of a created or resumed gallery, a job of the
// registry on a thread of its own, stopped by the job's cancel as by gallery_cancel. On
// destruction a running upload is asked to stop and waited for.
class GalleryUploads {
public:
    explicit GalleryUploads(std::shared_ptr<JobRegistry> jobs);
    GalleryUploads(const GalleryUploads&) = delete;
    GalleryUploads& operator=(const GalleryUploads&) = delete;
    ~GalleryUploads();

    // Raised while a creation, a background upload or a resumed upload runs.
    std::atomic<bool> running{false};
    // The stop request of that work; lowered when the next creation or resumption starts.
    std::atomic<bool> cancel{false};

    // The gallery records' store, sharing this host's lock.
    [[nodiscard]] gallery::Store store() const;

    // Runs `work` as a GalleryUpload job after the previous upload's thread has ended.
    void start(std::function<void()> work);
    // Waits for the current upload's thread (tests and shutdown).
    void join();

private:
    std::shared_ptr<JobRegistry> jobs_;
    std::shared_ptr<std::mutex> records_lock_ = std::make_shared<std::mutex>();
    std::mutex mutex_;
    std::thread thread_;
};

}  // namespace folio_harbor::commands
