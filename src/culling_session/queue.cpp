/*
 * Keeps the jobs in an unsorted vector and works out their priorities only when one is taken, so a
 * new focus also reorders jobs already queued. One mutex guards the jobs, the focus and the closed
 * flag, while a job's work runs outside it.
 */
#include "culling_session/queue.hpp"

#include <pthread.h>

#include <string>
#include <thread>
#include <tuple>

#include "diagnostics/panic.hpp"

namespace folio_harbor::culling_session {

void Queue::push(PictureJob job) {
    {
        std::lock_guard lock(mutex_);
        if (!closed_) {
            job.number = ++sequence_;
            jobs_.push_back(std::move(job));
            ready_.notify_one();
            return;
        }
    }
    // Runs on the pushing thread after the lock is released, so a slow answer does not hold up the
    // queue.
    job.work(true);
}

// Needs the mutex held and at least one job queued. The tuples compare from left to right and the
// smallest wins; the job number comes last, so equal jobs go in order of arrival.
std::pair<PictureJob, bool> Queue::take_locked() {
    using Priority = std::tuple<std::uint64_t, std::uint64_t, std::uint64_t>;
    std::size_t best = 0;
    Priority best_priority{~0ull, ~0ull, ~0ull};
    for (std::size_t i = 0; i < jobs_.size(); ++i) {
        const PictureJob& job = jobs_[i];
        Priority p;
        if (job.kind == kKindUnparsed || job.generation != generation_) {
            p = {0, 0, job.number};
        } else if (active_ && job.frame == *active_) {
            p = job.kind == kKindView ? Priority{1, 0, job.number} : Priority{2, job.kind, job.number};
        } else if (const auto w = wanted_.find(job.frame); w != wanted_.end()) {
            // Four slots for each wanted position keep a frame's kinds together: a face (1) at
            // position 2 gives 9, ahead of the view at position 3 with 12.
            p = {3, w->second * 4 + job.kind, job.number};
        } else if (job.kind == kKindThumb) {
            p = {4, 0, job.number};
        } else {
            p = {5, 0, job.number};
        }
        if (p < best_priority) {
            best_priority = p;
            best = i;
        }
    }
    PictureJob job = std::move(jobs_[best]);
    // The last job fills the gap, which is fine because order in the vector carries no meaning.
    // The check avoids moving a job onto itself.
    if (best + 1 != jobs_.size()) jobs_[best] = std::move(jobs_.back());
    jobs_.pop_back();
    const bool unwanted = job.kind <= kKindFull && job.generation == generation_ &&
                          !(active_ && job.frame == *active_) && !wanted_.contains(job.frame) && job.number < cut_off_;
    const bool skip = closed_ || unwanted;
    return {std::move(job), skip};
}

std::optional<std::pair<PictureJob, bool>> Queue::take() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return !jobs_.empty() || closed_; });
    if (jobs_.empty()) return std::nullopt;
    return take_locked();
}

std::optional<std::pair<PictureJob, bool>> Queue::try_take() {
    std::lock_guard lock(mutex_);
    if (jobs_.empty()) return std::nullopt;
    return take_locked();
}

void Queue::focus(std::uint64_t generation, std::optional<std::uint64_t> active,
                  std::span<const std::uint64_t> wanted) {
    std::unordered_map<std::uint64_t, std::uint64_t> map;
    // A frame listed twice keeps its first, more urgent position.
    for (std::size_t i = 0; i < wanted.size(); ++i) map.try_emplace(wanted[i], i);
    std::lock_guard lock(mutex_);
    generation_ = generation;
    active_ = active;
    wanted_ = std::move(map);
    // With 7 jobs numbered so far the cut is 8: jobs 1 to 7 may be skipped as unwanted, job 8 and
    // later are not until the next focus.
    cut_off_ = sequence_ + 1;
}

void Queue::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    ready_.notify_all();
}

std::size_t Queue::size() const {
    std::lock_guard lock(mutex_);
    return jobs_.size();
}

std::vector<std::thread> start_workers(Queue& queue) {
    std::vector<std::thread> workers;
    for (int i = 0; i < 3; ++i) {
        try {
            workers.emplace_back([&queue, i] {
                const std::string name = "cull-image-" + std::to_string(i);
                ::pthread_setname_np(::pthread_self(), name.c_str());
                while (auto taken = queue.take()) {
                    auto& [job, skip] = *taken;
                    job.work(skip);
                }
            });
        } catch (const std::system_error&) {
            diagnostics::panic::fatal("culling image worker");
        }
    }
    return workers;
}

}  // namespace folio_harbor::culling_session
