// Figures of live sync and the edited copy, each beside an anchor timed in the same run:
//   tick        one settle-machine tick over 10,000 watched files at rest, and the ticks of
//               the rescan cycle that follows a lost-events overflow (every file stat'ed),
//               beside a bare stat of the same 10,000 files
//   reconcile   reconcile_all over 10,000 unchanged files beside a bare stat loop (the target
//               is at most 1.5x the loop)
//   latency     an outside save (a new file renamed over the photo) to its revision event
//               (expected: about 450 ms plus one 50 ms tick)
//   tiff        the 16-bit TIFF copy of a 24 MP and a 100 MP JPEG, in child processes (seconds,
//               their own peak RSS): the whole command and the copy alone, beside
//               `convert SRC -depth 16 -compress none OUT.tif` (targets: the copy at most 1.0x
//               convert's time, its RSS at most the decoded photo + 8 MB)
// Generated files go under /tmp and are removed at the end.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "commands/external_editor_commands.hpp"
#include "image_engine/scanner.hpp"
#include "image_io/fixtures.hpp"
#include "image_io/tiff16_writer.hpp"
#include "live_sync/reconcile.hpp"
#include "live_sync/session.hpp"
#include "live_sync/settle.hpp"
#include "project_engine/read_roots.hpp"
#include "rasterizer/decode.hpp"

using namespace folio_harbor;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

namespace {

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double peak_rss_mb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

std::int64_t seconds_of(const fs::path& p) {
    struct stat s {};
    ::stat(p.c_str(), &s);
    return s.st_mtim.tv_sec;
}

double bare_stat_ms(const std::vector<fs::path>& files) {
    const auto start = Clock::now();
    std::uint64_t sum = 0;
    for (const auto& f : files) {
        struct stat s {};
        if (::stat(f.c_str(), &s) == 0) sum += static_cast<std::uint64_t>(s.st_size);
    }
    if (sum == 0) std::fprintf(stderr, "no file read\n");
    return ms_since(start);
}

struct Child {
    double seconds = 0;
    double peak_rss_mb = 0;
};

// Forks and runs a program to its end: its wall time, its peak resident size (from wait4)
// and whether it succeeded.
Child fork_exec(const std::string& program, const std::vector<std::string>& args, bool& ok) {
    std::vector<std::string> copies = args;
    std::string name = program;
    std::vector<char*> argv{name.data()};
    for (auto& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    const auto start = Clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::execv(name.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return Child{ms_since(start) / 1000.0, static_cast<double>(usage.ru_maxrss) / 1024.0};
}

fs::path self_path;

// Runs a program through a fresh, small copy of this bench (the "spawn" mode): a child's
// peak RSS starts from its parent's size at the fork, and this process holds its test
// files; the spawner holds only its own few megabytes.
Child run_child(const fs::path& program, const std::vector<std::string>& args) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return {};
    std::vector<std::string> spawn_args{"spawn", program.string()};
    spawn_args.insert(spawn_args.end(), args.begin(), args.end());
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(pipe_fds[1], 1);
        ::close(pipe_fds[0]);
        ::close(pipe_fds[1]);
        std::vector<std::string> copies = spawn_args;
        std::string name = self_path.string();
        std::vector<char*> argv{name.data()};
        for (auto& a : copies) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(name.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(pipe_fds[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, std::size_t(n));
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    Child child;
    int ok = 0;
    if (std::sscanf(text.c_str(), "%lf %lf %d", &child.seconds, &child.peak_rss_mb, &ok) != 3 || ok != 1) {
        std::fprintf(stderr, "failed: %s\n", program.c_str());
    }
    return child;
}

// The child modes: the whole edited-copy command, or the copy alone (decode and write).
int child_main(int argc, char** argv) {
    const std::string mode = argv[1];
    if (mode == "copy-command" && argc == 5) {
        const image_engine::ThumbnailCache cache{fs::path(argv[4])};
        auto copy = commands::external_editor::perform_create_edited_copy_with_cache(argv[2], argv[3], "en", cache);
        if (!copy) std::fprintf(stderr, "copy failed: %s\n", copy.error().c_str());
        return copy ? 0 : 1;
    }
    if (mode == "copy-only" && argc == 4) {
        auto decoded = rasterizer::decode_stored_photo_for_copy(argv[2], 0);
        if (!decoded) return 1;
        platform::fs::UniqueFd fd(::open(argv[3], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        auto written = image_io::write_tiff16(std::move(fd), decoded->image, decoded->icc_profile, {},
                                              image_io::tiff_local_date_time_now(), decoded->turn);
        if (!written) std::fprintf(stderr, "write failed: %s\n", written.error().c_str());
        return written ? 0 : 1;
    }
    if (mode == "baseline") return 0;
    if (mode == "spawn" && argc >= 3) {
        bool ok = false;
        const Child child = fork_exec(argv[2], std::vector<std::string>(argv + 3, argv + argc), ok);
        std::printf("%.4f %.2f %d\n", child.seconds, child.peak_rss_mb, ok ? 1 : 0);
        return 0;
    }
    if (mode == "scan" && argc == 4) {
        const image_engine::ThumbnailCache cache{fs::path(argv[3])};
        auto scanned = image_engine::scanner::scan_single_file(argv[2], cache);
        return std::holds_alternative<domain::photo::PhotoAsset>(scanned) ? 0 : 1;
    }
    std::fprintf(stderr, "unknown mode\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2) return child_main(argc, argv);
    self_path = fs::read_symlink("/proc/self/exe");
    const fs::path& self = self_path;
    std::error_code ec;
    const fs::path root = fs::temp_directory_path() / fmt::format("bench-live-sync-{}", ::getpid());
    fs::create_directories(root / "many");
    std::vector<fs::path> files;
    for (int i = 0; i < 10'000; ++i) {
        files.push_back(root / "many" / fmt::format("p{:05}.jpg", i));
        std::FILE* f = std::fopen(files.back().c_str(), "wb");
        std::fputs("x", f);
        std::fclose(f);
    }

    // Ticks.
    live_sync::SettleMachine machine;
    const live_sync::RealProbe probe;
    for (const auto& f : files) machine.watch(f, live_sync::RealProbe().stat(f));
    auto start = Clock::now();
    for (int i = 0; i < 100; ++i) (void)machine.tick(1000 + i * 50, probe);
    const double idle_us = ms_since(start) * 1000.0 / 100;
    machine.on_rescan(10'000);
    double rescan_worst_us = 0;
    for (live_sync::Millis now = 10'000; now <= 10'600; now += 50) {
        start = Clock::now();
        (void)machine.tick(now, probe);
        rescan_worst_us = std::max(rescan_worst_us, ms_since(start) * 1000.0);
    }
    const double stat_ms = bare_stat_ms(files);
    fmt::print(
        "tick      idle {:.1f} us  rescan-cycle worst tick {:.0f} us  | anchor: bare stat of 10,000 files {:.0f} us\n",
        idle_us, rescan_worst_us, stat_ms * 1000.0);

    // reconcile_all over unchanged files.
    std::vector<live_sync::WatchedAsset> assets;
    for (std::size_t i = 0; i < files.size(); ++i) {
        assets.push_back({fmt::format("p{}", i), files[i].string(), "fp", 1, seconds_of(files[i])});
    }
    const image_engine::ThumbnailCache cache(root / "thumbs");
    (void)live_sync::reconcile_all(assets, cache);  // warm
    start = Clock::now();
    const auto revisions = live_sync::reconcile_all(assets, cache);
    const double reconcile_ms = ms_since(start);
    const double loop_ms = bare_stat_ms(files);
    fmt::print("reconcile 10,000 unchanged {:.1f} ms ({} revisions) | anchor: stat loop {:.1f} ms ({:.2f}x)\n",
               reconcile_ms, revisions.size(), loop_ms, reconcile_ms / loop_ms);

    // Save-to-revision latency.
    fs::create_directories(root / "shoot");
    const fs::path photo = root / "shoot" / "a.jpg";
    image_io::fixtures::write_jpeg(photo, image_io::fixtures::split(400, 300, {200, 10, 10}, {10, 10, 200}));
    std::mutex mutex;
    std::condition_variable seen;
    bool got = false;
    project_engine::read_roots::ReadRoots roots;
    (void)roots.grant((root / "shoot").string());
    auto session = live_sync::LiveSyncSession::start(
        {{"a", photo.string(), "fp", fs::file_size(photo), seconds_of(photo)}},
        [&](const live_sync::LiveSyncEvent& e) {
            if (std::holds_alternative<live_sync::RevisionEvent>(e)) {
                std::lock_guard lock(mutex);
                got = true;
                seen.notify_all();
            }
        },
        root / "thumbs", {}, roots);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    image_io::fixtures::write_jpeg(root / "shoot" / ".new.jpg",
                                   image_io::fixtures::split(500, 300, {9, 9, 9}, {90, 90, 90}));
    start = Clock::now();
    fs::rename(root / "shoot" / ".new.jpg", photo);
    {
        std::unique_lock lock(mutex);
        seen.wait_for(lock, std::chrono::seconds(10), [&] { return got; });
    }
    fmt::print("latency   save to revision {:.0f} ms | anchor: 450 ms settle + one 50 ms tick\n", ms_since(start));
    session->reset();

    // TIFF copies, each made in a child process of its own so that its peak RSS is the copy's
    // alone (not this process's test photos): the whole command (both scans included, the
    // source's thumbnail already cached as it is for a library photo) and the copy itself
    // (decode and write), beside convert. Three interleaved rounds on a shared machine: the
    // best time of each, the largest peak RSS.
    const Child baseline = run_child(self, {"baseline"});
    fmt::print("tiff      a child's own peak RSS before any work (through the spawner) {:.1f} MB\n",
               baseline.peak_rss_mb);
    // "24MP-turned" is a portrait photo stored sideways (Exif orientation 6), turned upright
    // while it is written.
    for (const auto& [name, w, h] : {std::tuple{"24MP", 6000u, 4000u}, std::tuple{"24MP-turned", 6000u, 4000u},
                                     std::tuple{"100MP", 12240u, 8160u}}) {
        const fs::path src = root / fmt::format("{}.jpg", name);
        image_io::fixtures::write_jpeg(src, image_io::fixtures::split(w, h, {200, 120, 40}, {30, 60, 90}), {}, 90);
        if (std::string_view(name).ends_with("turned")) image_io::fixtures::exiftool(src, {"-Orientation#=6"});
        (void)image_engine::scanner::scan_single_file(src, cache);
        const fs::path out = root / fmt::format("out-{}", name);
        Child command{1e9, 0};
        Child copy{1e9, 0};
        Child theirs{1e9, 0};
        const auto keep = [](Child& best, const Child& run) {
            best.seconds = std::min(best.seconds, run.seconds);
            best.peak_rss_mb = std::max(best.peak_rss_mb, run.peak_rss_mb);
        };
        for (int round = 0; round < 3; ++round) {
            keep(command, run_child(self, {"copy-command", src.string(), out.string(), cache.folder().string()}));
            keep(copy, run_child(self, {"copy-only", src.string(), (root / "only.tif").string()}));
            keep(theirs, run_child("/usr/bin/convert", {src.string(), "-depth", "16", "-compress", "none",
                                                        (root / "convert.tif").string()}));
            fs::remove_all(out, ec);
        }
        // The JPEG decodes to RGBA, 4 bytes a pixel; the rest is counted over the child's own
        // resident size before it does anything.
        const double decoded_mb = w * h * 4.0 / 1048576.0;
        fmt::print(
            "tiff      {} command {:.2f} s, peak RSS {:.0f} MB (decoded photo + {:.1f} MB) | copy {:.2f} s, peak RSS "
            "{:.0f} MB (decoded photo {:.0f} MB + {:.1f} MB; target + 8 MB) | anchor: convert {:.2f} s, peak RSS "
            "{:.0f} MB (command {:.2f}x, copy {:.2f}x; target 1.0x)\n",
            name, command.seconds, command.peak_rss_mb, command.peak_rss_mb - baseline.peak_rss_mb - decoded_mb,
            copy.seconds, copy.peak_rss_mb, decoded_mb, copy.peak_rss_mb - baseline.peak_rss_mb - decoded_mb,
            theirs.seconds, theirs.peak_rss_mb, command.seconds / theirs.seconds, copy.seconds / theirs.seconds);
        fs::remove(root / "only.tif", ec);
        fs::remove(root / "convert.tif", ec);
    }
    fs::remove_all(root, ec);
    return 0;
}
