#pragma once

// Starts build/bin/corvane-fake-t1 for one test and stops it at the end; `base` is its
// address ("http://127.0.0.1:PORT").

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

namespace folio_harbor::test_support {

class FakeT1 {
public:
    FakeT1() {
        int out[2];
        if (::pipe(out) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            // It ends with the test, even when the test dies.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            const std::string program = std::string(CORVANE_BINARY_DIR) + "/bin/corvane-fake-t1";
            ::execl(program.c_str(), program.c_str(), "--port", "0", nullptr);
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
        EXPECT_FALSE(base_.empty()) << "the fake culling-data service did not start";
    }
    ~FakeT1() {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
    }
    FakeT1(const FakeT1&) = delete;
    FakeT1& operator=(const FakeT1&) = delete;

    [[nodiscard]] const std::string& base() const { return base_; }

private:
    pid_t pid_ = -1;
    std::string base_;
};

}  // namespace folio_harbor::test_support
