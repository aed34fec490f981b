// Figures of live sync and the edited copy, each beside an anchor timed in the same run:
//   tick        one settle-machine tick over 10,000 watched files at rest, and the ticks of
//               the rescan cycle that follows a lost-events overflow (every file stat'ed),
//               beside a bare stat of the same 10,000 files
//   reconcile   reconcile_all over 10,000 unchanged files beside a bare stat loop (the target
//               is at most 1.5x the loop)
//   latency     an outside save (a new file renamed over the photo) to its revision event
//               (expected: about 450 ms plus one 50 ms tick)
//   tiff        the 16-bit TIFF copy of a 24 MP and a 100 MP JPEG (seconds, peak RSS of this
//               process) beside `convert SRC -depth 16 -compress none OUT.tif`
// Generated files go under /tmp and are removed at the end.

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "commands/external_editor_commands.hpp"
#include "image_io/fixtures.hpp"
#include "live_sync/reconcile.hpp"
#include "live_sync/session.hpp"
#include "live_sync/settle.hpp"
#include "project_engine/read_roots.hpp"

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

}  // namespace

int main() {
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

    // TIFF copies.
    for (const auto& [name, w, h] : {std::tuple{"24MP", 6000u, 4000u}, std::tuple{"100MP", 12240u, 8160u}}) {
        const fs::path src = root / fmt::format("{}.jpg", name);
        image_io::fixtures::write_jpeg(src, image_io::fixtures::split(w, h, {200, 120, 40}, {30, 60, 90}), {}, 90);
        const fs::path out = root / fmt::format("out-{}", name);
        const double rss_before = peak_rss_mb();
        start = Clock::now();
        auto copy = commands::external_editor::perform_create_edited_copy_with_cache(src, out, "en", cache);
        const double ours = ms_since(start) / 1000.0;
        if (!copy) std::fprintf(stderr, "copy failed: %s\n", copy.error().c_str());
        const double rss = peak_rss_mb();
        const std::string command =
            fmt::format("convert '{}' -depth 16 -compress none '{}'", src.string(), (root / "convert.tif").string());
        start = Clock::now();
        if (std::system(command.c_str()) != 0) std::fprintf(stderr, "failed: %s\n", command.c_str());
        const double theirs = ms_since(start) / 1000.0;
        fmt::print(
            "tiff      {} copy {:.2f} s (with both scans), peak RSS {:.0f} MB (was {:.0f}; decoded photo {:.0f} MB) | "
            "anchor: convert {:.2f} s ({:.2f}x)\n",
            name, ours, rss, rss_before, w * h * 4.0 / 1048576.0, theirs, ours / theirs);
    }
    std::error_code ec;
    fs::remove_all(root, ec);
    return 0;
}
