#pragma once

// A fixed pool of worker threads for task commands. Tasks run in the order they were
// started, as many at once as there are threads; a task may block.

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
    // The default number of threads: enough that a few long, blocking tasks (a sign-in
    // waiting for the browser, an export) do not hold back short ones.
    static std::size_t default_thread_count();

    explicit WorkerPool(std::size_t threads = default_thread_count());
    // Runs the tasks still queued, then joins the threads.
    ~WorkerPool() override;
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void spawn(WorkerTask task) override;

    // Stops taking tasks, runs those already queued and joins the threads. Idempotent.
    void shut_down();

    [[nodiscard]] std::size_t thread_count() const { return threads_.size(); }

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<WorkerTask> queue_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace folio_harbor::commands
