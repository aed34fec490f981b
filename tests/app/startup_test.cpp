// Start-up failures of the real executable that happen before any window exists.

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/process.hpp"
#include "support/scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;

#ifdef CORVANE_APP_BINARY
// status holds the raw wait status, so it is read through WIFSIGNALED and WTERMSIG, not compared
// as an exit code.
struct Outcome {
    int status = 0;
    std::string stderr_text;
};

// Data and config are placed under home, which is where the crash note is later looked for.
// XDG_CACHE_HOME is left to the caller through extra_env, because each test prepares its own cache
// folder.
Outcome run_app(const fs::path& home, const std::vector<std::string>& extra_env) {
    std::vector<std::string> env = {"HOME=" + home.string(), "PATH=/usr/bin:/bin",
                                    "XDG_DATA_HOME=" + (home / "data").string(),
                                    "XDG_CONFIG_HOME=" + (home / "config").string()};
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    const folio_harbor::test_support::ProcessOutput output =
        folio_harbor::test_support::run_process(CORVANE_APP_BINARY, {}, env);
    return {output.wait_status, output.err};
}

class Startup : public ::testing::Test {
protected:
    folio_harbor::test_support::ScratchDir scratch_;
    // Members are initialised in declaration order, so scratch_ has to stay above home_, which
    // reads its path.
    const fs::path home_ = scratch_.path();
};

TEST_F(Startup, ACachesFolderThatIsAFileStopsTheStartAndLeavesACrashNote) {
    const fs::path cache_home = home_ / "cache";
    fs::create_directories(cache_home);
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // application starts.
    std::ofstream(cache_home / "com.corvane.mac") << "not a folder";

    const Outcome outcome = run_app(home_, {"XDG_CACHE_HOME=" + cache_home.string(), "FOLIOHARBOR_STARTUP_TRACE=1"});
    ASSERT_TRUE(WIFSIGNALED(outcome.status)) << outcome.stderr_text;
    EXPECT_EQ(WTERMSIG(outcome.status), SIGABRT);
    // The trace ran up to the failing step and no further.
    EXPECT_NE(outcome.stderr_text.find("[startup] run-start +"), std::string::npos);
    EXPECT_EQ(outcome.stderr_text.find("thumbnail-cache-ready"), std::string::npos);

    const fs::path note = home_ / "data" / "com.corvane.mac" / "last-panic.txt";
    ASSERT_TRUE(fs::exists(note));
    struct stat info {};
    ASSERT_EQ(::stat(note.c_str(), &info), 0);
    // The mask drops the file-type bits and leaves the permissions: read and write for the owner,
    // nothing for anyone else.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::ifstream in(note);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("Failed to initialize macOS thumbnail disk cache"), std::string::npos) << text.str();
    EXPECT_NE(text.str().find("Failed to create thumbnail cache dir "), std::string::npos) << text.str();
}

// The variable is set here too, but to true instead of 1, and that value must leave the trace off.
// The cache folder is as unusable as in the test above.
TEST_F(Startup, WithoutTheSwitchTheTracePrintsNothing) {
    const fs::path cache_home = home_ / "cache";
    fs::create_directories(cache_home);
    std::ofstream(cache_home / "com.corvane.mac") << "not a folder";
    const Outcome outcome = run_app(home_, {"XDG_CACHE_HOME=" + cache_home.string(), "FOLIOHARBOR_STARTUP_TRACE=true"});
    EXPECT_EQ(outcome.stderr_text.find("[startup] run-start"), std::string::npos) << outcome.stderr_text;
}
#endif

}  // namespace
