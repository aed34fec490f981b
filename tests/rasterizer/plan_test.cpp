// The render plan: which elements are painted in which order, the slices callers cut, and
// the photo ids the element loop prefetches and counts.

#include <gtest/gtest.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "rasterizer/plan.hpp"

namespace folio_harbor::rasterizer_plan_test {
namespace {

using namespace rasterizer;
using domain::album::BlendMode;
using domain::album::ImageElement;
using domain::album::ShapeElement;
using domain::album::SpreadElement;
using domain::album::TextElement;

ImageElement image(int z, std::optional<std::string> photo = std::nullopt, bool visible = true) {
    ImageElement e;
    e.z_index = z;
    e.photo_id = std::move(photo);
    e.visible = visible;
    return e;
}

// Reduces a plan to positions in the input list, which stay the same however the plan is sorted or
// cut.
std::vector<std::size_t> order_of(const RenderPlan& plan) {
    std::vector<std::size_t> out;
    for (const RenderOp& op : plan) {
        out.push_back(op.element_index);
    }
    return out;
}

TEST(RenderPlan, SortsByZThenListOrderAndLeavesOutHiddenElements) {
    struct Case {
        const char* name;
        std::vector<SpreadElement> elements;
        std::vector<std::size_t> want;
    };
    ImageElement locked = image(0);
    locked.locked = true;
    // Equal z values keep list order, so z 2, 1, 1 is painted as 1, 2, 0. Positions are not
    // renumbered when an element is left out: with element 0 hidden, the rest are still 1 and 2.
    const Case cases[] = {
        {"z 2,1,1", {image(2), image(1), image(1)}, {1, 2, 0}},
        {"negative z first", {image(0), image(-5), image(7), image(-5)}, {1, 3, 0, 2}},
        {"hidden left out, locked kept", {image(0, "a", false), locked, image(1)}, {1, 2}},
        {"empty", {}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(order_of(sorted_plan(c.elements)), c.want) << c.name;
    }
}

TEST(RenderPlan, SummariesMatchThePlanPositions) {
    ShapeElement shape;
    shape.z_index = 2;
    ImageElement img = image(0);
    img.blend_mode = BlendMode::Multiply;
    TextElement text;
    text.z_index = 1;
    text.id = "t";
    ImageElement hidden = image(1, std::nullopt, false);
    // The z values 2, 0, 1 and a hidden 1 give three ops in the order image, text, shape, so each
    // summary has to be found at its sorted position.
    const std::vector<SpreadElement> elements = {shape, img, text, hidden};
    const std::vector<OpSummary> ops = sorted_ops(elements);
    ASSERT_EQ(ops.size(), 3u);
    EXPECT_EQ(std::get<ImageSummary>(ops[0]).blend_mode, BlendMode::Multiply);
    // The text op points into the caller's list instead of holding a copy. That list must stay
    // alive and unmoved while the ops are in use.
    EXPECT_EQ(std::get<const TextElement*>(ops[1]), &std::get<TextElement>(elements[2]));
    EXPECT_EQ(std::get<ShapeSummary>(ops[2]).blend_mode, BlendMode::Normal);
}

TEST(RenderPlan, SlicesClampToThePlan) {
    const std::vector<SpreadElement> elements = {image(0), image(1), image(2), image(3), image(4)};
    struct Case {
        std::optional<std::pair<std::size_t, std::size_t>> range;
        std::vector<std::size_t> want;
    };
    // Ranges are half open, so {1, 3} keeps ops 1 and 2. An end past the plan is cut to 5, and a
    // start past the end or a reversed pair gives an empty plan. No range at all means the whole
    // plan, unlike {0, 0}, which keeps nothing.
    const Case cases[] = {
        {std::nullopt, {0, 1, 2, 3, 4}},
        {std::pair<std::size_t, std::size_t>{2, 100}, {2, 3, 4}},
        {std::pair<std::size_t, std::size_t>{7, 9}, {}},
        {std::pair<std::size_t, std::size_t>{0, 0}, {}},
        {std::pair<std::size_t, std::size_t>{3, 1}, {}},
        {std::pair<std::size_t, std::size_t>{1, 3}, {1, 2}},
    };
    for (const Case& c : cases) {
        RenderPlan plan = sorted_plan(elements);
        slice_plan(plan, c.range);
        EXPECT_EQ(order_of(plan), c.want);
    }
}

TEST(RenderPlan, PrefetchListSkipsBlankIdsButCountsSpaces) {
    TextElement text;
    // Here p1 appears twice on purpose, and three elements bring nothing to load: an empty id, a
    // text, and an image without a photo.
    const std::vector<SpreadElement> elements = {
        image(0, "p1"), image(1, ""), image(2, "   "), text, image(4), image(5, "p2"), image(6, "p1"),
    };
    const RenderPlan plan = sorted_plan(elements);
    // Repeats stay in the list, in painting order. The id of three spaces is left out here but is
    // still counted below, so the two results cannot be derived from one another.
    EXPECT_EQ(photo_ids_in_use_order(plan), (std::vector<std::string>{"p1", "p2", "p1"}));
    const std::unordered_map<std::string, std::size_t> want = {{"p1", 2}, {"p2", 1}, {"   ", 1}};
    EXPECT_EQ(photo_use_counts(plan), want);
}

}  // namespace
}  // namespace folio_harbor::rasterizer_plan_test
