/*
 * Checks the text form of times given as nanoseconds since 1970. Fixed cases pin the fraction
 * digits and the ends of the range, a sweep compares whole seconds with gmtime_r and strftime, and
 * the last test checks only the form of the current time.
 */
#include "diagnostics/utc_time.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <regex>

namespace folio_harbor::diagnostics {
namespace {

TEST(UtcTime, WritesTheFewestFractionDigitsAndANumericOffset) {
    struct Case {
        std::int64_t unix_ns;
        const char* expected;
    };
    // Fractions grow in groups of three digits, so 123456780 ns keeps its final zero. Minus one
    // nanosecond must round down to second -1 with a fraction of 999999999.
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
    for (const Case& c : cases) EXPECT_EQ(utc_time_text(c.unix_ns), c.expected) << c.unix_ns;
}

TEST(UtcTime, AgreesWithTheLibraryOverManyDays) {
    // The step is 997 days less 997 seconds, so the time of day shifts along with the date. The
    // bounds reach from 1811 to 2128, and 5e9 seconds times 1e9 still fits in 64 bits.
    for (std::int64_t seconds = -5'000'000'000; seconds < 5'000'000'000; seconds += 86'399 * 997) {
        const std::time_t t = seconds;
        std::tm parts{};
        gmtime_r(&t, &parts);
        char expected[64];
        std::strftime(expected, sizeof expected, "%Y-%m-%dT%H:%M:%S+00:00", &parts);
        ASSERT_EQ(utc_time_text(seconds * 1'000'000'000), expected) << seconds;
    }
}

TEST(UtcTime, NowIsAWellFormedTime) {
    const std::regex form(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.(\d{3}|\d{6}|\d{9}))?\+00:00)");
    EXPECT_TRUE(std::regex_match(utc_time_text(unix_now_ns()), form));
}

}  // namespace
}  // namespace folio_harbor::diagnostics
