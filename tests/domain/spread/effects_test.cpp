// The tolerant value readers of adjustments and shadow softness.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "domain/spread/effects.hpp"
#include "json/parse.hpp"

namespace folio_harbor::domain::album {
namespace {

// Checks the readers that turn a number into an adjustment, a whole number from -100 to 100, and
// into a shadow softness, a double from 0 to 100. Each reader has a form that takes a double and
// gives back a plain number, and a form that takes a parsed JSON value and can return an error
// instead.
TEST(AdjustValue, RoundsHalvesAwayFromZeroThenClamps) {
    struct Case {
        double in;
        std::int32_t out;
    };
    // Rounding comes before the range limit: 100.5 becomes 101 and is then cut to 100. 1e300 fits
    // no 32-bit integer, so the limit must apply while the value is still a double.
    const Case cases[] = {
        {37.5, 38},     {-37.5, -38}, {2.5, 3},     {-2.5, -3},   {0.49, 0},  {-0.4, 0}, {100.5, 100},
        {-100.5, -100}, {250, 100},   {-1e9, -100}, {1e300, 100}, {99.4, 99}, {-0.0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(adjust_value_from_number(c.in), c.out) << c.in;
    }
}

// Infinity is not treated as a very large number: 1e300 gives 100, infinity gives 0.
TEST(AdjustValue, NonFiniteValuesBecomeZero) {
    EXPECT_EQ(adjust_value_from_number(std::numeric_limits<double>::quiet_NaN()), 0);
    EXPECT_EQ(adjust_value_from_number(std::numeric_limits<double>::infinity()), 0);
    EXPECT_EQ(adjust_value_from_number(-std::numeric_limits<double>::infinity()), 0);
}

TEST(AdjustValue, ReadsOnlyJsonNumbers) {
    for (const char* text : {"\"12\"", "null", "true", "[1]", "{}"}) {
        const auto value = json::parse(text);
        ASSERT_TRUE(value.has_value());
        const auto read = adjust_value(*value);
        ASSERT_FALSE(read.has_value()) << text;
        EXPECT_EQ(read.error().description().rfind("invalid type: ", 0), 0u) << text;
    }
    const auto whole = json::parse("-12");
    ASSERT_TRUE(whole.has_value());
    // The fallback 999 lies outside the range, so a failed read cannot pass for a value.
    EXPECT_EQ(adjust_value(*whole).value_or(999), -12);
}

TEST(ShadowSoftness, ClampsToZeroToHundredWithoutRounding) {
    EXPECT_EQ(shadow_softness_from_number(2.75), 2.75);
    EXPECT_EQ(shadow_softness_from_number(-3.0), 0.0);
    EXPECT_EQ(shadow_softness_from_number(250.0), 100.0);
    EXPECT_EQ(shadow_softness_from_number(std::numeric_limits<double>::quiet_NaN()), 0.0);
    const auto text = json::parse("\"3\"");
    ASSERT_TRUE(text.has_value());
    EXPECT_FALSE(shadow_softness_mm(*text).has_value());
}

}  // namespace
}  // namespace folio_harbor::domain::album
