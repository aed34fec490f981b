// corvane-invoke end to end: the real binary, started with HOME and the XDG folders pointed at
// a temporary folder, its standard output, standard error and exit status.

#include <gtest/gtest.h>

#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "color/digest.hpp"
#include "support/invoke.hpp"

namespace {

using folio_harbor::test_support::ProcessOutput;

// Starts the built corvane-invoke program as a child process and compares its standard output,
// standard error and exit status with exact expectations. Each test gets a fresh fixture, so its
// temporary home starts without state from another test. Three outcomes are told apart: an ok
// reply exits with 0, an err reply with 1, and bad usage or unreadable input with 2. Replies go to
// standard output, usage and parse complaints to standard error.
class CorvaneInvoke : public ::testing::Test {
protected:
    folio_harbor::test_support::InvokeHome home_;
};

TEST_F(CorvaneInvoke, RepliesAndExitStatuses) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
        int exit_status;
    };
    // The name with a trailing space is looked up as given, untrimmed, which is why its reply has
    // two spaces before "not found".
    const Case cases[] = {
        {{"log_diagnostic", R"({"level":"warn","source":"test","message":"hello"})"}, "{\"ok\":null}\n", 0},
        {{"log_diagnostic", R"({"level":"debug","source":"test","message":"hello"})"},
         "{\"err\":\"invalid args `level` for command `log_diagnostic`: unknown variant `debug`, expected one of "
         "`info`, `warn`, `error`\"}\n",
         1},
        {{"no_such_command", "{}"}, "{\"err\":\"Command no_such_command not found\"}\n", 1},
        {{"log_diagnostic "}, "{\"err\":\"Command log_diagnostic  not found\"}\n", 1},
        // Arguments default to an empty object.
        {{"log_diagnostic"},
         "{\"err\":\"invalid args `level` for command `log_diagnostic`: command log_diagnostic missing required key "
         "level\"}\n",
         1},
    };
    for (const Case& c : cases) {
        const ProcessOutput result = home_.run(c.args);
        // The label is the first argument, so a case added here needs at least one.
        EXPECT_EQ(result.out, c.out) << c.args[0];
        EXPECT_EQ(result.exit_status, c.exit_status) << c.args[0];
    }
}

TEST_F(CorvaneInvoke, BadUsageExitsWithTwoAndExplainsOnStandardError) {
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"log_diagnostic", R"({"level":"info")"},
        {"log_diagnostic", "not json"},
        {"log_diagnostic", "{}", "extra"},
    };
    for (const auto& args : cases) {
        const ProcessOutput result = home_.run(args);
        // The first case has no arguments, so the label is the count and not args[0].
        EXPECT_EQ(result.exit_status, 2) << args.size();
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find("usage: corvane-invoke COMMAND [JSON-ARGS]"), std::string::npos) << result.err;
    }
    EXPECT_NE(home_.run({"x", "[1,"}).err.find("bad JSON arguments: "), std::string::npos);
}

TEST_F(CorvaneInvoke, ScriptLinesShareOneProcessAndABadLineStopsIt) {
    const std::string script = home_.root().string() + "/lines.txt";
    {
        // The inner block closes the stream, so the whole script is on disk before the program
        // opens it.
        std::ofstream out(script);
        out << "# a comment\n\n"
               "log_diagnostic {\"level\":\"info\",\"source\":\"test\",\"message\":\"one\"}\n"
               "asset /thumb/zz\n"
               "no_such_command\n"
               "log_diagnostic {\"level\"\n"
               "log_diagnostic {}\n";
    }
    const ProcessOutput result = home_.run({"--script", script});
    EXPECT_EQ(result.out,
              "{\"ok\":null}\n"
              "{\"status\":400,\"headers\":{},\"bytes\":19,\"sha256\":"
              "\"" +
                  folio_harbor::color::sha256_hex(
                      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>("Invalid fingerprint"), 19)) +
                  "\"}\n"
                  "{\"err\":\"Command no_such_command not found\"}\n");
    EXPECT_EQ(result.exit_status, 2);
    EXPECT_NE(result.err.find("line 6: bad JSON arguments: "), std::string::npos) << result.err;
    EXPECT_EQ(home_.run({"--script", home_.root().string() + "/none.txt"}).exit_status, 2);
}

}  // namespace
