/*
 * Splits a count into equal chunks, gives all but the first to helper threads and runs the first
 * on the calling thread.
 */
#include "storage/parallel_work.hpp"

#include <algorithm>
#include <exception>
#include <thread>
#include <vector>

namespace folio_harbor::storage {

namespace {

constexpr std::size_t kMaxThreads = 8;

}  // namespace

void parallel_ranges(std::size_t count, std::size_t min_per_thread,
                     const std::function<void(std::size_t begin, std::size_t end)>& work) {
    const std::size_t hardware = std::max<std::size_t>(1, std::thread::hardware_concurrency());
    const std::size_t by_size = min_per_thread == 0 ? count : count / min_per_thread;
    // With fewer than min_per_thread items by_size is 0, and the clamp raises it to 1.
    const std::size_t threads = std::clamp<std::size_t>(std::min({hardware, kMaxThreads, by_size}), 1, kMaxThreads);
    if (threads <= 1) {
        if (count > 0) work(0, count);
        return;
    }
    // Rounded up: 10 items on 4 threads give chunks of 3, 3, 3 and 1. Rounding can also leave a
    // late range empty, which the loop skips.
    const std::size_t chunk = (count + threads - 1) / threads;
    // jthread joins on destruction, so `work` outlives its helpers.
    std::vector<std::jthread> helpers;
    helpers.reserve(threads - 1);
    for (std::size_t t = 1; t < threads; ++t) {
        const std::size_t begin = std::min(count, t * chunk);
        const std::size_t end = std::min(count, begin + chunk);
        if (begin >= end) continue;
        try {
            helpers.emplace_back([&work, begin, end] { work(begin, end); });
        } catch (const std::exception&) {
            work(begin, end);  // no thread to be had: do this range here
        }
    }
    work(0, std::min(count, chunk));
}

}  // namespace folio_harbor::storage
