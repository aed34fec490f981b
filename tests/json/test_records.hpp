#pragma once

// Record types used by the JSON tests and the fuzzers: nested records, enumerations,
// optional and defaulted keys, lists, maps and a kind-tagged union.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "json/record.hpp"

namespace folio_harbor::json::testing {

enum class Blend { normal, multiply, screen, soft_light };
enum class Side { left, right };

struct Shadow {
    std::string color_hex;
    double opacity = 1.0;
    double offset_x_mm = 0.0;
    double offset_y_mm = 0.0;
    double blur_mm = 0.0;
    double spread_mm = 0.0;
    friend bool operator==(const Shadow&, const Shadow&) = default;
};

struct Foo {
    std::uint32_t a = 0;
    std::string b;
    bool c = false;
    friend bool operator==(const Foo&, const Foo&) = default;
};

struct Sample {
    std::string id;
    std::uint32_t count = 0;
    double ratio = 0.0;
    std::optional<std::string> note;   // must be given in the array form; null = none
    std::optional<std::string> label;  // may be left out anywhere; left out when none
    bool flag = false;
    Blend blend = Blend::normal;
    std::optional<Shadow> shadow;
    std::vector<std::string> tags;
    std::int8_t small = 0;
    std::uint64_t big = 0;
    std::int64_t signed_big = 0;
    float ratio32 = 0.0f;
    std::map<std::string, std::int32_t> scores;
    friend bool operator==(const Sample&, const Sample&) = default;
};

struct Strict {
    std::string name;
    bool on = false;
    friend bool operator==(const Strict&, const Strict&) = default;
};

struct ImageItem {
    std::string id;
    double x_mm = 0.0;
    std::optional<Shadow> shadow;
    friend bool operator==(const ImageItem&, const ImageItem&) = default;
};

struct TextItem {
    std::string id;
    std::string content;
    Side side = Side::left;
    friend bool operator==(const TextItem&, const TextItem&) = default;
};

using Item = std::variant<ImageItem, TextItem>;

struct Page {
    std::string title;
    std::vector<Item> items;
    std::optional<Side> side;
    friend bool operator==(const Page&, const Page&) = default;
};

// A type with hand-written rules: a colour written as "#RRGGBB" text, read from the text
// or from an array of three 0..255 integers.
struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};
bool json_read(Reader& r, Rgb& out);
void json_write(Writer& w, const Rgb& v);

struct Swatch {
    std::string name;
    Rgb color;
    double weight = 0.0;  // clamped to 0..100 on read
    friend bool operator==(const Swatch&, const Swatch&) = default;
};

const EnumNames<Blend>& json_enum(Tag<Blend>);
const EnumNames<Side>& json_enum(Tag<Side>);
const Fields<Shadow>& json_record(Tag<Shadow>);
const Fields<Foo>& json_record(Tag<Foo>);
const Fields<Sample>& json_record(Tag<Sample>);
const Fields<Strict>& json_record(Tag<Strict>);
const Fields<ImageItem>& json_record(Tag<ImageItem>);
const Fields<TextItem>& json_record(Tag<TextItem>);
const TaggedVariants<Item>& json_variant(Tag<Item>);
const Fields<Page>& json_record(Tag<Page>);
const Fields<Swatch>& json_record(Tag<Swatch>);

}  // namespace folio_harbor::json::testing
