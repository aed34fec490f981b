/*
 * Decodes PNG pictures linked into the program as C symbols and hands them out as pixbufs. One
 * table pairs a pixel size with its bytes and length; decode turns a row into a pixbuf the caller
 * owns, app_icon picks a row and scales it when needed, and the icon list and the About box are
 * built on these two. Decoded pictures are not cached, so a repeated call decodes again.
 */
#include "shell/gtk/app_icon.hpp"

#include <fmt/format.h>

extern "C" {
extern const char corvane_icon_png_16[];
extern const unsigned long corvane_icon_png_16_size;
extern const char corvane_icon_png_32[];
extern const unsigned long corvane_icon_png_32_size;
extern const char corvane_icon_png_48[];
extern const unsigned long corvane_icon_png_48_size;
extern const char corvane_icon_png_64[];
extern const unsigned long corvane_icon_png_64_size;
extern const char corvane_icon_png_128[];
extern const unsigned long corvane_icon_png_128_size;
extern const char corvane_icon_png_256[];
extern const unsigned long corvane_icon_png_256_size;
}

namespace folio_harbor::shell::gtk {

namespace {

struct CarriedPng {
    int size;
    const char* bytes;
    // Held by reference, so the length is read when a picture is decoded and not when the table is
    // built.
    const unsigned long& length;
};

const std::array<CarriedPng, kAppIconSizes.size()>& carried() {
    // The rows must stay smallest first: app_icon takes the first one that is large enough and
    // falls back on the last.
    static const std::array<CarriedPng, kAppIconSizes.size()> pictures{{
        {16, corvane_icon_png_16, corvane_icon_png_16_size},
        {32, corvane_icon_png_32, corvane_icon_png_32_size},
        {48, corvane_icon_png_48, corvane_icon_png_48_size},
        {64, corvane_icon_png_64, corvane_icon_png_64_size},
        {128, corvane_icon_png_128, corvane_icon_png_128_size},
        {256, corvane_icon_png_256, corvane_icon_png_256_size},
    }};
    return pictures;
}

std::expected<GdkPixbuf*, std::string> decode(const CarriedPng& png) {
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("png", nullptr);
    if (!loader) return std::unexpected(fmt::format("the {} px icon: no PNG loader", png.size));
    const bool written =
        gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(png.bytes), png.length, nullptr);
    // Closed even after a failed write, because a GdkPixbufLoader has to be closed before its last
    // reference goes.
    const bool closed = gdk_pixbuf_loader_close(loader, nullptr);
    GdkPixbuf* picture = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    // The loader owns the pixbuf it returns, so a reference is taken before the loader is
    // released.
    if (picture) g_object_ref(picture);
    g_object_unref(loader);
    if (!picture) return std::unexpected(fmt::format("the {} px icon does not decode", png.size));
    return picture;
}

}  // namespace

std::expected<GdkPixbuf*, std::string> app_icon(int size) {
    const auto& pictures = carried();
    // A size of 24 picks the 32 px picture and shrinks it; 512 finds no row large enough, keeps
    // the 256 px one and enlarges it.
    const CarriedPng* source = &pictures.back();
    for (const CarriedPng& png : pictures) {
        if (png.size >= size) {
            source = &png;
            break;
        }
    }
    auto picture = decode(*source);
    if (!picture || source->size == size) return picture;
    GdkPixbuf* scaled = gdk_pixbuf_scale_simple(*picture, size, size, GDK_INTERP_HYPER);
    // Released before the result is checked, so a failed scaling does not leak the decoded
    // picture.
    g_object_unref(*picture);
    if (!scaled) return std::unexpected(fmt::format("the {} px icon could not be scaled to {} px", source->size, size));
    return scaled;
}

GList* app_icon_list() {
    GList* list = nullptr;
    for (const CarriedPng& png : carried()) {
        if (auto picture = decode(png)) list = g_list_append(list, *picture);
    }
    return list;
}

GtkWidget* new_about_dialog(const char* name, const char* version) {
    GtkWidget* about = gtk_about_dialog_new();
    gtk_about_dialog_set_program_name(GTK_ABOUT_DIALOG(about), name);
    gtk_about_dialog_set_version(GTK_ABOUT_DIALOG(about), version);
    if (auto logo = app_icon(128)) {
        gtk_about_dialog_set_logo(GTK_ABOUT_DIALOG(about), *logo);
        g_object_unref(*logo);
    } else {
        // Without a logo of its own the dialog shows the theme's "missing image" picture; the
        // installed theme icon is the next best.
        gtk_about_dialog_set_logo_icon_name(GTK_ABOUT_DIALOG(about), "com.corvane.mac");
    }
    return about;
}

}  // namespace folio_harbor::shell::gtk
