#pragma once

// A small file system of its own for tests of full disks and read-only volumes: a child
// process enters a mount namespace of its own (so nothing is seen outside it), mounts a
// tmpfs on a folder, and runs the test's body there. The body answers with a text that the
// test then checks. Header-only, like headless.hpp: only the suites that use it pay for it.
// Where the tests may not mount (no privilege, no namespaces) the run is skipped.

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <optional>
#include <string>

namespace folio_harbor::test_support {

// Exit status of a child that could not set up its file system.
inline constexpr int kCannotMount = 77;

// Runs `body` in a child process with a tmpfs (mount options `options`, e.g. "size=256k")
// on `folder`, which must exist. Returns the body's answer, or none when mounting is not
// possible here.
inline std::optional<std::string> in_private_tmpfs(const std::string& folder, const std::string& options,
                                                   const std::function<std::string()>& body) {
    int answer[2];
    if (::pipe(answer) != 0) return std::string("pipe failed");
    const pid_t child = ::fork();
    if (child < 0) return std::string("fork failed");
    if (child == 0) {
        ::close(answer[0]);
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) {
            ::_exit(kCannotMount);
        }
        const std::string text = body();
        std::size_t written = 0;
        while (written < text.size()) {
            const ssize_t n = ::write(answer[1], text.data() + written, text.size() - written);
            if (n <= 0) break;
            written += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(answer[1]);
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(answer[0], buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(answer[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotMount) return std::nullopt;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return text + " (the child did not finish)";
    return text;
}

// Makes the tmpfs of in_private_tmpfs read-only (inside the body). True on success.
inline bool remount_read_only(const std::string& folder) {
    return ::mount(nullptr, folder.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}

}  // namespace folio_harbor::test_support
