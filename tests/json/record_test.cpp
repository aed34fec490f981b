/*
 * Checks that records survive a trip through compact text, a Value and pretty text, and fixes the
 * exact output and error messages. Expected strings are compared character by character, so a
 * changed key order, number form or omission rule fails here. sample_page() feeds the first three
 * tests; the others build small inputs of their own for defaults, nulls, array forms and plain
 * containers.
 */
#include <string>

#include <gtest/gtest.h>

#include "json/parse.hpp"
#include "json/record.hpp"
#include "json/test_records.hpp"

namespace folio_harbor::json {
namespace {

using testing::Blend;
using testing::ImageItem;
using testing::Item;
using testing::Page;
using testing::Sample;
using testing::Shadow;
using testing::Side;
using testing::TextItem;

Page sample_page() {
    Page p;
    p.title = "Ceremony";
    // Offsets 1 and 2, blur 3 and spread 0 all differ, so swapping two of these members would
    // change the expected text.
    p.items.push_back(ImageItem{"i1", 12.5, Shadow{"#000000", 0.35, 1, 2, 3, 0}});
    p.items.push_back(TextItem{"t1", "Anna & Ben", Side::right});
    p.side = Side::left;
    return p;
}

TEST(JsonRecord, CompactWriterKeepsDeclarationOrderAndTagFirst) {
    EXPECT_EQ(write_compact(sample_page()),
              R"({"title":"Ceremony","items":[{"kind":"image","id":"i1","xMm":12.5,)"
              R"("shadow":{"colorHex":"#000000","opacity":0.35,"offsetXMm":1.0,"offsetYMm":2.0,)"
              R"("blurMm":3.0,"spreadMm":0.0}},{"kind":"text","id":"t1","content":"Anna & Ben",)"
              R"("side":"right"}],"side":"left"})");
}

TEST(JsonRecord, ValueFormSortsKeysWhenWritten) {
    const Value v = to_value(sample_page());
    // The Value keeps its keys in declaration order, so its compact text equals the record's own;
    // the sorting comes from write_sorted alone.
    EXPECT_EQ(write_compact(v), write_compact(sample_page()));
    EXPECT_EQ(write_sorted(sample_page()),
              R"({"items":[{"id":"i1","kind":"image","shadow":{"blurMm":3.0,"colorHex":"#000000",)"
              R"("offsetXMm":1.0,"offsetYMm":2.0,"opacity":0.35,"spreadMm":0.0},"xMm":12.5},)"
              R"({"content":"Anna & Ben","id":"t1","kind":"text","side":"right"}],"side":"left",)"
              R"("title":"Ceremony"})");
}

TEST(JsonRecord, RoundTripsThroughTextValueAndPrettyText) {
    const Page p = sample_page();
    auto from_text = read_from_text<Page>(write_compact(p));
    ASSERT_TRUE(from_text.has_value()) << from_text.error().message();
    EXPECT_EQ(*from_text, p);
    auto from_value = read_from_value<Page>(to_value(p));
    ASSERT_TRUE(from_value.has_value()) << from_value.error().message();
    EXPECT_EQ(*from_value, p);
    auto from_pretty = read_from_text<Page>(write_pretty(p));
    ASSERT_TRUE(from_pretty.has_value());
    EXPECT_EQ(*from_pretty, p);
    // Only the colour is given. The other members are written even at their defaults, with opacity
    // as 1.0 and not 1.
    EXPECT_EQ(write_pretty(Shadow{"#fff"}),
              "{\n  \"colorHex\": \"#fff\",\n  \"opacity\": 1.0,\n  \"offsetXMm\": 0.0,\n"
              "  \"offsetYMm\": 0.0,\n  \"blurMm\": 0.0,\n  \"spreadMm\": 0.0\n}");
}

TEST(JsonRecord, OmissionRules) {
    Sample s;
    s.id = "x";
    // label left out when none; flag left out while false; note written as null.
    const std::string plain = write_compact(s);
    EXPECT_EQ(plain.find("\"label\""), std::string::npos);
    EXPECT_EQ(plain.find("\"flag\""), std::string::npos);
    EXPECT_NE(plain.find("\"note\":null"), std::string::npos);
    s.label = "L";
    s.flag = true;
    s.blend = Blend::soft_light;
    const std::string full = write_compact(s);
    EXPECT_NE(full.find(R"("label":"L","flag":true,"blend":"soft_light")"), std::string::npos);
}

TEST(JsonRecord, CommandArgumentsReadFromAParsedValue) {
    // The dispatcher parses the invoke text once and reads each argument record from it.
    auto args = parse(R"({"page":{"title":"A","items":[["text","t","hello"]]},"dpi":300})");
    ASSERT_TRUE(args.has_value());
    // The item is in array form: the tag, then id and content by position. The side is left out
    // and takes its default.
    auto page = read_from_value<Page>((*args)["page"]);
    ASSERT_TRUE(page.has_value());
    ASSERT_EQ(page->items.size(), 1u);
    EXPECT_EQ(std::get<TextItem>(page->items[0]).content, "hello");
    auto dpi = read_from_value<std::uint32_t>((*args)["dpi"]);
    EXPECT_EQ(dpi.value(), 300u);
    // An absent key reads as null, hence a type error. It has no position because the read starts
    // from a Value, not from text.
    auto missing = read_from_value<std::uint32_t>((*args)["nope"]);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().message(), "invalid type: null, expected u32");
    EXPECT_FALSE(missing.error().has_position());
}

TEST(JsonRecord, OptionalEnumNestedInOptional) {
    auto p = read_from_text<Page>(R"({"title":"t","side":{"right":{}}})");
    ASSERT_TRUE(p.has_value());
    EXPECT_EQ(p->side, Side::right);
    EXPECT_EQ(write_compact(*p), R"({"title":"t","items":[],"side":"right"})");
    auto n = read_from_text<std::optional<Side>>("null");
    // The outer layer says that the read succeeded; the inner one is the empty optional that null
    // stands for.
    ASSERT_TRUE(n.has_value());
    EXPECT_FALSE(n->has_value());
}

TEST(JsonRecord, ContainersOfBuiltins) {
    auto m = read_from_text<std::map<std::string, std::vector<double>>>(R"({"b":[1,2.5],"a":[]})");
    ASSERT_TRUE(m.has_value());
    // The map puts a before b, and the integer 1 comes back as 1.0 because the elements are
    // doubles.
    EXPECT_EQ(write_compact(*m), R"({"a":[],"b":[1.0,2.5]})");
    auto pair = read_from_text<std::pair<double, double>>("[210, 297]");
    ASSERT_TRUE(pair.has_value());
    EXPECT_EQ(pair->second, 297.0);
    auto short_pair = read_from_text<std::pair<double, double>>("[210]");
    // Column 5 is the closing bracket of [210], where the array turns out to hold one element.
    EXPECT_EQ(short_pair.error().message(), "invalid length 1, expected a tuple of size 2 at line 1 column 5");
}

}  // namespace
}  // namespace folio_harbor::json
