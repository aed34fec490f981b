/*
 * Turns a signed count of nanoseconds since the epoch into UTC text with integer arithmetic alone.
 * The count is split into days, second of day and nanoseconds, the days become a civil date, and a
 * small bounded writer puts the pieces into the caller's buffer. The string form wraps the buffer
 * form, so both give the same text.
 */
#include "diagnostics/utc_time.hpp"

#include <ctime>

namespace folio_harbor::diagnostics {
namespace {

struct CivilDate {
    std::int64_t year;
    unsigned month;
    unsigned day;
};

// Days since 1970-01-01 to a proleptic Gregorian date.
CivilDate civil_from_days(std::int64_t days) noexcept {
    // Moves day 0 to 1 March of year 0, so a leap day falls at the end of a counted year.
    days += 719468;
    // Floors the division for negative days too; an era is 400 years, or 146097 days, and the day
    // within it is then never negative.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto doe = static_cast<unsigned>(days - era * 146097);
    // Takes the leap days out before dividing by 365. For 1970-01-01 the day of era is 135080,
    // giving (135080 - 92 + 3 - 0) / 365 = 369.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t year = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March, and five of them span 153 days: day of year 306 gives month index
    // 10, which is January, day 1.
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned day = doy - (153 * mp + 2) / 5 + 1;
    const unsigned month = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the next civil year: 1969 becomes 1970 in that example.
    return {month <= 2 ? year + 1 : year, month, day};
}

class Writer {
public:
    explicit Writer(char (&buffer)[kUtcTimeBufferSize]) : buffer_(buffer) {}

    void put(char c) noexcept {
        // Drops characters once the buffer is full and keeps one byte free for the terminator that
        // finish writes.
        if (length_ + 1 < kUtcTimeBufferSize) buffer_[length_++] = c;
    }
    void put_text(const char* text) noexcept {
        while (*text != '\0') put(*text++);
    }
    // `value` with at least `width` digits, zero-padded.
    void put_number(std::uint64_t value, unsigned width) noexcept {
        // Twenty digits hold the largest 64-bit value; they are collected lowest first and then
        // written in reverse.
        char digits[20];
        unsigned count = 0;
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0 && count < sizeof digits);
        while (count < width && count < sizeof digits) digits[count++] = '0';
        while (count > 0) put(digits[--count]);
    }
    std::size_t finish() noexcept {
        buffer_[length_] = '\0';
        return length_;
    }

private:
    char (&buffer_)[kUtcTimeBufferSize];
    std::size_t length_ = 0;
};

}  // namespace

std::size_t format_utc_time(std::int64_t unix_ns, char (&buffer)[kUtcTimeBufferSize]) noexcept {
    constexpr std::int64_t kNsPerSecond = 1'000'000'000;
    std::int64_t seconds = unix_ns / kNsPerSecond;
    std::int64_t nanos = unix_ns % kNsPerSecond;
    // Division truncates toward zero, so times before 1970 borrow a second here and a day below:
    // -1 ns becomes 1969-12-31T23:59:59.999999999.
    if (nanos < 0) {
        nanos += kNsPerSecond;
        seconds -= 1;
    }
    std::int64_t days = seconds / 86400;
    std::int64_t second_of_day = seconds % 86400;
    if (second_of_day < 0) {
        second_of_day += 86400;
        days -= 1;
    }
    const CivilDate date = civil_from_days(days);

    Writer out(buffer);
    if (date.year < 0) out.put('-');
    const std::uint64_t year =
        date.year < 0 ? static_cast<std::uint64_t>(-date.year) : static_cast<std::uint64_t>(date.year);
    out.put_number(year, 4);
    out.put('-');
    out.put_number(date.month, 2);
    out.put('-');
    out.put_number(date.day, 2);
    out.put('T');
    out.put_number(static_cast<std::uint64_t>(second_of_day / 3600), 2);
    out.put(':');
    out.put_number(static_cast<std::uint64_t>(second_of_day / 60 % 60), 2);
    out.put(':');
    out.put_number(static_cast<std::uint64_t>(second_of_day % 60), 2);
    if (nanos != 0) {
        out.put('.');
        // Zero padding keeps the fraction's place value: 120000000 ns gives ".120", and 1500 ns
        // gives ".000001500".
        const auto fraction = static_cast<std::uint64_t>(nanos);
        if (fraction % 1'000'000 == 0) {
            out.put_number(fraction / 1'000'000, 3);
        } else if (fraction % 1'000 == 0) {
            out.put_number(fraction / 1'000, 6);
        } else {
            out.put_number(fraction, 9);
        }
    }
    out.put_text("+00:00");
    return out.finish();
}

std::string utc_time_text(std::int64_t unix_ns) {
    char buffer[kUtcTimeBufferSize];
    const std::size_t length = format_utc_time(unix_ns, buffer);
    return std::string(buffer, length);
}

std::int64_t unix_now_ns() noexcept {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

}  // namespace folio_harbor::diagnostics
