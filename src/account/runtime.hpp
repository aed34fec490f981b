#pragma once

// The account facts learned during the run (never written to disk): the display name the
// service last gave and the notice code of the account status.

#include <mutex>
#include <optional>
#include <string>

namespace folio_harbor::account::runtime {

struct Runtime {
    std::optional<std::string> name;
    // The only code set is "account_suspended".
    std::optional<std::string> notice;
};

struct Guarded {
    std::mutex mutex;
    Runtime facts;
};

extern Guarded RUNTIME;

// Holds RUNTIME's mutex while the returned guard lives; reach the facts through RUNTIME.facts.
[[nodiscard]] std::unique_lock<std::mutex> lock();
// Empties both facts under the lock.
void reset();
// A copy of the facts, taken under the lock.
[[nodiscard]] Runtime snapshot();

}  // namespace folio_harbor::account::runtime
