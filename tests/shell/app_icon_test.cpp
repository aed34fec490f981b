#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "shell/gtk/app_icon.hpp"

namespace folio_harbor::shell::gtk {
namespace {

struct Rgba {
    int r, g, b, a;
};

// The pixel at a point given as a fraction of the picture's side.
Rgba at(GdkPixbuf* picture, double fx, double fy) {
    const int size = gdk_pixbuf_get_width(picture);
    const int x = static_cast<int>(fx * size);
    const int y = static_cast<int>(fy * size);
    const guchar* p = gdk_pixbuf_get_pixels(picture) + y * gdk_pixbuf_get_rowstride(picture) + x * 4;
    return {p[0], p[1], p[2], p[3]};
}

TEST(AppIcon, EverySizeShowsTheMarkOnItsTile) {
    // The carried sizes, one between two of them, and one above the largest.
    for (int size : {16, 24, 32, 48, 64, 128, 256, 512}) {
        SCOPED_TRACE(size);
        auto picture = app_icon(size);
        ASSERT_TRUE(picture.has_value()) << picture.error();
        EXPECT_EQ(gdk_pixbuf_get_width(*picture), size);
        EXPECT_EQ(gdk_pixbuf_get_height(*picture), size);
        ASSERT_TRUE(gdk_pixbuf_get_has_alpha(*picture));
        ASSERT_EQ(gdk_pixbuf_get_n_channels(*picture), 4);

        const Rgba corner = at(*picture, 0.0, 0.0);    // outside the rounded tile
        const Rgba ground = at(*picture, 0.5, 0.5);    // the tile between the two corners
        const Rgba light = at(*picture, 0.47, 0.27);   // the upper-left corner's top arm
        const Rgba accent = at(*picture, 0.56, 0.75);  // the lower-right corner's bottom arm
        EXPECT_EQ(corner.a, 0);
        EXPECT_EQ(ground.a, 255);
        EXPECT_LT(ground.r + ground.g + ground.b, 3 * 48);
        EXPECT_EQ(light.a, 255);
        EXPECT_GT(light.r, 200);
        EXPECT_GT(light.g, 200);
        EXPECT_GT(light.b, 190);
        EXPECT_EQ(accent.a, 255);
        EXPECT_GT(accent.r, 180);
        EXPECT_LT(accent.b, 100);
        EXPECT_GT(accent.r - accent.b, 100);
        g_object_unref(*picture);
    }
}

TEST(AppIcon, TheWindowListHoldsEveryCarriedSizeSmallestFirst) {
    GList* list = app_icon_list();
    std::vector<int> widths;
    for (GList* item = list; item; item = item->next) widths.push_back(gdk_pixbuf_get_width(GDK_PIXBUF(item->data)));
    g_list_free_full(list, g_object_unref);
    EXPECT_EQ(widths, std::vector<int>(kAppIconSizes.begin(), kAppIconSizes.end()));
}

}  // namespace
}  // namespace folio_harbor::shell::gtk
