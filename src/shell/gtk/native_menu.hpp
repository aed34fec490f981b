#pragma once

// The native menu bar of the main window, built from the menu description, and kept in step
// with the interface (enabled and checked states, the tooltip of items not there yet, Open
// Recent, language).

#include <functional>
#include <memory>
#include <string>

#include "commands/shell_contract.hpp"
#include "shell/gtk/menu_description.hpp"

using GtkWidget = struct _GtkWidget;
using GtkAccelGroup = struct _GtkAccelGroup;

namespace folio_harbor::shell::gtk {

// The standard items a Linux menu bar has. The macOS application menu's Services, Hide Others
// and Show All have no counterpart here: the description leaves them out, and the bar would
// skip them.
enum class PredefinedAction {
    About,
    Hide,
    CloseWindow,
    Cut,
    Copy,
    Paste,
    Fullscreen,
    Minimize,
    Maximize,
    BringAllToFront
};

struct NativeMenuHandlers {
    std::function<void(const std::string& id)> item_activated;  // items with an id
    std::function<void(PredefinedAction)> predefined_activated;
};

class NativeMenu {
public:
    NativeMenu(const menu::Spec& spec, std::string application_name, NativeMenuHandlers handlers);
    ~NativeMenu();
    NativeMenu(const NativeMenu&) = delete;
    NativeMenu& operator=(const NativeMenu&) = delete;

    // Builds the bar in `language`; the widget is owned by the caller's container.
    GtkWidget* build(std::string_view language, GtkAccelGroup* accelerators);

    // Applies one state push; main thread.
    void apply_state(const commands::MenuState& state);
    // Relabels every item and adds or removes the beta-only items; main thread.
    void apply_language(std::string_view language);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace folio_harbor::shell::gtk
