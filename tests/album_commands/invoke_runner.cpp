/*
 * Runs the command host as a child process in a private folder and turns its output into a result.
 * The constructor makes the folder, each run starts one process with its own environment, waits
 * for it and parses the last line it printed, and the destructor removes the folder. Files under
 * the folder persist between runs of one InvokeHome, so a later command sees what an earlier one
 * saved.
 */
#include "invoke_runner.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "json/parse.hpp"

extern char** environ;

namespace folio_harbor::album_commands_test {

InvokeHome::InvokeHome() {
    // mkdtemp replaces the X characters in place, hence a writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "album-invoke-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    std::filesystem::create_directories(root_ / "home");
}

InvokeHome::~InvokeHome() {
    std::error_code ignored;
    // A test may have taken away rights on the root, which would make the removal fail. Errors are
    // ignored because a destructor must not throw.
    std::filesystem::permissions(root_, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(root_, ignored);
}

InvokeResult InvokeHome::run(const std::string& command, const std::string& args_json) const {
    const std::string binary = std::string(CORVANE_BINARY_DIR) + "/bin/corvane-invoke";
    const std::string output = (root_ / "invoke-output.txt").string();
    // Replaces the caller's environment completely. envp points into these strings, so the vector
    // must not change until the spawn.
    std::vector<std::string> env{
        "HOME=" + (root_ / "home").string(),
        "XDG_DATA_HOME=" + (root_ / "data").string(),
        "XDG_CONFIG_HOME=" + (root_ / "config").string(),
        "XDG_CACHE_HOME=" + (root_ / "cache").string(),
        "PATH=/usr/bin:/bin",
    };
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string cmd = command;
    std::string args = args_json;
    std::string bin = binary;
    // No argument text at all when none is given, as a caller without arguments runs it.
    std::array<char*, 4> argv{bin.data(), cmd.data(), args_json.empty() ? nullptr : args.data(), nullptr};

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Output goes to a file, so a long reply cannot fill a pipe and block the child while waitpid
    // waits.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) throw std::runtime_error("cannot start " + binary);
    int status = 0;
    ::waitpid(pid, &status, 0);

    InvokeResult result;
    // A child ended by a signal gives -1.
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::FILE* f = std::fopen(output.c_str(), "rb");
    std::string all;
    if (f != nullptr) {
        std::array<char, 65536> buffer{};
        std::size_t n = 0;
        while ((n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0) all.append(buffer.data(), n);
        std::fclose(f);
    }
    std::filesystem::remove(output);
    while (!all.empty() && all.back() == '\n') all.pop_back();
    const std::size_t last_break = all.rfind('\n');
    // Earlier lines are ignored. If this one is not a JSON object, reply keeps its default and ok
    // stays false.
    result.last_line = last_break == std::string::npos ? all : all.substr(last_break + 1);
    if (auto parsed = json::parse(result.last_line); parsed && parsed->is_object()) {
        if (const json::Value* ok = parsed->find("ok")) {
            result.ok = true;
            result.reply = *ok;
        } else if (const json::Value* err = parsed->find("err")) {
            result.reply = *err;
        }
    }
    return result;
}

}  // namespace folio_harbor::album_commands_test
