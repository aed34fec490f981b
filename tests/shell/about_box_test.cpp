/*
 * Builds the About box with a name and a version, then reads both back through GTK's getters and
 * checks that the logo is 128 pixels square.
 */
#include <gtest/gtest.h>

#include <string>

#include "shell/gtk/app_icon.hpp"

// Run under a display (xvfb-run): the About box is a GTK window.
namespace folio_harbor::shell::gtk {
namespace {

TEST(AboutBox, ShowsTheIconAsItsLogoWithTheNameAndVersion) {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
    GtkWidget* about = new_about_dialog("Corvane", "1.4.2");
    // The dialog keeps ownership of the logo, so it is read before the destroy below and not
    // unreferenced.
    GdkPixbuf* logo = gtk_about_dialog_get_logo(GTK_ABOUT_DIALOG(about));
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(gdk_pixbuf_get_width(logo), 128);
    EXPECT_EQ(gdk_pixbuf_get_height(logo), 128);
    EXPECT_EQ(std::string(gtk_about_dialog_get_program_name(GTK_ABOUT_DIALOG(about))), "Corvane");
    EXPECT_EQ(std::string(gtk_about_dialog_get_version(GTK_ABOUT_DIALOG(about))), "1.4.2");
    gtk_widget_destroy(about);
}

}  // namespace
}  // namespace folio_harbor::shell::gtk
