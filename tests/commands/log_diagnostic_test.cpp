/*
 * Sends log_diagnostic calls through a headless host and checks both of their results: the reply
 * in the call record and the newest entry in the diagnostics log. The log is reached through free
 * functions and not through the fixture, so the tests look at the newest entry alone and rely on
 * nothing recorded before them.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "diagnostics/log.hpp"
#include "json/parse.hpp"
#include "reply_printer.hpp"
#include "shell/headless_host.hpp"

namespace folio_harbor::commands {
namespace {

using diagnostics::log::LogLevel;

class LogDiagnosticTest : public ::testing::Test {
protected:
    // Arguments that don't parse mark the test as failed but don't end it: the command is then
    // still invoked, with a default json::Value.
    std::shared_ptr<const shell::CallRecord> call(std::string_view arguments) {
        auto parsed = json::parse(arguments);
        EXPECT_TRUE(parsed.has_value());
        return host_.invoke("log_diagnostic", parsed ? *parsed : json::Value());
    }

    // Declared before host_, which is initialised with it: members are built in this order and
    // destroyed in reverse.
    StateRegistry states_;
    shell::HeadlessHost host_{states_, shell::HeadlessHost::Options{1, nullptr}};
};

TEST_F(LogDiagnosticTest, RecordsTheEntryAndRepliesNull) {
    struct Case {
        const char* level;
        LogLevel expected;
    };
    for (const Case c : {Case{"info", LogLevel::Info}, Case{"warn", LogLevel::Warn}, Case{"error", LogLevel::Error}}) {
        // fmt turns the doubled braces into single ones, so "warn" gives
        // {"level":"warn",...,"message":"[E1] crashed warn"}.
        const auto record =
            call(fmt::format(R"({{"level":"{}","source":"ui","message":"[E1] crashed {}"}})", c.level, c.level));
        ASSERT_TRUE(record->reply.has_value());  // answered at once
        EXPECT_EQ(*record->reply, (Reply{ReplyKind::Ok, json::Value(nullptr)}));
        const auto last = diagnostics::log::recent(1);
        ASSERT_EQ(last.size(), 1u);
        EXPECT_EQ(last[0].level, c.expected);
        EXPECT_EQ(last[0].source, "ui");
        EXPECT_EQ(last[0].message, fmt::format("[E1] crashed {}", c.level));
    }
}

TEST_F(LogDiagnosticTest, RefusesOtherLevelsAndMissingTextsWithoutRecording) {
    // A refusal that recorded anything would push this marker out of recent(1), which is read
    // again after the loop.
    diagnostics::log::record(LogLevel::Info, "test", "marker before refusals");
    const std::string level_prefix = "invalid args `level` for command `log_diagnostic`: ";
    struct Case {
        const char* args;
        std::string reply;
    };
    // "Error" is refused although "error" is accepted, so the match is case-sensitive. A null
    // level and an absent one get different replies.
    const Case cases[] = {
        {R"({"level":"debug","source":"ui","message":"m"})",
         level_prefix + "unknown variant `debug`, expected one of `info`, `warn`, `error`"},
        {R"({"level":"Error","source":"ui","message":"m"})",
         level_prefix + "unknown variant `Error`, expected one of `info`, `warn`, `error`"},
        {R"({"level":null,"source":"ui","message":"m"})", level_prefix + "invalid type: null, expected string or map"},
        {R"({"source":"ui","message":"m"})", level_prefix + "command log_diagnostic missing required key level"},
        {R"({"level":"info","message":"m"})",
         "invalid args `source` for command `log_diagnostic`: command log_diagnostic missing required key source"},
        {R"({"level":"info","source":"ui","message":7})",
         "invalid args `message` for command `log_diagnostic`: invalid type: integer `7`, expected a string"},
    };
    for (const Case& c : cases) {
        const auto record = call(c.args);
        ASSERT_TRUE(record->reply.has_value()) << c.args;
        EXPECT_EQ(*record->reply, (Reply{ReplyKind::Err, json::Value(c.reply)})) << c.args;
    }
    EXPECT_EQ(diagnostics::log::recent(1)[0].message, "marker before refusals");
}

}  // namespace
}  // namespace folio_harbor::commands
