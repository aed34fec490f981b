/*
 * Queues tasks under one mutex and runs them on threads started on demand. spawn adds a task and
 * may start a thread, while each thread loops in run, sleeping on the condition variable until
 * work or shutdown arrives. The queue, idle count and stop flag are shared and change only under
 * the mutex; tasks run outside it.
 */
#include "commands/worker_pool.hpp"

#include <algorithm>
#include <system_error>

#include "diagnostics/log.hpp"
#include "diagnostics/panic.hpp"

namespace folio_harbor::commands {

std::size_t WorkerPool::default_thread_count() {
    // hardware_concurrency may return 0 when the count is unknown, hence the floor of 1. With 2
    // cores the limit is 8, with 12 it is 24, with 64 it is 32.
    const std::size_t hardware = std::max<std::size_t>(1, std::thread::hardware_concurrency());
    return std::clamp<std::size_t>(hardware * 2, 8, 32);
}

WorkerPool::WorkerPool(std::size_t max_threads) : max_threads_(std::max<std::size_t>(1, max_threads)) {}

WorkerPool::~WorkerPool() { shut_down(); }

void WorkerPool::spawn(WorkerTask task) {
    // Declared outside the locked block so that a dropped task is destroyed after the mutex is
    // released.
    WorkerTask unrun;
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;  // `task` is destroyed here, unrun
        queue_.push_back(std::move(task));
        // More tasks waiting than threads to take them: one more thread, within the limit.
        if (idle_ < queue_.size() && threads_.size() < max_threads_) {
            try {
                threads_.emplace_back([this] { run(); });
            } catch (const std::system_error& e) {
                diagnostics::log::record(diagnostics::log::LogLevel::Error, "commands",
                                         std::string("could not start a worker thread: ") + e.what());
                // With no thread at all the task would wait forever; dropping it answers it.
                if (threads_.empty()) {
                    unrun = std::move(queue_.back());
                    queue_.pop_back();
                }
            }
        }
    }
    wake_.notify_one();
}

void WorkerPool::shut_down() {
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Taking the threads out lets them be joined without the mutex, which they need to finish;
        // a second call finds none.
        threads.swap(threads_);
    }
    wake_.notify_all();
    for (std::thread& thread : threads) {
        if (thread.joinable()) thread.join();
    }
}

std::size_t WorkerPool::thread_count() const {
    std::lock_guard lock(mutex_);
    return threads_.size();
}

void WorkerPool::run() {
    diagnostics::panic::prepare_thread();
    for (;;) {
        WorkerTask task;
        {
            std::unique_lock lock(mutex_);
            ++idle_;
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            --idle_;
            // Tests the queue, not the flag, so tasks queued before shutdown still run.
            if (queue_.empty()) return;  // stopping, nothing left
            task = std::move(queue_.front());
            queue_.pop_front();
        }
        try {
            task();
        } catch (const std::exception& e) {
            // Tasks answer their own failures; this only keeps the worker alive.
            diagnostics::log::record(diagnostics::log::LogLevel::Error, "commands", e.what());
        } catch (...) {
            diagnostics::log::record(diagnostics::log::LogLevel::Error, "commands", "task failed");
        }
    }
}

}  // namespace folio_harbor::commands
