/*
 * Runs a helper program as a child process with its standard output on a pipe. The constructor
 * blocks until the first line arrives, so a test can use base() as soon as the object exists. The
 * destructor asks the child to stop and waits for it, which leaves no zombie behind.
 */
#pragma once

// Starts one of the project's loopback fakes (build/bin/<program> --port 0 [args…]) for one
// test and stops it at the end; `base` is the address it prints ("http://127.0.0.1:PORT").

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace folio_harbor::test_support {

class FakeProcess {
public:
    FakeProcess(const std::string& program_name, const std::vector<std::string>& args) {
        int out[2];
        if (::pipe(out) != 0) return;
        const std::string program = std::string(CORVANE_BINARY_DIR) + "/bin/" + program_name;
        std::vector<std::string> words{program, "--port", "0"};
        words.insert(words.end(), args.begin(), args.end());
        // These pointers lead into words, which must not change from here until execv.
        std::vector<char*> argv;
        for (auto& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        pid_ = ::fork();
        if (pid_ == 0) {
            // It ends with the test, even when the test dies.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        FILE* stream = ::fdopen(out[0], "r");
        char line[256] = {};
        if (std::fgets(line, sizeof line, stream) != nullptr) {
            std::string text(line);
            while (!text.empty() && text.back() == '\n') text.pop_back();
            // The prefix is 10 characters long; any other first line leaves base_ empty and fails
            // the check below.
            if (text.rfind("listening ", 0) == 0) base_ = text.substr(10);
        }
        std::fclose(stream);
        EXPECT_FALSE(base_.empty()) << program_name << " did not start";
    }
    ~FakeProcess() {
        // pid_ is -1 when no child was started, and kill(-1) would signal every process this user
        // may signal.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    FakeProcess(const FakeProcess&) = delete;
    FakeProcess& operator=(const FakeProcess&) = delete;

    [[nodiscard]] const std::string& base() const { return base_; }

private:
    pid_t pid_ = -1;
    std::string base_;
};

}  // namespace folio_harbor::test_support
