#pragma once

#include <chrono>
#include <expected>
#include <string>
#include <string_view>

namespace folio_harbor::json {

using SystemTime = std::chrono::system_clock::time_point;

// "2026-12-19T02:53:00+00:00": UTC, offset written "+00:00", and a fraction of the second
// of 0, 3, 6 or 9 digits, the fewest that give the time exactly.
std::string format_rfc3339_utc(SystemTime time);

// Reads an RFC 3339 date-time ("2026-12-19T02:53:00Z", "...T03:53:00.5+01:00"; 'T', 't'
// or a blank between date and time; 'Z' or 'z' or an offset) as a point in UTC. Fractions
// past nanoseconds are cut. Errors: "premature end of input", "input contains invalid
// characters", "input is out of range", "trailing input".
std::expected<SystemTime, std::string> parse_rfc3339(std::string_view text);

}  // namespace folio_harbor::json
