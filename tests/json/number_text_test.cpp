// Numbers read from text must be the correctly rounded doubles std::from_chars gives, and
// doubles must be written with the shortest digits that read back (those of std::to_chars),
// for many generated values: short decimals (the quick conversions) and arbitrary ones.

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "json/parse.hpp"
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

}  // namespace
}  // namespace folio_harbor::json
