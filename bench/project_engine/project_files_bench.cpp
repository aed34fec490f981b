// Project files on a large wedding album: 200 spreads of 30 elements, 50 snapshots and
// 20,000 photos. Prints the time of opening, saving in place, writing a recovery slot of
// the whole document, the missing-file check, and a relink whose new folder holds 100,000
// files.
//
// Run: build/bin/bench_project_files   (targets: save in place < 1 s, write_recovery < 500 ms and
// at most 1.2 times VACUUM INTO of the slot it wrote; the folder-access question of the open,
// pending_read_folders, beside the floor of reading the photos' ids and paths)

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <vector>

#include <fmt/format.h>

#include "commands/project_access_commands.hpp"
#include "path_guard/path_guard.hpp"
#include "project_engine/persistence_service.hpp"
#include "project_engine/recovery.hpp"
#include "project_engine/relink.hpp"
#include "storage/album_builder.hpp"
#include "storage/sqlite_storage.hpp"

namespace {

using namespace folio_harbor;
namespace fs = std::filesystem;
namespace ps = project_engine::persistence_service;

// The first 20,000 files of the new tree take the photos' names, so kTreeFiles must not fall below
// kAssets: the preview and the relink both require that every photo is found.
constexpr std::size_t kSpreads = 200;
constexpr std::size_t kElementsPerSpread = 30;
constexpr std::size_t kSnapshots = 50;
constexpr std::size_t kAssets = 20'000;
constexpr std::size_t kTreeFiles = 100'000;
constexpr std::size_t kFilesPerFolder = 1'000;

// Works in release builds too, unlike assert, and also guards the operations inside the timed
// runs. A failure leaves through std::exit, so the folder removal at the end of main is not
// reached.
void require(bool condition, const char* what) {
    if (!condition) {
        fmt::print(stderr, "setup failed: {}\n", what);
        std::exit(1);
    }
}

// Runs `operation` `runs` times and prints the fastest and the median time.
void measure(const std::string& name, int runs, const std::function<void()>& operation, double target_ms = 0) {
    // `runs` must be at least 1, since front() is read from the sorted times. The median is the
    // element at index size / 2: index 2 of 5 runs, but with an even count the slower of the two
    // middle ones, so 2 runs report the slower as the median.
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        // Whatever the operation does counts in its time, including the path guard, the removal of
        // old output and the require checks written inside the lambda.
        operation();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    // The target is held against the median, not the fastest run, and a target of 0 means none is
    // printed. A miss adds a word to the line but does not change the exit status.
    const std::string target = target_ms > 0 ? fmt::format("  (target < {:.0f} ms{})", target_ms,
                                                           times[times.size() / 2] < target_ms ? "" : ", MISSED")
                                             : "";
    fmt::print("{:<44} min {:9.1f} ms   median {:9.1f} ms{}\n", name, times.front(), times[times.size() / 2], target);
}

// Builds rows for photos that need not exist on disk: nothing is created here. Photos are spread
// 2,500 to a folder, so 20,000 of them fill card-0 to card-7, and photo 2500 is the first of
// card-1.
std::vector<storage::PhotoAssetRow> asset_rows(const fs::path& folder) {
    std::vector<storage::PhotoAssetRow> rows;
    rows.reserve(kAssets);
    for (std::size_t i = 0; i < kAssets; ++i) {
        storage::PhotoAssetRow row;
        // Distinct for each photo, because the product grows with i and does not wrap in a 64-bit
        // size_t: i = 0 gives 17 and i = 1 gives 2654435778, written as 32 hex digits with leading
        // zeros.
        row.id = fmt::format("{:032x}", i * 2654435761u + 17);
        row.source_folder_id = fmt::format("folder-{}", i / 2500);
        row.source_folder_absolute_path = (folder / fmt::format("card-{}", i / 2500)).string();
        row.absolute_path = fmt::format("{}/DSC_{:05}.jpg", row.source_folder_absolute_path, i);
        row.relative_path = fmt::format("card-{}/DSC_{:05}.jpg", i / 2500, i);
        // The number runs on across the folders, so a file name occurs once in the whole library.
        // The new tree uses the same format for its first 20,000 files, which lets a photo be
        // found there by name.
        row.file_name = fmt::format("DSC_{:05}.jpg", i);
        row.file_extension = "jpg";
        // Agrees with the files that touch() creates later, which are empty.
        row.file_size_bytes = 0;
        row.fast_fingerprint = fmt::format("{:064x}", i);
        row.width_px = 8256;
        row.height_px = 5504;
        row.aspect_ratio = 1.5;
        row.orientation_class = "landscape";
        row.camera_make = "NIKON CORPORATION";
        rows.push_back(std::move(row));
    }
    return rows;
}

// Marks every fourth photo, 5,000 of the 20,000. As i is a multiple of 4, i % 6 runs through 0, 4,
// 2 and then repeats, so those are the ratings that occur.
std::vector<storage::culling::CullingEntry> marks(const std::vector<storage::PhotoAssetRow>& rows) {
    std::vector<storage::culling::CullingEntry> entries;
    for (std::size_t i = 0; i < rows.size(); i += 4) {
        storage::culling::CullingEntry entry;
        entry.photo_id = rows[i].id;
        entry.rating = static_cast<std::uint8_t>(i % 6);
        entry.updated_at_iso = "2026-06-14T15:30:00+00:00";
        entries.push_back(std::move(entry));
    }
    return entries;
}

// The project path as a command checks it before every operation (the guard's time counts).
path_guard::GuardedPath guarded(const fs::path& project) {
    auto checked = path_guard::ensure_allowed_path(project.string(), path_guard::extensions::kProject);
    require(checked.has_value(), "path guard");
    return std::move(*checked);
}

void touch(const fs::path& path) {
    // O_CREAT makes the file but not its folder, so callers create the parent folders first.
    // O_TRUNC leaves an existing file empty.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    require(fd >= 0, "create a tree file");
    ::close(fd);
}

}  // namespace

int main() {
    // mkdtemp replaces the X's in this string with the name it chose, so it needs a writable
    // buffer, and the scratch path is built from the string only after the call.
    std::string pattern = (fs::temp_directory_path() / "corvane-bench-XXXXXX").string();
    require(::mkdtemp(pattern.data()) != nullptr, "scratch folder");
    const fs::path scratch(pattern);

    const domain::album::Album album =
        storage::db_test::sample_album({.spreads = kSpreads, .elements_per_spread = kElementsPerSpread, .cover = true});
    const fs::path project = scratch / "wedding.albumproj";
    const auto rows = asset_rows(scratch / "Old");
    const auto entries = marks(rows);
    {
        // The album is saved first because the database opened next adds the snapshots, photos and
        // marks to that file. The block ends the handle's life before the timing starts.
        require(ps::save_album_atomic_from(guarded(project), album, ps::FromExisting::Yes, std::nullopt).has_value(),
                "save");
        auto database = storage::SqliteStorage::open(project);
        require(database.has_value(), "open");
        for (std::size_t i = 0; i < kSnapshots; ++i) {
            require(database->create_snapshot_of(album, fmt::format("Version {}", i)).has_value(), "snapshot");
        }
        require(database->sync_photo_assets(rows).has_value(), "sync");
        require(database->upsert_culling(entries).has_value(), "marks");
        // Moves what is still in the write-ahead log into the main file, so the size printed below
        // and the plain copy of the project file count the full content.
        require(database->checkpoint().has_value(), "checkpoint");
    }
    fmt::print("project: {} spreads x {} elements, {} snapshots, {} photos, {:.1f} MB\n", kSpreads, kElementsPerSpread,
               kSnapshots, kAssets, static_cast<double>(fs::file_size(project)) / 1e6);

    const ps::PersistenceService service;
    // Setting the variable to anything, even an empty text, turns these extra timings on. Their
    // order matters: v.tmp, left by the last vacuum_into run, is the file that the later save and
    // fsync parts work on.
    if (std::getenv("BENCH_PARTS")) {
        auto database = storage::SqliteStorage::open(project);
        measure("part: vacuum_into", 2, [&] {
            // VACUUM INTO refuses a target that already has content, so the file of the previous
            // run goes first. Removing a file that is not there is no error.
            fs::remove(scratch / "v.tmp");
            require(database->vacuum_into(scratch / "v.tmp").has_value(), "v");
        });
        measure("part: plain copy", 2,
                [&] { fs::copy_file(project, scratch / "c.tmp", fs::copy_options::overwrite_existing); });
        measure("part: save_album into copy", 2, [&] {
            auto d = storage::SqliteStorage::open(scratch / "v.tmp");
            require(d->save_album(album).has_value(), "s");
            require(d->checkpoint().has_value(), "c");
        });
        measure("part: fsync copy", 2, [&] {
            int fd = ::open((scratch / "v.tmp").c_str(), O_RDONLY);
            ::fsync(fd);
            ::close(fd);
        });
        measure("part: fresh save_album", 2, [&] {
            fs::remove(scratch / "f.tmp");
            // SQLite keeps its write-ahead log beside the database under this name. Both are
            // removed so that a run starts from an empty database and not from remains of the one
            // before.
            fs::remove(scratch / "f.tmp-wal");
            auto d = storage::SqliteStorage::open(scratch / "f.tmp");
            require(d->save_album(album).has_value(), "s");
        });
        measure("part: fresh sync 20k", 2, [&] {
            fs::remove(scratch / "g.tmp");
            fs::remove(scratch / "g.tmp-wal");
            auto d = storage::SqliteStorage::open(scratch / "g.tmp");
            require(d->sync_photo_assets(rows).has_value(), "s");
        });
        measure("part: open project", 2, [&] {
            auto d = storage::SqliteStorage::open(project);
            require(d.has_value(), "o");
            (void)d->save_generation();
        });
        auto sorted_rows = rows;
        std::sort(sorted_rows.begin(), sorted_rows.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
        measure("part: fresh sync 20k sorted by id", 2, [&] {
            fs::remove(scratch / "h.tmp");
            fs::remove(scratch / "h.tmp-wal");
            auto d = storage::SqliteStorage::open(scratch / "h.tmp");
            require(d->sync_photo_assets(sorted_rows).has_value(), "s");
        });
        measure("part: load_album", 2, [&] { require(database->load_album().has_value(), "l"); });
    }
    measure("open (open_with_generation)", 5,
            [&] { require(service.open_with_generation(guarded(project)).has_value(), "open"); });
    // Saves the same album over the project again and again. The photo rows must survive this, as
    // later steps require all 20,000 of them to be in the project.
    measure(
        "save in place (save_album_atomic_from)", 5,
        [&] {
            require(
                ps::save_album_atomic_from(guarded(project), album, ps::FromExisting::Yes, std::nullopt).has_value(),
                "save");
        },
        1000);

    const project_engine::recovery::RecoveryManager manager(scratch / "data");
    const project_engine::recovery::RecoveryContext context{project.string(), "Wedding", 7};
    measure(
        "write_recovery (album, 20,000 photos, marks)", 12,
        [&] { require(manager.write_recovery_snapshot(album, context, rows, entries).has_value(), "write_recovery"); },
        500);
    // The floor of a slot: SQLite's own copy of the slot just written (VACUUM INTO a new
    // file), timed run by run beside the write.
    {
        std::vector<double> writes;
        std::vector<double> copies;
        std::vector<double> flushed;
        for (int i = 0; i < 12; ++i) {
            auto start = std::chrono::steady_clock::now();
            auto written = manager.write_recovery_snapshot(album, context, rows, entries);
            require(written.has_value(), "write_recovery");
            writes.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            // Opened after the write's time is taken, and before the clock starts again for the
            // copy, so opening the slot counts in neither figure.
            auto slot = storage::SqliteStorage::open(fs::path(written->path));
            require(slot.has_value(), "open slot");
            const fs::path copy = scratch / "vacuumed.albumproj";
            fs::remove(copy);
            start = std::chrono::steady_clock::now();
            require(slot->vacuum_into(copy).has_value(), "vacuum into");
            copies.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            // A slot is flushed to the disk before it takes its name; the copy is not.
            const int fd = ::open(copy.c_str(), O_RDONLY);
            require(fd >= 0 && ::fsync(fd) == 0, "fsync copy");
            ::close(fd);
            // `start` is not reset after the copy, so this figure covers VACUUM INTO and the fsync
            // together, along with the short open between them.
            flushed.push_back(
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        }
        std::sort(flushed.begin(), flushed.end());
        std::sort(writes.begin(), writes.end());
        std::sort(copies.begin(), copies.end());
        // The three lists are sorted separately, so the ratio compares two medians and not the
        // runs of one round. With 12 runs, index 6 is the upper of the two middle values. A write
        // of 480 ms beside a copy of 400 ms gives 1.20 and meets the target; 500 ms gives 1.25 and
        // is a miss.
        const double write_ms = writes[writes.size() / 2];
        const double copy_ms = copies[copies.size() / 2];
        fmt::print("{:<44} median {:9.1f} ms   VACUUM INTO of the slot {:7.1f} ms   ratio {:.2f} (target <= 1.2){}\n",
                   "write_recovery beside its anchor", write_ms, copy_ms, write_ms / copy_ms,
                   write_ms / copy_ms <= 1.2 ? "" : ", MISSED");
        const double flushed_ms = flushed[flushed.size() / 2];
        fmt::print("{:<44} median {:9.1f} ms   VACUUM INTO and fsync   {:7.1f} ms   ratio {:.2f}\n",
                   "write_recovery beside the flushed copy", write_ms, flushed_ms, write_ms / flushed_ms);
    }
    measure("list_recovery_slots (10 slots)", 3, [&] { require(manager.list_recovery_slots().has_value(), "list"); });

    // No photo file has been created yet, so this times the case where the whole library is
    // missing.
    measure("check_missing_files (20,000 photos)", 3,
            [&] { require(service.check_missing_files(guarded(project)).has_value(), "check"); });

    // The folder-access question asked when a project opens, on photos that exist: first
    // with their folder granted (every photo readable), then with nothing granted (every
    // photo waiting). Beside it, the floor of what it reads: the ids and paths of the photos.
    {
        // One row from each block of 2,500 is enough to create the eight card folders. The step
        // must match the divisor in asset_rows, or touch() would fail for a folder that was never
        // made.
        for (std::size_t i = 0; i < kAssets; i += 2500)
            fs::create_directories(fs::path(rows[i].absolute_path).parent_path());
        for (const auto& row : rows) touch(row.absolute_path);
        namespace roots = project_engine::read_roots;
        roots::ActiveReadRoots granted(
            roots::ReadRootStore(scratch / "data" / "read-roots", roots::AccessFolders::from_environment()));
        granted.open(guarded(project));
        // The card folders all lie under Old, so this one grant covers the whole library, which
        // the empty list of pending photos below confirms.
        require(granted.grant((scratch / "Old").string(), roots::RootSource::Dialog).has_value(), "grant");
        measure("pending_read_folders (20,000 photos, granted)", 5, [&] {
            auto pending = commands::pending_read_folders(granted, project.string());
            require(pending.has_value() && pending->photo_ids.empty(), "pending");
        });
        // Uses a store folder of its own, so the grant saved above does not reach it. Project and
        // files stay the same, and the two timings differ by the grant.
        roots::ActiveReadRoots none(
            roots::ReadRootStore(scratch / "data" / "other-roots", roots::AccessFolders::from_environment()));
        none.open(guarded(project));
        measure("pending_read_folders (20,000 photos, waiting)", 5, [&] {
            auto pending = commands::pending_read_folders(none, project.string());
            require(pending.has_value() && pending->photo_ids.size() == kAssets, "pending");
        });
        measure("  anchor: open and read 20,000 ids and paths", 5, [&] {
            auto database = storage::SqliteStorage::open(project);
            require(database.has_value(), "open");
            auto read = database->with_connection(
                [](storage::Connection& connection) -> std::expected<std::size_t, storage::StorageError> {
                    auto statement =
                        connection.prepare("SELECT id, absolute_path FROM photo_assets ORDER BY absolute_path");
                    if (!statement) return std::unexpected(statement.error());
                    std::vector<std::pair<std::string, std::string>> photos;
                    // step() has three outcomes: an error, which is passed out to the require
                    // below; false, the end of the rows; and true, a row to read. Copying both
                    // texts into strings is part of the floor.
                    for (;;) {
                        auto row = statement->step();
                        if (!row) return std::unexpected(row.error());
                        if (!*row) break;
                        photos.emplace_back(statement->column_text(0).value(), statement->column_text(1).value());
                    }
                    return photos.size();
                });
            require(read.has_value() && *read == kAssets, "read");
        });
        std::error_code ignored;
        // From here the photos exist nowhere under their stored paths, so the relink below has to
        // find them in the new tree.
        fs::remove_all(scratch / "Old", ignored);
    }

    // The new folder: 100,000 files in folders of 1,000, the photos among them at other places.
    const fs::path tree = scratch / "New";
    // A folder is created when its first file comes up, at i = 0, 1000, 2000 and so on. Photo
    // 2500, once in card-1, lands in import-002 under its old name; from i = 20,000 on, the names
    // match no photo.
    for (std::size_t i = 0; i < kTreeFiles; ++i) {
        const fs::path folder = tree / fmt::format("import-{:03}", i / kFilesPerFolder);
        if (i % kFilesPerFolder == 0) fs::create_directories(folder);
        touch(folder / (i < kAssets ? fmt::format("DSC_{:05}.jpg", i) : fmt::format("other_{:06}.jpg", i)));
    }
    measure("index_tree (100,000 files)", 3, [&] { (void)project_engine::relink::index_tree(tree); });
    // Can run three times because a preview leaves the stored paths as they are: the relink after
    // it still finds all 20,000 under Old.
    measure("preview_relink (20,000 photos, 100,000 files)", 3, [&] {
        auto preview = service.preview_relink(guarded(project), (scratch / "Old").string(), tree.string());
        require(preview.has_value() && preview->found == kAssets, "preview");
    });
    // Timed once, as it rewrites the stored paths. A second run would find no photo left under
    // Old, and the count of 20,000 would fail.
    measure("relink_folder (20,000 photos, 100,000 files)", 1, [&] {
        auto result = service.relink_folder(guarded(project), (scratch / "Old").string(), tree.string());
        require(result.has_value() && result->updated == kAssets, "relink");
    });

    std::error_code ignored;
    fs::remove_all(scratch, ignored);
    return 0;
}
