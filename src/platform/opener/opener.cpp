/*
 * Runs the opener program on one target and turns what happens into success or a short text. Both
 * entry points go through one helper that checks the target and starts the child; they differ in
 * who reaps it. The detached one leaves that to a background thread and reports only a failure to
 * start, while the waiting one polls the child itself and judges its exit.
 */
#include "platform/opener/opener.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <cerrno>
#include <cstring>
#include <thread>

#include <fmt/format.h>

#include "platform/process/spawn.hpp"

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

// Starts the opener on `target`; with `reap` the child is reaped whenever it ends.
std::expected<pid_t, std::string> spawn(std::string_view target, const OpenerOptions& options, bool reap) {
    if (!acceptable(target)) return std::unexpected(std::string("the address cannot be opened"));
    auto child =
        reap ? process::spawn_and_reap(options.program, {target}) : process::spawn_quiet(options.program, {target});
    if (!child)
        return std::unexpected(fmt::format("could not start {}: {}", options.program, std::strerror(child.error())));
    return *child;
}

}  // namespace

std::expected<void, std::string> open_detached(std::string_view target, const OpenerOptions& options) {
    if (auto child = spawn(target, options, true); !child) return std::unexpected(child.error());
    return {};
}

std::expected<void, std::string> open_and_wait(std::string_view target, const OpenerOptions& options,
                                               std::chrono::milliseconds limit) {
    // Started without the reaping thread: that thread's waitpid could collect the child first, and
    // the exit status would be lost here.
    auto child = spawn(target, options, false);
    if (!child) return std::unexpected(child.error());
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        // WNOHANG returns 0 while the child runs, and the loop goes on to the deadline check.
        // Polling comes first, so even a limit of zero looks at the child once.
        const pid_t done = ::waitpid(*child, &status, WNOHANG);
        if (done == *child) break;
        if (done < 0 && errno != EINTR) return std::unexpected(std::string("the opener was lost"));
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(*child, SIGKILL);
            // SIGKILL ends the child but leaves a zombie until this blocking wait collects it.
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
