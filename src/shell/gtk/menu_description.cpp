/*
 * Turns the embedded menu JSON into a tree of nodes and answers questions about that tree without
 * touching GTK. Parsing runs from read_spec() through read_nodes() and read_node(), which call
 * each other for nested items and stop at the first error. spec() parses once and shares the
 * result. The lookups, labels(), native_action() and route(), all go through visit(), so they
 * agree on document order. Language codes and shortcut chords are handled by separate functions
 * that need no tree.
 */
#include "shell/gtk/menu_description.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "json/error.hpp"
#include "json/text_reader.hpp"
#include "text/ascii_case.hpp"

extern "C" {
// The text comes with an explicit size, so nothing here relies on a terminating zero.
extern const char corvane_menu_bar_json[];
extern const unsigned long corvane_menu_bar_json_size;
}

namespace folio_harbor::shell::gtk::menu {
namespace {

// The position of a key is its case number in read_node(), so a change of order here needs the
// same change in that switch.
constexpr std::array<std::string_view, 11> kNodeKeys = {
    "id", "label", "shortcut", "keys", "native", "predefined", "separator", "check", "dynamic", "betaOnly", "items"};
constexpr std::array<std::string_view, 2> kSpecKeys = {"why", "menus"};

// Reads a string or null. Step::end means that a null was consumed, which clears `out`; otherwise
// a string must follow.
bool read_optional_string(json::Reader& reader, std::optional<std::string>& out) {
    const json::Step step = reader.read_null_if_present();
    if (step == json::Step::failed) return false;
    if (step == json::Step::end) {
        out.reset();
        return true;
    }
    std::string text;
    if (!reader.read_string(text, "a string")) return false;
    out = std::move(text);
    return true;
}

// Declared ahead because read_nodes() and read_node() call each other.
bool read_node(json::Reader& reader, Node& node, int depth);

// Reads an array of nodes. A failure after begin_array() abandons the array opened here;
// read_node() has by then abandoned its own object, so each level gives up just what it opened.
bool read_nodes(json::Reader& reader, std::vector<Node>& nodes, int depth) {
    if (!reader.begin_array("a sequence")) return false;
    for (;;) {
        const json::Step step = reader.next_element();
        if (step == json::Step::end) break;
        if (step == json::Step::failed) {
            reader.abandon_container(json::ValueKind::array);
            return false;
        }
        Node child;
        if (!read_node(reader, child, depth + 1)) {
            reader.abandon_container(json::ValueKind::array);
            return false;
        }
        nodes.push_back(std::move(child));
    }
    return reader.end_array();
}

bool read_node(json::Reader& reader, Node& node, int depth) {
    // Bounds the recursion. read_spec() starts read_nodes() at 0, so top menus have depth 1 and
    // their items depth 2; depth 16 is still read and depth 17 fails.
    if (depth > 16) {
        reader.fail_here("menu nodes nested too deeply");
        return false;
    }
    if (!reader.begin_object("struct Node")) return false;
    std::array<bool, kNodeKeys.size()> seen{};
    for (;;) {
        std::string_view key;
        const json::Step step = reader.next_key(key);
        if (step == json::Step::end) break;
        if (step == json::Step::failed) {
            reader.abandon_container(json::ValueKind::object);
            return false;
        }
        // The array size stands for "not found", since valid indexes end one below it.
        std::size_t index = kNodeKeys.size();
        for (std::size_t i = 0; i < kNodeKeys.size(); ++i) {
            if (kNodeKeys[i] == key) index = i;
        }
        if (index == kNodeKeys.size()) {
            reader.fail_here(json::messages::unknown_field(key, kNodeKeys.data(), kNodeKeys.size()));
            reader.abandon_container(json::ValueKind::object);
            return false;
        }
        if (seen[index]) {
            reader.fail_here(json::messages::duplicate_field(key));
            reader.abandon_container(json::ValueKind::object);
            return false;
        }
        seen[index] = true;
        bool ok = true;
        switch (index) {
            case 0: ok = read_optional_string(reader, node.id); break;
            case 1: ok = read_optional_string(reader, node.label); break;
            case 2: ok = read_optional_string(reader, node.shortcut); break;
            case 3: ok = read_optional_string(reader, node.keys); break;
            case 4: ok = read_optional_string(reader, node.native); break;
            case 5: ok = read_optional_string(reader, node.predefined); break;
            case 6: ok = reader.read_bool(node.separator, "a boolean"); break;
            case 7: ok = reader.read_bool(node.check, "a boolean"); break;
            case 8: ok = reader.read_bool(node.dynamic, "a boolean"); break;
            case 9: ok = reader.read_bool(node.beta_only, "a boolean"); break;
            default: {
                // A null leaves `items` unset, while an empty array sets it to an empty list. The
                // difference matters: kind_of() calls a node with an id and an empty list a
                // submenu.
                const json::Step null_step = reader.read_null_if_present();
                if (null_step == json::Step::failed) {
                    ok = false;
                } else if (null_step == json::Step::item) {
                    std::vector<Node> children;
                    ok = read_nodes(reader, children, depth);
                    if (ok) node.items = std::move(children);
                }
            }
        }
        if (!ok) {
            reader.abandon_container(json::ValueKind::object);
            return false;
        }
    }
    return reader.end_object();
}

bool read_spec(json::Reader& reader, Spec& spec) {
    if (!reader.begin_object("struct Spec")) return false;
    std::array<bool, kSpecKeys.size()> seen{};
    for (;;) {
        std::string_view key;
        const json::Step step = reader.next_key(key);
        if (step == json::Step::end) break;
        if (step == json::Step::failed) {
            reader.abandon_container(json::ValueKind::object);
            return false;
        }
        // These numbers follow the order of kSpecKeys, which the check for missing keys also
        // indexes.
        const std::size_t index = key == "why" ? 0 : key == "menus" ? 1 : kSpecKeys.size();
        if (index == kSpecKeys.size()) {
            reader.fail_here(json::messages::unknown_field(key, kSpecKeys.data(), kSpecKeys.size()));
            reader.abandon_container(json::ValueKind::object);
            return false;
        }
        if (seen[index]) {
            reader.fail_here(json::messages::duplicate_field(key));
            reader.abandon_container(json::ValueKind::object);
            return false;
        }
        seen[index] = true;
        const bool ok = index == 0 ? reader.read_string(spec.why, "a string") : read_nodes(reader, spec.menus, 0);
        if (!ok) {
            reader.abandon_container(json::ValueKind::object);
            return false;
        }
    }
    // Both top-level keys are required. A node has no such check, so an empty object is a valid
    // node, and kind_of() reports it as Nothing.
    for (std::size_t i = 0; i < kSpecKeys.size(); ++i) {
        if (!seen[i]) {
            reader.fail(json::messages::missing_field(kSpecKeys[i]));
            reader.abandon_container(json::ValueKind::object);
            return false;
        }
    }
    return reader.end_object();
}

}  // namespace

std::expected<Spec, std::string> parse_spec(std::string_view text) {
    json::TextReader reader(text);
    Spec spec;
    if (!read_spec(reader, spec) || !reader.finish()) return std::unexpected(reader.error().message());
    return spec;
}

// The static is initialised once, even with several threads calling, and is not changed
// afterwards. Node pointers that visit() takes from it therefore stay valid until the program
// ends.
const Spec& spec() {
    static const Spec parsed = [] {
        auto result = parse_spec(std::string_view(corvane_menu_bar_json, corvane_menu_bar_json_size));
        if (!result) {
            std::fprintf(stderr, "menuBar.json is defective: %s\n", result.error().c_str());
            std::abort();
        }
        return std::move(*result);
    }();
    return parsed;
}

// Walks the tree with its own stack instead of recursion. Siblings are pushed in reverse so that
// they pop in document order: for A with children B and C, followed by D, the result is A, B, C,
// D. The pointers refer into `nodes` and hold as long as that tree is not changed.
std::vector<const Node*> visit(const std::vector<Node>& nodes) {
    std::vector<const Node*> out;
    std::vector<const Node*> stack;
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) stack.push_back(&*it);
    while (!stack.empty()) {
        const Node* node = stack.back();
        stack.pop_back();
        out.push_back(node);
        if (node->items) {
            for (auto it = node->items->rbegin(); it != node->items->rend(); ++it) stack.push_back(&*it);
        }
    }
    return out;
}

std::string native_id(std::string_view id) {
    if (id == "help") return std::string(kHelpMenuId);
    if (id == "window") return std::string(kWindowMenuId);
    return std::string(id);
}

// The order of the tests decides: a separator wins over `predefined`, which wins over an id, and
// `items` wins over `check`. A node with a label but none of the first three is Nothing.
NodeKind kind_of(const Node& node) {
    if (node.separator) return NodeKind::Separator;
    if (node.predefined) return NodeKind::Predefined;
    if (node.id) {
        if (node.items) return NodeKind::Submenu;
        return node.check ? NodeKind::Check : NodeKind::Plain;
    }
    return NodeKind::Nothing;
}

std::vector<std::pair<std::string, std::string>> labels(const Spec& spec) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const Node* node : visit(spec.menus)) {
        // Predefined items are left out because NativeMenu gives them generated ids and records
        // their label keys itself.
        if (node->id && node->label && !node->predefined) out.emplace_back(native_id(*node->id), *node->label);
    }
    return out;
}

std::optional<std::string> native_action(const Spec& spec, std::string_view id) {
    for (const Node* node : visit(spec.menus)) {
        // The first match ends the search even when it has no selector; later nodes with the same
        // id are not consulted.
        if (node->id && *node->id == id) return node->native;
    }
    return std::nullopt;
}

MenuRoute route(const Spec& spec, std::string_view id, TextFocus focus) {
    // Recent entries such as "file.recent.3" are created at run time and have no node, so they
    // skip the lookup. "file.recent" itself lacks the final dot and must be in the description.
    if (!id.starts_with(kRecentPrefix)) {
        bool known = false;
        for (const Node* node : visit(spec.menus)) {
            if (node->id && *node->id == id && !node->predefined) {
                known = true;
                break;
            }
        }
        if (!known) return {RouteKind::Ignored, {}};
    }
    auto selector = native_action(spec, id);
    if (focus == TextFocus::Present && selector) return {RouteKind::Native, std::move(*selector)};
    return {RouteKind::Command, {}};
}

std::string_view language_from_code(std::string_view code) {
    // The result points to a literal rather than into `code`, so it may outlive the argument. The
    // match is exact: "de" gives "de", but "de-AT" gives "en".
    for (std::string_view known : {"en", "tr", "es", "ru", "de", "fr"}) {
        if (code == known) return known;
    }
    return "en";
}

bool is_beta_language(std::string_view language) {
    return language == "es" || language == "ru" || language == "de" || language == "fr";
}

// Strips modifiers from the left until one key remains. "Shift+Cmd+S" sets shift, then control,
// and leaves "S", which becomes "s". "Cmd++" leaves "+", which becomes "plus". An unknown
// modifier, an empty text or a missing key as in "Cmd+" gives nullopt.
std::optional<Chord> parse_chord(std::string_view keys) {
    Chord chord;
    while (true) {
        const std::size_t plus = keys.find('+', 1);  // a lone "+" is the key itself
        if (plus == std::string_view::npos) break;
        const std::string_view modifier = keys.substr(0, plus);
        if (modifier == "Cmd" || modifier == "Ctrl") {
            chord.control = true;
        } else if (modifier == "Shift") {
            chord.shift = true;
        } else if (modifier == "Alt") {
            chord.alt = true;
        } else {
            return std::nullopt;
        }
        keys.remove_prefix(plus + 1);
    }
    if (keys.empty()) return std::nullopt;
    static constexpr std::pair<std::string_view, std::string_view> kNamed[] = {
        {",", "comma"},       {"=", "equal"},      {"-", "minus"},      {"]", "bracketright"},
        {"[", "bracketleft"}, {"/", "slash"},      {".", "period"},     {";", "semicolon"},
        {"+", "plus"},        {"\\", "backslash"}, {"'", "apostrophe"}, {"`", "grave"}};
    for (const auto& [text, name] : kNamed) {
        if (keys == text) {
            chord.key = name;
            return chord;
        }
    }
    if (keys.size() == 1) {
        const char c = keys.front();
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            // The letter's case carries no meaning; Shift counts when it is written as a modifier.
            chord.key = std::string(1, text::to_ascii_lower(c));
            return chord;
        }
        return std::nullopt;
    }
    // Named keys such as "F11", "Escape", "Delete" pass through as GDK names.
    chord.key = std::string(keys);
    // The name is not checked here; add_accelerator() drops names that GDK does not know.
    return chord;
}

}  // namespace folio_harbor::shell::gtk::menu
