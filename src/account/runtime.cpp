/*
 * Empties or copies both facts under a non-recursive mutex, so callers must not already hold
 * lock().
 */
#include "account/runtime.hpp"

namespace folio_harbor::account::runtime {

void Facts::reset() {
    const auto guard = lock();
    facts = {};
}

Runtime Facts::snapshot() {
    const auto guard = lock();
    return facts;
}

}  // namespace folio_harbor::account::runtime
