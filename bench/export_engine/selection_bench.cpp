// The selection file's frame encoding against vipsthumbnail on the same files, in the same
// run: generated 24 MP camera JPEGs made into 1024 px WebP pictures at 2, 4 and 6 threads,
// frames per second and peak resident size of each (every measured step runs in a forked
// child, so its peak is its own). The anchor is
//   ls *.jpg | xargs -P T -n K vipsthumbnail --size 1024 -o OUT/%s.webp[Q=75]
// at the same thread counts. A second line set shows the peak at a quarter of the frames,
// to tell what grows with the count (the pictures are held until the files are built).
// Run: build/bin/bench_selection [FRAMES] [WORK_DIR]
//      (default 2000 frames in /tmp/corvane-selection-bench, removed after)

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "commands/offline_selection/selection_files.hpp"
#include "export_engine/selection_package/encode.hpp"
#include "image_io/jpeg_encode.hpp"
#include "support/process.hpp"
#include "support/synthetic_photos.hpp"

namespace {

namespace fs = std::filesystem;
namespace sp = folio_harbor::export_engine::selection_package;
namespace os = folio_harbor::commands::offline_selection;
using folio_harbor::bench::Clock;
using folio_harbor::bench::in_child_timed;
using folio_harbor::bench::ms_since;
using folio_harbor::bench::Run;
using folio_harbor::bench::spawn;
using folio_harbor::bench::write_synthetic_jpeg;

constexpr std::uint32_t kW = 6000;
constexpr std::uint32_t kH = 4000;
// Distinct pictures; the others are hard links to them (decoding is the cost, not the disk).
constexpr std::size_t kDistinct = 8;

Run encode_run(const std::vector<os::CullFrame>& frames, unsigned threads) {
    return in_child_timed([&] {
        std::vector<std::string> names;
        for (const auto& f : frames) names.push_back(f.name);
        const os::Marks marks;
        const sp::CanvasSource source = [&](std::size_t i, std::uint32_t edge) {
            return os::frame_canvas(frames[i], edge, marks);
        };
        sp::SelectionFileOptions options;  // 1024 px WebP
        std::atomic<bool> cancel{false};
        const auto start = Clock::now();
        auto done = sp::encode_frames(names, {}, options, source, threads, &cancel, {});
        if (!done || done->frames.size() != frames.size()) return -1.0;
        return ms_since(start);
    });
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const std::size_t count = argc > 1 ? std::stoul(argv[1]) : 2000;
    const fs::path work = argc > 2 ? argv[2] : "/tmp/corvane-selection-bench";
    const fs::path shoot = work / "shoot";
    const fs::path out = work / "vips";
    fs::create_directories(shoot);
    for (std::size_t i = 0; i < kDistinct; ++i) {
        if (!write_synthetic_jpeg(shoot / fmt::format("F{:05}.jpg", i), kW, kH, std::uint32_t(40 + i), 90)) return 1;
    }
    std::vector<os::CullFrame> frames;
    for (std::size_t i = 0; i < count; ++i) {
        const fs::path file = shoot / fmt::format("F{:05}.jpg", i);
        if (i >= kDistinct && !fs::exists(file))
            fs::create_hard_link(shoot / fmt::format("F{:05}.jpg", i % kDistinct), file);
        frames.push_back({fmt::format("F{:05}", i), std::nullopt, file});
    }
    std::printf("%zu frames of %ux%u px (camera JPEG, quality 90) -> 1024 px WebP, quality 75\n", count, kW, kH);
    std::printf("%-8s %12s %12s %12s %12s %8s\n", "threads", "frames/s", "peak MB", "vips fr/s", "vips peak MB",
                "ratio");
    for (unsigned threads : {2U, 4U, 6U}) {
        const Run ours = encode_run(frames, threads);
        fs::remove_all(out);
        fs::create_directories(out);
        // Enough files a call that starting vips costs little, and calls enough for every thread.
        const std::size_t per_call = std::clamp<std::size_t>(count / (threads * 4), 1, 16);
        const std::string command = fmt::format(
            "cd '{}' && ls | grep '\\.jpg$' | xargs -P {} -n {} vipsthumbnail --size 1024 -o '{}/%s.webp[Q=75]'",
            shoot.string(), threads, per_call, out.string());
        const Run vips = spawn({"sh", "-c", command});
        const double fps = ours.status == 0 ? count * 1000.0 / ours.ms : 0;
        const double vips_fps = vips.status == 0 ? count * 1000.0 / vips.ms : 0;
        std::printf("%-8u %12.1f %12.0f %12.1f %12.0f %8.2f\n", threads, fps, ours.peak_rss_kb / 1024.0, vips_fps,
                    vips.peak_rss_kb / 1024.0, vips_fps > 0 ? fps / vips_fps : 0.0);
    }
    const std::vector<os::CullFrame> quarter(frames.begin(),
                                             frames.begin() + std::ptrdiff_t(std::max<std::size_t>(1, count / 4)));
    const Run small = encode_run(quarter, 4);
    const Run whole = encode_run(frames, 4);
    std::printf("peak at 4 threads: %zu frames %.0f MB, %zu frames %.0f MB\n", quarter.size(),
                small.peak_rss_kb / 1024.0, frames.size(), whole.peak_rss_kb / 1024.0);
    fs::remove_all(work);
    return 0;
}
