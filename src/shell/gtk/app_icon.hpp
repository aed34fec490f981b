#pragma once

// The application's icon, carried inside the program so that the windows and the About box show
// it whether or not the desktop's icon theme holds an installed copy.

#include <gtk/gtk.h>

#include <array>
#include <expected>
#include <string>

namespace folio_harbor::shell::gtk {

// The sizes carried, in pixels, smallest first.
inline constexpr std::array<int, 6> kAppIconSizes{16, 32, 48, 64, 128, 256};

// A new reference to the icon at `size` × `size` pixels: the carried picture of that size, else
// the smallest larger one scaled down (the largest one for a size above every carried one).
// The error names the size whose carried picture did not decode.
std::expected<GdkPixbuf*, std::string> app_icon(int size);

// Every carried size, smallest first, for gtk_window_set_icon_list(); free it with
// g_list_free_full(list, g_object_unref). Sizes that did not decode are left out.
GList* app_icon_list();

// An About box for `name` and `version`, with the carried icon as its logo (the installed theme
// icon of the same name when it did not decode).
GtkWidget* new_about_dialog(const char* name, const char* version);

}  // namespace folio_harbor::shell::gtk
