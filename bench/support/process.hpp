#pragma once

// Process helpers of the benchmarks: wall time and peak resident size of a program run
// (a reference tool) or of work done in a forked child (our own code, measured alike).

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace folio_harbor::bench {

using Clock = std::chrono::steady_clock;

inline double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The fastest of `runs` runs of `body`, in ms.
template <class F>
double best(int runs, F&& body) {
    double out = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        body();
        out = std::min(out, ms_since(start));
    }
    return out;
}

struct Run {
    double ms = 0;
    long peak_rss_kb = 0;
    int status = 0;
};

// Runs a program and waits: wall time and the child's peak resident size.
inline Run spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env = {}) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> env_text;
    for (char** e = environ; *e != nullptr; ++e) env_text.emplace_back(*e);
    env_text.insert(env_text.end(), extra_env.begin(), extra_env.end());
    std::vector<char*> env;
    for (auto& e : env_text) env.push_back(e.data());
    env.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    Run run;
    pid_t pid = 0;
    const auto start = Clock::now();
    if (posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), env.data()) != 0) {
        run.status = -1;
        return run;
    }
    rusage usage{};
    ::wait4(pid, &run.status, 0, &usage);
    run.ms = ms_since(start);
    run.peak_rss_kb = usage.ru_maxrss;
    posix_spawn_file_actions_destroy(&actions);
    return run;
}

// Runs `work` in a forked child and reports its peak RSS and the milliseconds `work` answers
// (a negative answer is a failure): work that sets itself up in the child first, so that what
// it holds is its own as in the program, times only the step that matters.
template <typename Work>
Run in_child_timed(Work work) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return {0, 0, -1};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(pipe_fds[0]);
        const double ms = work();
        (void)!::write(pipe_fds[1], &ms, sizeof ms);
        ::_exit(ms >= 0 ? 0 : 1);
    }
    ::close(pipe_fds[1]);
    Run run;
    rusage usage{};
    ::wait4(pid, &run.status, 0, &usage);
    if (::read(pipe_fds[0], &run.ms, sizeof run.ms) != sizeof run.ms) run.status = -1;
    ::close(pipe_fds[0]);
    run.peak_rss_kb = usage.ru_maxrss;
    return run;
}

// Runs `work` in a forked child: its wall time and peak RSS.
template <typename Work>
Run in_child(Work work) {
    return in_child_timed([&] {
        const auto start = Clock::now();
        const bool ok = work();
        return ok ? ms_since(start) : -1.0;
    });
}

}  // namespace folio_harbor::bench
