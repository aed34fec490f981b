/*
 * Spawns a program with its output and error streams on two pipes, drains both, then waits for it
 * to end. The order matters: the parent closes its own writing ends before reading, or end of file
 * would never come, and it reads before waiting, or a child blocked on a full pipe would never
 * exit. Failures to set up or start are recorded and return a result whose exit status is still
 * -1.
 */
#include "support/process.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace folio_harbor::test_support {

namespace {

// Reads both pipes until the program closed them, so that neither fills up and blocks it.
void read_both(int out_fd, std::string& out, int err_fd, std::string& err) {
    pollfd fds[2] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}};
    std::string* sinks[2] = {&out, &err};
    int open_count = 2;
    while (open_count > 0) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // Any event leads to a read, not just POLLIN, because a closed pipe may report only a
            // hang-up and the read is what shows end of file.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            char buffer[8192];
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                // poll ignores negative descriptors, so the finished pipe drops out while the
                // other is still drained. The descriptor itself is closed by run_process().
                fds[i].fd = -1;
                --open_count;
            } else {
                sinks[i]->append(buffer, static_cast<std::size_t>(n));
            }
        }
    }
}

}  // namespace

ProcessOutput run_process(const std::string& program, const std::vector<std::string>& args,
                          const std::vector<std::string>& environment) {
    std::vector<std::string> arg_texts{program};
    arg_texts.insert(arg_texts.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into these strings, so arg_texts must not change from here until the spawn. The
    // environment is copied below for the same kind of writable pointers.
    for (std::string& text : arg_texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    std::vector<std::string> env_texts = environment;
    std::vector<char*> envp;
    for (std::string& text : env_texts) envp.push_back(text.data());
    envp.push_back(nullptr);

    ProcessOutput result;
    int out_pipe[2];
    int err_pipe[2];
    // Close-on-exec keeps the original pipe ends out of the child; the copies made by dup2 below
    // lose that flag and survive as its standard streams.
    if (::pipe2(out_pipe, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe2 failed";
        return result;
    }
    if (::pipe2(err_pipe, O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe2 failed";
        ::close(out_pipe[0]);
        ::close(out_pipe[1]);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], STDERR_FILENO);
    pid_t pid = 0;
    // The error number is the return value, not errno. `program` is used as a path, with no search
    // of PATH.
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out_pipe[1]);
    ::close(err_pipe[1]);
    if (spawned == 0) {
        read_both(out_pipe[0], result.out, err_pipe[0], result.err);
        while (::waitpid(pid, &result.wait_status, 0) < 0 && errno == EINTR) {
        }
        // An exit with 2 gives 2; death by a signal gives -1, with the signal still readable from
        // wait_status.
        result.exit_status = WIFEXITED(result.wait_status) ? WEXITSTATUS(result.wait_status) : -1;
    } else {
        ADD_FAILURE() << "cannot start " << program << " (os error " << spawned << ")";
    }
    ::close(out_pipe[0]);
    ::close(err_pipe[0]);
    return result;
}

}  // namespace folio_harbor::test_support
