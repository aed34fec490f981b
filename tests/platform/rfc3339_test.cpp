/*
 * Checks the conversions between clock times, Unix counts and RFC 3339 text, and the calendar
 * arithmetic for days and dates. The formatter is called with a SystemTime, with a nanosecond
 * count, and with a count plus a caller's buffer. The parser is read through two forms, one giving
 * seconds and nanoseconds, the other a clock time with a narrower range. Most cases sit in tables
 * of literal values, while round trips and the C library serve as a second opinion over wide
 * ranges.
 */
#include <chrono>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <optional>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "platform/civil_time.hpp"
#include "platform/rfc3339.hpp"

namespace folio_harbor::platform {
namespace {

using namespace std::chrono;

// The sum counts nanoseconds, so it is cast to the clock's own tick, which may be coarser on some
// platforms.
SystemTime at(sys_days day, nanoseconds since_midnight) {
    return time_point_cast<system_clock::duration>(day + since_midnight);
}

TEST(Rfc3339, FormatsWithTheFewestFractionDigits) {
    const sys_days day = 2026y / 12 / 19;
    const auto base = hours{2} + minutes{53};
    // The fraction grows in groups of three digits: 5 ms needs three (.005), 120 µs six (.000120)
    // and 100 ns all nine, trailing zeros included.
    struct Case {
        nanoseconds extra;
        const char* text;
    } cases[] = {
        {nanoseconds{0}, "2026-12-19T02:53:00+00:00"},
        {milliseconds{5}, "2026-12-19T02:53:00.005+00:00"},
        {microseconds{120}, "2026-12-19T02:53:00.000120+00:00"},
        {nanoseconds{7}, "2026-12-19T02:53:00.000000007+00:00"},
        {milliseconds{999}, "2026-12-19T02:53:00.999+00:00"},
        {nanoseconds{100}, "2026-12-19T02:53:00.000000100+00:00"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_rfc3339_utc(at(day, base + c.extra)), c.text);
    EXPECT_EQ(format_rfc3339_utc(SystemTime{}), "1970-01-01T00:00:00+00:00");
    // One millisecond before the epoch belongs to second -1 with 999 ms on top. Rounding toward
    // zero would give second 0 and a negative fraction.
    EXPECT_EQ(format_rfc3339_utc(SystemTime{} - milliseconds{1}), "1969-12-31T23:59:59.999+00:00");
}

TEST(Rfc3339, ParsesOffsetsToUtc) {
    // Each text below names this one instant: 03:53 at +01:00 is an hour less in UTC, and 21:23 on
    // the 18th at -05:30 plus 5:30 is 02:53 on the 19th. A lower-case t or z and a blank separator
    // are accepted, and the tenth fraction digit is dropped.
    const SystemTime expected = at(2026y / 12 / 19, hours{2} + minutes{53} + milliseconds{500});
    for (const char* text :
         {"2026-12-19T02:53:00.5Z", "2026-12-19t02:53:00.500z", "2026-12-19 02:53:00.5+00:00",
          "2026-12-19T03:53:00.5+01:00", "2026-12-18T21:23:00.500-05:30", "2026-12-19T02:53:00.5000000001Z"}) {
        auto r = parse_rfc3339(text);
        ASSERT_TRUE(r.has_value()) << text << ": " << r.error();
        EXPECT_EQ(*r, expected) << text;
    }
    // Nine fraction digits hold any nanosecond count, so the round trip has to be exact.
    const auto now = time_point_cast<nanoseconds>(system_clock::now());
    EXPECT_EQ(parse_rfc3339(format_rfc3339_utc(now)).value(), now);
}

// A text that stops early, one with a wrong character and one with an impossible value get
// different errors. February 30 is well formed and fails only as out of range, while +0100 fails
// on its absent colon.
TEST(Rfc3339, Refusals) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"", "premature end of input"},
        {"2026-12-19", "premature end of input"},
        {"2026-12-19T02:53:00", "premature end of input"},
        {"2026-12-19T02:53:00.Z", "input contains invalid characters"},
        {"2026/12/19T02:53:00Z", "input contains invalid characters"},
        {"2026-12-19T02:53:00+0100", "input contains invalid characters"},
        {"2026-02-30T02:53:00Z", "input is out of range"},
        {"2026-12-19T24:00:00Z", "input is out of range"},
        {"2026-12-19T02:53:00Zx", "trailing input"},
    };
    for (const auto& c : cases) {
        auto r = parse_rfc3339(c.text);
        ASSERT_FALSE(r.has_value()) << c.text;
        EXPECT_EQ(r.error(), c.error) << c.text;
    }
}

// Every valid year reads as seconds and nanoseconds; the clock form refuses what its
// nanosecond count cannot hold instead of wrapping around.
TEST(Rfc3339, FarDatesReadAsSecondsAndTheClockFormRefusesWhatItCannotHold) {
    // Nanoseconds count upward from the second, before 1970 too: -9'223'372'037 s plus 145'224'192
    // ns is exactly INT64_MIN nanoseconds, so one nanosecond less no longer fits the clock. The
    // offset +23:59 moves year 0 back by another 86'340 s, and second 60 at the end of 9999 counts
    // as the first second after it.
    struct Case {
        const char* text;
        UnixTime unix;
        bool fits_the_clock;
    } cases[] = {
        {"0001-01-01T00:00:00Z", {-62'135'596'800, 0}, false},
        {"0000-01-01T00:00:00+23:59", {-62'167'305'540, 0}, false},
        {"9999-12-31T23:59:60.999999999Z", {253'402'300'800, 999'999'999}, false},
        {"1677-09-21T00:12:43.145224191Z", {-9'223'372'037, 145'224'191}, false},
        {"1677-09-21T00:12:43.145224192Z", {-9'223'372'037, 145'224'192}, true},
        {"2262-04-11T23:47:16.854775807Z", {9'223'372'036, 854'775'807}, true},
        {"2262-04-11T23:47:16.854775808Z", {9'223'372'036, 854'775'808}, false},
        {"2262-04-11T23:47:17Z", {9'223'372'037, 0}, false},
    };
    for (const Case& c : cases) {
        const auto unix = parse_rfc3339_unix(c.text);
        ASSERT_TRUE(unix.has_value()) << c.text;
        EXPECT_EQ(*unix, c.unix) << c.text;
        const auto clock = parse_rfc3339(c.text);
        if (c.fits_the_clock) {
            ASSERT_TRUE(clock.has_value()) << c.text;
            // The first 29 characters are date, time and nine fraction digits (19 + 10). The rest
            // differs by design, Z in the input and +00:00 in the output.
            EXPECT_EQ(format_rfc3339_utc(*clock).substr(0, 29), std::string(c.text).substr(0, 29)) << c.text;
        } else {
            ASSERT_FALSE(clock.has_value()) << c.text;
            EXPECT_EQ(clock.error(), "input is out of range") << c.text;
        }
    }
}

TEST(Rfc3339Buffer, WritesTheFewestFractionDigitsAndANumericOffset) {
    struct Case {
        std::int64_t unix_ns;
        const char* expected;
    };
    // 123'456'780 ns still prints nine digits, since the fraction is never cut to eight. The last
    // row is the largest count the type holds.
    const Case cases[] = {
        {0, "1970-01-01T00:00:00+00:00"},
        {1'700'000'000'000'000'000, "2023-11-14T22:13:20+00:00"},
        {1'700'000'000'500'000'000, "2023-11-14T22:13:20.500+00:00"},
        {1'700'000'000'000'001'000, "2023-11-14T22:13:20.000001+00:00"},
        {1'700'000'000'000'000'001, "2023-11-14T22:13:20.000000001+00:00"},
        {1'700'000'000'123'456'780, "2023-11-14T22:13:20.123456780+00:00"},
        {951'782'400'000'000'000, "2000-02-29T00:00:00+00:00"},  // leap day
        {-1, "1969-12-31T23:59:59.999999999+00:00"},
        {INT64_MAX, "2262-04-11T23:47:16.854775807+00:00"},
    };
    for (const Case& c : cases) EXPECT_EQ(format_rfc3339_utc(c.unix_ns), c.expected) << c.unix_ns;
}

TEST(Rfc3339Buffer, AgreesWithTheLibraryOverManyDays) {
    // The step is 997 days less 997 seconds, so the time of day shifts along with the date. The
    // range runs from 1811 to 2128 and stays within 64 bits once multiplied by 1'000'000'000.
    for (std::int64_t seconds = -5'000'000'000; seconds < 5'000'000'000; seconds += 86'399 * 997) {
        const std::time_t t = seconds;
        std::tm parts{};
        gmtime_r(&t, &parts);
        char expected[64];
        std::strftime(expected, sizeof expected, "%Y-%m-%dT%H:%M:%S+00:00", &parts);
        ASSERT_EQ(format_rfc3339_utc(seconds * 1'000'000'000), expected) << seconds;
    }
}

TEST(Rfc3339Buffer, NowIsAWellFormedTime) {
    // The current time cannot be predicted, so only its shape is checked: no fraction, or one of
    // 3, 6 or 9 digits.
    const std::regex form(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.(\d{3}|\d{6}|\d{9}))?\+00:00)");
    EXPECT_TRUE(std::regex_match(format_rfc3339_utc(unix_now_ns()), form));
}

TEST(Rfc3339Buffer, TheSignalSafeFormMatchesTheStringAndEndsInAZero) {
    for (std::int64_t unix_ns :
         {std::int64_t{0}, std::int64_t{-1}, std::int64_t{1'700'000'000'123'000'000}, INT64_MIN}) {
        char buffer[kRfc3339BufferSize];
        // Filling the buffer with 'x' makes sure that a zero found at buffer[length] was written
        // by the call. The returned length does not count that zero.
        std::memset(buffer, 'x', sizeof buffer);
        const std::size_t length = format_rfc3339_utc(unix_ns, buffer);
        EXPECT_EQ(std::string(buffer, length), format_rfc3339_utc(unix_ns));
        EXPECT_EQ(buffer[length], '\0');
    }
    EXPECT_EQ(format_rfc3339_utc(INT64_MIN), "1677-09-21T00:12:43.145224192+00:00");
}

TEST(CivilTime, DaysAndDatesConvertBothWaysAndOnlyRealDatesCount) {
    // About 2190 years each way from 1970, which takes the dates across year 0. An empty result
    // would fail the comparison as well.
    for (std::int64_t days = -800'000; days <= 800'000; days += 17) {
        const CivilDate date = civil_from_days(days);
        ASSERT_EQ(days_from_civil(date), days) << days;
    }
    struct Case {
        CivilDate date;
        std::optional<std::int64_t> days;
    };
    // 2000-02-29 is day 11016: 30 years of 365 days, 7 leap days before 2000, then 59 days. 1900
    // is divisible by 100 but not by 400, so it has no February 29.
    for (const Case& c : {
             Case{{1970, 1, 1}, 0},
             Case{{2000, 2, 29}, 11016},
             Case{{1969, 12, 31}, -1},
             Case{{1900, 2, 29}, std::nullopt},
             Case{{2026, 2, 30}, std::nullopt},
             Case{{2026, 13, 1}, std::nullopt},
             Case{{2026, 0, 1}, std::nullopt},
             Case{{2026, 4, 31}, std::nullopt},
             Case{{2026, 4, 0}, std::nullopt},
         }) {
        EXPECT_EQ(days_from_civil(c.date), c.days) << c.date.year << "-" << c.date.month << "-" << c.date.day;
    }
    EXPECT_EQ(unix_seconds_of({{2025, 3, 14}, 11, 55, 2}), 1741953302);
    EXPECT_EQ(unix_seconds_of({{2025, 3, 14}, 24, 0, 0}), std::nullopt);
    EXPECT_EQ(unix_seconds_of({{2025, 3, 14}, 23, 60, 0}), std::nullopt);
    // Second 60 is refused here, although the text parser accepts it.
    EXPECT_EQ(unix_seconds_of({{2025, 3, 14}, 23, 59, 60}), std::nullopt);
    const CivilTime back = civil_time_of(-1);
    EXPECT_EQ(back.date.year, 1969);
    // A remainder of 86399 means 23:59:59, so second -1 falls on the last second of the day before
    // the epoch.
    EXPECT_EQ(back.hour * 3600 + back.minute * 60 + back.second, 86399u);
}

}  // namespace
}  // namespace folio_harbor::platform
