#pragma once

// The kind-tagged element of spreads and covers: an image, a text or a shape.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "domain/spread/image_element.hpp"
#include "domain/spread/shape_element.hpp"
#include "domain/spread/text_element.hpp"
#include "json/record.hpp"

namespace folio_harbor::domain::album {

using SpreadElement = std::variant<ImageElement, TextElement, ShapeElement>;

enum class SpreadElementKind : std::uint8_t { Image, Text, Shape };

[[nodiscard]] SpreadElementKind element_kind(const SpreadElement& element);
[[nodiscard]] const std::string& element_id(const SpreadElement& element);
[[nodiscard]] std::int32_t element_z_index(const SpreadElement& element);
[[nodiscard]] bool element_visible(const SpreadElement& element);
[[nodiscard]] double element_opacity(const SpreadElement& element);

// Paint order of a list: the positions of the visible elements, stably sorted by zIndex
// ascending (equal zIndex keeps list order); the first position is painted at the bottom.
[[nodiscard]] std::vector<std::size_t> paint_order(const std::vector<SpreadElement>& elements);

// JSON form: one object, `kind` ("image", "text" or "shape") first when written and
// anywhere when read, then the variant's keys; also read from an array whose first item
// is the tag.
const json::TaggedVariants<SpreadElement>& json_variant(json::Tag<SpreadElement>);

// Reads one element from a parsed value (the project database's element rows).
[[nodiscard]] std::expected<SpreadElement, json::JsonError> read_element_from_value(const json::Value& value);
// Reads an element list (a JSON array) from text or from a parsed value.
[[nodiscard]] std::expected<std::vector<SpreadElement>, json::JsonError> read_element_list_from_text(
    std::string_view text);
[[nodiscard]] std::expected<std::vector<SpreadElement>, json::JsonError> read_element_list_from_value(
    const json::Value& value);
// Compact text of one element, keys in writer order.
[[nodiscard]] std::string write_element_compact(const SpreadElement& element);
// The value form of one element: the same keys and omissions as the text, every object's
// keys in ascending byte order (element payloads, fingerprints).
[[nodiscard]] json::Value element_to_value(const SpreadElement& element);

}  // namespace folio_harbor::domain::album
