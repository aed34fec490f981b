#pragma once

// Starts build/bin/corvane-fake-service for one test and stops it at the end; `base` is its
// address ("http://127.0.0.1:PORT").

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

namespace folio_harbor::test_support {

class FakeService {
public:
    explicit FakeService(const std::string& state_dir = "/tmp") {
        int out[2];
        if (::pipe(out) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            // It ends with the test, even when the test dies.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            const std::string program = std::string(CORVANE_BINARY_DIR) + "/bin/corvane-fake-service";
            ::execl(program.c_str(), program.c_str(), "--port", "0", "--state", state_dir.c_str(), nullptr);
            ::_exit(127);
        }
        ::close(out[1]);
        FILE* stream = ::fdopen(out[0], "r");
        char line[256] = {};
        if (std::fgets(line, sizeof line, stream) != nullptr) {
            std::string text(line);
            while (!text.empty() && text.back() == '\n') text.pop_back();
            if (text.rfind("listening ", 0) == 0) base_ = text.substr(10);
        }
        std::fclose(stream);
        EXPECT_FALSE(base_.empty()) << "the fake service did not start";
    }
    ~FakeService() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    FakeService(const FakeService&) = delete;
    FakeService& operator=(const FakeService&) = delete;

    [[nodiscard]] const std::string& base() const { return base_; }

private:
    pid_t pid_ = -1;
    std::string base_;
};

}  // namespace folio_harbor::test_support
