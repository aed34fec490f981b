// The reply form of each area's error, the one reply helper and TRY in a handler.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "commands/args.hpp"
#include "commands/command_error.hpp"
#include "domain/album/album_error.hpp"
#include "domain/album/template_text.hpp"
#include "export_engine/export_error.hpp"
#include "host_fixture.hpp"
#include "json/write.hpp"
#include "path_guard/guard_error.hpp"
#include "preferences/preferences_error.hpp"
#include "project_engine/output_conflicts.hpp"
#include "project_engine/read_roots.hpp"
#include "storage/storage_error.hpp"

namespace folio_harbor::commands {
namespace {

// Converts errors from many areas into CommandError and compares the JSON that a caller would
// receive. These texts are what the other side sees, so a changed word in one of them fails here.
TEST(CommandErrorTest, EachAreaErrorHasOneReplyForm) {
    struct Case {
        // Takes each area's error through its conversion to CommandError, so a table row can be
        // written with the original error type.
        CommandError error;
        std::string reply;  // compact JSON of the reply value
    };
    // Most rows reply with a string made of a code and a text; AlbumError replies with an object
    // instead. A lock held by someone else carries its details as JSON text inside the string,
    // hence the escaped quotes, and unknown details become nulls with the same keys. The R"j( form
    // is needed where the text itself contains a parenthesis followed by a quote.
    const std::vector<Case> cases{
        {storage::StorageError::project_file_missing("/p/a.albumproj"),
         R"("storage_error: project file does not exist: /p/a.albumproj")"},
        {storage::StorageError::newer_project(),
         R"("project_newer_version: )" + std::string(storage::kNewerProjectEnglishText) + "\""},
        {CommandError::coded("culling_read_failed", storage::StorageError::sqlite("disk I/O error")),
         R"("culling_read_failed: SQLite error: disk I/O error")"},
        {domain::album::AlbumError{"Album name cannot be empty"},
         R"({"code":"internal","message":"Album name cannot be empty"})"},
        {domain::album::TemplateError::too_large(), R"("TEMPLATE_TOO_LARGE: template exceeds 2 MB")"},
        {project_engine::read_roots::RootError::protected_root(),
         R"("read_root_error: a read root must not be a protected system folder")"},
        {project_engine::output_conflicts::OutputError{project_engine::output_conflicts::OutputError::Kind::BadName,
                                                       R"("a/b")"},
         R"("output_conflicts.bad_name: \"a/b\"")"},
        {project_engine::output_conflicts::OutputError{
             project_engine::output_conflicts::OutputError::Kind::NoFreeSubfolder, {}},
         R"("output_conflicts.no_free_subfolder")"},
        {project_engine::project_lock::LockError(project_engine::project_lock::Locked{
             project_engine::project_lock::LockInfo{"studio-pc", 4242, "2026-01-02T03:04:05+00:00", "0.9.3"}}),
         R"("project.locked: {\"appVersion\":\"0.9.3\",\"machine\":\"studio-pc\",)"
         R"(\"openedAtIso\":\"2026-01-02T03:04:05+00:00\",\"pid\":4242}")"},
        {project_engine::project_lock::LockError(project_engine::project_lock::Locked{std::nullopt}),
         R"("project.locked: {\"appVersion\":null,\"machine\":null,\"openedAtIso\":null,\"pid\":null}")"},
        {project_engine::project_lock::LockError(
             project_engine::project_lock::LockIo{"/v/p.albumproj.lock", "Input/output error (os error 5)"}),
         R"j("project.lock_failed: /v/p.albumproj.lock (Input/output error (os error 5))")j"},
        {project_engine::project_lock::LockError(
             project_engine::project_lock::Unsupported{"/v/p.albumproj.lock", "Read-only file system (os error 30)"}),
         R"j("project.lock_failed: /v/p.albumproj.lock (Read-only file system (os error 30))")j"},
        {path_guard::GuardError::refused(path_guard::Reason::NotAbsolute),
         R"("path_not_allowed: path must be absolute")"},
        {preferences::PreferencesError::invalid("exportDpi 5 is not one of [300]"),
         R"("invalid preferences value: exportDpi 5 is not one of [300]")"},
        {invalid_args("path", "open_project", "invalid type: integer `1`, expected a string"),
         R"("invalid args `path` for command `open_project`: invalid type: integer `1`, expected a string")"},
        {export_engine::ExportError::invalid_dpi(700), R"j("invalid_dpi: invalid DPI 700 (allowed 150..=600)")j"},
        {CommandError("relink.cancelled: stopped before anything was changed"),
         R"("relink.cancelled: stopped before anything was changed")"},
    };
    for (const Case& c : cases) EXPECT_EQ(json::write_compact(c.error.value()), c.reply);
    EXPECT_EQ(cases[0].error.text(), "storage_error: project file does not exist: /p/a.albumproj");
    // Index 3 is the AlbumError row, so a row added above it would shift this check to another
    // error.
    EXPECT_EQ(cases[3].error.text(), "");  // an object has no text
}

// A handler that takes two steps with TRY; `fail_at` names the step that fails.
std::expected<int, CommandError> two_steps(int fail_at, int& steps_run) {
    // The two steps fail with different error types, neither of them CommandError, so the function
    // can return them just through conversion. The counter goes up before the failure test, so a
    // failed step counts as run.
    const auto first = [&]() -> std::expected<int, storage::StorageError> {
        ++steps_run;
        if (fail_at == 1) return std::unexpected(storage::StorageError::invalid_path("first"));
        return 20;
    };
    const auto second = [&]() -> std::expected<void, domain::album::AlbumError> {
        ++steps_run;
        if (fail_at == 2) return std::unexpected(domain::album::AlbumError{"second"});
        return {};
    };
    // The macro works as an expression that yields the value: 20 + 1 is 21, and the last line
    // doubles it to 42. On an error it returns from two_steps at once.
    const int value = CORVANE_TRY(first()) + 1;
    // The same macro also takes a step without a value, used as a plain statement.
    CORVANE_TRY(second());
    return value * 2;
}

TEST(CommandErrorTest, TryTakesTheValueOrReturnsTheConvertedError) {
    int steps = 0;
    EXPECT_EQ(two_steps(0, steps), 42);
    EXPECT_EQ(steps, 2);

    steps = 0;
    EXPECT_EQ(two_steps(1, steps), std::unexpected(CommandError(storage::StorageError::invalid_path("first"))));
    EXPECT_EQ(steps, 1);  // nothing after the failed step runs

    steps = 0;
    // The converted AlbumError is an object with a code and a message, so the whole JSON value is
    // compared rather than its text.
    EXPECT_EQ(two_steps(2, steps).error().value(),
              json::Value(json::Object{{"code", json::Value("internal")}, {"message", json::Value("second")}}));
    EXPECT_EQ(steps, 2);
}

// ---- reply() through the host ----

void wrap_reply_probe(Invoke& invoke) {
    const Args args(invoke);
    // Declares form from the required argument, or answers the invocation with the argument error
    // and leaves the handler.
    CORVANE_TRY_ARG(invoke, form, args.required<std::string>("form"));
    if (form == "void") return reply(invoke, std::expected<void, storage::StorageError>{});
    // Shows that a plain C++ container is converted to a JSON array by the helper, without the
    // handler doing it.
    if (form == "value") return reply(invoke, std::expected<std::vector<std::string>, CommandError>({"a", "b"}));
    if (form == "json")
        return reply(invoke, std::expected<json::Value, CommandError>(json::Object{{"k", json::Value(1)}}));
    // Reached for any other form, such as "error". The expected type has an int value that is not
    // used; what matters is that a storage error passes through the same helper.
    reply(invoke,
          std::expected<int, storage::StorageError>(std::unexpect, storage::StorageError::snapshot_not_found("s1")));
}

class ReplyHelper : public ::testing::Test {
protected:
    // The host is given the states and the address of the table, so both must be built before it.
    // Members are initialised in the order of their declaration, which is why host_ comes last
    // below; it is also destroyed first.
    ReplyHelper() : table_({{"reply_probe", CommandMode::AtOnce, wrap_reply_probe}}), host_(states_, {1, &table_}) {}

    std::string call(std::string_view form) {
        auto record = host_.invoke("reply_probe", json::Object{{"form", json::Value(form)}});
        // Waits up to ten seconds for the reply before reading it, and the next check makes sure
        // that the handler answered exactly once.
        EXPECT_TRUE(host_.wait_for_reply(*record, std::chrono::seconds(10)));
        EXPECT_EQ(record->reply_count, 1);
        // Joins the kind of reply and its compact JSON into one string, so a test can compare both
        // at once: a void success becomes "ok null".
        return (record->reply->kind == ReplyKind::Ok ? "ok " : "err ") + json::write_compact(record->reply->value);
    }

    StateRegistry states_;
    CommandTable table_;
    shell::HeadlessHost host_;
};

TEST_F(ReplyHelper, AnswersTheValueOrTheErrorsReplyForm) {
    // An empty success still sends a reply, with null as its value, so the caller is not left
    // waiting.
    EXPECT_EQ(call("void"), "ok null");
    EXPECT_EQ(call("value"), R"(ok ["a","b"])");
    EXPECT_EQ(call("json"), R"(ok {"k":1})");
    EXPECT_EQ(call("error"), R"(err "storage_error: snapshot not found: s1")");
}

}  // namespace
}  // namespace folio_harbor::commands
