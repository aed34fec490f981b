/*
 * Checks which shell commands a caller may run and the exact refusal text for the rest. Calls go
 * through check, which takes a window label or a full Caller, the command key and, optionally, a
 * grant list to use in place of the built-in one. A grant admits a caller when its window label or
 * its web view label matches a pattern, so label_matches is tested by itself as well. Keys of the
 * application's own commands pass without a grant.
 */
#include "app_config/command_acl.hpp"

#include <gtest/gtest.h>

#include <vector>

#include <fmt/format.h>

namespace folio_harbor::config {
namespace {

// Has to stay in step with command_grants(): a grant added or removed there must be changed here
// too.
constexpr std::string_view kGranted[] = {
    "plugin:dialog|open",    "plugin:dialog|save",          "plugin:event|listen",
    "plugin:event|unlisten", "plugin:window|is_fullscreen", "plugin:window|start_dragging",
};

TEST(CommandAcl, MainMayCallExactlyTheSixGrantedShellCommands) {
    for (std::string_view key : kGranted) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(check("main", key).has_value());
        auto from_splash = check("splash", key);
        ASSERT_FALSE(from_splash.has_value());
        EXPECT_EQ(from_splash.error(), fmt::format("Command {} not allowed by ACL", key));
    }
    // The loop shows that the six keys are accepted but would not notice a seventh grant; the
    // count does.
    EXPECT_EQ(command_grants().size(), std::size(kGranted));
}

TEST(CommandAcl, RefusesOtherShellCommandsAndForeignCallersWithTheExactText) {
    struct Case {
        Caller caller;
        std::string_view key;
        const char* refusal;  // nullptr: accepted
    };
    // Labels and keys must match exactly, including case. The key is echoed unchanged, so the one
    // with a trailing blank gives two blanks before "not". A remote origin is refused even with
    // the right labels, yet save_project passes from the same origin because it is not a shell
    // command.
    const std::vector<Case> cases = {
        {{"main", "main"}, "plugin:window|set_focus", "Command plugin:window|set_focus not allowed by ACL"},
        {{"main", "main"}, "plugin:updater|check", "Command plugin:updater|check not allowed by ACL"},
        {{"main", "main"}, "plugin:dialog|message", "Command plugin:dialog|message not allowed by ACL"},
        {{"main", "main"}, "plugin:dialog|OPEN", "Command plugin:dialog|OPEN not allowed by ACL"},
        {{"main", "main"}, "plugin:dialog|open ", "Command plugin:dialog|open  not allowed by ACL"},
        {{"Main", "Main"}, "plugin:dialog|open", "Command plugin:dialog|open not allowed by ACL"},
        {{"main2", "main2"}, "plugin:event|listen", "Command plugin:event|listen not allowed by ACL"},
        {{"", ""}, "plugin:event|listen", "Command plugin:event|listen not allowed by ACL"},
        {{"main", "main", ContentOrigin::remote},
         "plugin:dialog|open",
         "Command plugin:dialog|open not allowed by ACL"},
        {{"splash", "splash"}, "plugin:event|listen", "Command plugin:event|listen not allowed by ACL"},
        // A web view of the main window is enough, whatever the web view is called.
        {{"main", "inspector"}, "plugin:event|listen", nullptr},
        // The application's own commands and the channel transport are not checked here.
        {{"splash", "splash"}, "splash_ready", nullptr},
        {{"main", "main"}, "complete_splash", nullptr},
        {{"anything", "anything", ContentOrigin::remote}, "save_project", nullptr},
        {{"splash", "splash"}, kChannelFetchCommand, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::format("{} / {} -> {}", c.caller.window_label, c.caller.webview_label, c.key));
        auto result = check(c.caller, c.key);
        if (c.refusal == nullptr) {
            EXPECT_TRUE(result.has_value()) << result.error();
        } else {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(result.error(), c.refusal);
        }
    }
}

TEST(CommandAcl, LabelPatternsMatchWholeLabelsWithWildcards) {
    struct Case {
        std::string_view pattern, label;
        bool matches;
    };
    // A star stands for any run of characters, even none, so doc-* matches "doc-"; a question mark
    // needs exactly one, so ?ain refuses "ain". In "aXbYbZc" the second star can take "YbZ" or
    // "Z", and both reach the final c; without that c the match fails.
    for (const Case& c : {Case{"main", "main", true}, Case{"main", "mai", false}, Case{"main", "mainx", false},
                          Case{"*", "", true}, Case{"*", "splash", true}, Case{"doc-*", "doc-", true},
                          Case{"doc-*", "doc-12", true}, Case{"doc-*", "do", false}, Case{"?ain", "main", true},
                          Case{"?ain", "ain", false}, Case{"a*b*c", "aXbYbZc", true}, Case{"a*b*c", "aXbYbZ", false},
                          Case{"", "", true}, Case{"", "main", false}}) {
        SCOPED_TRACE(fmt::format("{} ~ {}", c.pattern, c.label));
        EXPECT_EQ(label_matches(c.pattern, c.label), c.matches);
    }
}

TEST(CommandAcl, AGrantToAWebViewPatternAdmitsThatWebViewInAnyWindow) {
    constexpr std::string_view no_windows[] = {"tools-*"};
    constexpr std::string_view views[] = {"preview"};
    // One match is enough: main/preview passes by its web view although "main" does not fit
    // tools-*, tools-3/tools-3 passes by its window, and main/main fits neither list.
    const CommandGrant grants[] = {
        {"plugin:window|close", "core:window", "allow-close", no_windows, views, ContentOrigin::local}};
    EXPECT_TRUE(check(Caller{"main", "preview"}, "plugin:window|close", grants).has_value());
    EXPECT_TRUE(check(Caller{"tools-3", "tools-3"}, "plugin:window|close", grants).has_value());
    EXPECT_FALSE(check(Caller{"main", "main"}, "plugin:window|close", grants).has_value());
}

}  // namespace
}  // namespace folio_harbor::config
