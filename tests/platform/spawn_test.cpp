#include "platform/process/spawn.hpp"

#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/files.hpp"
#include "support/scratch_dir.hpp"

namespace folio_harbor::platform::process {
namespace {

using namespace std::chrono_literals;

// Whether `pid` is still in the process table: running, or ended and left unreaped (a zombie).
bool in_process_table(pid_t pid) { return std::filesystem::exists("/proc/" + std::to_string(pid)); }

TEST(SpawnAndReap, LeavesNoZombieWhenTheChildrenEnd) {
    // One that ends at once, one that fails, one that ends while the caller is busy elsewhere.
    std::vector<pid_t> children;
    for (const char* script : {"exit 0", "exit 3", "sleep 0.3"}) {
        auto child = spawn_and_reap("sh", {"-c", script});
        ASSERT_TRUE(child.has_value()) << script;
        children.push_back(*child);
    }
    for (const pid_t pid : children) {
        for (int i = 0; i < 400 && in_process_table(pid); ++i) std::this_thread::sleep_for(25ms);
        EXPECT_FALSE(in_process_table(pid)) << "child " << pid << " was left behind";
        // Reaped already: it is no child of ours any more.
        int status = 0;
        EXPECT_EQ(::waitpid(pid, &status, WNOHANG), -1);
        EXPECT_EQ(errno, ECHILD);
    }
}

TEST(SpawnQuiet, PassesEachArgumentAsItIsWithStandardInputAndOutputOnDevNull) {
    test_support::ScratchDir dir;
    const std::string out = dir.path("seen.txt");
    // The shell's own descriptors, read before anything of the script redirects them.
    const std::string script =
        "in=$(readlink /proc/$$/fd/0); out=$(readlink /proc/$$/fd/1); printf '%s\\n' \"$in\" "
        "\"$out\" \"$0\" \"$1\" > '" +
        out + "'";
    const std::string odd = "a b;$(touch pwned)`id`";
    auto child = spawn_quiet("sh", {"-c", script, odd, "-x"});
    ASSERT_TRUE(child.has_value());
    int status = 0;
    ASSERT_EQ(::waitpid(*child, &status, 0), *child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(test_support::read_text(out), "/dev/null\n/dev/null\n" + odd + "\n-x\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path("pwned")));
}

// 0 for a start, else its errno.
int start_error(const std::expected<pid_t, int>& started) { return started ? 0 : started.error(); }

TEST(SpawnAndReap, AProgramThatCannotStartIsItsErrno) {
    test_support::ScratchDir dir;
    const std::string not_runnable = dir.file("not-runnable.sh", "#!/bin/sh\n");
    struct Case {
        std::string program;
        int error;
    };
    const Case cases[] = {
        {"corvane-no-such-program", ENOENT},
        {dir.path("missing"), ENOENT},
        {not_runnable, EACCES},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(start_error(spawn_and_reap(c.program, {"x"})), c.error) << c.program;
        EXPECT_EQ(start_error(spawn_quiet(c.program, {"x"})), c.error) << c.program;
    }
}

}  // namespace
}  // namespace folio_harbor::platform::process
