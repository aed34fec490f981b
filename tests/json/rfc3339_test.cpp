/*
 * Checks the formatting of time points as UTC text, the parsing of such text with offsets, and the
 * error given for each kind of bad input. The at() helper builds the time points, and one test
 * sends the current time through both directions.
 */
#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "json/rfc3339.hpp"

namespace folio_harbor::json {
namespace {

using namespace std::chrono;

// The cast cuts the sum to the clock's own tick, so the 7 ns case below needs a system_clock that
// counts nanoseconds.
SystemTime at(sys_days day, nanoseconds since_midnight) {
  return time_point_cast<system_clock::duration>(day + since_midnight);
}

// Fractions grow in groups of three digits: none, 3, 6 or 9. So 120 microseconds give .000120,
// keeping the last zero.
TEST(Rfc3339, FormatsWithTheFewestFractionDigits) {
  const sys_days day = 2026y / 12 / 19;
  const auto base = hours{2} + minutes{53};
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
  // Times before 1970 must round down to the second: -1 ms is 23:59:59 plus .999, not a negative
  // fraction.
  EXPECT_EQ(format_rfc3339_utc(SystemTime{} - milliseconds{1}),
            "1969-12-31T23:59:59.999+00:00");
}

// Each text names the same instant. For example, 21:23 on the 18th at -05:30 is 21:23 + 5:30 =
// 02:53 on the 19th. A tenth fraction digit is dropped.
TEST(Rfc3339, ParsesOffsetsToUtc) {
  const SystemTime expected = at(2026y / 12 / 19, hours{2} + minutes{53} + milliseconds{500});
  for (const char* text :
       {"2026-12-19T02:53:00.5Z", "2026-12-19t02:53:00.500z", "2026-12-19 02:53:00.5+00:00",
        "2026-12-19T03:53:00.5+01:00", "2026-12-18T21:23:00.500-05:30",
        "2026-12-19T02:53:00.5000000001Z"}) {
    auto r = parse_rfc3339(text);
    ASSERT_TRUE(r.has_value()) << text << ": " << r.error();
    EXPECT_EQ(*r, expected) << text;
  }
  const auto now = time_point_cast<nanoseconds>(system_clock::now());
  EXPECT_EQ(parse_rfc3339(format_rfc3339_utc(now)).value(), now);
}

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

}  // namespace
}  // namespace folio_harbor::json
