#pragma once

// One opening of the printed book: its pages, sizes, geometry, elements, background and lock.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "domain/spread/background.hpp"
#include "domain/spread/element.hpp"
#include "domain/spread/enums.hpp"
#include "domain/spread/geometry.hpp"
#include "domain/spread/legacy_placement.hpp"
#include "domain/spread/page.hpp"
#include "json/record.hpp"

namespace folio_harbor::domain::album {

struct Spread {
    std::string id;
    std::uint64_t spread_index = 0;
    std::uint64_t spread_number = 0;
    SpreadKind kind = SpreadKind::InnerSpread;
    std::optional<Page> left_page;
    std::optional<Page> right_page;
    PhysicalDimensions trim_dimensions;
    PhysicalDimensions bleed_dimensions;
    SpreadGeometryMm geometry_mm;
    std::vector<SpreadElement> elements;
    SpreadBackground background = default_spread_background();
    bool locked = false;

    friend bool operator==(const Spread&, const Spread&) = default;
};

// The form in which a spread is read: every key of Spread plus the legacy placements.
// Converted into a Spread at once; nothing else sees it.
struct SpreadWire {
    std::string id;
    std::uint64_t spread_index = 0;
    std::uint64_t spread_number = 0;
    SpreadKind kind = SpreadKind::InnerSpread;
    std::optional<Page> left_page;
    std::optional<Page> right_page;
    PhysicalDimensions trim_dimensions;
    PhysicalDimensions bleed_dimensions;
    SpreadGeometryMm geometry_mm;
    std::vector<SpreadPhotoPlacement> placements;
    std::vector<SpreadElement> elements;
    SpreadBackground background = default_spread_background();
    bool locked = false;
};

// Turns the placements into image elements and moves every other field over.
[[nodiscard]] Spread spread_from_wire(SpreadWire wire);

// Reading takes the SpreadWire form and converts it; writing emits the Spread keys, no
// `placements`, `locked` only when true.
const json::Fields<SpreadWire>& json_record(json::Tag<SpreadWire>);
const json::Fields<Spread>& json_record(json::Tag<Spread>);
bool json_read(json::Reader& reader, Spread& out);
bool json_read(json::TextReader& reader, Spread& out);

// The album document's `spreads`: a JSON array read spread by spread; the first failing
// spread fails the list.
[[nodiscard]] std::expected<std::vector<Spread>, json::JsonError> read_spread_list_from_text(std::string_view text);
[[nodiscard]] std::expected<std::vector<Spread>, json::JsonError> read_spread_list_from_value(const json::Value& value);
[[nodiscard]] std::expected<Spread, json::JsonError> read_spread_from_text(std::string_view text);
[[nodiscard]] std::expected<Spread, json::JsonError> read_spread_from_value(const json::Value& value);
[[nodiscard]] std::string write_spread_compact(const Spread& spread);

}  // namespace folio_harbor::domain::album
