// The culling engine's folder and pixel benchmark.
//
//   bench_culling_engine [WORK_DIR [PAIRS [--keep]]]
//
// Writes PAIRS (2,000) MiniTiff RAWs beside as many EXIF JPEGs into a fresh folder under
// WORK_DIR (the system's temporary folder), then prints frames/s of scan_folder with the
// pairing, warm and after posix_fadvise(DONTNEED) of every file, beside the floor timed in
// the same run: a bare loop opening each file and preading 256 KiB. On a 1,616 x 1,077
// plane it prints ms of exposure, sharpest_tile and weakest_detail beside a bare
// byte-summing pass. The folder is removed at the end, unless --keep leaves it for a look.

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "culling_engine/frames.hpp"
#include "culling_engine/pixels.hpp"
#include "culling_engine/support/mini_tiff.hpp"
#include "support/process.hpp"

namespace {

namespace fs = std::filesystem;
namespace ce = folio_harbor::culling_engine;
namespace test = folio_harbor::culling_engine::test;
using folio_harbor::bench::best;
using folio_harbor::bench::Clock;
using folio_harbor::bench::ms_since;

std::string date_of(int i) {
    const int second = i % 60, minute = (i / 60) % 60, hour = 10 + i / 3600;
    return fmt::format("2024:06:01 {:02}:{:02}:{:02}", hour, minute, second);
}

std::vector<fs::path> make_set(const fs::path& dir, int pairs) {
    // One preview and one camera JPEG reused by every shot: the reader never decodes them.
    const test::Bytes preview = test::encoded_jpeg(1620, 1080);
    const test::Bytes thumbnail = test::encoded_jpeg(160, 120);
    const test::Bytes sensor(160 * 1024, 0x5A);
    std::vector<fs::path> files;
    for (int i = 0; i < pairs; ++i) {
        test::Shot shot;
        shot.date = date_of(i);
        shot.subseconds = "00";
        shot.serial = "4021117";
        shot.iso = 400;
        shot.orientation = 1;
        test::MiniTiff tiff;
        const std::size_t ifd0 = test::add_shot(tiff, shot);
        tiff.jpeg_preview(tiff.add_ifd(), thumbnail);
        const std::size_t sub = tiff.add_ifd(false);
        tiff.strip_preview(sub, preview);
        const std::size_t raw_data = tiff.add_ifd(false);
        tiff.blob_pointer(raw_data, 273, tiff.add_blob(sensor));
        tiff.sub_ifds(ifd0, {sub, raw_data});
        const fs::path raw = dir / fmt::format("IMG_{:04}.CR2", i);
        test::write_file(raw, tiff.build());
        test::MiniTiff exif(false);
        test::add_shot(exif, shot);
        const fs::path jpeg = dir / fmt::format("IMG_{:04}.JPG", i);
        test::write_file(jpeg, test::with_exif(preview, exif.build()));
        files.push_back(raw);
        files.push_back(jpeg);
    }
    return files;
}

void drop_cache(const std::vector<fs::path>& files) {
    ::sync();
    for (const auto& f : files) {
        const int fd = ::open(f.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
}

// The floor: open each file and pread its first 256 KiB.
double floor_ms(const std::vector<fs::path>& files) {
    std::vector<std::uint8_t> buffer(262144);
    std::uint64_t total = 0;
    const auto start = Clock::now();
    for (const auto& f : files) {
        const int fd = ::open(f.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) continue;
        const ssize_t got = ::pread(fd, buffer.data(), buffer.size(), 0);
        if (got > 0) total += static_cast<std::uint64_t>(got);
        ::close(fd);
    }
    const double ms = ms_since(start);
    if (total == 0) std::fprintf(stderr, "floor read nothing\n");
    return ms;
}

double scan_ms(const fs::path& dir, std::size_t& frames) {
    const auto start = Clock::now();
    const auto scanned = ce::scan_folder(dir);
    const double ms = ms_since(start);
    frames = scanned ? scanned->size() : 0;
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path root = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
    const int pairs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2000;
    const fs::path dir = root / fmt::format("corvane-cull-bench-{}", ::getpid());
    fs::create_directories(dir);

    std::printf("writing %d RAW + %d JPEG files to %s\n", pairs, pairs, dir.c_str());
    const auto files = make_set(dir, pairs);
    const double files_n = static_cast<double>(files.size());

    std::size_t frames = 0;
    (void)scan_ms(dir, frames);  // warm the cache
    const double floor_warm = floor_ms(files);
    const double scan_warm = scan_ms(dir, frames);
    drop_cache(files);
    const double floor_cold = floor_ms(files);
    drop_cache(files);
    const double scan_cold = scan_ms(dir, frames);

    std::printf("\nscan_folder with pairing, %zu frames from %zu files\n", frames, files.size());
    std::printf("%-8s %12s %12s %14s %14s %8s\n", "cache", "scan ms", "frames/s", "scan us/file", "floor us/file",
                "ratio");
    for (const auto& [name, scan, floor] : {std::tuple{"warm", scan_warm, floor_warm}, {"cold", scan_cold, floor_cold}})
        std::printf("%-8s %12.1f %12.0f %14.1f %14.1f %8.2f\n", name, scan, frames / (scan / 1000.0),
                    scan * 1000.0 / files_n, floor * 1000.0 / files_n, scan / floor);
    std::printf("target: scan <= 1.5x the floor per file\n");
    if (argc > 3 && std::string_view(argv[3]) == "--keep")
        std::printf("kept %s\n", dir.c_str());
    else
        fs::remove_all(dir);

    // A 1,616 x 1,077 grey plane with a padded stride, textured so no measure takes a shortcut.
    const std::uint64_t width = 1616, height = 1077, stride = 1632;
    std::vector<std::uint8_t> bytes(stride * height);
    std::mt19937 random(11);
    for (std::uint64_t y = 0; y < height; ++y)
        for (std::uint64_t x = 0; x < width; ++x)
            bytes[y * stride + x] = static_cast<std::uint8_t>((x * 3 + y * 5) % 200 + random() % 56);
    const ce::pixels::GrayPlane plane{bytes.data(), bytes.size(), width, height, stride};
    volatile double sink = 0;
    const int rounds = 30;
    const double floor_sum = best(rounds, [&] {
        std::uint64_t sum = 0;
        for (std::uint64_t y = 0; y < height; ++y) {
            const std::uint8_t* row = plane.pixels + y * stride;
            for (std::uint64_t x = 0; x < width; ++x) sum += row[x];
        }
        sink = static_cast<double>(sum);
    });
    const double exposure = best(rounds, [&] { sink = ce::pixels::exposure(plane).mean; });
    const double sharpest = best(rounds, [&] { sink = ce::pixels::sharpest_tile(plane, 12, 8).value_or(0); });
    const double weakest = best(rounds, [&] { sink = ce::pixels::weakest_detail(plane).value_or(0); });
    std::printf("\npixel measures on %llux%llu (best of %d)\n", static_cast<unsigned long long>(width),
                static_cast<unsigned long long>(height), rounds);
    std::printf("%-16s %10s %10s %8s\n", "measure", "ms", "floor ms", "ratio");
    std::printf("%-16s %10.3f %10.3f %8.2f   target <= 3\n", "exposure", exposure, floor_sum, exposure / floor_sum);
    std::printf("%-16s %10.3f %10.3f %8.2f   target <= 3\n", "sharpest_tile", sharpest, floor_sum,
                sharpest / floor_sum);
    std::printf("%-16s %10.3f %10.3f %8.2f   target <= 6\n", "weakest_detail", weakest, floor_sum, weakest / floor_sum);
    return 0;
}
