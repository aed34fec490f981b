#pragma once

// The render plan of an element list: which elements are painted and in which order, the
// slices callers cut from it, and the photo bookkeeping of the element loop.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "domain/spread/element.hpp"

namespace folio_harbor::rasterizer {

// An image element as image painting sees it. `group` is set only by the layer renderer.
struct ImageOp {
    const domain::album::ImageElement* element = nullptr;
    bool group = false;
};

struct RenderOp {
    std::size_t element_index = 0;  // position in the element list
    std::variant<ImageOp, const domain::album::TextElement*, const domain::album::ShapeElement*> kind;
    std::int32_t z = 0;
};

using RenderPlan = std::vector<RenderOp>;

// The visible elements, sorted by (zIndex, list position). Locked elements, images without a
// photo and empty texts stay in: their painters decide.
[[nodiscard]] RenderPlan sorted_plan(const std::vector<domain::album::SpreadElement>& elements);

// One op of the sorted plan, as the PDF writer chooses its slices.
struct ImageSummary {
    domain::album::BlendMode blend_mode = domain::album::BlendMode::Normal;
    friend bool operator==(const ImageSummary&, const ImageSummary&) = default;
};
struct ShapeSummary {
    domain::album::BlendMode blend_mode = domain::album::BlendMode::Normal;
    friend bool operator==(const ShapeSummary&, const ShapeSummary&) = default;
};
using OpSummary = std::variant<ImageSummary, const domain::album::TextElement*, ShapeSummary>;

// Position i is position i of the plan a render paints for the same list.
[[nodiscard]] std::vector<OpSummary> sorted_ops(const std::vector<domain::album::SpreadElement>& elements);

// Keeps plan[start'..end') with end' = min(end, size) and start' = min(start, end').
void slice_plan(RenderPlan& plan, std::optional<std::pair<std::size_t, std::size_t>> op_range);

// The photo ids of the image ops in op order, blank ids (empty once trimmed) left out;
// repeats stay.
[[nodiscard]] std::vector<std::string> photo_ids_in_use_order(const RenderPlan& plan);

// Photo id -> number of image ops showing it; only empty ids are left out (ids of spaces
// count, so they get their lookup in the loop).
[[nodiscard]] std::unordered_map<std::string, std::size_t> photo_use_counts(const RenderPlan& plan);

}  // namespace folio_harbor::rasterizer
