/*
 * Reads spreads from JSON and writes them back, with a different field table for each direction.
 * Reading fills a SpreadWire, which also accepts the older `placements`, and `spread_from_wire`
 * folds that into a Spread; writing goes straight through the Spread table. Both `json_read`
 * overloads share one template, so text and parsed values follow the same conversion.
 */
#include "domain/spread/spread.hpp"

#include <utility>

namespace folio_harbor::domain::album {

using json::field;
using json::field_with_default;
using json::Fields;
using json::Tag;

Spread spread_from_wire(SpreadWire wire) {
    Spread spread;
    spread.id = std::move(wire.id);
    spread.spread_index = wire.spread_index;
    spread.spread_number = wire.spread_number;
    spread.kind = wire.kind;
    spread.left_page = std::move(wire.left_page);
    spread.right_page = std::move(wire.right_page);
    spread.trim_dimensions = wire.trim_dimensions;
    spread.bleed_dimensions = wire.bleed_dimensions;
    spread.geometry_mm = wire.geometry_mm;
    spread.elements = std::move(wire.elements);
    // This must follow the move of `elements` above: that assignment replaces the whole vector and
    // would discard anything appended earlier.
    append_placements_as_elements(spread.elements, wire.placements);
    spread.background = std::move(wire.background);
    spread.locked = wire.locked;
    return spread;
}

// This table decides what a stored spread may contain. A new key has to be added here, to the
// Spread table and to `spread_from_wire`; if the last is forgotten, the value is read and then
// silently dropped.
const Fields<SpreadWire>& json_record(Tag<SpreadWire>) {
    using W = SpreadWire;
    // Array form: the values from `placements` on may be left off the end.
    static const Fields<W> fields{
        "SpreadWire",
        field("id", &W::id),
        field("spreadIndex", &W::spread_index),
        field("spreadNumber", &W::spread_number),
        field("kind", &W::kind),
        field("leftPage", &W::left_page),
        field("rightPage", &W::right_page),
        field("trimDimensions", &W::trim_dimensions),
        field("bleedDimensions", &W::bleed_dimensions),
        field("geometryMm", &W::geometry_mm),
        field_with_default("placements", &W::placements).never_written(),
        field_with_default("elements", &W::elements),
        field_with_default("background", &W::background, default_spread_background()),
        field_with_default("locked", &W::locked, false),
    };
    return fields;
}

const Fields<Spread>& json_record(Tag<Spread>) {
    using S = Spread;
    // Used for writing, as `json_read` goes through the SpreadWire table. The key order matches
    // that table without `placements`, whose content is by then part of `elements`.
    static const Fields<S> fields{
        "Spread",
        field("id", &S::id),
        field("spreadIndex", &S::spread_index),
        field("spreadNumber", &S::spread_number),
        field("kind", &S::kind),
        field("leftPage", &S::left_page),
        field("rightPage", &S::right_page),
        field("trimDimensions", &S::trim_dimensions),
        field("bleedDimensions", &S::bleed_dimensions),
        field("geometryMm", &S::geometry_mm),
        field_with_default("elements", &S::elements),
        field_with_default("background", &S::background, default_spread_background()),
        field_with_default("locked", &S::locked, false).omit_when_default(),
    };
    return fields;
}

namespace {
// A template because the two reader types differ while the steps are the same.
template <class R>
bool read_spread(R& reader, Spread& out) {
    SpreadWire wire;
    // On failure `out` keeps its former value, since the half-filled wire object is local and is
    // converted only after a complete read.
    if (!json_record(Tag<SpreadWire>{}).read(reader, wire)) return false;
    out = spread_from_wire(std::move(wire));
    return true;
}
}  // namespace

bool json_read(json::Reader& reader, Spread& out) { return read_spread(reader, out); }

bool json_read(json::TextReader& reader, Spread& out) { return read_spread(reader, out); }

std::expected<std::vector<Spread>, json::JsonError> read_spread_list_from_text(std::string_view text) {
    return json::read_from_text<std::vector<Spread>>(text);
}

std::expected<std::vector<Spread>, json::JsonError> read_spread_list_from_value(const json::Value& value) {
    return json::read_from_value<std::vector<Spread>>(value);
}

std::expected<Spread, json::JsonError> read_spread_from_text(std::string_view text) {
    return json::read_from_text<Spread>(text);
}

std::expected<Spread, json::JsonError> read_spread_from_value(const json::Value& value) {
    return json::read_from_value<Spread>(value);
}

std::string write_spread_compact(const Spread& spread) { return json::write_compact(spread); }

}  // namespace folio_harbor::domain::album
