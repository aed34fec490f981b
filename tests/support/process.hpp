#pragma once

// Starts a program of the build, as a user would from a shell, and collects what it printed.

#include <string>
#include <vector>

namespace folio_harbor::test_support {

struct ProcessOutput {
    // The wait status as waitpid gives it (WIFSIGNALED, WTERMSIG...).
    int wait_status = 0;
    // The exit status; -1 when the program did not exit by itself (a signal) or could not start.
    int exit_status = -1;
    std::string out;  // standard output
    std::string err;  // standard error
};

// Runs `program` with `args` (after the program name) and exactly the variables of `environment`
// ("NAME=value"); standard input is /dev/null. A program that cannot start is a test failure.
ProcessOutput run_process(const std::string& program, const std::vector<std::string>& args,
                          const std::vector<std::string>& environment);

}  // namespace folio_harbor::test_support
