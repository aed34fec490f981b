#pragma once

// The start-up trace: when the environment variable FOLIOHARBOR_STARTUP_TRACE is exactly "1",
// each mark writes "[startup] <label> +<ms>ms" to standard error, the milliseconds counted
// from the start-up clock. The variable is read afresh at every mark.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace folio_harbor::observability::startup_trace {

using Clock = std::chrono::steady_clock;

inline constexpr std::string_view kTraceVariable = "FOLIOHARBOR_STARTUP_TRACE";

// A cell holding one instant, set at most once; later attempts keep the first value.
// Safe to read from any thread once set.
class StartClock {
public:
    // Sets the cell; returns false (and changes nothing) when it was already set.
    bool set(Clock::time_point instant);
    [[nodiscard]] std::optional<Clock::time_point> get() const;

    // Whole milliseconds from the instant to `now`: 0 when the cell is empty or `now` lies
    // before the instant.
    [[nodiscard]] std::uint64_t elapsed_ms(Clock::time_point now) const;

private:
    // 0 means "empty"; otherwise the instant's tick count plus one.
    std::atomic<std::int64_t> ticks_plus_one_{0};
};

// The process's start-up clock, empty until `start` is called.
StartClock& start_clock();

// Sets the start-up clock to the current time (first call only).
void start();

// True when the trace switch is on in the current environment.
[[nodiscard]] bool enabled();

// The line a mark writes: "[startup] " + label + " +" + ms + "ms\n".
[[nodiscard]] std::string format_mark(std::string_view label, std::uint64_t ms);

// Writes one trace line to standard error when the trace is on; never sets the clock.
void mark(std::string_view label);

}  // namespace folio_harbor::observability::startup_trace
