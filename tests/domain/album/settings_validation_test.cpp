// The settings check: its rules in order, at their bounds, first failure only.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "domain/album/create_album.hpp"
#include "domain/album/settings.hpp"

namespace folio_harbor::domain::album {
namespace {

// One row of the table: a single edit to otherwise passing settings, and the exact message it must
// lead to.
struct ValidationCase {
    std::string title;
    // Receives the test's own settings object by reference, so an edit never carries over into
    // another case.
    std::function<void(AlbumSettings&)> change;
    std::string expected;  // empty: passes
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ValidationCase. Without it a failing case would be printed as raw bytes instead of its title.
void PrintTo(const ValidationCase& c, std::ostream* os) { *os << c.title; }

// The numbers make the margin sums easy to follow: the page is 100 by 100, the safe area is zero,
// and half of the 20 mm gutter is 10. An outer safe area of 90 therefore reaches the page width
// exactly. The other fields keep their default values.
AlbumSettings page_of_100() {
    AlbumSettings s = default_album_settings();
    s.page_dimensions = {100.0, 100.0};
    s.safe_area = {0.0, 0.0, 0.0};
    s.gutter = {20.0};
    return s;
}

class SettingsValidation : public ::testing::TestWithParam<ValidationCase> {};

TEST_P(SettingsValidation, ReportsTheFirstFailingRule) {
    AlbumSettings settings = page_of_100();
    GetParam().change(settings);
    // Taken after the edit and compared again at the end, to show that validate() changes nothing.
    // Comparing the written text also works for the width that is not a number, since NaN is
    // unequal even to itself.
    const std::string before = write_settings_compact(settings);
    const auto result = settings.validate();
    if (GetParam().expected.empty()) {
        // The streamed part is evaluated only when the expectation fails, so error() is not called
        // on a result that has none.
        EXPECT_TRUE(result.has_value()) << result.error().message;
    } else {
        // Stops the test here when the settings wrongly pass, because the next line reads the
        // error.
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().message, GetParam().expected);
    }
    EXPECT_EQ(write_settings_compact(settings), before);
}

const std::string kName(kAlbumNameEmpty);
const std::string kCount(kPageCountRange);
const std::string kSize(kPageSizeRange);
const std::string kBleed(kBleedRange);
const std::string kSafe(kSafeAreaNegative);
const std::string kGutter(kGutterRange);
const std::string kExceed(kMarginsExceedPage);

// Test names come from the index because the titles contain spaces and signs that GoogleTest does
// not allow in names. Inserting a row renumbers the tests after it.
INSTANTIATE_TEST_SUITE_P(
    Rules, SettingsValidation,
    ::testing::Values(
        ValidationCase{"base settings pass", [](AlbumSettings&) {}, ""},
        ValidationCase{"one letter name", [](AlbumSettings& s) { s.name = "A"; }, ""},
        ValidationCase{"blank name", [](AlbumSettings& s) { s.name = "   "; }, kName},
        ValidationCase{"unicode blanks only", [](AlbumSettings& s) { s.name = "\u3000\u00A0\t"; }, kName},
        ValidationCase{"name with blanks around passes", [](AlbumSettings& s) { s.name = "  A  "; }, ""},
        ValidationCase{"empty name and page count 1: only the name",
                       [](AlbumSettings& s) {
                           // The empty name and the page count of 1 each break a rule, but only
                           // the name message is expected, which fixes the order of these two
                           // checks.
                           s.name = "";
                           s.page_count = 1;
                       },
                       kName},
        ValidationCase{"2 pages", [](AlbumSettings& s) { s.page_count = 2; }, ""},
        ValidationCase{"200 pages", [](AlbumSettings& s) { s.page_count = 200; }, ""},
        ValidationCase{"1 page", [](AlbumSettings& s) { s.page_count = 1; }, kCount},
        ValidationCase{"0 pages", [](AlbumSettings& s) { s.page_count = 0; }, kCount},
        ValidationCase{"201 pages", [](AlbumSettings& s) { s.page_count = 201; }, kCount},
        ValidationCase{"50 x 1000 page",
                       [](AlbumSettings& s) {
                           // Covers both inclusive bounds of the page size in one case. With a
                           // gutter of 10 the width sum is 0 + 5, well below 50, so no later rule
                           // interferes.
                           s.page_dimensions = {50.0, 1000.0};
                           s.gutter = {10.0};
                       },
                       ""},
        ValidationCase{"width 49.999", [](AlbumSettings& s) { s.page_dimensions.width_mm = 49.999; }, kSize},
        ValidationCase{"height 1000.001", [](AlbumSettings& s) { s.page_dimensions.height_mm = 1000.001; }, kSize},
        ValidationCase{"width not a number", [](AlbumSettings& s) { s.page_dimensions.width_mm = std::nan(""); },
                       kSize},
        ValidationCase{"page size before bleed",
                       [](AlbumSettings& s) {
                           // A height of 20 is below the minimum and a bleed of 99 is above its
                           // maximum, so both rules fail and the size is reported.
                           s.page_dimensions.height_mm = 20.0;
                           s.bleed.top_mm = 99.0;
                       },
                       kSize},
        ValidationCase{"bleed 50",
                       [](AlbumSettings& s) {
                           // 50 is still allowed. Top and bottom bleed add up to the full height
                           // of 100 and the settings pass, so bleed does not count towards the
                           // margin rule.
                           s.bleed = {50.0, 50.0, 50.0};
                       },
                       ""},
        ValidationCase{"bleed top 50.01", [](AlbumSettings& s) { s.bleed.top_mm = 50.01; }, kBleed},
        ValidationCase{"bleed outer negative", [](AlbumSettings& s) { s.bleed.outer_mm = -0.1; }, kBleed},
        ValidationCase{"safe area 0",
                       [](AlbumSettings& s) {
                           s.safe_area = {0.0, 0.0, 0.0};
                       },
                       ""},
        ValidationCase{"safe bottom -0.1", [](AlbumSettings& s) { s.safe_area.bottom_mm = -0.1; }, kSafe},
        ValidationCase{"gutter 0", [](AlbumSettings& s) { s.gutter.width_mm = 0.0; }, ""},
        ValidationCase{"gutter equal to the page width", [](AlbumSettings& s) { s.gutter.width_mm = 100.0; }, kGutter},
        ValidationCase{"gutter negative", [](AlbumSettings& s) { s.gutter.width_mm = -1.0; }, kGutter},
        ValidationCase{"safe outer 40 + half gutter 10 < 100", [](AlbumSettings& s) { s.safe_area.outer_mm = 40.0; },
                       ""},
        ValidationCase{"safe outer 90 + half gutter 10 = 100", [](AlbumSettings& s) { s.safe_area.outer_mm = 90.0; },
                       kExceed},
        ValidationCase{"safe top 50 + bottom 50 = height 100",
                       [](AlbumSettings& s) {
                           // The margins must stay strictly below the page: 50 + 50 equals the
                           // height of 100 and is refused, just as 90 + 20 / 2 equals the width in
                           // the case above.
                           s.safe_area.top_mm = 50.0;
                           s.safe_area.bottom_mm = 50.0;
                       },
                       kExceed},
        ValidationCase{"unit, orientation, colour and print are not checked",
                       [](AlbumSettings& s) {
                           // These four edits are made together, including a strength of High on a
                           // medium that is Off, and the settings still pass.
                           s.unit = MeasurementUnit::Inch;
                           s.orientation = AlbumOrientation::Vertical;
                           s.background_color = "not a colour";
                           s.print.output_sharpening = OutputSharpening{SharpenMedium::Off, SharpenStrength::High};
                       },
                       ""}),
    [](const ::testing::TestParamInfo<ValidationCase>& info) { return "case" + std::to_string(info.index); });

}  // namespace
}  // namespace folio_harbor::domain::album
