/*
 * Puts the native menu bar into the main window and turns activated items into work on the window,
 * on its web view or in the interface. The bar needs two things that may arrive in either order:
 * the box from attach() and the NativeMenu from install(). put_into_window() does nothing until
 * both are there. From then on NativeMenu calls back into on_item() for items with an id and into
 * on_predefined() for the standard ones.
 */
#include "shell/gtk/menu_bar.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "i18n/i18n.hpp"
#include "shell/gtk/app_icon.hpp"
#include "shell/gtk/menu_description.hpp"

namespace folio_harbor::shell::gtk {

MenuBar::MenuBar(Windows& windows, ProgramInfo program, MenuBarActions actions)
    : windows_(windows), program_(std::move(program)), actions_(std::move(actions)) {}

MenuBar::~MenuBar() = default;

void MenuBar::attach(GtkWidget* box, GtkAccelGroup* accelerators, std::string_view language) {
    box_.set(box);
    accelerators_ = accelerators;
    // Without a menu yet, the box and the accelerator group are just remembered, and install()
    // finishes the job.
    if (menu_) put_into_window(language);
}

void MenuBar::install(std::string_view language) {
    NativeMenuHandlers handlers;
    handlers.item_activated = [this](const std::string& id) { on_item(id); };
    handlers.predefined_activated = [this](PredefinedAction action) { on_predefined(action); };
    // menu::spec() lives until the program ends, so the reference that NativeMenu keeps to it
    // stays valid.
    menu_ = std::make_unique<NativeMenu>(menu::spec(), program_.name, std::move(handlers));
    put_into_window(language);
}

void MenuBar::put_into_window(std::string_view language) {
    auto* box = static_cast<GtkWidget*>(box_.get());
    if (box == nullptr || !menu_) return;
    GtkWidget* bar = menu_->build(language, accelerators_);
    gtk_box_pack_start(GTK_BOX(box), bar, FALSE, FALSE, 0);
    gtk_widget_show_all(bar);
    windows_.set_main_title(i18n::text(language, "window.title"));
}

void MenuBar::apply_state(const commands::MenuState& state) {
    if (menu_) menu_->apply_state(state);
}

void MenuBar::apply_language(std::string_view language) {
    windows_.set_main_title(i18n::text(language, "window.title"));
    if (menu_) menu_->apply_language(language);
}

void MenuBar::on_item(const std::string& id) {
    // Quit is taken out before routing, so it does not reach actions_.command, whatever the
    // description says about this id.
    if (id == "app.quit") {
        if (actions_.quit) actions_.quit();
        return;
    }
    // The flag is atomic because set_text_focus() may run on another thread. For a node whose
    // native is "copy:", a click while a text field has focus gives Native; without focus it gives
    // Command.
    const menu::MenuRoute route =
        menu::route(menu::spec(), id, text_focus_.load() ? menu::TextFocus::Present : menu::TextFocus::Absent);
    switch (route.kind) {
        case menu::RouteKind::Native: run_editing_selector(route.selector); break;
        case menu::RouteKind::Command:
            if (actions_.command) actions_.command(id);
            break;
        case menu::RouteKind::Ignored: break;
    }
}

// Maps a selector of the description to the name of a WebKit editing command. A selector outside
// the table, or a main window without a web view, leaves the click without effect.
void MenuBar::run_editing_selector(std::string_view selector) {
    WebKitWebView* view = windows_.main().web_view();
    if (view == nullptr) return;
    const char* command = selector == "undo:"        ? "Undo"
                          : selector == "redo:"      ? "Redo"
                          : selector == "delete:"    ? "Delete"
                          : selector == "selectAll:" ? WEBKIT_EDITING_COMMAND_SELECT_ALL
                          : selector == "cut:"       ? WEBKIT_EDITING_COMMAND_CUT
                          : selector == "copy:"      ? WEBKIT_EDITING_COMMAND_COPY
                          : selector == "paste:"     ? WEBKIT_EDITING_COMMAND_PASTE
                                                     : nullptr;
    if (command != nullptr) webkit_web_view_execute_editing_command(view, command);
}

void MenuBar::on_predefined(PredefinedAction action) {
    GtkWidget* window = windows_.main().window_widget();
    WebKitWebView* view = windows_.main().web_view();
    switch (action) {
        case PredefinedAction::About: {
            GtkWidget* about = new_about_dialog(program_.name.c_str(), program_.version.c_str());
            // With no main window the dialog still opens, just without a parent.
            if (window) gtk_window_set_transient_for(GTK_WINDOW(about), GTK_WINDOW(window));
            // Whatever the response, it destroys the dialog; no pointer to it is kept here.
            g_signal_connect(about, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
            gtk_widget_show(about);
            break;
        }
        case PredefinedAction::CloseWindow:
            // gtk_window_close() acts like the title bar's close button, so a delete-event handler
            // can still refuse.
            if (window) gtk_window_close(GTK_WINDOW(window));
            break;
        case PredefinedAction::Cut:
            if (view) webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_CUT);
            break;
        case PredefinedAction::Copy:
            if (view) webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_COPY);
            break;
        case PredefinedAction::Paste:
            if (view) webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_PASTE);
            break;
        case PredefinedAction::Fullscreen:
            if (window)
                windows_.main().fullscreen ? gtk_window_unfullscreen(GTK_WINDOW(window))
                                           : gtk_window_fullscreen(GTK_WINDOW(window));
            break;
        case PredefinedAction::Hide:
        case PredefinedAction::Minimize:
            if (window) gtk_window_iconify(GTK_WINDOW(window));
            break;
        case PredefinedAction::Maximize:
            if (window)
                gtk_window_is_maximized(GTK_WINDOW(window)) ? gtk_window_unmaximize(GTK_WINDOW(window))
                                                            : gtk_window_maximize(GTK_WINDOW(window));
            break;
        case PredefinedAction::BringAllToFront:
            if (window) gtk_window_present(GTK_WINDOW(window));
            break;
    }
}

}  // namespace folio_harbor::shell::gtk
