#pragma once

// A pool of worker threads for task commands. Tasks run in the order they were started, as
// many at once as there are threads; a task may block. No thread starts before the first
// task: a task that finds no idle thread starts one, up to the pool's limit, so a process
// that only answers commands at once (a command-line call, a test) starts none.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "commands/shell_contract.hpp"

namespace folio_harbor::commands {

class WorkerPool final : public TaskRunner {
public:
    // The default limit: enough that a few long, blocking tasks (a sign-in waiting for the
    // browser, an export) do not hold back short ones.
    static std::size_t default_thread_count();

    explicit WorkerPool(std::size_t max_threads = default_thread_count());
    // Runs the tasks still queued, then joins the threads.
    ~WorkerPool() override;
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void spawn(WorkerTask task) override;

    // Stops taking tasks, runs those already queued and joins the threads. Idempotent.
    void shut_down();

    // The threads started so far (none after shut_down).
    [[nodiscard]] std::size_t thread_count() const;
    [[nodiscard]] std::size_t max_threads() const { return max_threads_; }

private:
    void run();

    const std::size_t max_threads_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<WorkerTask> queue_;
    std::size_t idle_ = 0;  // threads waiting for a task
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace folio_harbor::commands
