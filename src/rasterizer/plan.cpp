/*
 * Turns an element list into the ordered ops that painting walks, and derives slices, summaries
 * and photo lists from them. The ops hold pointers into the caller's list, so that list must
 * outlive the plan and must not be changed or reallocated meanwhile. sorted_ops goes through
 * sorted_plan, which is what keeps its positions equal to the plan's.
 */
#include "rasterizer/plan.hpp"

#include <algorithm>

#include "text/white_space.hpp"

namespace folio_harbor::rasterizer {
namespace {

using domain::album::ImageElement;
using domain::album::ShapeElement;
using domain::album::TextElement;

// Null for texts, shapes and images without a photo id. The result points into the element itself,
// so it lives as long as the element list.
const std::string* image_photo_id(const RenderOp& op) {
    const auto* image = std::get_if<ImageOp>(&op.kind);
    if (image == nullptr || !image->element->photo_id) {
        return nullptr;
    }
    return &*image->element->photo_id;
}

}  // namespace

RenderPlan sorted_plan(const std::vector<domain::album::SpreadElement>& elements) {
    RenderPlan plan;
    const std::vector<std::size_t> order = domain::album::paint_order(elements);
    plan.reserve(order.size());
    for (const std::size_t i : order) {
        const auto& element = elements[i];
        // The empty ImageOp is a placeholder that one of the branches below replaces.
        RenderOp op{.element_index = i, .kind = ImageOp{}, .z = domain::album::element_z_index(element)};
        if (const auto* image = std::get_if<ImageElement>(&element)) {
            op.kind = ImageOp{.element = image};
        } else if (const auto* text = std::get_if<TextElement>(&element)) {
            op.kind = text;
        } else {
            op.kind = &std::get<ShapeElement>(element);
        }
        plan.push_back(op);
    }
    return plan;
}

std::vector<OpSummary> sorted_ops(const std::vector<domain::album::SpreadElement>& elements) {
    std::vector<OpSummary> out;
    // The plan is a temporary; each summary takes a blend mode or an element pointer from it, so
    // nothing refers to the plan afterwards.
    for (const RenderOp& op : sorted_plan(elements)) {
        if (const auto* image = std::get_if<ImageOp>(&op.kind)) {
            out.emplace_back(ImageSummary{image->element->blend_mode});
        } else if (const auto* text = std::get_if<const TextElement*>(&op.kind)) {
            out.emplace_back(*text);
        } else {
            out.emplace_back(ShapeSummary{std::get<const ShapeElement*>(op.kind)->blend_mode});
        }
    }
    return out;
}

void slice_plan(RenderPlan& plan, std::optional<std::pair<std::size_t, std::size_t>> op_range) {
    if (!op_range) {
        return;
    }
    // Limiting the end first and then the start to that end makes any range valid. For five ops,
    // (3, 9) keeps the last two, while (7, 9) and (4, 2) leave none.
    const std::size_t end = std::min(op_range->second, plan.size());
    const std::size_t start = std::min(op_range->first, end);
    // The tail goes first, because erasing the head would shift the position of end.
    plan.erase(plan.begin() + static_cast<std::ptrdiff_t>(end), plan.end());
    plan.erase(plan.begin(), plan.begin() + static_cast<std::ptrdiff_t>(start));
}

std::vector<std::string> photo_ids_in_use_order(const RenderPlan& plan) {
    std::vector<std::string> ids;
    for (const RenderOp& op : plan) {
        const std::string* id = image_photo_id(op);
        // Trimming only decides whether the id is blank; the id is stored untrimmed, so it still
        // matches the element's own.
        if (id != nullptr && !folio_harbor::text::trim_white_space(*id).empty()) {
            ids.push_back(*id);
        }
    }
    return ids;
}

std::unordered_map<std::string, std::size_t> photo_use_counts(const RenderPlan& plan) {
    std::unordered_map<std::string, std::size_t> counts;
    for (const RenderOp& op : plan) {
        const std::string* id = image_photo_id(op);
        if (id != nullptr && !id->empty()) {
            ++counts[*id];
        }
    }
    return counts;
}

}  // namespace folio_harbor::rasterizer
