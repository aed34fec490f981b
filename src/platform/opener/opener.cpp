#include "platform/opener/opener.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include <fmt/format.h>

extern char** environ;

namespace folio_harbor::platform::opener {
namespace {

// xdg-open takes no "--": a target that starts with "-" would read as an option, and a line
// break or NUL could never be a sound address or path.
bool acceptable(std::string_view target) {
    if (target.empty() || target.front() == '-') return false;
    for (const char c : target)
        if (c == '\0' || c == '\n' || c == '\r') return false;
    return true;
}

std::expected<pid_t, std::string> spawn(std::string_view target, const OpenerOptions& options) {
    if (!acceptable(target)) return std::unexpected(std::string("the address cannot be opened"));
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    std::string program = options.program;
    std::string argument(target);
    std::vector<char*> argv{program.data(), argument.data(), nullptr};
    pid_t child = 0;
    const int rc = ::posix_spawnp(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return std::unexpected(fmt::format("could not start {}: {}", options.program, std::strerror(rc)));
    return child;
}

}  // namespace

std::expected<void, std::string> open_detached(std::string_view target, const OpenerOptions& options) {
    auto child = spawn(target, options);
    if (!child) return std::unexpected(child.error());
    std::thread([pid = *child] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return {};
}

std::expected<void, std::string> open_and_wait(std::string_view target, const OpenerOptions& options,
                                               std::chrono::milliseconds limit) {
    auto child = spawn(target, options);
    if (!child) return std::unexpected(child.error());
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(*child, &status, WNOHANG);
        if (done == *child) break;
        if (done < 0 && errno != EINTR) return std::unexpected(std::string("the opener was lost"));
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(*child, SIGKILL);
            while (::waitpid(*child, &status, 0) < 0 && errno == EINTR) {
            }
            return std::unexpected(fmt::format("{} did not finish in time", options.program));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
    if (WIFEXITED(status))
        return std::unexpected(fmt::format("{} ended with status {}", options.program, WEXITSTATUS(status)));
    return std::unexpected(fmt::format("{} was stopped by a signal", options.program));
}

}  // namespace folio_harbor::platform::opener
