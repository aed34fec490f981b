/*
 * Parses short JSON texts and checks the resulting Value trees through their accessors, the
 * writers and the error objects. The ordinary parser accepts repeated keys while
 * parse_refusing_duplicate_keys rejects them, so both run on the same texts. Error messages are
 * compared whole, which makes the reported line and column part of what is tested.
 */
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "json/parse.hpp"
#include "json/value.hpp"
#include "json/write.hpp"

namespace folio_harbor::json {
namespace {

TEST(JsonValue, ParsedObjectsKeepKeyOrderAndTheLastOfEqualKeys) {
    auto v = parse(R"({"z":1,"a":{"y":true,"b":null},"z":3,"m":"x"})");
    ASSERT_TRUE(v.has_value());
    const Object& o = *v->as_object();
    ASSERT_EQ(o.size(), 3u);
    EXPECT_EQ(o[0].key, "z");
    // The second "z" replaces the value in the slot the first one took, so z stays ahead of a and
    // m.
    EXPECT_EQ(o[0].value, Value(3));
    EXPECT_EQ(o[1].key, "a");
    EXPECT_EQ(o[2].key, "m");
    EXPECT_EQ(write_compact(*v), R"({"z":3,"a":{"y":true,"b":null},"m":"x"})");
    EXPECT_EQ(write_sorted(*v), R"({"a":{"b":null,"y":true},"m":"x","z":3})");
}

TEST(JsonValue, LargeObjectsWithRepeatedKeysKeepTheLast) {
    std::string text = "{";
    for (int i = 0; i < 200; ++i) text += "\"k" + std::to_string(i % 50) + "\":" + std::to_string(i) + ",";
    // Overwrites the trailing comma, which would otherwise make the text invalid.
    text.back() = '}';
    auto v = parse(text);
    ASSERT_TRUE(v.has_value());
    ASSERT_EQ(v->as_object()->size(), 50u);
    // k0 is written at i = 0, 50, 100 and 150, and the last value stays.
    EXPECT_EQ((*v)["k0"], Value(150));
    EXPECT_EQ((*v->as_object())[49].key, "k49");
}

TEST(JsonValue, ArgumentTextRefusesARepeatedKeyAtAnyDepth) {
    struct Case {
        const char* text;
        const char* error;  // empty: reads
    };
    for (const Case& c : {
             // The column is the one just before the colon after the repeated key: the closing
             // quote at 18 here, the space at 19 in the next case.
             Case{R"({"b":"x","a":1,"a":2})", "duplicate field `a` at line 1 column 18"},
             Case{R"({"b":"x","a":1,"a" :2})", "duplicate field `a` at line 1 column 19"},
             Case{R"({"slot":{"id":"s1","id":"s2"}})", "duplicate field `id` at line 1 column 23"},
             Case{R"([{"k":1},{"k":2,"k":3}])", "duplicate field `k` at line 1 column 19"},
             Case{R"({"a":{"k":1},"b":{"k":1}})", ""},  // the same key in two objects
         }) {
        auto strict = parse_refusing_duplicate_keys(c.text);
        if (*c.error == '\0') {
            ASSERT_TRUE(strict) << c.text;
            EXPECT_EQ(*strict, *parse(c.text)) << c.text;
        } else {
            ASSERT_FALSE(strict) << c.text;
            EXPECT_EQ(strict.error().message(), c.error) << c.text;
            EXPECT_TRUE(parse(c.text)) << c.text;  // the ordinary reading keeps the last
        }
    }
}

TEST(JsonValue, NumbersKeepTheirKind) {
    auto v = parse("[1,-1,1.0,18446744073709551615,-9223372036854775808,1e2]");
    ASSERT_TRUE(v.has_value());
    const Array& a = *v->as_array();
    EXPECT_TRUE(a[0].as_number()->is_u64());
    EXPECT_EQ(a[1].as_i64(), -1);
    EXPECT_FALSE(a[1].as_u64().has_value());
    EXPECT_TRUE(a[2].as_number()->is_f64());
    EXPECT_FALSE(a[2].as_u64().has_value());
    EXPECT_NE(a[0], a[2]);  // 1 and 1.0 differ
    // This value doesn't fit a signed 64-bit integer, and the next is the lowest that does, so
    // neither may pass through a double.
    EXPECT_EQ(a[3].as_u64(), UINT64_MAX);
    EXPECT_EQ(a[4].as_i64(), INT64_MIN);
    EXPECT_TRUE(a[5].as_number()->is_f64());
    EXPECT_EQ(Value(-0), Value(0u));  // a non-negative signed integer is the same integer
    EXPECT_TRUE(Value(std::nan("")).is_null());
}

TEST(JsonValue, AccessorsAndBuilding) {
    Object o{{"b", Value(1)}, {"a", Value("x")}};
    // Assigning to an existing key keeps its place, so b is still written before a.
    o.insert_or_assign("b", Value(Array{Value(true), Value()}));
    o.insert_or_assign("c", Value(2.5));
    Value v(o);
    EXPECT_EQ(write_compact(v), R"({"b":[true,null],"a":"x","c":2.5})");
    EXPECT_EQ(v["a"].as_str(), "x");
    EXPECT_TRUE(v["missing"].is_null());
    EXPECT_EQ(v["b"][0].as_bool(), true);
    // Indexing past the end or by a missing key yields null, whereas find returns a null pointer,
    // which tells an absent key from a stored null.
    EXPECT_TRUE(v["b"][7].is_null());
    EXPECT_EQ(v.find("nope"), nullptr);
    EXPECT_TRUE(v.as_object()->erase("a"));
    EXPECT_FALSE(v.as_object()->erase("a"));
    EXPECT_EQ(describe_unexpected(Value("a\"\n\x01")), "string \"a\\\"\\n\\u{1}\"");
}

TEST(JsonValue, DepthLimitAndInvalidUtf8) {
    // 127 nested arrays are the deepest accepted; the 128th opening bracket fails, at its own
    // column.
    std::string deep(127, '[');
    deep += std::string(127, ']');
    EXPECT_TRUE(parse(deep).has_value());
    std::string too_deep(128, '[');
    too_deep += std::string(128, ']');
    auto r = parse(too_deep);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), "recursion limit exceeded at line 1 column 128");
    auto bad = parse("[\"a\xff\"]");
    ASSERT_FALSE(bad.has_value());
    // The bad byte is in column 4; the error points at the closing quote after it.
    EXPECT_EQ(bad.error().message(), "invalid unicode code point at line 1 column 5");
    // A million nested arrays fail cleanly instead of exhausting the stack.
    EXPECT_FALSE(parse(std::string(1000000, '[')).has_value());
}

TEST(JsonValue, ErrorParts) {
    auto r = parse("{\n\"a\" 1}");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().description(), "expected `:`");
    EXPECT_EQ(r.error().line(), 2u);
    EXPECT_EQ(r.error().column(), 5u);
    EXPECT_EQ(r.error().category(), JsonErrorCategory::syntax);
    EXPECT_EQ(parse("[").error().category(), JsonErrorCategory::eof);
}

}  // namespace
}  // namespace folio_harbor::json
