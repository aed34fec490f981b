#pragma once

// The image queue of the culling pictures: every "/cull/" request becomes a job, served by
// three workers in the order of the studio's focus (the active frame's view first, then its
// other pictures, the wanted frames, thumbnails, the rest). Jobs of frames the studio no
// longer wants, queued before its last focus, are answered 503 without work (thumbnails
// never). `Demand` counts pending and answered requests for the measuring run. Once closed,
// every job left is taken with the skip flag, and the workers end when none is left.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <unordered_map>
#include <vector>

namespace folio_harbor::culling_session {

struct Demand {
    std::atomic<std::uint64_t> pending{0};
    std::atomic<std::uint64_t> served{0};
};

// Kinds in the order a frame's pictures are served.
inline constexpr std::uint8_t kKindView = 0;
inline constexpr std::uint8_t kKindFace = 1;
inline constexpr std::uint8_t kKindFull = 2;
inline constexpr std::uint8_t kKindThumb = 3;
inline constexpr std::uint8_t kKindUnparsed = 255;

struct PictureJob {
    // Answers the request; the flag says to answer 503 without work.
    std::function<void(bool skip)> work;
    std::uint64_t number = 0;
    std::uint64_t generation = 0;
    std::uint64_t frame = 0;
    std::uint8_t kind = kKindUnparsed;
};

class Queue {
public:
    // Adds a job and wakes one worker; the job's number is given here. A closed queue answers
    // the job at once, skipped.
    void push(PictureJob job);
    // Blocks until a job is queued; the job with the smallest priority and its skip flag. None
    // once the queue is closed and empty.
    [[nodiscard]] std::optional<std::pair<PictureJob, bool>> take();
    // Without waiting: none when the queue is empty.
    [[nodiscard]] std::optional<std::pair<PictureJob, bool>> try_take();
    void focus(std::uint64_t generation, std::optional<std::uint64_t> active, std::span<const std::uint64_t> wanted);
    [[nodiscard]] std::size_t size() const;
    // Wakes every worker; the jobs left are skipped, later ones answered skipped at once.
    void close();

private:
    std::pair<PictureJob, bool> take_locked();

    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<PictureJob> jobs_;
    std::uint64_t sequence_ = 0;
    std::uint64_t generation_ = 0;
    std::optional<std::uint64_t> active_;
    std::unordered_map<std::uint64_t, std::uint64_t> wanted_;
    std::uint64_t cut_off_ = 0;
    bool closed_ = false;
};

// Starts the three workers "cull-image-0..2" on the queue; each ends once the queue is
// closed and empty. The caller closes the queue and joins them before the queue goes.
[[nodiscard]] std::vector<std::thread> start_workers(Queue& queue);

}  // namespace folio_harbor::culling_session
