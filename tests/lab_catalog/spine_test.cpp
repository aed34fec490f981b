// Spine widths from formula and table rules: rounding, clamping, sheets and the failures.

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "lab_catalog/spine.hpp"

namespace folio_harbor::lab_catalog::spine {
namespace {

// The width grows by 4 mm over 20 pages, or 0.2 mm a page, so 21 pages give 8.2 and 33 give 8 + 13
// * 0.2 = 10.6.
SpineTable carried(bool clamp = true) {
    return {
        SpineUnit::Pages, SpineTableMode::Linear, {{20, 8.0}, {40, 12.0}, {60, 16.0}, {80, 20.0}, {100, 24.0}}, clamp};
}

// The caliper is the sheet thickness that a formula multiplies by. The table cases pass 0.
struct Case {
    std::string name;
    SpineRule rule;
    std::uint64_t pages;
    double caliper;
    std::optional<double> width;  // none: out of range
};

TEST(SpineWidth, FollowsTheRuleForEachForm) {
    // A step table takes the first entry whose key is not below the count: 20 gives 8.0 and 21
    // already gives 12.0. Counts under the first key thus have a width even without clamping;
    // counts past the last key do not.
    const SpineTable step{SpineUnit::Pages, SpineTableMode::Step, {{20, 8.0}, {40, 12.0}}, false};
    SpineTable step_clamped = step;
    step_clamped.clamp = true;
    // Linear results are rounded to one decimal: 5 + 10 / 30 = 5.33 gives 5.3. Step widths stay as
    // listed. Sheets are pages halved and rounded up, so 41 pages are 21 sheets. The formula adds
    // board and allowance and rounds up to the next multiple: 21 * 0.3 + 3 + 1 = 10.3 becomes
    // 10.5, or 11 in whole steps. In the tolerance row, 3 * 0.1 lands just above 0.3 in floating
    // point and must not be pushed up to 0.4.
    const Case cases[] = {
        {"20 pages", carried(), 20, 0, 8.0},
        {"21 pages", carried(), 21, 0, 8.2},
        {"30 pages", carried(), 30, 0, 10.0},
        {"31 pages", carried(), 31, 0, 10.2},
        {"33 pages", carried(), 33, 0, 10.6},
        {"100 pages", carried(), 100, 0, 24.0},
        {"below, clamped", carried(), 10, 0, 8.0},
        {"above, clamped", carried(), 120, 0, 24.0},
        {"below, not clamped", carried(false), 10, 0, std::nullopt},
        {"above, not clamped", carried(false), 120, 0, std::nullopt},
        {"one decimal", SpineTable{SpineUnit::Pages, SpineTableMode::Linear, {{10, 5.0}, {40, 6.0}}, false}, 20, 0,
         5.3},
        {"10.025 rounds down", SpineTable{SpineUnit::Pages, SpineTableMode::Linear, {{20, 8.0}, {40, 12.05}}, false},
         30, 0, 10.0},
        {"step at key", step, 20, 0, 8.0},
        {"step past key", step, 21, 0, 12.0},
        {"step below first", step, 10, 0, 8.0},
        {"step above last", step, 41, 0, std::nullopt},
        {"step above last, clamped", step_clamped, 41, 0, 12.0},
        {"step unrounded", SpineTable{SpineUnit::Pages, SpineTableMode::Step, {{20, 8.25}}, false}, 20, 0, 8.25},
        {"sheets of 41 pages", SpineTable{SpineUnit::Sheets, SpineTableMode::Step, {{20, 1.0}, {21, 2.0}}, false}, 41,
         0, 2.0},
        {"sheets of 40 pages", SpineTable{SpineUnit::Sheets, SpineTableMode::Step, {{20, 1.0}, {21, 2.0}}, false}, 40,
         0, 1.0},
        {"empty table", SpineTable{SpineUnit::Pages, SpineTableMode::Linear, {}, true}, 20, 0, std::nullopt},
        {"formula 40 pages", SpineFormula{3.0, 1.0, 0.5}, 40, 0.3, 10.0},
        {"formula 41 pages", SpineFormula{3.0, 1.0, 0.5}, 41, 0.3, 10.5},
        {"formula 41 pages by 1", SpineFormula{3.0, 1.0, 1.0}, 41, 0.3, 11.0},
        {"formula 0 pages", SpineFormula{3.0, 1.0, 0.5}, 0, 0.3, 4.0},
        {"formula tolerance", SpineFormula{0, 0, 0.1}, 6, 0.1, 0.3},
    };
    for (const Case& c : cases) {
        const auto width = spine_width_mm(c.rule, c.pages, c.caliper);
        if (c.width) {
            ASSERT_TRUE(width) << c.name;
            // Allows for a few units in the last place, since the widths come from floating-point
            // arithmetic.
            EXPECT_DOUBLE_EQ(*width, *c.width) << c.name;
        } else {
            ASSERT_FALSE(width) << c.name;
            EXPECT_EQ(width.error().kind(), CatalogError::Kind::SpineOutOfRange) << c.name;
            // The error keeps the page count as it was asked for.
            EXPECT_EQ(width.error().page_count(), c.pages) << c.name;
        }
    }
}

TEST(SpineWidth, OutOfRangeNamesThePageCountInItsReply) {
    // reply_text() puts the code "cover.spine_out_of_range" before the sentence, while message()
    // below returns the sentence alone.
    EXPECT_EQ(spine_width_mm(carried(false), 120, 0).error().reply_text(),
              "cover.spine_out_of_range: 120 pages is outside the spine rule");
    EXPECT_EQ(CatalogError::spine_out_of_range(0).message(), "0 pages is outside the spine rule");
}

}  // namespace
}  // namespace folio_harbor::lab_catalog::spine
