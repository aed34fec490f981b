/*
 * Holds one start instant in an atomic cell and prints marks measured from it; a mark made before
 * the clock is set still prints, with +0ms.
 */
#include "observability/startup_trace.hpp"

#include <cstdio>
#include <cstdlib>

#include <fmt/format.h>

namespace folio_harbor::observability::startup_trace {

bool StartClock::set(Clock::time_point instant) {
    std::int64_t expected = 0;
    const std::int64_t value = static_cast<std::int64_t>(instant.time_since_epoch().count()) + 1;
    // Succeeds only while the cell still holds 0, so of two racing callers one wins and the other
    // gets false.
    return ticks_plus_one_.compare_exchange_strong(expected, value, std::memory_order_acq_rel);
}

std::optional<Clock::time_point> StartClock::get() const {
    const std::int64_t value = ticks_plus_one_.load(std::memory_order_acquire);
    if (value == 0) return std::nullopt;
    return Clock::time_point(Clock::duration(value - 1));
}

std::uint64_t StartClock::elapsed_ms(Clock::time_point now) const {
    const auto instant = get();
    // Without this test a negative difference would be cast to a huge unsigned number.
    if (!instant || now <= *instant) return 0;
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now - *instant).count());
}

StartClock& start_clock() {
    static StartClock clock;
    return clock;
}

void start() { start_clock().set(Clock::now()); }

bool enabled() {
    // getenv needs a terminated string; data() gives one because the view covers a whole literal.
    const char* value = std::getenv(kTraceVariable.data());
    return value != nullptr && std::string_view(value) == "1";
}

std::string format_mark(std::string_view label, std::uint64_t ms) {
    return fmt::format("[startup] {} +{}ms\n", label, ms);
}

void mark(std::string_view label) {
    if (!enabled()) return;
    const std::string line = format_mark(label, start_clock().elapsed_ms(Clock::now()));
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace folio_harbor::observability::startup_trace
