// Numbers read from text must be the correctly rounded doubles std::from_chars gives, and
// doubles must be written with the shortest digits that read back (those of std::to_chars),
// for many generated values: short decimals (the quick conversions) and arbitrary ones.

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json/parse.hpp"
#include "json/record.hpp"
#include "json/write.hpp"

namespace folio_harbor::json {
namespace {

// "[-]digits[.digits][e[+-]exp]" with the given number of digits in each part.
std::string number_text(std::mt19937_64& rng, int int_digits, int frac_digits, int exponent) {
    std::string s;
    if (rng() % 2) s += '-';
    std::uniform_int_distribution<int> digit(0, 9);
    s += static_cast<char>('1' + rng() % 9);
    for (int i = 1; i < int_digits; ++i) s += static_cast<char>('0' + digit(rng));
    if (int_digits == 0) s = s.substr(0, s.size() - 1) + "0";
    if (frac_digits > 0) {
        s += '.';
        for (int i = 0; i < frac_digits; ++i) s += static_cast<char>('0' + digit(rng));
    }
    if (exponent != 0) s += (rng() % 2 ? "e" : "E") + std::to_string(exponent);
    return s;
}

TEST(JsonNumberText, FloatsReadAsTheCorrectlyRoundedDouble) {
    std::mt19937_64 rng(20240611);
    int checked = 0;
    for (int round = 0; round < 60000; ++round) {
        const int int_digits = static_cast<int>(rng() % 18);
        const int frac_digits = 1 + static_cast<int>(rng() % 20);
        const int exponent = round % 3 == 0 ? static_cast<int>(rng() % 61) - 30 : 0;
        const std::string text = number_text(rng, int_digits, frac_digits, exponent);
        double expected = 0;
        auto r = std::from_chars(text.data(), text.data() + text.size(), expected);
        ASSERT_EQ(r.ec, std::errc()) << text;
        auto parsed = parse(text);
        ASSERT_TRUE(parsed.has_value()) << text << ": " << parsed.error().message();
        ASSERT_TRUE(parsed->as_number() && parsed->as_number()->is_f64()) << text;
        ASSERT_EQ(std::bit_cast<std::uint64_t>(*parsed->as_f64()), std::bit_cast<std::uint64_t>(expected)) << text;
        ++checked;
    }
    EXPECT_EQ(checked, 60000);
}

// Record members read a double straight from the text, without the number value in
// between; they must get what the number value gives: the correctly rounded double, and
// for integers beyond the i64 range, "-0" and exponents the full reading's.
TEST(JsonNumberText, RecordDoublesReadAsTheNumberValueGives) {
    std::mt19937_64 rng(31);
    std::vector<std::string> texts{"0",
                                   "-0",
                                   "-0.0",
                                   "7",
                                   "-7",
                                   "9007199254740993",
                                   "18446744073709551615",
                                   "18446744073709551616",
                                   "-9223372036854775808",
                                   "-9223372036854775809",
                                   "1e2",
                                   "-2.5E-3",
                                   "0.1",
                                   "123456789012345678.9"};
    for (int round = 0; round < 20000; ++round) {
        const int exponent = round % 4 == 0 ? static_cast<int>(rng() % 41) - 20 : 0;
        texts.push_back(number_text(rng, static_cast<int>(rng() % 21), static_cast<int>(rng() % 6), exponent));
    }
    for (const std::string& text : texts) {
        const auto value = parse(text);
        ASSERT_TRUE(value.has_value()) << text;
        const double expected = *value->as_f64();
        const auto as_double = read_from_text<double>(text);
        ASSERT_TRUE(as_double.has_value()) << text;
        ASSERT_EQ(std::bit_cast<std::uint64_t>(*as_double), std::bit_cast<std::uint64_t>(expected)) << text;
        const auto as_float = read_from_text<float>(text);
        ASSERT_TRUE(as_float.has_value()) << text;
        ASSERT_EQ(std::bit_cast<std::uint32_t>(*as_float), std::bit_cast<std::uint32_t>(static_cast<float>(expected)))
            << text;
    }
}

// The significant digits of a written number: no sign, point, exponent or outer zeros.
std::string significant_digits(std::string_view text) {
    std::string d;
    for (char c : text) {
        if (c == 'e' || c == 'E') break;
        if (c >= '0' && c <= '9') d += c;
    }
    const auto first = d.find_first_not_of('0');
    if (first == std::string::npos) return "0";
    d.erase(0, first);
    while (d.size() > 1 && d.back() == '0') d.pop_back();
    return d;
}

void expect_shortest(double v) {
    const std::string text = format_f64(v);
    auto back = parse(text);
    ASSERT_TRUE(back.has_value()) << text;
    ASSERT_EQ(std::bit_cast<std::uint64_t>(*back->as_f64()), std::bit_cast<std::uint64_t>(v)) << text;
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    ASSERT_EQ(significant_digits(text), significant_digits(std::string_view(buf, r.ptr - buf)))
        << text << " for " << std::string_view(buf, r.ptr - buf);
}

TEST(JsonNumberText, DoublesAreWrittenWithTheShortestDigits) {
    std::mt19937_64 rng(7);
    for (int round = 0; round < 60000; ++round) {
        // Short decimals such as layouts produce, then arbitrary bit patterns.
        const int frac_digits = static_cast<int>(rng() % 9);
        const std::string text = number_text(rng, static_cast<int>(rng() % 16), frac_digits, 0);
        double v = 0;
        std::from_chars(text.data(), text.data() + text.size(), v);
        if (v != 0) expect_shortest(v);
        const double any = std::bit_cast<double>(rng());
        if (std::isfinite(any) && any != 0) expect_shortest(any);
    }
    for (double v : {1e-7, 1.5e-7, 9.999999e-6, 1e-5, 0.1, 0.3, 2.675, 64.123456789, 999999999999999.9, 1e15,
                     1125899906842623.0, 4503599627370497.5, 1e16})
        expect_shortest(v);
}

// The text the writer must give: the shortest digits (those of std::to_chars) laid out as a
// plain decimal from 1e-5 up to 1e16, with ".0" on whole values, else with an exponent.
std::string reference_text(double v) {
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    const std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
    const auto e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e))
        if (c >= '0' && c <= '9') digits += c;
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
    const int point = std::stoi(std::string(sci.substr(e + 1))) + 1;  // digits before the point
    const int n = static_cast<int>(digits.size());
    std::string out = v < 0 ? "-" : "";
    if (point > 16 || point <= -5) {
        out += digits.substr(0, 1);
        if (n > 1) out += "." + digits.substr(1);
        return out + "e" + std::to_string(point - 1);
    }
    if (point <= 0) return out + "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    if (point >= n) return out + digits + std::string(static_cast<std::size_t>(point - n), '0') + ".0";
    return out + digits.substr(0, static_cast<std::size_t>(point)) + "." +
           digits.substr(static_cast<std::size_t>(point));
}

// Whole values and values of up to three decimals take a quicker path than the others; both
// must give the reference text, at the edges of that path too.
TEST(JsonNumberText, DoublesAreLaidOutAsPlainDecimalsOrWithAnExponent) {
    const struct {
        double v;
        const char* text;
    } cases[] = {
        {300.0, "300.0"},
        {-3.0, "-3.0"},
        {10.5, "10.5"},
        {0.85, "0.85"},
        {-0.02, "-0.02"},
        {312.4, "312.4"},
        {0.001, "0.001"},
        {0.005, "0.005"},
        {0.125, "0.125"},
        {0.0625, "0.0625"},
        {0.0009765625, "0.0009765625"},
        {0.00098, "0.00098"},
        {999999999999999.0, "999999999999999.0"},
        {1e15, "1000000000000000.0"},
        {112589990684.262, "112589990684.262"},
        {1125899906842.625, "1125899906842.625"},
        {2.675, "2.675"},
        {1.0000000000000002, "1.0000000000000002"},
        {2251799813685248.5, "2251799813685248.5"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_f64(c.v), c.text);
        EXPECT_EQ(reference_text(c.v), c.text);
    }
    std::mt19937_64 rng(99);
    for (int round = 0; round < 100000; ++round) {
        // Up to four decimals, so that both sides of the quick path's edge are met.
        const int frac_digits = static_cast<int>(rng() % 5);
        const std::string text = number_text(rng, static_cast<int>(rng() % 16), frac_digits, 0);
        double v = 0;
        std::from_chars(text.data(), text.data() + text.size(), v);
        if (v != 0) {
            ASSERT_EQ(format_f64(v), reference_text(v)) << text;
        }
        const double scaled = std::ldexp(static_cast<double>(rng() % 4096), -static_cast<int>(rng() % 14));
        if (scaled != 0) {
            ASSERT_EQ(format_f64(scaled), reference_text(scaled));
        }
    }
}

}  // namespace
}  // namespace folio_harbor::json
