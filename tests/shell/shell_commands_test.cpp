#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "commands/app_flags.hpp"
#include "commands/dispatcher.hpp"
#include "commands/shell_commands.hpp"
#include "json/parse.hpp"
#include "json/write.hpp"
#include "shell/headless_host.hpp"

namespace folio_harbor::commands {
namespace {

// Records what the commands asked of the shell, in order.
class FakeShell final : public ShellControl {
 public:
  void eval_splash(std::string script) override { log("eval " + script); }
  bool main_window_hidden() override { return hidden; }
  void show_main() override { log("show-main"); }
  void close_splash() override { log("close-splash"); }
  void exit_application(int status) override { log("exit " + std::to_string(status)); }
  bool apply_menu_state(MenuState state) override {
    log("menu-state");
    last_state = std::move(state);
    return true;
  }
  bool apply_menu_language(std::string code) override {
    log("menu-language " + code);
    return true;
  }
  std::vector<std::string> dropped_paths() override { return {"/photos/a.jpg"}; }

  std::vector<std::string> calls() {
    std::lock_guard lock(mutex);
    return log_;
  }

  bool hidden = true;
  std::optional<MenuState> last_state;

 private:
  void log(std::string entry) {
    std::lock_guard lock(mutex);
    log_.push_back(std::move(entry));
  }
  std::mutex mutex;
  std::vector<std::string> log_;
};

class ShellCommands : public ::testing::Test {
 protected:
  ShellCommands()
      : table_(std::vector<CommandRow>(shell_command_rows().begin(), shell_command_rows().end())),
        host_(states_, shell::HeadlessHost::Options{2, &table_}) {
    states_.manage<ShellControl>(fake_);
    opened_files::take_opened_paths();
  }

  // Registered by the host.
  AppFlags& flags() { return *states_.find<AppFlags>(); }

  std::string call(std::string command, std::string_view arguments = "{}") {
    auto parsed = json::parse(arguments);
    EXPECT_TRUE(parsed.has_value());
    auto record = host_.invoke(std::move(command), *parsed);
    EXPECT_TRUE(host_.wait_for_reply(*record, std::chrono::seconds(10)));
    if (!record->reply) return "none";
    return (record->reply->kind == ReplyKind::Ok ? "ok " : "err ") + json::write_compact(record->reply->value);
  }

  std::shared_ptr<FakeShell> fake_ = std::make_shared<FakeShell>();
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
    EXPECT_EQ(event == nullptr ? std::string("-") : std::string(event), c.event == nullptr ? std::string("-") : std::string(c.event));
  }
}

TEST(GuardDecision, ExportGuardCountsOnEveryWayOut) {
  AppFlags flags;
  flags.set_dirty(true);
  try {
    ExportActivityGuard first(flags);
    ExportActivityGuard second(flags);
    EXPECT_EQ(flags.running_exports(), 2u);
    EXPECT_EQ(flags.guard_decision(), app_lifecycle::GuardDecision::RefuseExport);
    throw std::runtime_error("export failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(flags.running_exports(), 0u);
  EXPECT_EQ(flags.guard_decision(), app_lifecycle::GuardDecision::RefuseUnsaved);
}

TEST(OpenedFiles, QueueKeepsOrderDropsDuplicatesAndForeignAddresses) {
  opened_files::take_opened_paths();
  EXPECT_EQ(opened_files::push_file_urls({"file:///shoot/Wedding%20Day.ALBUMPROJ", "https://example.com/x.albumproj",
                                          "file://localhost/shoot/a.jpg", "file://otherhost/b.jpg", "file:///shoot/a.jpg"}),
            2u);
  EXPECT_TRUE(opened_files::has_pending_opened_project());
  EXPECT_EQ(opened_files::push_file_urls({"file:///shoot/a.jpg"}), 0u);  // a second open of the same file
  EXPECT_EQ(opened_files::take_opened_paths(), (std::vector<std::string>{"/shoot/Wedding Day.ALBUMPROJ", "/shoot/a.jpg"}));
  EXPECT_TRUE(opened_files::take_opened_paths().empty());
  EXPECT_FALSE(opened_files::has_pending_opened_project());
  EXPECT_EQ(opened_files::file_url_to_path("file:///a%00b"), std::nullopt);
}

TEST_F(ShellCommands, OpenedPathsThroughTheCommands) {
  opened_files::push_paths({"/x/one.albumproj", "/x/two.jpg"});
  EXPECT_EQ(call("has_pending_opened_project"), "ok true");
  EXPECT_EQ(call("take_opened_paths"), R"(ok ["/x/one.albumproj","/x/two.jpg"])");
  EXPECT_EQ(call("take_opened_paths"), "ok []");
  EXPECT_EQ(call("has_pending_opened_project"), "ok false");
}

TEST_F(ShellCommands, SetAppDirtyNeedsABoolean) {
  EXPECT_EQ(call("set_app_dirty", R"({"dirty":true})"), "ok null");
  EXPECT_TRUE(flags().dirty());
  EXPECT_TRUE(call("set_app_dirty", R"({"dirty":"no"})").starts_with("err \"invalid args `dirty` for command `set_app_dirty`: invalid type"));
  EXPECT_TRUE(flags().dirty());
  EXPECT_EQ(call("set_app_dirty", "{}"), "err \"invalid args `dirty` for command `set_app_dirty`: command set_app_dirty missing required key dirty\"");
  EXPECT_EQ(call("set_app_dirty", R"({"dirty":false})"), "ok null");
  EXPECT_FALSE(flags().dirty());
}

TEST_F(ShellCommands, SplashProgressClampsAndRefusesNonBytes) {
  EXPECT_EQ(call("splash_progress", R"({"phase":7,"percent":250})"), "ok null");
  EXPECT_EQ(call("splash_progress", R"({"phase":1,"percent":256})").substr(0, 4), "err ");
  EXPECT_EQ(call("splash_progress", R"({"phase":-1,"percent":5})").substr(0, 4), "err ");
  EXPECT_EQ(call("splash_progress", R"({"phase":1.5,"percent":5})").substr(0, 4), "err ");
  EXPECT_EQ(fake_->calls(), (std::vector<std::string>{"eval window.setSplashState && window.setSplashState(2, 100)"}));
}

TEST_F(ShellCommands, CompleteSplashFinishesShowsThenCloses) {
  EXPECT_EQ(call("complete_splash"), "ok null");
  EXPECT_EQ(fake_->calls(), (std::vector<std::string>{"eval window.finishSplash && window.finishSplash()", "show-main", "close-splash"}));
}

TEST_F(ShellCommands, ConfirmCloseClearsTheFlagAndExitsWithZero) {
  flags().set_dirty(true);
  EXPECT_EQ(call("confirm_close"), "ok null");
  EXPECT_FALSE(flags().dirty());
  EXPECT_EQ(fake_->calls(), (std::vector<std::string>{"exit 0"}));
}

TEST_F(ShellCommands, MenuStateIsReadStrictlyBeforeAnythingChanges) {
  struct Case {
    const char* args;
    bool accepted;
  };
  const Case cases[] = {
      {R"({"state":{}})", true},
      {R"({"state":{"enabled":{"edit.undo":false},"textFocus":null,"recent":null,"other":1}})", true},
      {R"({"state":{"enabled":null}})", false},
      {R"({"state":{"enabled":{"edit.undo":null}}})", false},
      {R"({"state":{"checked":[]}})", false},
      {R"({"state":{"textFocus":"yes"}})", false},
      {R"({"state":{"recent":["a",2]}})", false},
      {R"({})", false},
  };
  for (const auto& c : cases) {
    const std::string reply = call("sync_menu_state", c.args);
    EXPECT_EQ(reply.starts_with("ok"), c.accepted) << c.args << " -> " << reply;
    if (!c.accepted) {
      EXPECT_NE(reply.find("invalid args `state` for command `sync_menu_state`"), std::string::npos) << reply;
    }
  }
  call("sync_menu_state", R"({"state":{"checked":{"view.softProof":true},"textFocus":true,"recent":["A","B"]}})");
  ASSERT_TRUE(fake_->last_state.has_value());
  EXPECT_EQ(fake_->last_state->text_focus, true);
  EXPECT_EQ(fake_->last_state->recent, (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(fake_->last_state->checked.at("view.softProof"), true);
}

TEST_F(ShellCommands, MenuLanguageAndDroppedPaths) {
  EXPECT_EQ(call("sync_menu_language", R"({"language":"de"})"), "ok null");
  EXPECT_EQ(call("sync_menu_language", R"({"language":5})").substr(0, 4), "err ");
  EXPECT_EQ(call("get_dropped_paths"), R"(ok ["/photos/a.jpg"])");
  EXPECT_EQ(fake_->calls(), (std::vector<std::string>{"menu-language de"}));
}

}  // namespace
}  // namespace folio_harbor::commands
