/*
 * Runs the opener with small shell scripts in place of the desktop's program and looks at what
 * they received. A script records its arguments in a scratch file, which shows whether the target
 * arrived whole and whether a detached opener went on after the call returned. The failure cases
 * check that no error text repeats the target.
 */
#include "platform/opener/opener.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "support/scratch_dir.hpp"

namespace folio_harbor::platform::opener {
namespace {

using namespace std::chrono_literals;

std::string read_all(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A stand-in opener that writes each argument on its own line, then exits with `status`.
std::string fake_opener(const test_support::ScratchDir& dir, const std::string& status, const std::string& extra = "") {
    // A running number gives each script its own name, so several openers made in one scratch
    // directory do not overwrite one another.
    static int made = 0;
    const std::string out = dir.path("argv.txt");
    // The extra lines run before the recording. Arguments collect in a .part file that is renamed
    // at the end, so argv.txt never exists half written.
    const std::string script = dir.file("opener" + std::to_string(++made) + ".sh",
                                        "#!/bin/sh\n" + extra + "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + out +
                                            ".part'; done\nmv '" + out + ".part' '" + out + "'\nexit " + status + "\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    return script;
}

TEST(Opener, PassesTheTargetAsOneArgumentWithoutAShell) {
    test_support::ScratchDir dir;
    const std::string script = fake_opener(dir, "0");
    // A shell would split this at the space and act on the ampersand, semicolon, $( ) and
    // backquotes. The one recorded line below shows that none of that happened.
    const std::string target = "https://example.com/g/a b?x=1&y=$(touch pwned);`id`";
    ASSERT_TRUE(open_and_wait(target, {.program = script}, 10s).has_value());
    EXPECT_EQ(read_all(dir.path("argv.txt")), target + "\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path("pwned")));
    EXPECT_FALSE(std::filesystem::exists("pwned"));
}

TEST(Opener, DetachedReturnsAtOnceAndTheOpenerStillRuns) {
    test_support::ScratchDir dir;
    const std::string script = fake_opener(dir, "0", "sleep 1\n");
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(open_detached("mailto:a@b.c", {.program = script}).has_value());
    // The script sleeps for a full second first, so returning within 900 ms proves that the call
    // did not wait for it.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 900ms);
    // The opener renames its record into place when it is done; a busy machine may take a while.
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!std::filesystem::exists(dir.path("argv.txt")) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(25ms);
    }
    EXPECT_EQ(read_all(dir.path("argv.txt")), "mailto:a@b.c\n");
}

TEST(Opener, ReportsFailuresWithoutNamingTheTarget) {
    test_support::ScratchDir dir;
    const std::string secret = "https://example.com/?sig=SECRET";
    struct Case {
        std::string program;
        std::string target;
        std::chrono::milliseconds limit;
    };
    // The last three scripts would exit with 0, so those failures must come from a check of the
    // target itself: a leading dash, an empty string and a line break.
    const Case cases[] = {
        {fake_opener(dir, "4"), secret, 10s},                 // the opener fails
        {fake_opener(dir, "0", "sleep 5\n"), secret, 200ms},  // the opener hangs
        {dir.path("no-such-opener"), secret, 10s},            // no opener
        {fake_opener(dir, "0"), "-secret", 10s},              // reads as an option
        {fake_opener(dir, "0"), "", 10s},
        {fake_opener(dir, "0"), "https://a/\nsecret", 10s},
    };
    for (const auto& c : cases) {
        auto opened = open_and_wait(c.target, {.program = c.program}, c.limit);
        ASSERT_FALSE(opened.has_value()) << c.target;
        EXPECT_EQ(opened.error().find("secret"), std::string::npos) << opened.error();
        EXPECT_EQ(opened.error().find("SECRET"), std::string::npos) << opened.error();
    }
    // The detached call must refuse an option-like target at once, as it has no exit status to
    // report later.
    EXPECT_FALSE(open_detached("-x", {.program = fake_opener(dir, "0")}).has_value());
}

}  // namespace
}  // namespace folio_harbor::platform::opener
