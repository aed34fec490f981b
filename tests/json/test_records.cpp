/*
 * Supplies the tables that tie the test records' members to JSON keys, and the hand-written rules
 * for a colour and a clamped weight. Each table is a function-local static handed out by
 * reference, so it is built once, on first use. The order of its entries is the order in which
 * keys are written and in which the array form is read. Records refer to each other through their
 * member types, so a page reaches its items, their shadows and enums through the overloads for
 * those types.
 */
#include "json/test_records.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace folio_harbor::json::testing {

// Every enumerator needs its own entry here; the text is part of the JSON format, so renaming an
// enumerator must not change it.
const EnumNames<Blend>& json_enum(Tag<Blend>) {
    static const EnumNames<Blend> names{"Blend",
                                        {{Blend::normal, "normal"},
                                         {Blend::multiply, "multiply"},
                                         {Blend::screen, "screen"},
                                         {Blend::soft_light, "soft_light"}}};
    return names;
}

const EnumNames<Side>& json_enum(Tag<Side>) {
    static const EnumNames<Side> names{"Side", {{Side::left, "left"}, {Side::right, "right"}}};
    return names;
}

// The default of 1.0 for opacity repeats the member's initialiser in the struct. Change both
// together, or a shadow read without the key will differ from one built in code.
const Fields<Shadow>& json_record(Tag<Shadow>) {
    static const Fields<Shadow> fields{
        "Shadow",
        field("colorHex", &Shadow::color_hex),
        field_with_default("opacity", &Shadow::opacity, 1.0),
        field_with_default("offsetXMm", &Shadow::offset_x_mm),
        field_with_default("offsetYMm", &Shadow::offset_y_mm),
        field_with_default("blurMm", &Shadow::blur_mm),
        field_with_default("spreadMm", &Shadow::spread_mm),
    };
    return fields;
}

const Fields<Foo>& json_record(Tag<Foo>) {
    static const Fields<Foo> fields{
        "Foo",
        field("a", &Foo::a),
        field("b", &Foo::b),
        field_with_default("c", &Foo::c),
    };
    return fields;
}

// The omission rules are set per entry: label vanishes when empty and flag when false, while note
// has no such rule and is written as null.
const Fields<Sample>& json_record(Tag<Sample>) {
    static const Fields<Sample> fields{
        "Sample",
        field("id", &Sample::id),
        field("count", &Sample::count),
        field("ratio", &Sample::ratio),
        field("note", &Sample::note),
        optional_field("label", &Sample::label).omit_when_none(),
        field_with_default("flag", &Sample::flag).omit_when_default(),
        field_with_default("blend", &Sample::blend, Blend::normal),
        optional_field("shadow", &Sample::shadow),
        field_with_default("tags", &Sample::tags),
        field_with_default("small", &Sample::small),
        field_with_default("big", &Sample::big),
        field_with_default("signedBig", &Sample::signed_big),
        field_with_default("ratio32", &Sample::ratio32),
        field_with_default("scores", &Sample::scores),
    };
    return fields;
}

// Unlike the other records here, this one refuses a key it does not list, naming the key and those
// it expects.
const Fields<Strict>& json_record(Tag<Strict>) {
    static const Fields<Strict> fields =
        Fields<Strict>{
            "Strict",
            field("name", &Strict::name),
            field_with_default("on", &Strict::on),
        }
            .deny_unknown_fields();
    return fields;
}

const Fields<ImageItem>& json_record(Tag<ImageItem>) {
    static const Fields<ImageItem> fields{
        "ImageItem",
        field("id", &ImageItem::id),
        field("xMm", &ImageItem::x_mm),
        optional_field("shadow", &ImageItem::shadow),
    };
    return fields;
}

const Fields<TextItem>& json_record(Tag<TextItem>) {
    static const Fields<TextItem> fields{
        "TextItem",
        field("id", &TextItem::id),
        field("content", &TextItem::content),
        field_with_default("side", &TextItem::side, Side::left),
    };
    return fields;
}

const TaggedVariants<Item>& json_variant(Tag<Item>) {
    // The names follow the order of the alternatives in Item: "image" is ImageItem, "text" is
    // TextItem.
    static const TaggedVariants<Item> variants{"Item", "kind", {"image", "text"}};
    return variants;
}

// Only side disappears when empty. An empty item list is still written, as in
// {"title":"t","items":[]}.
const Fields<Page>& json_record(Tag<Page>) {
    static const Fields<Page> fields{
        "Page",
        field("title", &Page::title),
        field_with_default("items", &Page::items),
        optional_field("side", &Page::side).omit_when_none(),
    };
    return fields;
}

bool json_read(Reader& r, Rgb& out) {
    // Looks at the next value without consuming it. Anything but an array goes to read_string, so
    // a number or null fails there as not being a colour.
    if (r.peek() == ValueKind::array) {
        std::array<std::uint8_t, 3> parts{};
        if (!read_json(r, parts)) return false;
        // Assigned only after all three parts were read, so a failed read leaves out as it was.
        out = Rgb{parts[0], parts[1], parts[2]};
        return true;
    }
    std::string text;
    if (!r.read_string(text, "a colour")) return false;
    unsigned v = 0;
    if (text.size() != 7 || text[0] != '#' || std::sscanf(text.c_str() + 1, "%6x", &v) != 1 ||
        !std::all_of(text.begin() + 1, text.end(), [](char c) { return std::isxdigit(c); })) {
        r.fail_here(fmt::format("invalid colour {}", text));
        return false;
    }
    // Each cast keeps the low 8 bits. For "#0A0B0C", v >> 16 is 0x0A, v >> 8 is 0x0A0B and becomes
    // 0x0B, and v becomes 0x0C.
    out = Rgb{static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
    return true;
}

// Writes the text form whichever form was read: [1,2,3] comes back as "#010203", with zeros padded
// and letters in upper case.
void json_write(Writer& w, const Rgb& v) { w.write_string(fmt::format("#{:02X}{:02X}{:02X}", v.r, v.g, v.b)); }

namespace {
bool read_weight(Reader& r, double& out) {
    if (!read_json(r, out)) return false;
    // 250 becomes 100 and -3 becomes 0. The finite test comes first because clamp would pass NaN
    // through; infinity also becomes 0, not 100.
    out = std::isfinite(out) ? std::clamp(out, 0.0, 100.0) : 0.0;
    return true;
}
}  // namespace

const Fields<Swatch>& json_record(Tag<Swatch>) {
    static const Fields<Swatch> fields{
        "Swatch",
        field("name", &Swatch::name),
        field("color", &Swatch::color),
        field_with_default("weight", &Swatch::weight).read_with(read_weight),
    };
    return fields;
}

}  // namespace folio_harbor::json::testing
