// corvane-invoke end to end: the real binary, started with HOME and the XDG folders pointed at
// a temporary folder, its standard output, standard error and exit status.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct RunResult {
    int exit_status = -1;
    std::string out;
    std::string err;
};

class CorvaneInvoke : public ::testing::Test {
protected:
    CorvaneInvoke() {
        std::string pattern = (fs::temp_directory_path() / "corvane-invoke-XXXXXX").string();
        home_ = mkdtemp(pattern.data());
    }
    ~CorvaneInvoke() override {
        std::error_code ignored;
        fs::remove_all(home_, ignored);
    }

    // Runs the tool with `args` (after the program name) in an environment of its own.
    RunResult run(const std::vector<std::string>& args) const {
        const std::string program = std::string(CORVANE_BINARY_DIR) + "/bin/corvane-invoke";
        std::vector<std::string> arg_texts{program};
        arg_texts.insert(arg_texts.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& text : arg_texts) argv.push_back(text.data());
        argv.push_back(nullptr);

        std::vector<std::string> env_texts = {
            "HOME=" + home_.string(),
            "XDG_DATA_HOME=" + (home_ / "data").string(),
            "XDG_CONFIG_HOME=" + (home_ / "config").string(),
            "XDG_CACHE_HOME=" + (home_ / "cache").string(),
            "PATH=/usr/bin:/bin",
        };
        std::vector<char*> envp;
        for (auto& text : env_texts) envp.push_back(text.data());
        envp.push_back(nullptr);

        int out_pipe[2];
        int err_pipe[2];
        EXPECT_EQ(pipe2(out_pipe, O_CLOEXEC), 0);
        EXPECT_EQ(pipe2(err_pipe, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);
        pid_t pid = 0;
        const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        close(out_pipe[1]);
        close(err_pipe[1]);

        RunResult result;
        EXPECT_EQ(spawned, 0) << "cannot start " << program;
        if (spawned == 0) {
            read_both(out_pipe[0], result.out, err_pipe[0], result.err);
            int status = 0;
            waitpid(pid, &status, 0);
            result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        close(out_pipe[0]);
        close(err_pipe[0]);
        return result;
    }

private:
    static void read_both(int out_fd, std::string& out, int err_fd, std::string& err) {
        pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
        std::string* sinks[2] = {&out, &err};
        int open_count = 2;
        while (open_count > 0) {
            if (poll(fds, 2, 30'000) <= 0) break;
            for (int i = 0; i < 2; ++i) {
                if (fds[i].fd < 0 || fds[i].revents == 0) continue;
                char buffer[4096];
                const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
                if (n <= 0) {
                    fds[i].fd = -1;
                    --open_count;
                } else {
                    sinks[i]->append(buffer, static_cast<std::size_t>(n));
                }
            }
        }
    }

    fs::path home_;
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
        const RunResult result = run(c.args);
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
        const RunResult result = run(args);
        EXPECT_EQ(result.exit_status, 2) << args.size();
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find("usage: corvane-invoke COMMAND [JSON-ARGS]"), std::string::npos) << result.err;
    }
    EXPECT_NE(run({"x", "[1,"}).err.find("bad JSON arguments: "), std::string::npos);
}

}  // namespace
