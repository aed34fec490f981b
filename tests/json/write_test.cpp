#include <cmath>
#include <limits>
#include <string>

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
    for (const Value& v : values) {
        for (TextLayout layout : {TextLayout::compact, TextLayout::pretty}) {
            std::string streamed;
            TextWriter writer(streamed, layout);
            writer.write_value(v);
            TextBuilder builder(layout);
            builder.write_value(v);
            EXPECT_EQ(builder.take(), streamed);
        }
    }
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

}  // namespace
}  // namespace folio_harbor::json
