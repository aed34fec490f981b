// The reader over text beside the reader of parsed values for a record of more than 64
// fields (the fields seen kept in more than one word), and the word-at-a-time reading of
// short numbers beside the character loop.

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json/parse.hpp"
#include "json/record.hpp"

namespace folio_harbor::json {
namespace {

// The member types repeat in threes by index: integer, double, string. member_text() relies on
// this pattern, so a new member must continue it. With 70 members, f64 to f69 lie beyond the first
// 64. The initialisers are zero or empty, unlike the defaults 0.5, 7 and "d" in the table, so a
// default set by the reader can be told from a member left untouched.
struct Wide {
    std::int32_t f0 = 0;
    double f1 = 0.0;
    std::string f2;
    std::int32_t f3 = 0;
    double f4 = 0.0;
    std::string f5;
    std::int32_t f6 = 0;
    double f7 = 0.0;
    std::string f8;
    std::int32_t f9 = 0;
    double f10 = 0.0;
    std::string f11;
    std::int32_t f12 = 0;
    double f13 = 0.0;
    std::string f14;
    std::int32_t f15 = 0;
    double f16 = 0.0;
    std::string f17;
    std::int32_t f18 = 0;
    double f19 = 0.0;
    std::string f20;
    std::int32_t f21 = 0;
    double f22 = 0.0;
    std::string f23;
    std::int32_t f24 = 0;
    double f25 = 0.0;
    std::string f26;
    std::int32_t f27 = 0;
    double f28 = 0.0;
    std::string f29;
    std::int32_t f30 = 0;
    double f31 = 0.0;
    std::string f32;
    std::int32_t f33 = 0;
    double f34 = 0.0;
    std::string f35;
    std::int32_t f36 = 0;
    double f37 = 0.0;
    std::string f38;
    std::int32_t f39 = 0;
    double f40 = 0.0;
    std::string f41;
    std::int32_t f42 = 0;
    double f43 = 0.0;
    std::string f44;
    std::int32_t f45 = 0;
    double f46 = 0.0;
    std::string f47;
    std::int32_t f48 = 0;
    double f49 = 0.0;
    std::string f50;
    std::int32_t f51 = 0;
    double f52 = 0.0;
    std::string f53;
    std::int32_t f54 = 0;
    double f55 = 0.0;
    std::string f56;
    std::int32_t f57 = 0;
    double f58 = 0.0;
    std::string f59;
    std::int32_t f60 = 0;
    double f61 = 0.0;
    std::string f62;
    std::int32_t f63 = 0;
    double f64 = 0.0;
    std::string f65;
    std::int32_t f66 = 0;
    double f67 = 0.0;
    std::string f68;
    std::int32_t f69 = 0;

    friend bool operator==(const Wide&, const Wide&) = default;
};

const Fields<Wide>& json_record(Tag<Wide>) {
    using W = Wide;
    // Every fifth field has a default; the rest are required.
    static const Fields<W> fields{
        "Wide",
        field("f0", &W::f0),
        field("f1", &W::f1),
        field("f2", &W::f2),
        field("f3", &W::f3),
        field_with_default("f4", &W::f4, 0.5),
        field("f5", &W::f5),
        field("f6", &W::f6),
        field("f7", &W::f7),
        field("f8", &W::f8),
        field_with_default("f9", &W::f9, 7),
        field("f10", &W::f10),
        field("f11", &W::f11),
        field("f12", &W::f12),
        field("f13", &W::f13),
        field_with_default("f14", &W::f14, std::string("d")),
        field("f15", &W::f15),
        field("f16", &W::f16),
        field("f17", &W::f17),
        field("f18", &W::f18),
        field_with_default("f19", &W::f19, 0.5),
        field("f20", &W::f20),
        field("f21", &W::f21),
        field("f22", &W::f22),
        field("f23", &W::f23),
        field_with_default("f24", &W::f24, 7),
        field("f25", &W::f25),
        field("f26", &W::f26),
        field("f27", &W::f27),
        field("f28", &W::f28),
        field_with_default("f29", &W::f29, std::string("d")),
        field("f30", &W::f30),
        field("f31", &W::f31),
        field("f32", &W::f32),
        field("f33", &W::f33),
        field_with_default("f34", &W::f34, 0.5),
        field("f35", &W::f35),
        field("f36", &W::f36),
        field("f37", &W::f37),
        field("f38", &W::f38),
        field_with_default("f39", &W::f39, 7),
        field("f40", &W::f40),
        field("f41", &W::f41),
        field("f42", &W::f42),
        field("f43", &W::f43),
        field_with_default("f44", &W::f44, std::string("d")),
        field("f45", &W::f45),
        field("f46", &W::f46),
        field("f47", &W::f47),
        field("f48", &W::f48),
        field_with_default("f49", &W::f49, 0.5),
        field("f50", &W::f50),
        field("f51", &W::f51),
        field("f52", &W::f52),
        field("f53", &W::f53),
        field_with_default("f54", &W::f54, 7),
        field("f55", &W::f55),
        field("f56", &W::f56),
        field("f57", &W::f57),
        field("f58", &W::f58),
        field_with_default("f59", &W::f59, std::string("d")),
        field("f60", &W::f60),
        field("f61", &W::f61),
        field("f62", &W::f62),
        field("f63", &W::f63),
        field_with_default("f64", &W::f64, 0.5),
        field("f65", &W::f65),
        field("f66", &W::f66),
        field("f67", &W::f67),
        field("f68", &W::f68),
        field_with_default("f69", &W::f69, 7),
    };
    return fields;
}

// Must equal the number of members in Wide, since the tests build their texts from the indexes 0
// to kWide - 1.
constexpr int kWide = 70;

// The text of member i with a value that tells the members apart.
std::string member_text(int i) {
    const std::string key = "\"f" + std::to_string(i) + "\":";
    // Follows the type pattern of Wide: 33 gives "f33":1033, 34 gives "f34":34.25 and 65 gives
    // "f65":"s65". A quarter is exact in binary, so the tests can compare doubles with plain
    // equality and expect the same text when they are written back.
    switch (i % 3) {
        case 0: return key + std::to_string(1000 + i);
        case 1: return key + std::to_string(i) + ".25";
        default: return key + "\"s" + std::to_string(i) + "\"";
    }
}

// Writes the members named by order, in that order. An index left out gives a missing key and one
// given twice a repeated key, which is how the fault tests make their inputs. An empty list gives
// {}.
std::string wide_text(const std::vector<int>& order) {
    std::string text = "{";
    for (int i : order) {
        // The length is 1 while only the brace has been written, so the first member gets no
        // comma.
        if (text.size() > 1) text += ',';
        text += member_text(i);
    }
    return text + "}";
}

// The same text read by the reader over text and by the reader of its parsed value:
// the same record, or the same message (the text's has the position after it).
void expect_same_both_ways(const std::string& text) {
    const auto from_text = read_from_text<Wide>(text);
    const auto parsed = parse(text);
    // The text must be valid JSON, because the second way starts from its parsed value. Only
    // faults in the contents, such as a missing field or a wrong type, can be compared here.
    ASSERT_TRUE(parsed.has_value()) << text;
    const auto from_value = read_from_value<Wide>(*parsed);
    // Checked before the results are used: past this point either both hold a record or both hold
    // an error.
    ASSERT_EQ(from_text.has_value(), from_value.has_value()) << text;
    if (from_text) {
        EXPECT_EQ(*from_text, *from_value) << text;
    } else {
        EXPECT_EQ(from_text.error().message().rfind(from_value.error().message() + " at line 1 column ", 0), 0u)
            << from_text.error().message() << " / " << from_value.error().message();
    }
}

TEST(JsonWideRecord, ReadsInAnyOrder) {
    std::vector<int> order;
    for (int i = 0; i < kWide; ++i) order.push_back(i);
    const auto in_order = read_from_text<Wide>(wide_text(order));
    ASSERT_TRUE(in_order.has_value()) << in_order.error().message();
    // One member of each type, and members on both sides of the 64th, checked against the numbers
    // member_text() gives: 1000 + 0, 34.25, s65 and 1000 + 69.
    EXPECT_EQ(in_order->f0, 1000);
    EXPECT_EQ(in_order->f34, 34.25);
    EXPECT_EQ(in_order->f65, "s65");
    EXPECT_EQ(in_order->f69, 1069);
    // Written back in declaration order, the same text.
    EXPECT_EQ(write_compact(*in_order), wide_text(order));

    // The fixed seed makes a failing order come back on the next run with the same standard
    // library.
    std::mt19937 rng(78);
    for (int round = 0; round < 20; ++round) {
        // Shuffles the previous round's order further. It stays a permutation of all indexes, so
        // every text is complete and must give the same record as the ordered one.
        std::shuffle(order.begin(), order.end(), rng);
        const auto shuffled = read_from_text<Wide>(wide_text(order));
        ASSERT_TRUE(shuffled.has_value()) << shuffled.error().message();
        EXPECT_EQ(*shuffled, *in_order);
        expect_same_both_ways(wide_text(order));
    }
}

TEST(JsonWideRecord, FaultsKeepTheirMessages) {
    std::vector<int> all;
    for (int i = 0; i < kWide; ++i) all.push_back(i);
    // Returns all indexes except the dropped ones, still in ascending order; all itself is not
    // changed, so each case starts from the full list.
    const auto without = [&](std::vector<int> drop) {
        std::vector<int> kept;
        for (int i : all)
            if (std::find(drop.begin(), drop.end(), i) == drop.end()) kept.push_back(i);
        return kept;
    };
    // Left out: defaulted fields read as their defaults; the first required one missing is named.
    const auto defaults = read_from_text<Wide>(wide_text(without({4, 39, 44, 69})));
    ASSERT_TRUE(defaults.has_value()) << defaults.error().message();
    // The dropped indexes cover the three default values, 0.5, 7 and "d", and f69 checks a default
    // beyond the 64th member.
    EXPECT_EQ(defaults->f4, 0.5);
    EXPECT_EQ(defaults->f39, 7);
    EXPECT_EQ(defaults->f44, "d");
    EXPECT_EQ(defaults->f69, 7);
    // All three are required fields, one among the first 64 and two after them. The message must
    // name f33, the earliest in the table.
    const std::string missing = wide_text(without({33, 66, 68}));
    const auto missing_read = read_from_text<Wide>(missing);
    ASSERT_FALSE(missing_read.has_value());
    // A missing field is known only at the closing brace, which is the last character, so the
    // column equals the length of the text.
    EXPECT_EQ(missing_read.error().message(), "missing field `f33` at line 1 column " + std::to_string(missing.size()));
    expect_same_both_ways(missing);

    // A key given twice, in the first and the second word of seen fields.
    for (int twice : {40, 66}) {
        std::vector<int> order = all;
        // The repeated key goes at the end, after every member has been read once, so the only
        // fault in the text is the second occurrence.
        order.push_back(twice);
        const std::string text = wide_text(order);
        const auto read = read_from_text<Wide>(text);
        ASSERT_FALSE(read.has_value());
        // Only the start of the message is compared, because the column depends on the lengths of
        // all the members before the repeated key.
        EXPECT_EQ(read.error().message().rfind("duplicate field `f" + std::to_string(twice) + "` at line 1 column ", 0),
                  0u)
            << read.error().message();
    }

    // A value of the wrong type in either word of seen fields; an unknown key is passed over.
    for (const std::string& text : {wide_text(all).replace(wide_text(all).find("\"f66\":1066"), 10, "\"f66\":\"x\""),
                                    wide_text(all).replace(wide_text(all).find("\"f41\":\"s41\""), 11, "\"f41\":null"),
                                    "{\"zz\":[1,{}]," + wide_text(all).substr(1)})
        expect_same_both_ways(text);
}

// Parses `text` followed by one space (short of the 16 characters the word-at-a-time
// reading needs, for texts of up to 14) and followed by 16 (where it is used): the same
// number or the same message.
void expect_same_padded(const std::string& text) {
    const auto plain = parse(text + " ");
    const auto padded = parse(text + std::string(16, ' '));
    ASSERT_EQ(plain.has_value(), padded.has_value()) << text;
    if (!plain) {
        // The messages hold the column, so this also checks that the padding does not move the
        // reported position.
        EXPECT_EQ(plain.error().message(), padded.error().message()) << text;
        return;
    }
    // Dereferenced without a check, so a text that parses must be a number; the callers pass only
    // number-like texts.
    const Number a = *plain->as_number();
    const Number b = *padded->as_number();
    EXPECT_EQ(a.kind(), b.kind()) << text;
    // Compares the bits because 0.0 == -0.0 is true, so plain equality would miss a lost sign.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(a.as_f64()), std::bit_cast<std::uint64_t>(b.as_f64())) << text;
    EXPECT_EQ(a.as_i64(), b.as_i64()) << text;
    EXPECT_EQ(a.as_u64(), b.as_u64()) << text;
}

// Fixed texts at the limits come first, then random ones. "1234567" has seven digits and fits the
// short form, "12345678" is one too long. The last three are the smallest signed 64-bit integer,
// the largest unsigned one and that number plus one, where the kind of number has to change.
TEST(JsonShortNumbers, ReadTheSameWordAtATime) {
    // Accepted and refused texts about the limits of the word-at-a-time form (fewer than
    // 8 digits each side of the point, no leading zero, no exponent).
    const std::vector<std::string> cases = {"0",
                                            "7",
                                            "-7",
                                            "-0",
                                            "0.0",
                                            "-0.0",
                                            "1234567",
                                            "12345678",
                                            "123456789",
                                            "0.1234567",
                                            "0.12345678",
                                            "9999999.9999999",
                                            "1234567.1234567",
                                            "12345678.5",
                                            "1.23456789",
                                            "01",
                                            "-01",
                                            "00.5",
                                            "1.",
                                            "-",
                                            "-.5",
                                            ".5",
                                            "1.e5",
                                            "1e5",
                                            "1.5e3",
                                            "1.5E-3",
                                            "2.0",
                                            "10.5",
                                            "-3.0",
                                            "312.4",
                                            "0.85",
                                            "6000",
                                            "1.5x",
                                            "1.-5",
                                            "1:",
                                            "1.2.3",
                                            "-9223372036854775808",
                                            "18446744073709551615",
                                            "18446744073709551616"};
    for (const std::string& text : cases) expect_same_padded(text);

    // The seed is fixed so that every run tries the same numbers.
    std::mt19937_64 rng(7878);
    for (int round = 0; round < 20000; ++round) {
        std::string text = rng() % 2 ? "-" : "";
        // One to nine whole digits and zero to nine fraction digits, so the lengths fall on both
        // sides of the seven-digit limit. The longest text is a sign, 9 digits, a point and 9
        // digits, 20 characters.
        const int whole = 1 + static_cast<int>(rng() % 9);
        const int fraction = static_cast<int>(rng() % 10);
        // A leading zero is allowed only when it is the sole whole digit. Texts such as 01 are
        // refused, and the check for a successful parse below would then fail.
        text += static_cast<char>(whole > 1 ? '1' + rng() % 9 : '0' + rng() % 10);
        for (int i = 1; i < whole; ++i) text += static_cast<char>('0' + rng() % 10);
        // The point is added only if digits follow, since a number may not end in one.
        if (fraction > 0) text += '.';
        for (int i = 0; i < fraction; ++i) text += static_cast<char>('0' + rng() % 10);
        // A text of 15 characters plus one space already reaches 16, so both inputs would be read
        // the same way and the comparison would show nothing.
        if (text.size() <= 14) expect_same_padded(text);
        // Read where the text goes on: the correctly rounded double, or the exact integer.
        const auto padded = parse(text + std::string(16, ' '));
        ASSERT_TRUE(padded.has_value()) << text << ": " << padded.error().message();
        const Number n = *padded->as_number();
        // An integer has no negative zero, so -0 is read as a double although it has no point.
        if (fraction > 0 || text == "-0") {
            double expected = 0;
            // from_chars gives the nearest double and serves as an independent reference. It gets
            // the text without the padding.
            std::from_chars(text.data(), text.data() + text.size(), expected);
            EXPECT_TRUE(n.is_f64()) << text;
            EXPECT_EQ(std::bit_cast<std::uint64_t>(n.as_f64()), std::bit_cast<std::uint64_t>(expected)) << text;
        } else {
            // At most nine digits and a sign, so the value fits std::int64_t and the result of
            // from_chars needs no overflow check.
            std::int64_t expected = 0;
            std::from_chars(text.data(), text.data() + text.size(), expected);
            EXPECT_EQ(n.as_i64(), expected) << text;
        }
    }
}

}  // namespace
}  // namespace folio_harbor::json
