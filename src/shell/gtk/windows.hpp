#pragma once

// The application's two windows, built from rows of the window table: the main window (menu
// bar above its web view) and the launch card. Keeps what the shell asks of them later: which
// is which, whether one is full screen, the last pointer press (for window drags), and the
// routing of key presses to the page first.
//
// No frame of either window is lighter than its page: each window and web view has its page's
// ground colour before anything loads, the GTK theme is the dark one (the menu bar), and where
// a compositor runs a window can be shown unseen (transparent) until its page has painted; with
// none it is shown in its place at once, on its ground. Both carry the application's icon.

#include <functional>
#include <string>
#include <string_view>

#include "app_config/window_table.hpp"
#include "shell/gtk/web_host.hpp"

using GtkApplication = struct _GtkApplication;
using GtkWidget = struct _GtkWidget;
using GtkAccelGroup = struct _GtkAccelGroup;

namespace folio_harbor::shell::gtk {

// Holds a widget pointer that becomes null when the widget is destroyed.
class WeakWidget {
public:
    WeakWidget() = default;
    ~WeakWidget() { reset(); }
    WeakWidget(const WeakWidget&) = delete;
    WeakWidget& operator=(const WeakWidget&) = delete;
    void set(void* widget);
    void reset();
    void* get() const { return pointer_; }

private:
    void* pointer_ = nullptr;
};

enum class Unseen { No, Transparent };

struct WindowSlot {
    WeakWidget window;
    WeakWidget view;
    bool fullscreen = false;
    bool shown_once = false;
    Unseen unseen = Unseen::No;
    bool center = false;  // revealed in the middle of the screen

    GtkWidget* window_widget() const { return static_cast<GtkWidget*>(window.get()); }
    WebKitWebView* web_view() const { return static_cast<WebKitWebView*>(view.get()); }
};

// What the windows report to the rest of the shell; each runs on the main thread.
struct WindowEvents {
    // What the page of the window labelled so is told before it runs (a JSON object, see
    // WebHost::create_view).
    std::function<std::string(std::string_view label)> page_facts;
    // A window's close button: true keeps the window open.
    std::function<bool(GtkWidget* window)> close_requested;
    // The launch card's page finished loading.
    std::function<void()> card_loaded;
    // The main window was built (again): its menu bar goes into the top of `box`.
    std::function<void(GtkWidget* box, GtkAccelGroup* accelerators)> main_built;
};

class Windows {
public:
    Windows(GtkApplication* app, WebHost& host, WindowEvents events);
    ~Windows();
    Windows(const Windows&) = delete;
    Windows& operator=(const Windows&) = delete;

    // Builds the window of `row` and starts loading its page. A row to be shown at once is
    // shown unseen: the caller reveals it once its page has painted.
    void build(const config::WindowConfig& row);

    WindowSlot& main() { return main_; }
    WindowSlot& card() { return card_; }
    // The slot of a window label ("main", "splash"), or nullptr.
    WindowSlot* slot_for(std::string_view label);

    // True only when the main window exists and is not visible.
    bool main_hidden() const;
    // Un-minimises, shows and focuses the main window; the first time, unseen until painted where
    // a compositor runs, else at once, on its ground colour.
    void show_main();
    // Maps the window before its page has painted: unseen where a compositor runs, else in its
    // place on its ground colour.
    void show_unseen(WindowSlot& slot);
    // Makes a window shown unseen seen; nothing for any other.
    void reveal(WindowSlot& slot);
    // Reveals a window shown unseen once its page has painted, or after a while in any case.
    void reveal_when_painted(WindowSlot& slot);
    // True while the window is shown unseen.
    bool unseen(const WindowSlot& slot) const { return slot.unseen != Unseen::No; }
    void close_card();
    void set_main_title(const std::string& title);
    // Starts moving the window of `label` with the pointer of the last press on the main view.
    void start_drag(std::string_view label);
    // Destroys both windows without asking anyone; their signals no longer reach the shell.
    void destroy_all();

private:
    struct Signals;  // the GTK signal handlers

    // Moves the window to its place: the middle of the main window's work area when its row
    // says so, else the top left corner.
    void place(WindowSlot& slot);

    struct LastPress {
        unsigned button = 0;
        double x_root = 0;
        double y_root = 0;
        unsigned time = 0;
    };

    GtkApplication* app_;
    WebHost& host_;
    WindowEvents events_;
    WindowSlot main_;
    WindowSlot card_;
    LastPress last_press_;
};

}  // namespace folio_harbor::shell::gtk
