/*
 * Sends shell commands through a headless host and compares the JSON replies and the recorded
 * shell calls with exact expectations. The fixture builds the host over a copy of the shell rows.
 * Its tests pass a command name, JSON arguments and a window label to call, then look at the state
 * the handlers share (AppFlags, OpenedFiles) or at what the headless shell recorded. The tests
 * without the fixture check the close guard, the queue of opened files and the match between row
 * grants and configured grants. Recorded calls are compared as a complete list, so an extra,
 * missing or reordered call fails the test.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "app_config/command_acl.hpp"
#include "commands/app_flags.hpp"
#include "commands/dispatcher.hpp"
#include "commands/shell_commands.hpp"
#include "json/parse.hpp"
#include "json/write.hpp"
#include "shell/headless_host.hpp"
#include "support/headless.hpp"

namespace folio_harbor::commands {
namespace {

// GoogleTest builds a new fixture for each test, so flags, queued paths and recorded calls start
// fresh and the tests do not depend on their order.
class ShellCommands : public ::testing::Test {
protected:
    ShellCommands()
        : table_(std::vector<CommandRow>(shell_command_rows().begin(), shell_command_rows().end())),
          host_(states_, shell::HeadlessHost::Options{2, &table_}) {}

    // Registered by the host.
    AppFlags& flags() { return *states_.find<AppFlags>(); }
    OpenedFiles& opened() { return *states_.find<OpenedFiles>(); }

    // Flattens the answer to "ok " or "err " followed by the value as compact JSON, so a text
    // error keeps its quotes, as in err "Command ... not found". The result "none" means the
    // record came back without a reply, which keeps a silent command apart from one that answers
    // null.
    std::string call(std::string command, std::string_view arguments = "{}", std::string window = "main") {
        auto record =
            test_support::call_host(host_, std::move(command), arguments, std::move(window), std::chrono::seconds(10));
        if (!record->reply) return "none";
        return (record->reply->kind == ReplyKind::Ok ? "ok " : "err ") + json::write_compact(record->reply->value);
    }

    shell::HeadlessShell& shell() { return host_.headless_shell(); }

    // The order of these three members matters: the constructor hands states_ and the address of
    // table_ to host_, so both must exist before it, and they outlive it because members are
    // destroyed in reverse order.
    StateRegistry states_;
    CommandTable table_;
    shell::HeadlessHost host_;
};

TEST(GuardDecision, RunningExportTakesPrecedence) {
    using app_lifecycle::GuardDecision;
    struct Case {
        bool dirty;
        std::size_t exports;
        GuardDecision decision;
        const char* event;
    };
    // A running export wins over unsaved changes: dirty with 3 exports gives RefuseExport, not
    // RefuseUnsaved. Proceed is the one decision here without an event.
    const Case cases[] = {
        {false, 0, GuardDecision::Proceed, nullptr},
        {false, 1, GuardDecision::RefuseExport, "export-close-requested"},
        {true, 0, GuardDecision::RefuseUnsaved, "save-guard-close"},
        {true, 3, GuardDecision::RefuseExport, "export-close-requested"},
    };
    for (const auto& c : cases) {
        const auto decision = app_lifecycle::guard_decision(c.dirty, c.exports);
        EXPECT_EQ(decision, c.decision);
        const char* event = app_lifecycle::guard_event(decision);
        // A null event becomes "-" on both sides, because a std::string must not be built from a
        // null pointer. Comparing strings also compares the text and not the addresses of two
        // literals.
        EXPECT_EQ(event == nullptr ? std::string("-") : std::string(event),
                  c.event == nullptr ? std::string("-") : std::string(c.event));
    }
}

TEST(GuardDecision, ExportGuardCountsOnEveryWayOut) {
    AppFlags flags;
    flags.set_dirty(true);
    // Two guards overlap and the exception leaves the block early, so a count of 0 afterwards
    // shows that the destructors give the counts back during unwinding.
    try {
        ExportActivityGuard first(flags);
        ExportActivityGuard second(flags);
        EXPECT_EQ(flags.running_exports(), 2u);
        EXPECT_EQ(flags.guard_decision(), app_lifecycle::GuardDecision::RefuseExport);
        throw std::runtime_error("export failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(flags.running_exports(), 0u);
    // With the exports gone, the dirty flag set at the start decides again.
    EXPECT_EQ(flags.guard_decision(), app_lifecycle::GuardDecision::RefuseUnsaved);
}

TEST(OpenedFiles, QueueKeepsOrderDropsDuplicatesAndForeignAddresses) {
    OpenedFiles opened;
    // Five addresses add 2 paths: the https address and the one on otherhost are refused, and the
    // localhost form and the form without a host both decode to /shoot/a.jpg, which is kept once.
    EXPECT_EQ(opened.push_file_urls({"file:///shoot/Wedding%20Day.ALBUMPROJ", "https://example.com/x.albumproj",
                                     "file://localhost/shoot/a.jpg", "file://otherhost/b.jpg", "file:///shoot/a.jpg"}),
              2u);
    // The queued project is found although its extension is in capitals.
    EXPECT_TRUE(opened.has_pending_opened_project());
    EXPECT_EQ(opened.push_file_urls({"file:///shoot/a.jpg"}), 0u);  // a second open of the same file
    // Taking hands over the paths in order of arrival, with %20 decoded to a space, and empties
    // the queue, as the next two checks show.
    EXPECT_EQ(opened.take_opened_paths(), (std::vector<std::string>{"/shoot/Wedding Day.ALBUMPROJ", "/shoot/a.jpg"}));
    EXPECT_TRUE(opened.take_opened_paths().empty());
    EXPECT_FALSE(opened.has_pending_opened_project());
    // An encoded zero byte is refused as a whole, since it would end the path early wherever it is
    // read as a C string.
    EXPECT_EQ(opened_files::file_url_to_path("file:///a%00b"), std::nullopt);
}

TEST_F(ShellCommands, OpenedPathsThroughTheCommands) {
    opened().push_paths({"/x/one.albumproj", "/x/two.jpg"});
    // Asking does not consume anything: the take that follows still gets both paths, and the
    // pending answer turns false after it.
    EXPECT_EQ(call("has_pending_opened_project"), "ok true");
    EXPECT_EQ(call("take_opened_paths"), R"(ok ["/x/one.albumproj","/x/two.jpg"])");
    EXPECT_EQ(call("take_opened_paths"), "ok []");
    EXPECT_EQ(call("has_pending_opened_project"), "ok false");
}

TEST_F(ShellCommands, SetAppDirtyNeedsABoolean) {
    EXPECT_EQ(call("set_app_dirty", R"({"dirty":true})"), "ok null");
    EXPECT_TRUE(flags().dirty());
    // A string is not converted to a boolean, and the refused call leaves the earlier true in
    // place. Only the start of the message is compared.
    EXPECT_TRUE(call("set_app_dirty", R"({"dirty":"no"})")
                    .starts_with("err \"invalid args `dirty` for command `set_app_dirty`: invalid type"));
    EXPECT_TRUE(flags().dirty());
    // A missing key has its own wording, different from a value of the wrong type, and also leaves
    // the flag alone.
    EXPECT_EQ(
        call("set_app_dirty", "{}"),
        "err \"invalid args `dirty` for command `set_app_dirty`: command set_app_dirty missing required key dirty\"");
    EXPECT_EQ(call("set_app_dirty", R"({"dirty":false})"), "ok null");
    EXPECT_FALSE(flags().dirty());
}

TEST_F(ShellCommands, SplashProgressClampsAndRefusesNonBytes) {
    // Both numbers fit in a byte, so the call is accepted and the values are clamped afterwards:
    // phase 7 becomes 2 and percent 250 becomes 100. The values 256, -1 and 1.5 are no bytes and
    // are refused instead of clamped.
    EXPECT_EQ(call("splash_progress", R"({"phase":7,"percent":250})"), "ok null");
    EXPECT_EQ(call("splash_progress", R"({"phase":1,"percent":256})").substr(0, 4), "err ");
    EXPECT_EQ(call("splash_progress", R"({"phase":-1,"percent":5})").substr(0, 4), "err ");
    EXPECT_EQ(call("splash_progress", R"({"phase":1.5,"percent":5})").substr(0, 4), "err ");
    // Four calls leave one entry, so the refused ones did not reach the shell.
    EXPECT_EQ(shell().calls(), (std::vector<std::string>{"splash-progress 2/100"}));
}

TEST_F(ShellCommands, CompleteSplashFinishesShowsThenCloses) {
    EXPECT_EQ(call("complete_splash"), "ok null");
    // The main window is shown before the splash closes, so the user is not left without a window
    // in between.
    EXPECT_EQ(shell().calls(), (std::vector<std::string>{"finish-splash", "show-main", "close-splash"}));
    EXPECT_FALSE(shell().main_window_hidden());
}

TEST_F(ShellCommands, ConfirmCloseClearsTheFlagAndExitsWithZero) {
    flags().set_dirty(true);
    EXPECT_EQ(call("confirm_close"), "ok null");
    // If the flag stayed set, guard_decision would still answer RefuseUnsaved with no export
    // running.
    EXPECT_FALSE(flags().dirty());
    EXPECT_EQ(shell().calls(), (std::vector<std::string>{"exit 0"}));
}

TEST_F(ShellCommands, MenuStateIsReadStrictlyBeforeAnythingChanges) {
    struct Case {
        const char* args;
        bool accepted;
    };
    // Null may stand for textFocus and recent, but not for the enabled map or an entry in it.
    // Unknown keys such as "other" are ignored, while state itself is required.
    const Case cases[] = {
        {R"({"state":{}})", true},
        {R"({"state":{"enabled":{"edit.undo":false},"textFocus":null,"recent":null,"other":1}})", true},
        {R"({"state":{"enabled":null}})", false},
        {R"({"state":{"enabled":{"edit.undo":null}}})", false},
        {R"({"state":{"checked":[]}})", false},
        {R"({"state":{"textFocus":"yes"}})", false},
        {R"({"state":{"recent":["a",2]}})", false},
        {R"({"state":{"notYet":{"app.account":"yes"}}})", false},
        {R"({})", false},
    };
    for (const auto& c : cases) {
        const std::string reply = call("sync_menu_state", c.args);
        EXPECT_EQ(reply.starts_with("ok"), c.accepted) << c.args << " -> " << reply;
        // Whichever inner field is wrong, the error names the argument as a whole.
        if (!c.accepted) {
            EXPECT_NE(reply.find("invalid args `state` for command `sync_menu_state`"), std::string::npos) << reply;
        }
    }
    // The two adjacent raw strings join into one JSON text; the first ends with the comma that the
    // second needs.
    call("sync_menu_state",
         R"({"state":{"checked":{"view.softProof":true},"notYet":{"app.account":true,"file.open":false},)"
         R"("textFocus":true,"recent":["A","B"]}})");
    const auto last = shell().last_menu_state();
    // Stops the test here if no state arrived, because the lines below dereference the optional.
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->text_focus, true);
    EXPECT_EQ(last->recent, (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(last->checked.at("view.softProof"), true);
    // An entry with false is kept, not dropped: file.open is still in the map.
    EXPECT_EQ(last->not_yet, (std::unordered_map<std::string, bool>{{"app.account", true}, {"file.open", false}}));
}

TEST_F(ShellCommands, MenuLanguageAndDroppedPaths) {
    shell().set_dropped_paths({"/photos/a.jpg"});
    EXPECT_EQ(call("sync_menu_language", R"({"language":"de"})"), "ok null");
    EXPECT_EQ(call("sync_menu_language", R"({"language":5})").substr(0, 4), "err ");
    EXPECT_EQ(call("get_dropped_paths"), R"(ok ["/photos/a.jpg"])");
    // The number given as a language was refused before the shell saw it, and reading the dropped
    // paths records no call.
    EXPECT_EQ(shell().calls(), (std::vector<std::string>{"menu-language de"}));
}

// The rows' grants and the configured grants describe the same commands: every shell command
// of the page's library needs a grant, names the configured one for its key, and no
// configured grant is left without its command.
TEST(ShellCommandRows, EveryGrantedRowMatchesAConfiguredGrant) {
    // Counts the rows that carry a grant, for the comparison with the configured number at the
    // end.
    std::size_t granted = 0;
    for (const CommandRow& row : shell_command_rows()) {
        const bool library = row.name.starts_with(config::kShellCommandPrefix);
        // Checks both directions: a prefixed command without a grant fails, and so does a grant on
        // a command without the prefix.
        EXPECT_EQ(library, !row.grant.empty()) << row.name;
        if (row.grant.empty()) continue;
        ++granted;
        const config::CommandGrant* match = nullptr;
        for (const config::CommandGrant& grant : config::command_grants()) {
            if (grant.command_key == row.name) match = &grant;
        }
        // Ends the test before a null match is dereferenced below.
        ASSERT_NE(match, nullptr) << row.name;
        EXPECT_EQ(row.grant, std::string(match->manifest) + ":" + std::string(match->permission)) << row.name;
    }
    // The loop has found a configured grant for each granted row, so with distinct row names equal
    // counts mean that no configured grant is left over.
    EXPECT_EQ(granted, config::command_grants().size());
}

TEST_F(ShellCommands, GrantedCommandsRunOnlyForTheirWindow) {
    struct Case {
        const char* command;
        const char* window;
        const char* reply;
    };
    // The window label decides as well as the command: is_fullscreen passes from main and is
    // refused from splash. Names are matched with their case, so the capital H makes a command
    // that is not found.
    const Case cases[] = {
        {"plugin:window|is_fullscreen", "main", "ok false"},
        {"plugin:window|is_fullscreen", "splash", R"(err "Command plugin:window|is_fullscreen not allowed by ACL")"},
        {"plugin:window|start_dragging", "main", "ok null"},
        {"plugin:window|start_dragging", "splash", R"(err "Command plugin:window|start_dragging not allowed by ACL")"},
        {"plugin:event|unlisten", "main", "ok null"},
        {"plugin:dialog|save", "splash", R"(err "Command plugin:dialog|save not allowed by ACL")"},
        // Shell commands that no row serves are refused as ungranted, not as unknown.
        {"plugin:window|set_focus", "main", R"(err "Command plugin:window|set_focus not allowed by ACL")"},
        // The channel's own fetch needs no grant and is not served.
        {"plugin:__channel__|fetch", "main", R"(err "Command plugin:__channel__|fetch not found")"},
        // The application's commands need no grant.
        {"has_pending_opened_project", "splash", "ok false"},
        {"Has_pending_opened_project", "main", R"(err "Command Has_pending_opened_project not found")"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(call(c.command, "{}", c.window), c.reply) << c.command << " from " << c.window;
    // The one entry is the drag from main; the refused drag from splash left no trace.
    EXPECT_EQ(shell().calls(), (std::vector<std::string>{"drag main"}));
}

TEST_F(ShellCommands, EachSubscriptionGetsItsOwnId) {
    const std::string first = call("plugin:event|listen", R"({"event":"files-opened"})");
    const std::string second = call("plugin:event|listen", R"({"event":"menu-command"})");
    // Without these two checks, a pair of different error texts would also pass as unequal ids.
    ASSERT_TRUE(first.starts_with("ok ")) << first;
    ASSERT_TRUE(second.starts_with("ok ")) << second;
    EXPECT_NE(first, second);
}

TEST_F(ShellCommands, PanelsTakeThePagesOptionsAndAnswerWithTheChoice) {
    // The answer is set before the call, as no user is there to pick files.
    shell().answer_file_dialogs_with(
        json::Value(json::Array{json::Value("/shoot/a.jpg"), json::Value("/shoot/b.jpg")}));
    // Here the settings sit under the options key. The empty extension and the number 3 are
    // skipped, which leaves jpg and png.
    EXPECT_EQ(
        call("plugin:dialog|open",
             R"({"options":{"title":"Add photos","multiple":true,"directory":false,"defaultPath":"/shoot",)"
             R"("filters":[{"name":"Pictures","extensions":["jpg","",3,"png"]},{"name":"Nothing","extensions":[]}]}})"),
        R"(ok ["/shoot/a.jpg","/shoot/b.jpg"])");
    auto request = shell().last_file_dialog();
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->kind, FileDialogKind::Open);
    EXPECT_EQ(request->title, "Add photos");
    EXPECT_EQ(request->default_path, "/shoot");
    EXPECT_TRUE(request->multiple);
    ASSERT_EQ(request->filters.size(), 1u);  // a filter without extensions is left out
    EXPECT_EQ(request->filters[0].extensions, (std::vector<std::string>{"jpg", "png"}));

    // A save panel never takes several files; the options may also come bare, and ill-typed
    // entries keep their defaults.
    shell().answer_file_dialogs_with(json::Value());
    // A null answer is passed on as "ok null", not as an error. The title 7 is no string, so the
    // title stays empty, while the valid defaultPath beside it is still used.
    EXPECT_EQ(call("plugin:dialog|save", R"({"title":7,"multiple":true,"defaultPath":"/shoot/Album.pdf"})"), "ok null");
    request = shell().last_file_dialog();
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->kind, FileDialogKind::Save);
    EXPECT_EQ(request->title, "");
    EXPECT_FALSE(request->multiple);
    EXPECT_EQ(request->default_path, "/shoot/Album.pdf");
    EXPECT_EQ(shell().calls(), (std::vector<std::string>{"open-panel main", "save-panel main"}));
}

}  // namespace
}  // namespace folio_harbor::commands
