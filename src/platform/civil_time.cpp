/*
 * Converts between day or second counts and calendar fields by integer arithmetic alone. Both
 * directions share the March-based year and the floored division, which keeps the remainders
 * non-negative before 1970 too. The time functions split off whole days and leave the date part to
 * the day functions.
 */
#include "platform/civil_time.hpp"

namespace folio_harbor::platform {

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

bool is_leap_year(std::int64_t year) noexcept { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

unsigned days_in_month(std::int64_t year, unsigned month) noexcept {
    static constexpr unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && is_leap_year(year) ? 29 : kDays[month - 1];
}

// The division that rounds towards minus infinity.
std::int64_t floor_div(std::int64_t value, std::int64_t divisor) noexcept {
    // Plain division rounds towards zero: -1 / 86400 gives 0 with remainder -1, so the result is
    // lowered to -1. An exact -86400 / 86400 stays -1.
    const std::int64_t quotient = value / divisor;
    return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

}  // namespace

// Howard Hinnant's algorithms: the year is shifted to start in March, so the leap day is
// the last day of a year, and counted in eras of 400 years (146,097 days).
CivilDate civil_from_days(std::int64_t days) noexcept {
    // Moves day 0 from 1970-01-01 to 0000-03-01. Day 0 becomes 719468: era 4, doe 135080, yoe 369,
    // doy 306, mp 10, which is day 1 of month 1, and the year 1969 is raised to 1970.
    days += 719468;
    const std::int64_t era = floor_div(days, 146097);
    const auto doe = static_cast<unsigned>(days - era * 146097);
    // The corrections take out leap days before dividing by 365. The last term matters on the
    // era's final day: doe 146096 gives 145999 / 365 = 399, where it would otherwise reach 400.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t year = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned day = doy - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    return {month <= 2 ? year + 1 : year, month, day};
}

std::optional<std::int64_t> days_from_civil(const CivilDate& date) noexcept {
    // The month is checked first because days_in_month uses it as an array index.
    if (date.month < 1 || date.month > 12 || date.day < 1 || date.day > days_in_month(date.year, date.month)) {
        return std::nullopt;
    }
    const std::int64_t year = date.month <= 2 ? date.year - 1 : date.year;
    const std::int64_t era = floor_div(year, 400);
    const auto yoe = static_cast<unsigned>(year - era * 400);
    const unsigned mp = date.month > 2 ? date.month - 3 : date.month + 9;
    const unsigned doy = (153 * mp + 2) / 5 + date.day - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

CivilTime civil_time_of(std::int64_t unix_seconds) noexcept {
    const std::int64_t days = floor_div(unix_seconds, kSecondsPerDay);
    // Flooring keeps this within 0..86399: second -1 is day -1, second 86399, so 1969-12-31
    // 23:59:59.
    const auto second_of_day = static_cast<unsigned>(unix_seconds - days * kSecondsPerDay);
    return {civil_from_days(days), second_of_day / 3600, second_of_day / 60 % 60, second_of_day % 60};
}

std::optional<std::int64_t> unix_seconds_of(const CivilTime& time) noexcept {
    // A leap second written as 60 is refused as well.
    if (time.hour > 23 || time.minute > 59 || time.second > 59) return std::nullopt;
    const auto days = days_from_civil(time.date);
    if (!days) return std::nullopt;
    return *days * kSecondsPerDay + time.hour * 3600 + time.minute * 60 + time.second;
}

}  // namespace folio_harbor::platform
