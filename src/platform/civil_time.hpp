#pragma once

// Civil dates and times in UTC (the proleptic Gregorian calendar): the one conversion
// between a count of days or seconds since 1970-01-01 and a year, month, day and time of
// day. It allocates nothing, takes no lock and reads no time zone, so a signal handler may
// use it.

#include <cstdint>
#include <optional>

namespace folio_harbor::platform {

struct CivilDate {
    std::int64_t year = 1970;
    unsigned month = 1;  // 1..12
    unsigned day = 1;    // 1..31
};

struct CivilTime {
    CivilDate date;
    unsigned hour = 0;    // 0..23
    unsigned minute = 0;  // 0..59
    unsigned second = 0;  // 0..59
};

// The date `days` days after 1970-01-01 (before it for a negative count).
[[nodiscard]] CivilDate civil_from_days(std::int64_t days) noexcept;

// Days since 1970-01-01 of a date; none when the date does not exist (month 13, 30 February).
[[nodiscard]] std::optional<std::int64_t> days_from_civil(const CivilDate& date) noexcept;

// The UTC date and time of a count of seconds since the epoch.
[[nodiscard]] CivilTime civil_time_of(std::int64_t unix_seconds) noexcept;

// Seconds since the epoch of a UTC date and time; none when it names no real moment.
[[nodiscard]] std::optional<std::int64_t> unix_seconds_of(const CivilTime& time) noexcept;

}  // namespace folio_harbor::platform
