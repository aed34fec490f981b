#include "shell/gtk/windows.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <fmt/format.h>

#include "shell/gtk/app_icon.hpp"
#include "shell/gtk/main_loop.hpp"
#include "shell/gtk/page_call.hpp"
#include "shell/gtk/window_grounds.hpp"
#include "shell/gtk/window_place.hpp"

namespace folio_harbor::shell::gtk {
namespace {

constexpr const char* kMainClass = "corvane-main";
constexpr unsigned kPaintTravelMs = 32;
// A page that never reports its paint (a stalled web process) still gets its window shown.
constexpr unsigned kRevealDeadlineMs = 4000;
constexpr const char* kCardClass = "corvane-card";

GdkRGBA rgba(Ground ground) { return GdkRGBA{ground.red / 255.0, ground.green / 255.0, ground.blue / 255.0, 1.0}; }

std::string css_colour(Ground ground) {
    return fmt::format("#{:02x}{:02x}{:02x}", ground.red, ground.green, ground.blue);
}

// Once per process: the windows' grounds, the dark theme (the menu bar), the icon.
void style_application_windows() {
    static bool done = false;
    if (done) return;
    done = true;
    if (GtkSettings* settings = gtk_settings_get_default()) {
        g_object_set(settings, "gtk-application-prefer-dark-theme", TRUE, nullptr);
    }
    GtkCssProvider* provider = gtk_css_provider_new();
    const std::string css =
        fmt::format("window.{} {{ background-color: {}; }} window.{} {{ background-color: {}; }}", kMainClass,
                    css_colour(kInterfaceGround), kCardClass, css_colour(kLaunchCardGround));
    gtk_css_provider_load_from_data(provider, css.c_str(), -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(provider);
    if (GList* icons = app_icon_list()) {
        gtk_window_set_default_icon_list(icons);
        g_list_free_full(icons, g_object_unref);
    }
}

bool composited(GtkWidget* window) { return gdk_screen_is_composited(gtk_widget_get_screen(window)) != FALSE; }

// The screen the main window uses: the one it is on once shown, else the primary one, else the
// first.
GdkMonitor* main_monitor(GtkWidget* main_window, GdkDisplay* display) {
    if (main_window != nullptr && gtk_widget_get_visible(main_window)) {
        if (GdkWindow* shown = gtk_widget_get_window(main_window)) {
            if (GdkMonitor* monitor = gdk_display_get_monitor_at_window(display, shown)) return monitor;
        }
    }
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    return monitor != nullptr ? monitor : gdk_display_get_monitor(display, 0);
}

PlaceRect work_area(GdkMonitor* monitor) {
    if (monitor == nullptr) return {};
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    return PlaceRect{area.x, area.y, area.width, area.height};
}

}  // namespace

void WeakWidget::set(void* widget) {
    reset();
    pointer_ = widget;
    if (pointer_ != nullptr) g_object_add_weak_pointer(G_OBJECT(pointer_), &pointer_);
}

void WeakWidget::reset() {
    if (pointer_ != nullptr) g_object_remove_weak_pointer(G_OBJECT(pointer_), &pointer_);
    pointer_ = nullptr;
}

struct Windows::Signals {
    static gboolean on_delete(GtkWidget* window, GdkEvent*, gpointer user) {
        auto* self = static_cast<Windows*>(user);
        return self->events_.close_requested && self->events_.close_requested(window) ? TRUE : FALSE;
    }

    static gboolean on_window_state(GtkWidget* window, GdkEventWindowState* event, gpointer user) {
        auto* self = static_cast<Windows*>(user);
        WindowSlot& slot = window == self->main_.window_widget() ? self->main_ : self->card_;
        slot.fullscreen = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
        return FALSE;
    }

    // The page gets key presses first, so text fields keep their editing chords; what it leaves
    // unhandled comes back to the menu's accelerators.
    static gboolean on_key_press(GtkWidget* window, GdkEventKey* event, gpointer) {
        GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
        if (focus != nullptr && WEBKIT_IS_WEB_VIEW(focus) && (event->state & (GDK_CONTROL_MASK | GDK_MOD1_MASK)) != 0) {
            if (gtk_window_propagate_key_event(GTK_WINDOW(window), event)) return TRUE;
        }
        return FALSE;
    }

    static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer user) {
        auto* self = static_cast<Windows*>(user);
        if (event->type == GDK_BUTTON_PRESS) {
            self->last_press_ = LastPress{event->button, event->x_root, event->y_root, event->time};
        }
        return FALSE;
    }

    static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer user) {
        auto* self = static_cast<Windows*>(user);
        if (event == WEBKIT_LOAD_FINISHED && view == self->card_.web_view() && self->events_.card_loaded) {
            self->events_.card_loaded();
        }
    }
};

Windows::Windows(GtkApplication* app, WebHost& host, WindowEvents events)
    : app_(app), host_(host), events_(std::move(events)) {}

Windows::~Windows() = default;

void Windows::build(const config::WindowConfig& row) {
    const bool is_main = row.label == config::kMainWindowLabel;
    GtkWidget* window = gtk_application_window_new(app_);
    GtkWindow* as_window = GTK_WINDOW(window);
    gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window), FALSE);
    gtk_window_set_title(as_window, std::string(row.title).c_str());
    PlaceSize size{static_cast<int>(row.size.width), static_cast<int>(row.size.height)};
    // Without a window manager nothing keeps the first size within a small screen.
    if (is_main) size = fit_to_work_area(size, work_area(main_monitor(nullptr, gtk_widget_get_display(window))));
    gtk_window_set_default_size(as_window, size.width, size.height);
    if (row.min_size) {
        GdkGeometry hints{};
        hints.min_width = static_cast<int>(row.min_size->width);
        hints.min_height = static_cast<int>(row.min_size->height);
        gtk_window_set_geometry_hints(as_window, nullptr, &hints, GDK_HINT_MIN_SIZE);
    }
    gtk_window_set_resizable(as_window, row.resizable);
    gtk_window_set_decorated(as_window, row.decorations);
    gtk_window_set_deletable(as_window, row.closable);
    gtk_window_set_keep_above(as_window, row.always_on_top);
    gtk_window_set_skip_taskbar_hint(as_window, row.skip_taskbar);
    gtk_window_set_skip_pager_hint(as_window, row.skip_taskbar);
    gtk_window_set_accept_focus(as_window, row.focusable);
    if (row.center) gtk_window_set_position(as_window, GTK_WIN_POS_CENTER);
    if (!is_main && !row.decorations) gtk_window_set_type_hint(as_window, GDK_WINDOW_TYPE_HINT_SPLASHSCREEN);

    bool see_through = false;
    if (row.transparent) {
        GdkScreen* screen = gtk_widget_get_screen(window);
        GdkVisual* visual = gdk_screen_get_rgba_visual(screen);
        if (visual != nullptr && gdk_screen_is_composited(screen)) {
            gtk_widget_set_visual(window, visual);
            gtk_widget_set_app_paintable(window, TRUE);
            see_through = true;
        }
    }
    const std::string facts = events_.page_facts ? events_.page_facts(row.label) : std::string("{}");
    WebKitWebView* view = host_.create_view(row.label, see_through, facts);
    if (!see_through) {
        gtk_style_context_add_class(gtk_widget_get_style_context(window), is_main ? kMainClass : kCardClass);
        const GdkRGBA ground = rgba(is_main ? kInterfaceGround : kLaunchCardGround);
        webkit_web_view_set_background_color(view, &ground);
    }
    // The page's web process starts now and comes up while the rest of the window is made.
    host_.load_page(view, row.url);
    WindowSlot& slot = is_main ? main_ : card_;
    slot.fullscreen = false;
    slot.shown_once = false;
    slot.unseen = Unseen::No;
    slot.center = row.center;
    if (is_main) {
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        gtk_box_pack_end(GTK_BOX(box), GTK_WIDGET(view), TRUE, TRUE, 0);
        gtk_container_add(GTK_CONTAINER(window), box);
        GtkAccelGroup* accelerators = gtk_accel_group_new();
        gtk_window_add_accel_group(as_window, accelerators);
        g_object_unref(accelerators);
        g_signal_connect(window, "key-press-event", G_CALLBACK(&Signals::on_key_press), this);
        g_signal_connect(view, "button-press-event", G_CALLBACK(&Signals::on_button_press), this);
        host_.set_automation_view(view);
        if (events_.main_built) events_.main_built(box, accelerators);
    } else {
        gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
        g_signal_connect(view, "load-changed", G_CALLBACK(&Signals::on_load_changed), this);
    }
    g_signal_connect(window, "delete-event", G_CALLBACK(&Signals::on_delete), this);
    g_signal_connect(window, "window-state-event", G_CALLBACK(&Signals::on_window_state), this);
    slot.window.set(window);
    slot.view.set(view);
    gtk_widget_show_all(gtk_bin_get_child(GTK_BIN(window)));
    if (row.visible) show_unseen(slot);
}

WindowSlot* Windows::slot_for(std::string_view label) {
    if (label == config::kMainWindowLabel) return &main_;
    if (label == config::kSplashWindowLabel) return &card_;
    return nullptr;
}

bool Windows::main_hidden() const {
    GtkWidget* window = main_.window_widget();
    return window != nullptr && !gtk_widget_get_visible(window);
}

void Windows::show_main() {
    GtkWidget* window = main_.window_widget();
    if (window == nullptr) return;
    style_application_windows();
    if (!main_.shown_once && composited(window)) {
        show_unseen(main_);
        reveal_when_painted(main_);
        return;
    }
    main_.shown_once = true;
    // Shown and in front with the focus already (the interface ends the launch card after the
    // window came up): presenting it again would only raise it over its own open menu, where
    // no window manager keeps the menu above.
    if (gtk_widget_get_visible(window) && gtk_window_is_active(GTK_WINDOW(window))) return;
    gtk_window_deiconify(GTK_WINDOW(window));
    gtk_widget_show(window);
    gtk_window_present(GTK_WINDOW(window));
}

void Windows::show_unseen(WindowSlot& slot) {
    GtkWidget* window = slot.window_widget();
    if (window == nullptr) return;
    // Before the first window is mapped, and no sooner: switching the theme costs tens of
    // milliseconds on the main thread, which would hold back the second page's load and the
    // answers to the first page's web process as it comes up.
    style_application_windows();
    slot.shown_once = true;
    if (composited(window)) {
        slot.unseen = Unseen::Transparent;
        gtk_widget_set_opacity(window, 0.0);
    } else {
        // Without a compositor a page paints only on a screen, so the window goes to its place at
        // once and shows its page's ground until the first frame: held off the screen until its
        // page had loaded, it showed nothing for seconds on a busy machine.
        place(slot);
    }
    gtk_widget_show(window);
}

void Windows::place(WindowSlot& slot) {
    GtkWidget* window = slot.window_widget();
    if (window == nullptr) return;
    gint x = 0, y = 0, width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(window), &width, &height);
    if (slot.center) {
        const PlaceRect area = work_area(main_monitor(main_.window_widget(), gtk_widget_get_display(window)));
        const PlaceRect place = centred_in(area, PlaceSize{width, height});
        x = place.x;
        y = place.y;
    }
    gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_NONE);
    gtk_window_move(GTK_WINDOW(window), x, y);
}

void Windows::reveal_when_painted(WindowSlot& slot) {
    WebKitWebView* view = slot.web_view();
    if (view == nullptr || !unseen(slot)) return;
    // The painted frame still has to travel from the web process to the window.
    after_next_paint(view, [this, &slot] { post_to_main_after(kPaintTravelMs, [this, &slot] { reveal(slot); }); });
    post_to_main_after(kRevealDeadlineMs, [this, &slot] { reveal(slot); });
}

void Windows::reveal(WindowSlot& slot) {
    GtkWidget* window = slot.window_widget();
    const bool unseen = slot.unseen != Unseen::No;
    slot.unseen = Unseen::No;
    if (window == nullptr || !unseen) return;
    gtk_widget_set_opacity(window, 1.0);
    gtk_window_present(GTK_WINDOW(window));
}

void Windows::close_card() {
    if (GtkWidget* window = card_.window_widget()) gtk_window_close(GTK_WINDOW(window));
}

void Windows::set_main_title(const std::string& title) {
    if (GtkWidget* window = main_.window_widget()) gtk_window_set_title(GTK_WINDOW(window), title.c_str());
}

void Windows::start_drag(std::string_view label) {
    WindowSlot* slot = slot_for(label);
    GtkWidget* window = slot != nullptr ? slot->window_widget() : nullptr;
    if (window == nullptr || last_press_.time == 0) return;
    gtk_window_begin_move_drag(GTK_WINDOW(window), static_cast<gint>(last_press_.button),
                               static_cast<gint>(last_press_.x_root), static_cast<gint>(last_press_.y_root),
                               last_press_.time);
}

void Windows::destroy_all() {
    for (WindowSlot* slot : {&card_, &main_}) {
        if (GtkWidget* window = slot->window_widget()) {
            g_signal_handlers_disconnect_by_data(window, this);
            gtk_widget_destroy(window);
        }
    }
}

}  // namespace folio_harbor::shell::gtk
