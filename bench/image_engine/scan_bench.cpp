// The photo library's scan benchmark. 2,000 JPEGs of 2000 × 1333 pixels (one plasma picture
// made by ImageMagick, each copy made distinct by trailing bytes after its end marker) are
// scanned as the scan command scans a folder, in a forked child each time:
//   cold: an empty thumbnail cache (every file decoded, a 360 px thumbnail and a record written);
//   warm: the same cache again (a fingerprint and a record read per file).
// Beside them, in the same run: vipsthumbnail -s 360 over the same files through xargs -P with
// the scan's thread count, the fast fingerprints alone on one thread, and b3sum over the
// whole files. Figures: files/s, ms/file and peak RSS.
//
//   bench_image_engine [WORK_DIR]     (default /dev/shm/corvane-scan-bench; ~800 MB)

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "../support/process.hpp"
#include "image_engine/fast_fingerprint.hpp"
#include "image_engine/scanner.hpp"

namespace {

namespace fs = std::filesystem;
namespace bench = folio_harbor::bench;
namespace scanner = folio_harbor::image_engine::scanner;
using folio_harbor::image_engine::ThumbnailCache;

constexpr int kFiles = 2000;

bool make_photos(const fs::path& folder) {
    fs::create_directories(folder);
    const fs::path base = folder.parent_path() / "base.jpg";
    if (!fs::exists(base) &&
        bench::spawn({"convert", "-size", "2000x1333", "plasma:fractal", "-quality", "85", base.string()}).status !=
            0) {
        return false;
    }
    std::ifstream in(base, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (int i = 0; i < kFiles; ++i) {
        std::ofstream out(folder / fmt::format("IMG_{:04}.jpg", i), std::ios::binary);
        out << bytes << "copy " << i;
    }
    return true;
}

void report(const char* what, const bench::Run& run, int files) {
    fmt::print("{:<34} {:>9.1f} ms  {:>8.1f} files/s  {:>7.3f} ms/file  peak RSS {:>7.1f} MiB{}\n", what, run.ms,
               files / (run.ms / 1000.0), run.ms / files, run.peak_rss_kb / 1024.0,
               run.status == 0 ? "" : "  (failed)");
}

bench::Run scan(const fs::path& folder, const fs::path& cache_dir) {
    return bench::in_child([&] {
        fs::create_directories(cache_dir);
        const ThumbnailCache cache(cache_dir);
        std::uint64_t photos = 0;
        const auto summary = scanner::scan_folder_with_progress(
            folder, cache, std::make_shared<std::atomic<bool>>(false), 1, [&](const auto&) {});
        if (summary) photos = summary->assets.size();
        return photos == kFiles;
    });
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path work = argc > 1 ? fs::path(argv[1]) : fs::path("/dev/shm/corvane-scan-bench");
    const fs::path photos = work / "photos";
    if (!fs::exists(photos / "IMG_1999.jpg") && !make_photos(photos)) {
        fmt::print(stderr, "bench_image_engine: could not make the photos (ImageMagick's convert is needed)\n");
        return 1;
    }
    const unsigned threads = scanner::scan_thread_count();
    fmt::print("{} JPEGs of 2000 x 1333 in {}; scan threads {}\n\n", kFiles, photos.string(), threads);

    const fs::path cache = work / "cache";
    fs::remove_all(cache);
    report("scan, cold (empty cache)", scan(photos, cache), kFiles);
    report("scan, warm", scan(photos, cache), kFiles);

    const fs::path vips_out = work / "vips";
    fs::remove_all(vips_out);
    fs::create_directories(vips_out);
    const std::string vips = fmt::format("cd '{}' && ls | xargs -P {} -n 25 vipsthumbnail -s 360 -o '{}/%s_360.jpg'",
                                         photos.string(), threads, vips_out.string());
    report(fmt::format("vipsthumbnail 360, xargs -P {}", threads).c_str(),
           bench::spawn({"sh", "-c", vips}, {"VIPS_CONCURRENCY=1"}), kFiles);

    const bench::Run fingerprints = bench::in_child([&] {
        int done = 0;
        for (const auto& entry : fs::directory_iterator(photos)) {
            done += folio_harbor::image_engine::compute_fast_fingerprint(entry.path()).has_value();
        }
        return done == kFiles;
    });
    report("fast fingerprints, one thread", fingerprints, kFiles);
    report("b3sum of the whole files",
           bench::spawn({"sh", "-c", fmt::format("cd '{}' && b3sum --num-threads 1 *.jpg", photos.string())}), kFiles);
    return 0;
}
