// The first size of the main window on small screens, and where the launch card is centred.
#include "shell/gtk/window_place.hpp"

#include <gtest/gtest.h>

namespace folio_harbor::shell::gtk {
namespace {

TEST(WindowPlace, TheMainWindowIsCutToTheWorkAreaOnlyWhereItIsSmaller) {
    struct Case {
        PlaceRect work;
        PlaceSize expected;
    };
    const Case cases[] = {
        {{0, 0, 1280, 800}, {1280, 800}},   // Xvfb's screen, no panel
        {{0, 27, 1366, 741}, {1366, 741}},  // a laptop with a top panel
        {{0, 0, 1920, 1050}, {1440, 900}},  // room enough: the size stays
        {{0, 0, 1600, 860}, {1440, 860}},   // one side only
        {{0, 0, 0, 0}, {1440, 900}},        // no work area known
    };
    for (const Case& c : cases) {
        const PlaceSize got = fit_to_work_area({1440, 900}, c.work);
        EXPECT_EQ(got.width, c.expected.width) << c.work.width << "x" << c.work.height;
        EXPECT_EQ(got.height, c.expected.height) << c.work.width << "x" << c.work.height;
    }
}

TEST(WindowPlace, CentresInTheAreaOfItsScreenAndNeverAboveOrLeftOfIt) {
    const PlaceRect card = centred_in({1920, 0, 1280, 800}, {480, 300});
    EXPECT_EQ(card.x, 1920 + 400);
    EXPECT_EQ(card.y, 250);
    const PlaceRect large = centred_in({0, 27, 800, 600}, {1000, 700});
    EXPECT_EQ(large.x, 0);
    EXPECT_EQ(large.y, 27);
}

}  // namespace
}  // namespace folio_harbor::shell::gtk
