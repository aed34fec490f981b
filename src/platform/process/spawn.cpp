/*
 * Starts a program with an argument list, its input and output on /dev/null and its error stream
 * inherited, and reports the child's pid or an error number. The plain form leaves the child for
 * the caller to wait for; the reaping form hands that to a detached thread.
 */
#include "platform/process/spawn.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>
#include <vector>

extern char** environ;

namespace folio_harbor::platform::process {

std::expected<pid_t, int> spawn_quiet(const std::string& program, std::initializer_list<std::string_view> arguments) {
    // posix_spawnp takes writable strings: copies, kept alive until it returns.
    std::vector<std::string> words{program};
    for (const std::string_view argument : arguments) words.emplace_back(argument);
    std::vector<char*> argv;
    // Pointers are taken only after the last word is in: growing the vector moves the strings, and
    // short ones keep their characters inside the object.
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    // The error comes back as the return value, not in errno.
    const int rc = ::posix_spawnp(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return std::unexpected(rc);
    return child;
}

std::expected<pid_t, int> spawn_and_reap(const std::string& program,
                                         std::initializer_list<std::string_view> arguments) {
    // The thread collects the exit status, so callers must not wait for the returned pid
    // themselves.
    auto child = spawn_quiet(program, arguments);
    if (!child) return child;
    // The thread only waits: it touches no state of ours and calls nothing else.
    std::thread([pid = *child] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return child;
}

}  // namespace folio_harbor::platform::process
