// The message tables: every case of tests/json/data is read from text and from a parsed
// value, and the outcome (the error message, or "ok:" and the compact re-write) compared.

#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "json/parse.hpp"
#include "json/record.hpp"
#include "json/test_records.hpp"

namespace folio_harbor::json {
namespace {

using testing::Blend;
using testing::Foo;
using testing::Item;
using testing::Page;
using testing::Sample;
using testing::Shadow;
using testing::Side;
using testing::Strict;
using testing::Swatch;

std::string slurp(const std::string& name) {
  std::ifstream in(std::string(CORVANE_SOURCE_DIR) + "/tests/json/data/" + name,
                   std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

Value load(const std::string& name) {
  auto v = parse(slurp(name));
  EXPECT_TRUE(v.has_value()) << name << ": " << (v ? "" : v.error().message());
  return v ? *v : Value();
}

template <class T>
std::string outcome(const std::expected<T, JsonError>& r) {
  if (!r) return r.error().message();
  return "ok:" + write_compact(*r);
}

struct Readers {
  std::function<std::string(std::string_view)> from_text;
  std::function<std::string(const Value&)> from_value;
};

template <class T>
Readers readers_for() {
  return Readers{[](std::string_view text) { return outcome(read_from_text<T>(text)); },
                 [](const Value& v) { return outcome(read_from_value<T>(v)); }};
}

const std::map<std::string, Readers>& registry() {
  static const std::map<std::string, Readers> r{
      {"u32", readers_for<std::uint32_t>()}, {"i8", readers_for<std::int8_t>()},
      {"i64", readers_for<std::int64_t>()},  {"u64", readers_for<std::uint64_t>()},
      {"f64", readers_for<double>()},        {"f32", readers_for<float>()},
      {"bool", readers_for<bool>()},         {"string", readers_for<std::string>()},
      {"Foo", readers_for<Foo>()},           {"Strict", readers_for<Strict>()},
      {"Blend", readers_for<Blend>()},       {"Side", readers_for<Side>()},
      {"Item", readers_for<Item>()},         {"Page", readers_for<Page>()},
      {"Shadow", readers_for<Shadow>()},     {"Sample", readers_for<Sample>()},
      {"Swatch", readers_for<Swatch>()},     {"Value", readers_for<Value>()},
  };
  return r;
}

TEST(JsonGolden, RecordReadingMessagesFromTextAndFromValue) {
  const Value cases = load("read_cases.json");
  ASSERT_TRUE(cases.is_array());
  for (const Value& c : *cases.as_array()) {
    const std::string type(*c["type"].as_str());
    const std::string input(*c["input"].as_str());
    auto it = registry().find(type);
    ASSERT_NE(it, registry().end()) << type;
    EXPECT_EQ(it->second.from_text(input), *c["text"].as_str()) << type << " " << input;
    auto parsed = parse(input);
    const std::string from_value =
        parsed ? it->second.from_value(*parsed) : parsed.error().message();
    EXPECT_EQ(from_value, *c["value"].as_str()) << type << " (value) " << input;
  }
}

TEST(JsonGolden, SyntaxMessages) {
  const Value cases = load("syntax_cases.json");
  for (const Value& c : *cases.as_array()) {
    const std::string input(*c[0].as_str());
    auto parsed = parse(input);
    const std::string got = parsed ? "ok:" + write_compact(*parsed) : parsed.error().message();
    EXPECT_EQ(got, *c[1].as_str()) << input;
    // A record reader meets the same syntax fault at the same place.
    if (!parsed && parsed.error().category() != JsonErrorCategory::data) {
      auto as_value = read_from_text<Value>(input);
      ASSERT_FALSE(as_value.has_value());
      EXPECT_EQ(as_value.error(), parsed.error()) << input;
    }
  }
}

TEST(JsonGolden, FloatLayoutAroundTheSwitchPoints) {
  const Value cases = load("float_format.json");
  for (const Value& c : *cases.as_array()) {
    const std::string input(*c[0].as_str());
    auto parsed = parse(input);
    ASSERT_TRUE(parsed && parsed->as_number() && parsed->as_number()->is_f64()) << input;
    const double d = *parsed->as_f64();
    EXPECT_EQ(format_f64(d), *c[1].as_str()) << input;
    // Shortest form: reads back to the same bits.
    auto back = parse(format_f64(d));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(std::bit_cast<std::uint64_t>(*back->as_f64()), std::bit_cast<std::uint64_t>(d));
  }
}

}  // namespace
}  // namespace folio_harbor::json
