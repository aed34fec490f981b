#pragma once

// The menu description (resources/menuBar.json) as a tree, read strictly, and the decisions
// made from it without any GUI: the native ids, the label keys, the editing actions, where a
// click goes, and the accelerator chords.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace folio_harbor::shell::gtk::menu {

struct Node {
    std::optional<std::string> id;
    std::optional<std::string> label;
    std::optional<std::string> shortcut;
    std::optional<std::string> keys;
    std::optional<std::string> native;
    std::optional<std::string> predefined;
    bool separator = false;
    bool check = false;
    bool dynamic = false;
    bool beta_only = false;
    std::optional<std::vector<Node>> items;
};

struct Spec {
    std::string why;
    std::vector<Node> menus;
};

// Reads a description: one object of `why` and `menus`; unknown or repeated keys, wrong types
// and trailing text are errors (the message carries the line and column).
std::expected<Spec, std::string> parse_spec(std::string_view text);

// The description carried in the program, read on first use. A defective one stops the
// program with a message naming menuBar.json.
const Spec& spec();

// Every node of `nodes`, each before its descendants.
std::vector<const Node*> visit(const std::vector<Node>& nodes);

// The reserved native ids of the Help and Window menus.
inline constexpr std::string_view kHelpMenuId = "__corvane_help_menu__";
inline constexpr std::string_view kWindowMenuId = "__corvane_window_menu__";

// "help" and "window" become the reserved ids; every other id stays as it is.
std::string native_id(std::string_view id);

enum class NodeKind { Separator, Predefined, Submenu, Check, Plain, Nothing };
NodeKind kind_of(const Node& node);

// (native id, label key) of every node with an id and a label and no `predefined`, in order.
std::vector<std::pair<std::string, std::string>> labels(const Spec& spec);

// The editing selector of the first node carrying `id`, if that node has one.
std::optional<std::string> native_action(const Spec& spec, std::string_view id);

inline constexpr std::string_view kRecentPrefix = "file.recent.";
inline constexpr std::string_view kRecentMenuId = "file.recent";
inline constexpr std::string_view kRecentAllId = "file.recent.all";
inline constexpr std::size_t kMaxRecent = 8;

enum class RouteKind { Native, Command, Ignored };
struct MenuRoute {
    RouteKind kind = RouteKind::Ignored;
    std::string selector;  // for Native
    friend bool operator==(const MenuRoute&, const MenuRoute&) = default;
};

enum class TextFocus { Absent, Present };

// Where a click on `id` goes: the focused text field's editing action, the interface, or nowhere.
MenuRoute route(const Spec& spec, std::string_view id, TextFocus focus);

// The language of a code: exactly one of the six two-letter codes, else "en".
std::string_view language_from_code(std::string_view code);
// Spanish, Russian, German and French.
bool is_beta_language(std::string_view language);

// A chord of the description ("Shift+Cmd+S", "Cmd+,") read for GTK: Cmd stands for Ctrl; the
// key is a GDK key name ("s", "comma", "bracketright").
struct Chord {
    std::string key;
    bool control = false;
    bool shift = false;
    bool alt = false;
    friend bool operator==(const Chord&, const Chord&) = default;
};
std::optional<Chord> parse_chord(std::string_view keys);

}  // namespace folio_harbor::shell::gtk::menu
