/*
 * Checks the channel side of command dispatch: a command given a handle such as "__CHANNEL__:7"
 * posts numbered messages under id 7, and the call record keeps them for inspection. The dispatch
 * tests run commands through the fixture's host, then compare the message values, the channel ids
 * and how many messages had arrived when the reply came. Handles of the wrong form must end in an
 * argument error with no message sent. The last test calls the handle parser directly, without a
 * host, to pin its exact limits.
 */
#include "commands/channel.hpp"

#include <gtest/gtest.h>

#include "host_fixture.hpp"

namespace folio_harbor::commands {
namespace {

using ChannelTest = ProbeHost;

// Message i must carry the value i, so a lost, repeated or swapped message shows up at its index.
// The size is asserted first because the loop indexes up to count; a failed ASSERT leaves this
// helper, not the calling test.
void expect_numbered(const shell::CallRecord& record, std::uint32_t count, std::uint32_t channel_id) {
    ASSERT_EQ(record.channel_messages.size(), count);
    for (std::uint32_t i = 0; i < count; ++i) {
        EXPECT_EQ(record.channel_messages[i].message, json::Value(i)) << "message " << i;
        EXPECT_EQ(record.channel_messages[i].channel_id, channel_id);
    }
    EXPECT_EQ(record.messages_before_reply, count);  // every message reached the page before the reply
}

TEST_F(ChannelTest, MessagesArriveInOrderBeforeTheReply) {
    for (const char* command : {"count_at_once", "count_task"}) {
        const auto record = call(command, R"({"count":2000,"onEvent":"__CHANNEL__:7"})");
        EXPECT_EQ(record->reply, ok(2000)) << command;
        expect_numbered(*record, 2000, 7);
    }
}

TEST_F(ChannelTest, AtOnceMessagesAreDeliveredDuringDispatch) {
    // The record is checked straight after invoke returns, with no wait in between, so messages
    // queued for later would fail here.
    const auto record = host_.invoke("count_at_once", args(R"({"count":3,"onEvent":"__CHANNEL__:1"})"));
    expect_numbered(*record, 3, 1);
}

TEST_F(ChannelTest, AChannelKeptByAnotherThreadStillDeliversInOrder) {
    const auto record = call("own_thread", R"({"onEvent":"__CHANNEL__:42"})");
    EXPECT_EQ(record->reply, ok("done"));
    ASSERT_EQ(record->messages_before_reply, 50u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(record->channel_messages[i].message, json::Value(i));
}

TEST_F(ChannelTest, MalformedHandlesAreArgumentErrors) {
    // The prefix names count_task, so the table has to be run against that same command.
    const std::string prefix = "invalid args `onEvent` for command `count_task`: ";
    struct Case {
        const char* handle;
        std::string reason;
    };
    const Case cases[] = {
        {"5", "invalid type: integer `5`, expected a string"},
        {"null", "invalid type: null, expected a string"},
        {R"("__CHANNEL__:x")",
         R"(invalid channel handle "__CHANNEL__:x", expected a string of the form __CHANNEL__:<id>)"},
        {R"("__CHANNEL__:")",
         R"(invalid channel handle "__CHANNEL__:", expected a string of the form __CHANNEL__:<id>)"},
        {R"("__CHANNEL__:4294967296")",
         R"(invalid channel handle "__CHANNEL__:4294967296", expected a string of the form __CHANNEL__:<id>)"},
        {R"("channel:1")", R"(invalid channel handle "channel:1", expected a string of the form __CHANNEL__:<id>)"},
    };
    for (const Case& c : cases) {
        // The handle is spliced in as raw JSON, which lets the table pass a number or null as well
        // as quoted strings. Doubled braces are literal braces to fmt.
        const auto record = call("count_task", fmt::format(R"({{"count":1,"onEvent":{}}})", c.handle));
        EXPECT_EQ(record->reply, err(prefix + c.reason)) << c.handle;
        EXPECT_TRUE(record->channel_messages.empty());
    }
}

TEST(ChannelHandle, ParsesOnlyThePrefixAndA32BitNumber) {
    struct Case {
        const char* text;
        std::optional<std::uint32_t> id;
    };
    // 4294967295 is the largest 32-bit value and parses; one more must give no id rather than wrap
    // to 0. A sign, a space at either end or a lower-case prefix is refused too.
    const Case cases[] = {
        {"__CHANNEL__:0", 0u},          {"__CHANNEL__:4294967295", 4294967295u},
        {"__CHANNEL__:4294967296", {}}, {"__CHANNEL__:99999999999", {}},
        {"__CHANNEL__:+1", {}},         {"__CHANNEL__:1 ", {}},
        {"__channel__:1", {}},          {" __CHANNEL__:1", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_channel_handle(c.text), c.id) << c.text;
    EXPECT_EQ(parse_channel_handle(channel_handle(123)), 123u);
}

}  // namespace
}  // namespace folio_harbor::commands
