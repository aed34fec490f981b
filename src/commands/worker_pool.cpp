#include "commands/worker_pool.hpp"

#include <algorithm>

#include "diagnostics/log.hpp"
#include "diagnostics/panic.hpp"

namespace folio_harbor::commands {

std::size_t WorkerPool::default_thread_count() {
    const std::size_t hardware = std::max<std::size_t>(1, std::thread::hardware_concurrency());
    return std::clamp<std::size_t>(hardware * 2, 8, 32);
}

WorkerPool::WorkerPool(std::size_t threads) {
    threads = std::max<std::size_t>(1, threads);
    threads_.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
}

WorkerPool::~WorkerPool() { shut_down(); }

void WorkerPool::spawn(WorkerTask task) {
    {
        std::lock_guard lock(mutex_);
        if (stopping_) return;  // `task` is destroyed here, unrun
        queue_.push_back(std::move(task));
    }
    wake_.notify_one();
}

void WorkerPool::shut_down() {
    {
        std::lock_guard lock(mutex_);
        if (stopping_ && threads_.empty()) return;
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) {
        if (thread.joinable()) thread.join();
    }
    threads_.clear();
}

void WorkerPool::run() {
    diagnostics::panic::prepare_thread();
    for (;;) {
        WorkerTask task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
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
