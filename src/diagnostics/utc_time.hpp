#pragma once

// RFC 3339 times in UTC as the session log and the crash note write them: date, "T", time,
// a fraction of the second only when it is not zero (3, 6 or 9 digits, the fewest that hold
// it exactly) and the offset "+00:00".
//
// The buffer form uses no allocation, no locale and no library time conversion, so the
// crash hook may call it from a signal handler.

#include <cstddef>
#include <cstdint>
#include <string>

namespace folio_harbor::diagnostics {

// Longest text: "-292277-01-01T00:00:00.123456789+00:00" is 38; 40 leaves room.
inline constexpr std::size_t kUtcTimeBufferSize = 40;

// Writes the time of `unix_ns` (nanoseconds since 1970-01-01T00:00:00Z) into `buffer`
// and returns the number of characters written (no terminating zero is counted, one is
// written). Async-signal-safe.
std::size_t format_utc_time(std::int64_t unix_ns, char (&buffer)[kUtcTimeBufferSize]) noexcept;

// The same as a string.
[[nodiscard]] std::string utc_time_text(std::int64_t unix_ns);

// Nanoseconds since the Unix epoch now, from the real-time clock. Async-signal-safe.
[[nodiscard]] std::int64_t unix_now_ns() noexcept;

}  // namespace folio_harbor::diagnostics
