/*
 * Builds the GTK menu bar from the description and keeps its items in step with the program's
 * state and language. Each item made from a node carries its id and kind as object data, and later
 * updates walk the live widgets and match on those ids instead of keeping a separate table of
 * items. Activation signals lead to the two handlers given at construction. build() has to come
 * first: until then, and again once the bar is destroyed, apply_state() and apply_language()
 * return without effect.
 */
#include "shell/gtk/native_menu.hpp"

#include <gtk/gtk.h>

#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "i18n/i18n.hpp"

namespace folio_harbor::shell::gtk {
namespace {

constexpr const char* kIdKey = "corvane-menu-id";
constexpr const char* kKindKey = "corvane-menu-kind";

// One standard item: `name` is matched against a node's `predefined`, and `standard_title` is the
// text for a node without a label, except for About.
struct PredefinedKind {
    std::string_view name;
    PredefinedAction action;
    std::string_view standard_title;
    // Whether the bar binds the item's chord. The clipboard items leave theirs to the page, whose
    // text fields and editing handle them, so that no press acts twice.
    bool bound;
};

constexpr PredefinedKind kPredefined[] = {
    {"about", PredefinedAction::About, "About", false},
    {"hide", PredefinedAction::Hide, "Hide", true},
    {"closeWindow", PredefinedAction::CloseWindow, "Close", true},
    {"cut", PredefinedAction::Cut, "Cut", false},
    {"copy", PredefinedAction::Copy, "Copy", false},
    {"paste", PredefinedAction::Paste, "Paste", false},
    {"fullscreen", PredefinedAction::Fullscreen, "Full Screen", true},
    {"minimize", PredefinedAction::Minimize, "Minimize", true},
    {"maximize", PredefinedAction::Maximize, "Zoom", false},
    {"bringAllToFront", PredefinedAction::BringAllToFront, "Bring All to Front", false},
};

// Null for a widget that was never tagged, such as the separator in the recent list. The text
// belongs to the item and goes away with it.
const char* item_id(GtkWidget* item) { return static_cast<const char*>(g_object_get_data(G_OBJECT(item), kIdKey)); }

// An untagged widget reads as 0, which is Separator, so the id has to be checked for null first to
// tell the two apart.
menu::NodeKind item_kind(GtkWidget* item) {
    return static_cast<menu::NodeKind>(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), kKindKey)));
}

// The id is copied because a string_view need not end in a zero; g_free releases the copy when the
// item goes or is tagged again.
void tag_item(GtkWidget* item, std::string_view id, menu::NodeKind kind) {
    g_object_set_data_full(G_OBJECT(item), kIdKey, g_strndup(id.data(), id.size()), g_free);
    g_object_set_data(G_OBJECT(item), kKindKey, GINT_TO_POINTER(static_cast<int>(kind)));
}

// Returns a snapshot, so a caller may remove children while looping over it. g_list_free() frees
// the list cells, not the widgets.
std::vector<GtkWidget*> children_of(GtkWidget* shell) {
    std::vector<GtkWidget*> out;
    GList* list = gtk_container_get_children(GTK_CONTAINER(shell));
    for (GList* l = list; l != nullptr; l = l->next) out.push_back(GTK_WIDGET(l->data));
    g_list_free(list);
    return out;
}

// Every item of the bar, each submenu's descendants before the submenu itself.
void walk(GtkWidget* shell, std::vector<GtkWidget*>& out) {
    for (GtkWidget* child : children_of(shell)) {
        if (!GTK_IS_MENU_ITEM(child)) continue;
        if (GtkWidget* sub = gtk_menu_item_get_submenu(GTK_MENU_ITEM(child))) walk(sub, out);
        out.push_back(child);
    }
}

}  // namespace

// The state behind NativeMenu. Its address is the user data of the connected signals and holds the
// weak pointer to the bar, so it has to stay in one place while the bar exists.
struct NativeMenu::Impl {
    Impl(const menu::Spec& s, std::string name, NativeMenuHandlers h)
        : spec(s), application_name(std::move(name)), handlers(std::move(h)) {}

    const menu::Spec& spec;
    std::string application_name;
    NativeMenuHandlers handlers;
    GtkWidget* bar = nullptr;  // weak: owned by its container
    GtkAccelGroup* accelerators = nullptr;
    // Guards predefined_labels, which build_node() fills, build() clears and apply_language()
    // reads.
    std::mutex predefined_mutex;
    std::vector<std::pair<std::string, std::string>> predefined_labels;  // (native id, label key)
    // Not reset by build(), so a generated id is not handed out again after a rebuild.
    unsigned predefined_counter = 0;
    std::string language;                     // of the labels
    std::unordered_set<std::string> not_yet;  // ids whose screen is not there yet

    // The "not yet" tooltip on the items that are not there yet, in the labels' language.
    void apply_tooltips() {
        const std::string tip = i18n::text(language, "shell.notYet");
        for (GtkWidget* item : all_items()) {
            const char* id = item_id(item);
            if (id == nullptr) continue;
            // A null text removes the tooltip, so an item whose id has left the set loses its old
            // one.
            gtk_widget_set_tooltip_text(item, not_yet.contains(id) ? tip.c_str() : nullptr);
        }
    }

    static void on_item(GtkMenuItem* item, gpointer user) {
        auto* self = static_cast<Impl*>(user);
        if (const char* id = item_id(GTK_WIDGET(item)); id != nullptr && self->handlers.item_activated) {
            self->handlers.item_activated(id);
        }
    }

    static void on_predefined(GtkMenuItem* item, gpointer user) {
        auto* self = static_cast<Impl*>(user);
        // The action was stored on the item by build_node(), so the generated id need not be taken
        // apart.
        const auto action =
            static_cast<PredefinedAction>(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), "corvane-action")));
        if (self->handlers.predefined_activated) self->handlers.predefined_activated(action);
    }

    // Binds the chord to the item's "activate" signal, so a key press takes the same path as a
    // click. "Shift+Cmd+S" becomes the key "s" with the Control and Shift masks. A chord that
    // cannot be read, or a key name unknown to GDK, leaves the item without a shortcut but still
    // usable.
    void add_accelerator(GtkWidget* item, const std::optional<std::string>& keys) {
        if (!keys || accelerators == nullptr) return;
        auto chord = menu::parse_chord(*keys);
        if (!chord) return;
        const guint keyval = gdk_keyval_from_name(chord->key.c_str());
        if (keyval == GDK_KEY_VoidSymbol || keyval == 0) return;
        int modifiers = 0;
        if (chord->control) modifiers |= GDK_CONTROL_MASK;
        if (chord->shift) modifiers |= GDK_SHIFT_MASK;
        if (chord->alt) modifiers |= GDK_MOD1_MASK;
        gtk_widget_add_accelerator(item, "activate", accelerators, keyval, static_cast<GdkModifierType>(modifiers),
                                   GTK_ACCEL_VISIBLE);
    }

    // Makes the widget for one node and, for a submenu, for its descendants. Null means that the
    // node has no item here: a beta node in another language, an unknown predefined name or a node
    // of kind Nothing. Callers skip null. `accelerators` must be set before the call.
    GtkWidget* build_node(const menu::Node& node, std::string_view language) {
        if (node.beta_only && !menu::is_beta_language(language)) return nullptr;
        const std::string title = node.label ? i18n::text(language, *node.label) : std::string();
        switch (menu::kind_of(node)) {
            case menu::NodeKind::Separator: {
                GtkWidget* item = gtk_separator_menu_item_new();
                tag_item(item, "", menu::NodeKind::Separator);
                return item;
            }
            case menu::NodeKind::Predefined: {
                const PredefinedKind* kind = nullptr;
                for (const auto& candidate : kPredefined) {
                    if (candidate.name == *node.predefined) kind = &candidate;
                }
                if (kind == nullptr) return nullptr;
                // The node's own label wins. Without one, About is followed by the application
                // name, and the others take the title from the table.
                const std::string shown =
                    node.label ? title
                               : (kind->action == PredefinedAction::About ? "About " + application_name
                                                                          : std::string(kind->standard_title));
                GtkWidget* item = gtk_menu_item_new_with_label(shown.c_str());
                // The counter keeps ids apart when the same predefined name occurs twice, for
                // example "predefined.copy.3" and "predefined.copy.9".
                const std::string native =
                    "predefined." + std::string(kind->name) + "." + std::to_string(predefined_counter++);
                tag_item(item, native, menu::NodeKind::Predefined);
                g_object_set_data(G_OBJECT(item), "corvane-action", GINT_TO_POINTER(static_cast<int>(kind->action)));
                g_signal_connect(item, "activate", G_CALLBACK(on_predefined), this);
                if (kind->bound) add_accelerator(item, node.keys);
                // Just labelled items are recorded for translation; the others keep their first
                // title when the language changes.
                if (node.label) {
                    std::lock_guard lock(predefined_mutex);
                    predefined_labels.emplace_back(native, *node.label);
                }
                return item;
            }
            case menu::NodeKind::Submenu: {
                GtkWidget* item = gtk_menu_item_new_with_label(title.c_str());
                tag_item(item, menu::native_id(*node.id), menu::NodeKind::Submenu);
                GtkWidget* submenu = gtk_menu_new();
                if (accelerators != nullptr) gtk_menu_set_accel_group(GTK_MENU(submenu), accelerators);
                for (const auto& child : *node.items) {
                    if (GtkWidget* built = build_node(child, language))
                        gtk_menu_shell_append(GTK_MENU_SHELL(submenu), built);
                }
                gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), submenu);
                return item;
            }
            case menu::NodeKind::Check:
            case menu::NodeKind::Plain: {
                const bool check = menu::kind_of(node) == menu::NodeKind::Check;
                GtkWidget* item = check ? gtk_check_menu_item_new_with_label(title.c_str())
                                        : gtk_menu_item_new_with_label(title.c_str());
                tag_item(item, *node.id, menu::kind_of(node));
                add_accelerator(item, node.keys);
                g_signal_connect(item, "activate", G_CALLBACK(on_item), this);
                return item;
            }
            case menu::NodeKind::Nothing: break;
        }
        return nullptr;
    }

    // Collected afresh on each call because recent and beta items come and go. The list is empty
    // once the bar is gone.
    std::vector<GtkWidget*> all_items() const {
        std::vector<GtkWidget*> out;
        if (bar != nullptr) walk(bar, out);
        return out;
    }

    GtkWidget* find_item(std::string_view id) const {
        for (GtkWidget* item : all_items()) {
            if (const char* own = item_id(item); own != nullptr && id == own) return item;
        }
        return nullptr;
    }

    // Replaces the entries of the recent submenu but keeps the "file.recent.all" item. With ten
    // names, eight items appear, "file.recent.0" to "file.recent.7", then a separator and the kept
    // item. With no names, the kept item stands alone.
    void rebuild_recent(const std::vector<std::string>& recent) {
        GtkWidget* holder = find_item(menu::kRecentMenuId);
        if (holder == nullptr) return;
        GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(holder));
        if (submenu == nullptr) return;
        GtkWidget* kept = nullptr;
        for (GtkWidget* child : children_of(submenu)) {
            if (const char* id = item_id(child); id != nullptr && std::string_view(id) == menu::kRecentAllId)
                kept = child;
        }
        // Removal drops the submenu's reference, which may be the last one; this extra reference
        // keeps the item alive until it has been appended again.
        if (kept != nullptr) g_object_ref(kept);
        for (GtkWidget* child : children_of(submenu)) gtk_container_remove(GTK_CONTAINER(submenu), child);
        for (std::size_t j = 0; j < recent.size() && j < menu::kMaxRecent; ++j) {
            GtkWidget* item = gtk_menu_item_new_with_label(recent[j].c_str());
            // With mnemonics off, an underscore in a name such as "my_notes" is shown as it is.
            gtk_label_set_use_underline(GTK_LABEL(gtk_bin_get_child(GTK_BIN(item))), FALSE);
            tag_item(item, std::string(menu::kRecentPrefix) + std::to_string(j), menu::NodeKind::Plain);
            g_signal_connect(item, "activate", G_CALLBACK(on_item), this);
            gtk_menu_shell_append(GTK_MENU_SHELL(submenu), item);
        }
        if (!recent.empty()) gtk_menu_shell_append(GTK_MENU_SHELL(submenu), gtk_separator_menu_item_new());
        if (kept != nullptr) {
            gtk_menu_shell_append(GTK_MENU_SHELL(submenu), kept);
            g_object_unref(kept);
        }
        // The new items start hidden, so they need this to appear.
        gtk_widget_show_all(submenu);
    }
};

NativeMenu::NativeMenu(const menu::Spec& spec, std::string application_name, NativeMenuHandlers handlers)
    : impl_(std::make_unique<Impl>(spec, std::move(application_name), std::move(handlers))) {}

NativeMenu::~NativeMenu() = default;

GtkWidget* NativeMenu::build(std::string_view language, GtkAccelGroup* accelerators) {
    {
        // These labels belong to the items of an earlier build; the nodes built below register
        // their own.
        std::lock_guard lock(impl_->predefined_mutex);
        impl_->predefined_labels.clear();
    }
    // Set before the loop because build_node() reads it when it binds shortcuts.
    impl_->accelerators = accelerators;
    impl_->language = std::string(language);
    GtkWidget* bar = gtk_menu_bar_new();
    for (const auto& top : impl_->spec.menus) {
        // A top entry without `items` gets no menu, while one with an empty list gets an empty
        // menu.
        if (!top.items) continue;
        // A top menu without a label carries the application's name.
        const std::string title = top.label ? i18n::text(language, *top.label) : impl_->application_name;
        GtkWidget* item = gtk_menu_item_new_with_label(title.c_str());
        tag_item(item, menu::native_id(top.id.value_or("")), menu::NodeKind::Submenu);
        GtkWidget* submenu = gtk_menu_new();
        if (accelerators != nullptr) gtk_menu_set_accel_group(GTK_MENU(submenu), accelerators);
        for (const auto& child : *top.items) {
            if (GtkWidget* built = impl_->build_node(child, language))
                gtk_menu_shell_append(GTK_MENU_SHELL(submenu), built);
        }
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), submenu);
        gtk_menu_shell_append(GTK_MENU_SHELL(bar), item);
    }
    impl_->bar = bar;
    // GTK sets `bar` to null when the widget goes away, for instance with its window, and the null
    // checks in the other methods depend on that.
    g_object_add_weak_pointer(G_OBJECT(bar), reinterpret_cast<gpointer*>(&impl_->bar));
    return bar;
}

// Applies a partial update: an id that the state does not mention keeps its sensitivity, check
// mark and pending mark.
void NativeMenu::apply_state(const commands::MenuState& state) {
    if (impl_->bar == nullptr) return;
    // Done before the loop, so that `enabled` entries for ids such as "file.recent.0" reach the
    // new items.
    if (state.recent) impl_->rebuild_recent(*state.recent);
    for (GtkWidget* item : impl_->all_items()) {
        const char* id = item_id(item);
        if (id == nullptr) continue;
        const menu::NodeKind kind = item_kind(item);
        // Standard items and separators are not driven by the state.
        if (kind == menu::NodeKind::Predefined || kind == menu::NodeKind::Separator) continue;
        if (auto it = state.enabled.find(id); it != state.enabled.end()) gtk_widget_set_sensitive(item, it->second);
        if (kind == menu::NodeKind::Check) {
            if (auto it = state.checked.find(id); it != state.checked.end()) {
                // Setting a check item also emits "activate". Without the block, an update from
                // the program would be reported through on_item() as if the user had clicked.
                g_signal_handlers_block_by_func(item, reinterpret_cast<gpointer>(&Impl::on_item), impl_.get());
                gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), it->second);
                g_signal_handlers_unblock_by_func(item, reinterpret_cast<gpointer>(&Impl::on_item), impl_.get());
            }
        }
    }
    if (!state.not_yet.empty()) {
        // The map holds changes, not the whole set: true adds an id, false removes it, and the
        // rest stay from earlier calls.
        for (const auto& [id, pending] : state.not_yet) {
            if (pending) {
                impl_->not_yet.insert(id);
            } else {
                impl_->not_yet.erase(id);
            }
        }
        impl_->apply_tooltips();
    }
}

void NativeMenu::apply_language(std::string_view language) {
    if (impl_->bar == nullptr) return;
    impl_->language = std::string(language);
    // Maps the id on the widget to its translation key, joining the description's labels with
    // those recorded for predefined items.
    std::unordered_map<std::string, std::string> keys;
    for (auto& [id, key] : menu::labels(impl_->spec)) keys.insert_or_assign(id, key);
    {
        std::lock_guard lock(impl_->predefined_mutex);
        for (const auto& [id, key] : impl_->predefined_labels) keys.insert_or_assign(id, key);
    }
    for (GtkWidget* item : impl_->all_items()) {
        const char* id = item_id(item);
        if (id == nullptr) continue;
        // Items without a key, such as recent files, keep their text.
        if (auto it = keys.find(id); it != keys.end()) {
            gtk_menu_item_set_label(GTK_MENU_ITEM(item), i18n::text(language, it->second).c_str());
        }
    }
    // Adds or removes the beta entries that sit directly in a top menu. Going from "en" to "de"
    // builds them, "de" to "fr" finds them present and leaves them, and "fr" to "tr" removes them.
    const bool beta = menu::is_beta_language(language);
    for (const auto& top : impl_->spec.menus) {
        if (!top.id || !top.items) continue;
        GtkWidget* holder = impl_->find_item(menu::native_id(*top.id));
        if (holder == nullptr) continue;
        GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(holder));
        if (submenu == nullptr) continue;
        for (const auto& child : *top.items) {
            if (!child.beta_only || !child.id) continue;
            GtkWidget* present = nullptr;
            for (GtkWidget* existing : children_of(submenu)) {
                if (const char* id = item_id(existing); id != nullptr && *child.id == id) present = existing;
            }
            if (beta && present == nullptr) {
                if (GtkWidget* built = impl_->build_node(child, language)) {
                    gtk_menu_shell_append(GTK_MENU_SHELL(submenu), built);
                    gtk_widget_show_all(built);
                }
            } else if (!beta && present != nullptr) {
                gtk_container_remove(GTK_CONTAINER(submenu), present);
            }
        }
    }
    // Comes last so that entries added above get their tooltip too, in the new language.
    impl_->apply_tooltips();
}

}  // namespace folio_harbor::shell::gtk
