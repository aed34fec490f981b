#pragma once

// What every sharing command shares: the context of one run (`Here`), the programme phase,
// the lock that serialises the state's load-change-save cycles, the withdrawal flag, the daily
// status check and the one reply of the commands (`View`).

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "json/value.hpp"
#include "t1/run.hpp"
#include "t1/state.hpp"

#ifndef CORVANE_T1_IN_BUILD
#define CORVANE_T1_IN_BUILD 1
#endif

namespace folio_harbor::t1::commands {

// Sharing may run until 2027-11-01 00:00:00 UTC.
inline constexpr std::int64_t kProgrammeEndSeconds = 1'825'027'200;
inline constexpr std::string_view kServiceAddress = "https://t1.corvane.app";

// One per host (a shared state object): the lock held by every command that loads, changes and
// saves the state, network requests included, and the count of withdrawals (switch off,
// deletion) waiting for it; an upload stops before its next part while that count is above 0.
class StateGuard {
public:
    [[nodiscard]] std::mutex& lock() { return lock_; }
    [[nodiscard]] const std::atomic<int>& withdrawals() const { return withdrawals_; }

private:
    friend class Withdrawal;
    std::mutex lock_;
    std::atomic<int> withdrawals_{0};
};

// Counts one withdrawal for its lifetime; made before the guard's lock is taken.
class Withdrawal {
public:
    explicit Withdrawal(StateGuard& guard) : guard_(guard) { guard_.withdrawals_.fetch_add(1); }
    ~Withdrawal() { guard_.withdrawals_.fetch_sub(1); }
    Withdrawal(const Withdrawal&) = delete;
    Withdrawal& operator=(const Withdrawal&) = delete;

private:
    StateGuard& guard_;
};

using Clock = std::function<std::int64_t()>;  // milliseconds since the epoch, UTC
[[nodiscard]] std::int64_t system_ms();

[[nodiscard]] Phase phase_at(std::int64_t now_ms, bool in_build = CORVANE_T1_IN_BUILD != 0);

struct Here {
    std::filesystem::path dir;
    std::filesystem::path culling;
    std::string base;
    std::int64_t now = 0;
    Phase phase = Phase::Open;

    // The data folder's "t1" and "culling" folders, the service address (CORVANE_T1_URL when it
    // names a loopback host), the clock's time and its phase.
    [[nodiscard]] static Here now_at(const std::filesystem::path& data_dir, const Clock& clock = system_ms,
                                     bool in_build = CORVANE_T1_IN_BUILD != 0);
    // `withdrawals` outlives the run (the guard's count).
    [[nodiscard]] RunContext context(KeychainProvider& keychain, const ShootSource* source,
                                     const std::atomic<int>& withdrawals) const;
};

// The built-in address, or CORVANE_T1_URL when it names 127.0.0.1, [::1] or localhost.
[[nodiscard]] std::string service_address();

struct View {
    bool visible = false;
    bool enabled = false;
    bool sharing = false;
    std::optional<std::string> ask;
    std::optional<std::string> profile;
    std::optional<std::string> line;
    std::uint64_t sent_shoots = 0;
    friend bool operator==(const View&, const View&) = default;
};

[[nodiscard]] View view_of(const State& state, Phase phase);
[[nodiscard]] json::Value to_json(const View& view);

// The daily status check, under the guard's lock: asks the service at most once per UTC day while open.
[[nodiscard]] State status_check(const Here& here, KeychainProvider& keychain);

}  // namespace folio_harbor::t1::commands
