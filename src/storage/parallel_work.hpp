#pragma once

// Spreading independent CPU work over a few threads: the JSON of an album's thousands of
// element payloads is written and read on every save and load. Small inputs run on the
// calling thread.

#include <cstddef>
#include <functional>

namespace folio_harbor::storage {

// Calls `work(begin, end)` on consecutive ranges that together cover [0, count), each on its
// own thread when the input is large enough (at least `min_per_thread` items per thread,
// at most 8 threads), and returns when all have finished. `work` must not throw; it
// reports failures through its own results.
void parallel_ranges(std::size_t count, std::size_t min_per_thread,
                     const std::function<void(std::size_t begin, std::size_t end)>& work);

}  // namespace folio_harbor::storage
