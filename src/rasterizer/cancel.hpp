#pragma once

// The render's view of a cancellation request: a flag another thread sets, only read here.

#include <atomic>

namespace folio_harbor::rasterizer {

using CancelFlag = const std::atomic<bool>*;

[[nodiscard]] inline bool is_cancelled(CancelFlag flag) {
    return flag != nullptr && flag->load(std::memory_order_relaxed);
}

}  // namespace folio_harbor::rasterizer
