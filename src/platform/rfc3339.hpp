#pragma once

// RFC 3339 times in UTC, as every record, the session log and the crash note write them:
// "2026-12-19T02:53:00+00:00" — date, "T", time, a fraction of the second only when it is
// not zero (3, 6 or 9 digits, the fewest that hold it exactly) and the offset "+00:00".
//
// The buffer form allocates nothing and uses no locale, lock or library time conversion,
// so the crash hook may call it from a signal handler.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace folio_harbor::platform {

using SystemTime = std::chrono::system_clock::time_point;

// Longest text: a year of six digits with a sign, nine fraction digits and the offset;
// 40 leaves room for the terminating zero.
inline constexpr std::size_t kRfc3339BufferSize = 40;

// Writes the time of `unix_ns` (nanoseconds since 1970-01-01T00:00:00Z) into `buffer`
// and returns the number of characters written (a terminating zero is written, not
// counted). Async-signal-safe.
std::size_t format_rfc3339_utc(std::int64_t unix_ns, char (&buffer)[kRfc3339BufferSize]) noexcept;

// The same as a string.
[[nodiscard]] std::string format_rfc3339_utc(std::int64_t unix_ns);
[[nodiscard]] std::string format_rfc3339_utc(SystemTime time);

// A point in UTC as whole seconds since 1970-01-01T00:00:00Z (negative before it) and the
// nanoseconds past them (0..999,999,999): every year from 0000 to 9999 fits.
struct UnixTime {
    std::int64_t seconds = 0;
    std::uint32_t nanoseconds = 0;

    friend bool operator==(const UnixTime&, const UnixTime&) = default;
};

// Reads an RFC 3339 date-time ("2026-12-19T02:53:00Z", "...T03:53:00.5+01:00"; 'T', 't'
// or a blank between date and time; 'Z' or 'z' or an offset) as a point in UTC. Fractions
// past nanoseconds are cut; a leap second (60) counts as the next second. Errors:
// "premature end of input", "input contains invalid characters", "input is out of range",
// "trailing input".
[[nodiscard]] std::expected<UnixTime, std::string> parse_rfc3339_unix(std::string_view text);
// The same as a clock time, whose nanosecond count reaches only the years 1677 to 2262: a
// valid time outside them is "input is out of range".
[[nodiscard]] std::expected<SystemTime, std::string> parse_rfc3339(std::string_view text);

// Nanoseconds since the Unix epoch now, from the real-time clock. Async-signal-safe.
[[nodiscard]] std::int64_t unix_now_ns() noexcept;

}  // namespace folio_harbor::platform
