#pragma once

// The account's state of one run (never written to disk), one per host: the facts learned
// from the service (the display name it last gave and the notice code of the account status),
// the browser sign-in's busy and cancel flags, and the lock a refresh holds for its whole run.

#include <atomic>
#include <mutex>
#include <optional>
#include <string>

namespace folio_harbor::account::runtime {

struct Runtime {
    std::optional<std::string> name;
    // The only code set is "account_suspended".
    std::optional<std::string> notice;
};

class Facts {
public:
    // Holds the mutex while the returned guard lives; reach the facts through `facts` meanwhile.
    [[nodiscard]] std::unique_lock<std::mutex> lock() { return std::unique_lock(mutex_); }
    // Empties both facts under the lock.
    void reset();
    // A copy of the facts, taken under the lock.
    [[nodiscard]] Runtime snapshot();

    Runtime facts;  // under lock()

private:
    std::mutex mutex_;
};

struct AccountState {
    Facts run;
    // True while a browser sign-in runs.
    std::atomic<bool> signing_in{false};
    // Raised by the cancel command; cleared when a sign-in starts.
    std::atomic<bool> cancel_sign_in{false};
    // Held by a refresh for its whole run.
    std::mutex refreshing;
};

}  // namespace folio_harbor::account::runtime
