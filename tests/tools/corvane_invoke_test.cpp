// corvane-invoke end to end: the real binary, started with HOME and the XDG folders pointed at
// a temporary folder, its standard output, standard error and exit status.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/invoke.hpp"

namespace {

using folio_harbor::test_support::ProcessOutput;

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
        EXPECT_EQ(result.exit_status, 2) << args.size();
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find("usage: corvane-invoke COMMAND [JSON-ARGS]"), std::string::npos) << result.err;
    }
    EXPECT_NE(home_.run({"x", "[1,"}).err.find("bad JSON arguments: "), std::string::npos);
}

}  // namespace
