// Reads a menu description; whatever reads has chords that read or are refused, never a crash.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "shell/gtk/menu_description.hpp"

namespace menu = folio_harbor::shell::gtk::menu;

namespace {

// Top-level menus are depth 0, so nodes down to depth 64 are visited and a list at depth 65 is
// left alone, which bounds the recursion.
void visit(const std::vector<menu::Node>& nodes, int depth) {
    if (depth > 64) return;
    for (const menu::Node& node : nodes) {
        // A refused chord is a valid outcome, so the result is dropped; only a crash counts here.
        if (node.keys) (void)menu::parse_chord(*node.keys);
        if (node.shortcut) (void)menu::parse_chord(*node.shortcut);
        if (node.items) visit(*node.items, depth + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto spec = menu::parse_spec(text);
    if (!spec) {
        // A refused description must say why: an empty error text traps.
        if (spec.error().empty()) __builtin_trap();
        return 0;
    }
    visit(spec->menus, 0);
    (void)menu::parse_chord(text);
    return 0;
}
