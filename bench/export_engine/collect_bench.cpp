// Collecting a saved project on the shipped path: collect_project of a project whose album
// uses 50 photos of 20 MB (pseudo-random bytes: collect decodes nothing, it hashes, copies,
// hashes the copy, flushes it and renames it into place), in MB/s and peak RSS. Beside it
// the anchor of the same run, the same three reads by reference tools: `cp` of the photos
// into another folder, then `b3sum` (one thread, as collect hashes) of the sources and of
// the copies; and the anchor with `sync` of the copies, since collect flushes every copy.
// Everything lives in a scratch folder under $TMPDIR (about 2 GB at the peak), removed at
// the end.
// Run: build/bin/bench_collect

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "domain/spread/element.hpp"
#include "export_engine/collect.hpp"
#include "preflight/preflight_fixture.hpp"
#include "storage/photo_asset.hpp"
#include "storage/sqlite_storage.hpp"
#include "support/process.hpp"
#include "support/scratch_dir.hpp"

namespace collect = folio_harbor::export_engine::collect;
namespace storage = folio_harbor::storage;
namespace fs = std::filesystem;
using folio_harbor::bench::Run;
using folio_harbor::export_engine::CancellationToken;
using namespace folio_harbor::preflight::testing;

namespace {

constexpr int kPhotos = 50;
constexpr std::size_t kPhotoBytes = 20'000'000;

// Bytes no compressor or deduplication shrinks: a splitmix64 stream seeded per photo.
bool write_photo(const fs::path& path, std::uint64_t seed, std::vector<std::uint64_t>& buffer) {
    for (auto& word : buffer) {
        seed += 0x9E3779B97F4A7C15ull;
        std::uint64_t z = seed;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        word = z ^ (z >> 31);
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    const auto* bytes = reinterpret_cast<const char*>(buffer.data());
    std::size_t done = 0;
    while (done < kPhotoBytes) {
        const ssize_t n = ::write(fd, bytes + done, kPhotoBytes - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    return ::close(fd) == 0 && done == kPhotoBytes;
}

storage::PhotoAssetRow photo_row(const std::string& id, const fs::path& folder, const fs::path& file) {
    storage::PhotoAssetRow row;
    row.id = id;
    row.source_folder_id = "f1";
    row.source_folder_absolute_path = folder.string();
    row.absolute_path = file.string();
    row.relative_path = file.filename().string();
    row.file_name = file.filename().string();
    row.file_extension = "jpg";
    row.file_size_bytes = static_cast<std::int64_t>(kPhotoBytes);
    row.width_px = 6000;
    row.height_px = 4000;
    row.aspect_ratio = 1.5;
    row.orientation_class = "landscape";
    return row;
}

// Runs the tool and folds its figures into `total` (times add up, the peak is the largest).
bool add_run(Run& total, const std::vector<std::string>& argv) {
    const Run run = folio_harbor::bench::spawn(argv);
    total.ms += run.ms;
    total.peak_rss_kb = std::max(total.peak_rss_kb, run.peak_rss_kb);
    return run.status == 0;
}

std::vector<std::string> with_files(std::vector<std::string> argv, const std::vector<std::string>& files) {
    argv.insert(argv.end(), files.begin(), files.end());
    return argv;
}

}  // namespace

int main() {
    const folio_harbor::test_support::ScratchDir scratch;
    const fs::path photos = scratch.folder("photos");
    std::vector<std::string> sources;
    Spread spread = two_page_spread("s1", 1);
    std::vector<storage::PhotoAssetRow> rows;
    {
        std::vector<std::uint64_t> buffer(kPhotoBytes / sizeof(std::uint64_t));
        for (int i = 0; i < kPhotos; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "IMG_%04d.jpg", i + 1);
            const fs::path file = photos / name;
            if (!write_photo(file, 0x1234567ull * (i + 1), buffer)) {
                std::fprintf(stderr, "cannot write %s\n", file.c_str());
                return 1;
            }
            const std::string id = "p" + std::to_string(i + 1);
            sources.push_back(file.string());
            rows.push_back(photo_row(id, photos, file));
            spread.elements.push_back(image("e" + id, id, 10 + (i % 10) * 58, 10 + (i / 10) * 58, 50, 50));
        }
    }  // the buffer is freed before the child is forked, so it does not count in its peak
    const fs::path project = scratch.folder("project") + "/Book.albumproj";
    {
        auto database = storage::SqliteStorage::open(project);
        if (!database || !database->save_album(album_with({spread})) || !database->sync_photo_assets(rows) ||
            !database->checkpoint()) {
            std::fprintf(stderr, "cannot make the project\n");
            return 1;
        }
    }
    const double total_mb = static_cast<double>(kPhotos) * kPhotoBytes / 1e6;

    // The sources were just written: flush them so that their write-back is in neither run.
    ::sync();
    const fs::path target = scratch / "collected";
    const Run run = folio_harbor::bench::in_child([&] {
        const auto result = collect::collect_project(project, target, {.dry_run = false}, nullptr, {},
                                                     CancellationToken::JobFlag::detached());
        if (!result) std::fprintf(stderr, "collect failed: %s\n", result.error().message().c_str());
        return result && result->copied_files == kPhotos && result->missing.empty() &&
               result->fingerprint_mismatches.empty();
    });
    if (run.status != 0) {
        std::fprintf(stderr, "collect did not copy every photo\n");
        return 1;
    }
    std::error_code ec;
    fs::remove_all(target, ec);  // keeps the disk use at two copies of the photos
    ::sync();

    const fs::path copies_folder = scratch.folder("copies");
    std::vector<std::string> copies;
    for (const auto& s : sources) copies.push_back((copies_folder / fs::path(s).filename()).string());
    Run anchor;
    bool ok = add_run(anchor, with_files(with_files({"cp", "--"}, sources), {copies_folder.string()}));
    ok = ok && add_run(anchor, with_files({"b3sum", "--num-threads", "1", "--"}, sources));
    ok = ok && add_run(anchor, with_files({"b3sum", "--num-threads", "1", "--"}, copies));
    Run flushed = anchor;
    ok = ok && add_run(flushed, with_files({"sync", "--"}, copies));
    if (!ok) {
        std::fprintf(stderr, "an anchor tool failed (cp, b3sum and sync must be on PATH)\n");
        return 1;
    }

    std::printf("collect_project, %d photos of %.0f MB (%.0f MB), sources in the page cache\n", kPhotos,
                kPhotoBytes / 1e6, total_mb);
    std::printf("  collect_project              %8.0f ms  %7.1f MB/s  peak RSS %6.1f MB\n", run.ms,
                total_mb / (run.ms / 1e3), run.peak_rss_kb / 1024.0);
    std::printf("  anchor: cp + 2 x b3sum       %8.0f ms  %7.1f MB/s  peak RSS %6.1f MB\n", anchor.ms,
                total_mb / (anchor.ms / 1e3), anchor.peak_rss_kb / 1024.0);
    std::printf("  anchor + sync of the copies  %8.0f ms  %7.1f MB/s\n", flushed.ms, total_mb / (flushed.ms / 1e3));
    std::printf("  speed / anchor          %.2f (target >= 0.9)\n", anchor.ms / run.ms);
    std::printf("  speed / anchor + sync   %.2f (target >= 0.9)\n", flushed.ms / run.ms);
    return 0;
}
