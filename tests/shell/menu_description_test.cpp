/*
 * Pins down the menu bar's description and the functions that read it. Some tests walk the carried
 * description from spec() with visit() and compare it with fixed counts, kinds and chords; others
 * hand small JSON texts or tables of cases to the parser, the router, the language lookup and the
 * chord reader. The counts are exact, so adding or removing an item in the carried description
 * means changing them here as well.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "shell/gtk/menu_description.hpp"

namespace folio_harbor::shell::gtk::menu {
namespace {

std::size_t count_below_tops(const Spec& spec) {
    std::size_t count = 0;
    // The top menus themselves are not counted, and one without items adds 0 instead of reading an
    // empty optional.
    for (const auto& top : spec.menus) count += top.items ? visit(*top.items).size() : 0;
    return count;
}

TEST(MenuDescription, CarriedDescriptionHasTheWholeBar) {
    const Spec& carried = spec();
    EXPECT_EQ(carried.menus.size(), 9u);
    EXPECT_EQ(count_below_tops(carried), 125u);
    EXPECT_EQ(labels(carried).size(), 100u);
    std::size_t separators = 0, predefined = 0, checks = 0;
    for (const Node* node : visit(carried.menus)) {
        // Each flag adds 0 or 1, and the three tallies are independent: a node with two of these
        // properties would count in both.
        separators += node->separator;
        predefined += node->predefined.has_value();
        checks += node->check;
    }
    EXPECT_EQ(separators, 23u);
    EXPECT_EQ(predefined, 10u);
    EXPECT_EQ(checks, 10u);
    // The Help and Window menus carry the reserved ids, everything else its own.
    bool saw_help = false;
    for (const auto& [id, key] : labels(carried)) {
        EXPECT_NE(id, "help");
        EXPECT_NE(id, "window");
        // Id and key must match in the same pair, so the Help text under some other id would not
        // satisfy the check.
        saw_help = saw_help || (id == kHelpMenuId && key == "menu.native.help");
    }
    EXPECT_TRUE(saw_help);
}

// A Linux menu bar: no Services, Hide Others or Show All; Close and Minimize with their chords.
TEST(MenuDescription, TheLinuxBarsStandardItems) {
    std::vector<std::string> kinds;
    std::string close_keys, minimize_keys;
    for (const Node* node : visit(spec().menus)) {
        if (!node->predefined) continue;
        kinds.push_back(*node->predefined);
        // An item without keys leaves the string empty, as does an item missing from the bar, and
        // the comparison with the expected chord below then fails.
        if (*node->predefined == "closeWindow") close_keys = node->keys.value_or("");
        if (*node->predefined == "minimize") minimize_keys = node->keys.value_or("");
    }
    for (const char* absent : {"services", "hideOthers", "showAll"}) {
        EXPECT_EQ(std::count(kinds.begin(), kinds.end(), absent), 0) << absent;
    }
    EXPECT_EQ(close_keys, "Cmd+W");
    EXPECT_EQ(minimize_keys, "Cmd+M");
    // The chord's fields are the key, then Cmd, Shift and Alt as flags, so "Cmd+W" reads as "w"
    // with only the first flag set.
    EXPECT_EQ(parse_chord(close_keys), (Chord{"w", true, false, false}));
    EXPECT_EQ(parse_chord(minimize_keys), (Chord{"m", true, false, false}));
}

// The whole text is refused for an unknown, repeated or missing field, a value of the wrong type,
// or anything after the closing brace. A null is a wrong type for "check", unlike for the fields
// in the next test.
TEST(MenuDescription, StrictReaderRefusesMalformedDescriptions) {
    struct Case {
        const char* text;
        const char* fragment;  // part of the expected message
    };
    const Case cases[] = {
        {R"({"why":"x","menus":[{"id":"a","colour":"red"}]})", "unknown field `colour`"},
        {R"({"why":"x","menus":[{"id":"a","id":"b"}]})", "duplicate field `id`"},
        {R"({"why":"x","menus":[{"id":"a","check":null}]})", "invalid type"},
        {R"({"why":"x","menus":[{"id":7}]})", "invalid type"},
        {R"({"menus":[]})", "missing field `why`"},
        {R"({"why":"x"})", "missing field `menus`"},
        {R"({"why":"x","menus":[],"extra":1})", "unknown field `extra`"},
        {R"({"why":"x","menus":[]} x)", "trailing"},
    };
    for (const auto& c : cases) {
        auto parsed = parse_spec(c.text);
        // This has to stop the test, because the next line reads the error, which exists only when
        // parsing failed.
        ASSERT_FALSE(parsed.has_value()) << c.text;
        EXPECT_NE(parsed.error().find(c.fragment), std::string::npos) << c.text << " -> " << parsed.error();
    }
}

TEST(MenuDescription, NullCountsAsAbsentForStringsAndItems) {
    auto parsed = parse_spec(R"({"why":"x","menus":[{"id":"a","label":null,"items":null,"native":null}]})");
    ASSERT_TRUE(parsed.has_value()) << parsed.error();
    const Node& node = parsed->menus.front();
    EXPECT_FALSE(node.label.has_value());
    EXPECT_FALSE(node.items.has_value());
    // The null "native" must not turn the item into a native one; with every optional field absent
    // it stays plain.
    EXPECT_EQ(kind_of(node), NodeKind::Plain);
}

// A native action is chosen only when the item has one and a text field has the focus:
// "edit.selectAll" gives "selectAll:" with focus and a plain command without. "edit.deselect"
// stays a command even with focus. Ids are case-sensitive, and an unknown or empty id is ignored.
TEST(MenuRouting, ClicksGoWhereTheirItemSays) {
    struct Case {
        const char* id;
        TextFocus focus;
        MenuRoute expected;
    };
    const Case cases[] = {
        {"edit.selectAll", TextFocus::Present, {RouteKind::Native, "selectAll:"}},
        {"edit.selectAll", TextFocus::Absent, {RouteKind::Command, ""}},
        {"edit.undo", TextFocus::Present, {RouteKind::Native, "undo:"}},
        {"edit.deselect", TextFocus::Present, {RouteKind::Command, ""}},
        {"file.save", TextFocus::Present, {RouteKind::Command, ""}},
        {"file.recent.3", TextFocus::Absent, {RouteKind::Command, ""}},
        {"file.recent.all", TextFocus::Present, {RouteKind::Command, ""}},
        {"file.nothing", TextFocus::Absent, {RouteKind::Ignored, ""}},
        {"File.save", TextFocus::Absent, {RouteKind::Ignored, ""}},
        {"", TextFocus::Absent, {RouteKind::Ignored, ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(route(spec(), c.id, c.focus), c.expected) << c.id;
    // This lookup takes no focus: it tells which action an item carries, and nullopt when it has
    // none.
    EXPECT_EQ(native_action(spec(), "edit.undo"), "undo:");
    EXPECT_EQ(native_action(spec(), "file.save"), std::nullopt);
}

TEST(MenuLanguages, CodesAndBetaLanguages) {
    EXPECT_EQ(language_from_code("de"), "de");
    // Codes match exactly, so another case, a region suffix, an unlisted language or an empty code
    // all fall back to English.
    for (const char* code : {"EN", "en-US", "pt", "", "DE"}) EXPECT_EQ(language_from_code(code), "en") << code;
    for (const char* code : {"es", "ru", "de", "fr"}) EXPECT_TRUE(is_beta_language(code)) << code;
    for (const char* code : {"en", "tr"}) EXPECT_FALSE(is_beta_language(code)) << code;
}

// Punctuation becomes a key name, as "," becomes "comma", and letters come out in lower case,
// while F11 keeps its name and needs no modifier. An unknown modifier or a missing key gives
// nullopt, not a partial chord.
TEST(MenuChords, DescriptionChordsReadForGtk) {
    struct Case {
        const char* keys;
        std::optional<Chord> expected;
    };
    const Case cases[] = {
        {"Cmd+S", Chord{"s", true, false, false}},
        {"Shift+Cmd+S", Chord{"s", true, true, false}},
        {"Alt+Cmd+C", Chord{"c", true, false, true}},
        {"Cmd+,", Chord{"comma", true, false, false}},
        {"Cmd+=", Chord{"equal", true, false, false}},
        {"Cmd+-", Chord{"minus", true, false, false}},
        {"Shift+Cmd+]", Chord{"bracketright", true, true, false}},
        {"Cmd+/", Chord{"slash", true, false, false}},
        {"Cmd+0", Chord{"0", true, false, false}},
        {"F11", Chord{"F11", false, false, false}},
        {"Hyper+S", std::nullopt},
        {"Cmd+", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parse_chord(c.keys), c.expected) << c.keys;
    // Every chord of the carried description can be read.
    for (const Node* node : visit(spec().menus)) {
        if (node->keys) {
            EXPECT_TRUE(parse_chord(*node->keys).has_value()) << *node->keys;
        }
    }
}

// Full Screen takes F11, the desktop's usual key, which no other item of the bar binds.
TEST(MenuChords, FullScreenTakesF11Alone) {
    std::vector<std::string> on_f11;
    for (const Node* node : visit(spec().menus)) {
        // Records the predefined kind, or else the id, so a second item bound to F11 shows up by
        // name in the failure.
        if (node->keys && *node->keys == "F11") on_f11.push_back(node->predefined.value_or(node->id.value_or("")));
    }
    EXPECT_EQ(on_f11, std::vector<std::string>{"fullscreen"});
}

}  // namespace
}  // namespace folio_harbor::shell::gtk::menu
