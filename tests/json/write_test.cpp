#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "json/parse.hpp"
#include "json/record.hpp"
#include "json/write.hpp"

namespace folio_harbor::json {
namespace {

TEST(JsonWrite, StringEscaping) {
    EXPECT_EQ(json::quoted("a\"b\\c\n\r\t\b\f"), R"("a\"b\\c\n\r\t\b\f")");
    EXPECT_EQ(json::quoted(std::string("\x01\x1f\x7f", 3)), "\"\\u0001\\u001f\x7f\"");
    EXPECT_EQ(json::quoted(std::string("\0", 1)), R"("\u0000")");
    EXPECT_EQ(json::quoted("é/😀\u2028"), "\"é/😀\u2028\"");
}

TEST(JsonWrite, NonFiniteAndFloat32) {
    EXPECT_EQ(format_f64(std::numeric_limits<double>::quiet_NaN()), "null");
    EXPECT_EQ(format_f64(-std::numeric_limits<double>::infinity()), "null");
    EXPECT_EQ(format_f32(0.1f), "0.1");
    EXPECT_EQ(format_f32(1e13f), "1e13");
    EXPECT_EQ(format_f32(1e12f), "1000000000000.0");
    EXPECT_EQ(format_f32(1e-6f), "0.000001");
    EXPECT_EQ(format_f32(1e-7f), "1e-7");
    EXPECT_EQ(format_f32(16777216.0f), "16777216.0");
}

TEST(JsonWrite, PrettyLayout) {
    auto v = parse(R"({"a":1,"b":[],"c":{},"d":[1,{"e":null}],"f":"x"})");
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(write_pretty(*v),
              "{\n"
              "  \"a\": 1,\n"
              "  \"b\": [],\n"
              "  \"c\": {},\n"
              "  \"d\": [\n"
              "    1,\n"
              "    {\n"
              "      \"e\": null\n"
              "    }\n"
              "  ],\n"
              "  \"f\": \"x\"\n"
              "}");
    EXPECT_EQ(write_pretty(Value(Object())), "{}");
    EXPECT_EQ(write_pretty(Value(Array())), "[]");
    EXPECT_EQ(write_pretty(Value(1.0)), "1.0");
}

TEST(JsonWrite, SortedKeysAreInByteOrder) {
    auto v = parse(R"({"b":1,"B":2,"é":3,"a":{"z":[{"y":1,"x":2}],"_":0},"":4})");
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(write_sorted(*v), R"({"":4,"B":2,"a":{"_":0,"z":[{"x":2,"y":1}]},"b":1,"é":3})");
}

TEST(JsonWrite, RoundTripOfParsedText) {
    const char* text = R"({"n":[0,-0.0,1.5e300,-2,18446744073709551615,0.1],"s":"\u0000\u00e9\"","t":true})";
    auto v = parse(text);
    ASSERT_TRUE(v.has_value());
    const std::string once = write_compact(*v);
    auto again = parse(once);
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(*again, *v);
    EXPECT_EQ(write_compact(*again), once);
    EXPECT_EQ(once, R"({"n":[0,-0.0,1.5e300,-2,18446744073709551615,0.1],"s":"\u0000é\"","t":true})");
}

// The entry points write through TextBuilder; TextWriter must keep giving the same text.
// The builder and the streaming writer give the same text for `v` in both layouts.
void expect_builder_matches_stream(const Value& v, const std::string& context = {}) {
    for (TextLayout layout : {TextLayout::compact, TextLayout::pretty}) {
        std::string streamed;
        TextWriter writer(streamed, layout);
        writer.write_value(v);
        TextBuilder builder(layout);
        builder.write_value(v);
        EXPECT_EQ(builder.take(), streamed) << context;
    }
}

TEST(JsonWrite, BuilderAndStreamingWriterGiveTheSameText) {
    Array big;
    for (int i = 0; i < 2000; ++i) big.emplace_back(std::string(static_cast<std::size_t>(i % 40), 'x'));
    std::vector<Value> values{
        *parse(R"({"a":[1,-2,3.5,1e300,null,true,false],"b":{},"c":[],"d":{"e":[{}]}})"),
        *parse(R"(["\u0000\u001f\"\\/é😀","plain",""])"),
        Value(std::move(big)),
        Value(0.1f),
        Value(),
    };
    for (const Value& v : values) expect_builder_matches_stream(v);
}

struct Caption {
    std::string text;
};
// Writes a nested document while the outer one is being written.
void json_write(Writer& w, const Caption& c) { w.write_string(write_compact(Value(c.text))); }

TEST(JsonWrite, DocumentsWrittenInsideOthersStayApart) {
    const std::vector<Caption> captions{{"a"}, {std::string(300, 'b')}, {"c\n"}};
    const std::string out = write_compact(captions);
    EXPECT_EQ(out, "[\"\\\"a\\\"\",\"\\\"" + std::string(300, 'b') + "\\\"\",\"\\\"c\\\\n\\\"\"]");
    // The thread's buffer is free again for the next document.
    EXPECT_EQ(write_compact(Value("z")), "\"z\"");
}

// The builder looks at strings a word at a time, the last word overlapping the ones before:
// a byte that needs escaping is found at every place in and around a word, and bytes that
// need none (space, DEL, UTF-8) are copied as they are.
TEST(JsonWrite, EscapesAreFoundAtEveryPlaceOfAWord) {
    const std::string specials[] = {"\"", "\\", "\n", std::string(1, '\0'), "\x1f"};
    const std::string plains[] = {" ", "\x7f", "\xc3\xa9", "~"};
    const auto check = [](const std::string& text) {
        std::string streamed;
        TextWriter writer(streamed);
        writer.write_string(text);
        TextBuilder builder;
        builder.write_string(text);
        const std::string built = builder.take();
        EXPECT_EQ(built, streamed);
        auto back = parse(built);
        ASSERT_TRUE(back.has_value()) << built;
        EXPECT_EQ(*back->as_string(), text);
    };
    for (std::size_t n = 1; n <= 34; ++n) {
        for (std::size_t at = 0; at < n; ++at) {
            for (const std::string& c : specials) check(std::string(at, 'a') + c + std::string(n - at - 1, 'b'));
            for (const std::string& c : plains) {
                const std::string text = std::string(at, 'a') + c + std::string(n - at - 1, 'b');
                TextBuilder builder;
                builder.write_string(text);
                EXPECT_EQ(builder.take(), "\"" + text + "\"");
            }
        }
    }
    check("");
    // Long strings with escapes, either side of the length escaped in place.
    for (const std::size_t n : {65535, 65536, 65537, 200000}) {
        std::string text(n, 'x');
        for (std::size_t at = 0; at < n; at += 997) text[at] = at % 2 == 0 ? '\n' : '"';
        check(text);
    }
}

// Integers at every change of digit count, and the ends of both ranges.
TEST(JsonWrite, IntegersAtDigitCountEdges) {
    std::vector<std::uint64_t> values{0, std::numeric_limits<std::uint64_t>::max()};
    for (std::uint64_t p = 10; p != 0 && p <= 10000000000000000000ull; p = p > UINT64_MAX / 10 ? 0 : p * 10) {
        values.push_back(p - 1);
        values.push_back(p);
        values.push_back(p + 1);
    }
    for (const std::uint64_t u : values) {
        char expected[24];
        TextBuilder builder;
        builder.write_u64(u);
        EXPECT_EQ(builder.take(), std::string(expected, std::to_chars(expected, expected + 24, u).ptr));
        for (const std::int64_t i : {static_cast<std::int64_t>(u), -static_cast<std::int64_t>(u)}) {
            TextBuilder signed_builder;
            signed_builder.write_i64(i);
            EXPECT_EQ(signed_builder.take(), std::string(expected, std::to_chars(expected, expected + 24, i).ptr));
        }
    }
    for (const std::int64_t i : {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()}) {
        TextBuilder builder;
        builder.write_i64(i);
        EXPECT_EQ(builder.take(), std::to_string(i));
    }
}

// Containers nested past the 64 whose item state the builder keeps in one word: each level
// has an item before and after the one inside it, so every level's state must come back.
TEST(JsonWrite, DeepNestingKeepsEachLevelsCommas) {
    for (const int depth : {63, 64, 65, 66, 130}) {
        Value v("end");
        for (int level = 0; level < depth; ++level) {
            if (level % 2 == 0) {
                Array a;
                a.emplace_back(level);
                a.push_back(std::move(v));
                a.emplace_back(true);
                v = Value(std::move(a));
            } else {
                Object o;
                o.insert_or_assign("a", Value(level));
                o.insert_or_assign("b", std::move(v));
                o.insert_or_assign("c", Value());
                v = Value(std::move(o));
            }
        }
        expect_builder_matches_stream(v, std::to_string(depth));
    }
}

struct LongKeys {
    int a = 1;
    int b = 2;
    int c = 3;
    int d = 4;
    int e = 5;
};
const Fields<LongKeys>& json_record(Tag<LongKeys>) {
    // Quoted keys of 30, 31 and 32 characters, the edge of the block records copy whole, and
    // one whose quoted form holds an escape.
    static const Fields<LongKeys> fields{
        "LongKeys",
        field(std::string(28, 'k'), &LongKeys::a),
        field(std::string(29, 'l'), &LongKeys::b),
        field(std::string(30, 'm'), &LongKeys::c),
        field("q\"uote", &LongKeys::d),
        field(std::string(27, 'n'), &LongKeys::e),
    };
    return fields;
}

TEST(JsonWrite, RecordKeysOfEveryLengthAreWrittenWhole) {
    const std::string k(28, 'k');
    const std::string l(29, 'l');
    const std::string m(30, 'm');
    const std::string n(27, 'n');
    const LongKeys record;
    EXPECT_EQ(write_compact(record),
              "{\"" + k + "\":1,\"" + l + "\":2,\"" + m + "\":3,\"q\\\"uote\":4,\"" + n + "\":5}");
    EXPECT_EQ(write_pretty(record), "{\n  \"" + k + "\": 1,\n  \"" + l + "\": 2,\n  \"" + m +
                                        "\": 3,\n  \"q\\\"uote\": 4,\n  \"" + n + "\": 5\n}");
    const auto back = read_from_text<LongKeys>(write_compact(LongKeys{9, 8, 7, 6, 5}));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->c, 7);
    EXPECT_EQ(back->d, 6);
}

// A document of a kind written before starts from that one's size: larger, much smaller and
// equal documents after it all come out whole.
TEST(JsonWrite, DocumentsOfChangingSizeComeOutWhole) {
    for (const std::size_t count : {300, 1, 5000, 5000, 0, 40, 4000}) {
        std::vector<std::string> items;
        for (std::size_t i = 0; i < count; ++i) items.push_back(std::string(i % 23, 'x') + "\n");
        Array array;
        for (const std::string& item : items) array.emplace_back(item);
        std::string streamed;
        TextWriter writer(streamed);
        writer.write_value(Value(std::move(array)));
        EXPECT_EQ(write_compact(items), streamed) << count;
    }
}

}  // namespace
}  // namespace folio_harbor::json
