/*
 * Reads, orders and converts spread elements without the caller needing to know which of the three
 * alternatives it holds. The accessors go through std::visit, so an alternative must offer the
 * same members to compile here, and paint_order is built on them. The JSON functions leave the
 * work to the json templates, with json_variant supplying the tag key and the tag names.
 */
#include "domain/spread/element.hpp"

#include <algorithm>
#include <numeric>

#include "domain/spread/sorted_value.hpp"

namespace folio_harbor::domain::album {

// The enumerators must stay in the order of the variant's alternatives, since the index is cast
// directly: a TextElement has index 1, which is Text.
SpreadElementKind element_kind(const SpreadElement& element) { return static_cast<SpreadElementKind>(element.index()); }

const std::string& element_id(const SpreadElement& element) {
    // The explicit return type is needed: without it the lambda would return a copy, and the
    // function a reference to a dead temporary.
    return std::visit([](const auto& e) -> const std::string& { return e.id; }, element);
}

std::int32_t element_z_index(const SpreadElement& element) {
    return std::visit([](const auto& e) { return e.z_index; }, element);
}

bool element_visible(const SpreadElement& element) {
    return std::visit([](const auto& e) { return e.visible; }, element);
}

double element_opacity(const SpreadElement& element) {
    return std::visit([](const auto& e) { return e.opacity; }, element);
}

std::vector<std::size_t> paint_order(const std::vector<SpreadElement>& elements) {
    std::vector<std::size_t> order;
    order.reserve(elements.size());
    for (std::size_t i = 0; i < elements.size(); ++i) {
        // Hidden elements are dropped before sorting, so the result may be shorter than the list.
        // With zIndex 2, 0 (hidden), 1, 1 the order is 2, 3, 0.
        if (element_visible(elements[i])) order.push_back(i);
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return element_z_index(elements[a]) < element_z_index(elements[b]);
    });
    return order;
}

const json::TaggedVariants<SpreadElement>& json_variant(json::Tag<SpreadElement>) {
    static const json::TaggedVariants<SpreadElement> variants{"SpreadElement", "kind", {"image", "text", "shape"}};
    return variants;
}

std::expected<SpreadElement, json::JsonError> read_element_from_value(const json::Value& value) {
    return json::read_from_value<SpreadElement>(value);
}

std::expected<std::vector<SpreadElement>, json::JsonError> read_element_list_from_text(std::string_view text) {
    return json::read_from_text<std::vector<SpreadElement>>(text);
}

std::expected<std::vector<SpreadElement>, json::JsonError> read_element_list_from_value(const json::Value& value) {
    return json::read_from_value<std::vector<SpreadElement>>(value);
}

std::string write_element_compact(const SpreadElement& element) { return json::write_compact(element); }

json::Value element_to_value(const SpreadElement& element) { return with_sorted_keys(json::to_value(element)); }

}  // namespace folio_harbor::domain::album
