#include "account/runtime.hpp"

namespace folio_harbor::account::runtime {

Guarded RUNTIME;

std::unique_lock<std::mutex> lock() { return std::unique_lock(RUNTIME.mutex); }

void reset() {
    const auto guard = lock();
    RUNTIME.facts = {};
}

Runtime snapshot() {
    const auto guard = lock();
    return RUNTIME.facts;
}

}  // namespace folio_harbor::account::runtime
