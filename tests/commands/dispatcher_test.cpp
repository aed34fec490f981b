/*
 * Checks that a command's name and JSON arguments lead to exactly one reply, whatever the handler
 * does. The DispatcherTest cases send probe commands through a headless host, whose invoke hands
 * back a record: `dispatched` tells whether the name was found, and `reply` stays empty until an
 * answer is delivered. At-once commands answer during the dispatch, while a task's answer waits
 * for the main loop, so a test must pump or wait before reading it. The CommandTableTest cases
 * look at command tables themselves and at the refusal of unknown names.
 */
#include "commands/dispatcher.hpp"

#include <gtest/gtest.h>

#include "host_fixture.hpp"

namespace folio_harbor::commands {
namespace {

using DispatcherTest = ProbeHost;

TEST_F(DispatcherTest, NamesMatchExactlyOrAreRefusedAsNotFound) {
    // Wrong case, outer spaces, a shortened name, a lengthened one and the empty name: nothing is
    // trimmed or folded before the lookup. The empty name leaves two spaces in its message.
    for (const char* name : {"Echo_path", "echo_path ", " echo_path", "echo_pat", "echo_path_", "ECHO_PATH", ""}) {
        const auto record = host_.invoke(name, args(R"({"projectPath":"p"})"));
        EXPECT_FALSE(record->dispatched) << name;
        EXPECT_EQ(record->reply, err(fmt::format("Command {} not found", name))) << name;
    }
    // The same arguments pass under the exact name, so the refusals above come from the name
    // alone.
    EXPECT_EQ(call("echo_path", R"({"projectPath":"p"})")->reply, ok("p"));
}

TEST_F(DispatcherTest, UnsignedBoundsAreArgumentErrors) {
    struct Case {
        const char* args;
        Reply reply;
    };
    // 4294967295 is the largest u32; one more is refused and does not wrap to 0. An integer out of
    // range is an "invalid value", while a fraction, a string or null is an "invalid type".
    // Nothing is converted: 1.5 is not cut to 1 and "7" is not read as a number.
    const Case cases[] = {
        {R"({"sessionId":0})", ok(0)},
        {R"({"sessionId":4294967295})", ok(4294967295u)},
        {R"({"sessionId":4294967296})",
         err("invalid args `sessionId` for command `echo_u32`: invalid value: integer `4294967296`, expected u32")},
        {R"({"sessionId":-1})",
         err("invalid args `sessionId` for command `echo_u32`: invalid value: integer `-1`, expected u32")},
        {R"({"sessionId":1.5})",
         err("invalid args `sessionId` for command `echo_u32`: invalid type: floating point `1.5`, expected u32")},
        {R"({"sessionId":"7"})",
         err("invalid args `sessionId` for command `echo_u32`: invalid type: string \"7\", expected u32")},
        {R"({"sessionId":null})",
         err("invalid args `sessionId` for command `echo_u32`: invalid type: null, expected u32")},
    };
    for (const Case& c : cases) EXPECT_EQ(call("echo_u32", c.args)->reply, c.reply) << c.args;
}

TEST_F(DispatcherTest, OptionalValuesAreNoneWhenAbsentOrNull) {
    struct Case {
        const char* args;
        Reply reply;
    };
    // Null counts as absent here, unlike for the required sessionId. A value that is present but
    // wrong is still an error and does not quietly become none.
    const Case cases[] = {
        {R"({})", ok(nullptr)},
        {R"({"active":null})", ok(nullptr)},
        {R"({"active":7})", ok(7)},
        {R"({"active":-1})",
         err("invalid args `active` for command `echo_optional_u64`: invalid value: integer `-1`, expected u64")},
        {R"({"active":1.5})", err("invalid args `active` for command `echo_optional_u64`: invalid type: floating point "
                                  "`1.5`, expected u64")},
    };
    for (const Case& c : cases) EXPECT_EQ(call("echo_optional_u64", c.args)->reply, c.reply) << c.args;
}

TEST_F(DispatcherTest, KeysAreCamelCaseOnlyAndBodiesWithoutMembersMissEveryKey) {
    const Reply missing =
        err("invalid args `projectPath` for command `echo_path`: command echo_path missing required key projectPath");
    EXPECT_EQ(call("echo_path", R"({"project_path":"p"})")->reply, missing);
    EXPECT_EQ(call("echo_path", R"({"projectpath":"p"})")->reply, missing);
    // An array or a string has no members, so the key is reported missing rather than the body
    // malformed. A string that spells the key's name makes no difference.
    EXPECT_EQ(call("echo_path", R"(["p"])")->reply, missing);
    EXPECT_EQ(call("echo_path", R"("projectPath")")->reply, missing);

    // These are the raw bytes of an empty object, which must end in the same error as a body
    // passed as JSON.
    const auto raw = host_.invoke_raw("echo_path", {'{', '}'});
    EXPECT_EQ(raw->reply, missing);

    // Keys nobody reads change nothing.
    EXPECT_EQ(call("echo_path", R"({"projectPath":"p","project_path":"q","extra":[1,2]})")->reply, ok("p"));
}

TEST_F(DispatcherTest, AtOnceCommandsReplyBeforeDispatchReturnsOnTheMainThread) {
    const auto record = host_.invoke("where_at_once", json::Object{});
    ASSERT_TRUE(record->reply.has_value());  // nothing was pumped: the reply came during dispatch
    EXPECT_EQ(record->reply, ok(true));
    // Zero means that nothing was queued: the reply did not also take the way through the main
    // loop.
    EXPECT_EQ(host_.pump(), 0u);
}

TEST_F(DispatcherTest, TaskRepliesArriveAfterDispatchReturnedTrueAndOffTheMainThread) {
    // The arguments are empty on purpose. The name is known, so the dispatch succeeds, and the
    // missing key is reported later as the task's reply.
    const auto failing = host_.invoke("echo_path_task", json::Object{});
    EXPECT_TRUE(failing->dispatched);
    EXPECT_FALSE(failing->reply.has_value());  // only the main loop can deliver it
    ASSERT_TRUE(host_.wait_for_reply(*failing, std::chrono::seconds(10)));
    EXPECT_EQ(failing->reply, err("invalid args `projectPath` for command `echo_path_task`: command echo_path_task "
                                  "missing required key projectPath"));

    // The probe answers whether it runs on the main thread: false here, true for its at-once
    // counterpart.
    EXPECT_EQ(call("where_task")->reply, ok(false));
}

TEST_F(DispatcherTest, ExactlyOneReplyWhenAHandlerThrowsOrForgets) {
    struct Case {
        const char* command;
        Reply reply;
    };
    // Both failures are tried in both modes. The dispatcher supplies the reply itself, with the
    // command's name and, for an exception, its text.
    const Case cases[] = {
        {"throws", err("internal: command throws failed: boom")},
        {"throws_task", err("internal: command throws_task failed: boom")},
        {"forgets", err("internal: command forgets ended without a reply")},
        {"forgets_task", err("internal: command forgets_task ended without a reply")},
    };
    // The records are kept until all tasks have ended and only then checked, so a second reply
    // that came late would show in reply_count.
    std::vector<std::shared_ptr<const shell::CallRecord>> records;
    for (const Case& c : cases) records.push_back(call(c.command));
    host_.finish_tasks();  // nothing more may arrive
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i]->reply, cases[i].reply) << cases[i].command;
        EXPECT_EQ(records[i]->reply_count, 1) << cases[i].command;
    }
}

TEST_F(DispatcherTest, TasksRunConcurrently) {
    // The counter lives outside the fixture, so an earlier run in the same process could have left
    // a count in it.
    probes::rendezvous_arrivals = 0;
    // Both are started before either is waited for; waiting in between would keep the second from
    // running beside the first.
    const auto first = host_.invoke("rendezvous", json::Object{});
    const auto second = host_.invoke("rendezvous", json::Object{});
    ASSERT_TRUE(host_.wait_for_reply(*first, std::chrono::seconds(20)));
    ASSERT_TRUE(host_.wait_for_reply(*second, std::chrono::seconds(20)));
    EXPECT_EQ(first->reply, ok(true));
    EXPECT_EQ(second->reply, ok(true));
}

TEST_F(DispatcherTest, TaskInvokedAfterThePoolStoppedIsStillAnswered) {
    // The pool is stopped first, so the handler cannot run although its arguments are valid. The
    // caller gets the error for a missing reply instead of waiting forever, and pump delivers it.
    host_.finish_tasks();
    const auto record = host_.invoke("echo_path_task", args(R"({"projectPath":"p"})"));
    host_.pump();
    EXPECT_EQ(record->reply, err("internal: command echo_path_task ended without a reply"));
}

TEST_F(DispatcherTest, SharedStateIsLookedUpByTypeAndMissingStateIsAnError) {
    EXPECT_EQ(call("uses_counter")->reply,
              err("command uses_counter needs the shared state `counter`, which is not registered"));
    // The state is added after the host was built and after a failed call, and the next call finds
    // it: the lookup happens at each call.
    ASSERT_TRUE(states_.emplace<probes::Counter>());
    EXPECT_EQ(call("uses_counter")->reply, ok(1));
    EXPECT_EQ(call("uses_counter")->reply, ok(2));  // the same object every time
}

TEST(CommandTableTest, ApplicationTableHasEachNameOnceWithItsMode) {
    ASSERT_TRUE(check_command_table().has_value()) << check_command_table().error();
    const CommandRow* row = application_commands().find("log_diagnostic");
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->mode, CommandMode::AtOnce);
    // Comparing addresses proves that find returns this very row. With a repeated name it would
    // return the first row, and the check would fail at the second.
    for (const CommandRow& each : application_commands().rows()) {
        EXPECT_EQ(application_commands().find(each.name), &each) << each.name;
    }
}

TEST(CommandTableTest, CheckReportsRepeatedNames) {
    // The handlers are never called, so one probe serves all three rows. The two rows named "a"
    // differ in mode, which shows below which of them find returns.
    const CommandTable table({
        {"a", CommandMode::AtOnce, probes::forgets_to_reply},
        {"b", CommandMode::Task, probes::forgets_to_reply},
        {"a", CommandMode::Task, probes::forgets_to_reply},
    });
    const auto checked = table.check();
    ASSERT_FALSE(checked.has_value());
    EXPECT_EQ(checked.error(), "command a occurs more than once\n");
    EXPECT_EQ(table.find("a")->mode, CommandMode::AtOnce);  // the first row counts
}

TEST(CommandTableTest, RouteInvokeRefusesUnknownNamesThroughTheReplyHandle) {
    // An empty registry is enough, since the name is refused before a handler could ask for state.
    // The reply is there without pumping.
    StateRegistry states;
    shell::HeadlessHost host(states, shell::HeadlessHost::Options{1, nullptr});
    const auto record = host.invoke("no_such_command", json::Object{});
    EXPECT_FALSE(record->dispatched);
    EXPECT_EQ(record->reply, (Reply{ReplyKind::Err, json::Value("Command no_such_command not found")}));
}

}  // namespace
}  // namespace folio_harbor::commands
