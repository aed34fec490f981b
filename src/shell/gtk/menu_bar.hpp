#pragma once

// The main window's menu bar and what its items do: an item of the interface goes to the page
// as "menu-command", an editing item acts on the focused text field when there is one, the
// standard items (About, Close, Minimize, Full Screen, ...) act on the window, Quit asks the
// close guard.

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "commands/shell_contract.hpp"
#include "shell/gtk/native_menu.hpp"
#include "shell/gtk/windows.hpp"

namespace folio_harbor::shell::gtk {

struct MenuBarActions {
    std::function<void()> quit;                          // Quit: guarded
    std::function<void(const std::string& id)> command;  // an item of the interface
};

struct ProgramInfo {
    std::string name;
    std::string version;
};

class MenuBar {
public:
    MenuBar(Windows& windows, ProgramInfo program, MenuBarActions actions);
    ~MenuBar();

    // The main window was built: the bar goes into the top of `box` (now when the bar exists).
    void attach(GtkWidget* box, GtkAccelGroup* accelerators, std::string_view language);
    // Builds the bar in `language` and puts it into the main window.
    void install(std::string_view language);

    // Main thread.
    void apply_state(const commands::MenuState& state);
    void apply_language(std::string_view language);
    // Any thread.
    void set_text_focus(bool focus) { text_focus_.store(focus); }

private:
    void put_into_window(std::string_view language);
    void on_item(const std::string& id);
    void on_predefined(PredefinedAction action);
    void run_editing_selector(std::string_view selector);

    Windows& windows_;
    ProgramInfo program_;
    MenuBarActions actions_;
    std::unique_ptr<NativeMenu> menu_;
    WeakWidget box_;
    GtkAccelGroup* accelerators_ = nullptr;
    std::atomic<bool> text_focus_{false};
};

}  // namespace folio_harbor::shell::gtk
