// The project database on a large wedding album: 200 spreads of 30 elements (6,000 element
// rows), 50 snapshots and 20,000 photos in the library. Prints the time of each operation,
// rows per second and the number of flushes (fsync, fdatasync) it caused.
//
// Run: build/bin/bench_storage_db   (targets on the reference machine: save_album < 100 ms
// also when every row moves (BM_SaveAlbumAfterEdit/2),
// load_album < 60 ms, a sync of 20,000 photos < 300 ms; the first sync no slower than a
// prepared insert of the same rows in one transaction, BM_SyncFirstTimeBesidePreparedInsert)

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <fmt/format.h>
#include <sqlite3.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "storage/album_builder.hpp"
#include "storage/project_save.hpp"
#include "storage/serialization.hpp"
#include "storage/sqlite_storage.hpp"
#include "support/photo_rows.hpp"

namespace {

using namespace folio_harbor;
using storage::SqliteStorage;

// ---- counting flushes ----

std::atomic<std::uint64_t> g_fsyncs{0};

// Every flush of the process, SQLite's and the file writer's alike, passes through these
// definitions, which count it and call the C library's own.
template <class Flush>
Flush real_flush(const char* name) {
    return reinterpret_cast<Flush>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fsync(int fd) {
    static const auto real = real_flush<int (*)(int)>("fsync");
    g_fsyncs.fetch_add(1, std::memory_order_relaxed);
    return real(fd);
}

extern "C" int fdatasync(int fd) {
    static const auto real = real_flush<int (*)(int)>("fdatasync");
    g_fsyncs.fetch_add(1, std::memory_order_relaxed);
    return real(fd);
}

namespace {

// ---- the fixture project ----

constexpr std::size_t kSpreads = 200;
constexpr std::size_t kElementsPerSpread = 30;
constexpr std::size_t kSnapshots = 50;
constexpr std::size_t kAssets = 20000;

// Never destroyed, so the removal at exit can still read it.
const std::filesystem::path& scratch_dir() {
    static const std::filesystem::path* dir = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "corvane-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        auto* made = new std::filesystem::path(pattern);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(scratch_dir(), ignored);
        });
        return made;
    }();
    return *dir;
}

const domain::album::Album& big_album() {
    static const domain::album::Album album =
        storage::db_test::sample_album({.spreads = kSpreads, .elements_per_spread = kElementsPerSpread, .cover = true});
    return album;
}

std::vector<storage::PhotoAssetRow> asset_rows(std::size_t count, std::string_view tag) {
    return folio_harbor::bench::wedding_asset_rows(count, tag, 28);
}

// A project holding the big album, its snapshots and its library.
const std::filesystem::path& filled_project() {
    static const std::filesystem::path path = [] {
        std::filesystem::path project = scratch_dir() / "wedding.albumproj";
        auto storage = SqliteStorage::open(project);
        if (!storage) std::abort();
        if (!storage->save_album(big_album())) std::abort();
        for (std::size_t i = 0; i < kSnapshots; ++i) {
            if (!storage->create_snapshot_of(big_album(), fmt::format("Version {}", i))) std::abort();
        }
        if (!storage->sync_photo_assets(asset_rows(kAssets, "a"))) std::abort();
        if (!storage->checkpoint()) std::abort();
        return project;
    }();
    return path;
}

// Rows per second and fsyncs per iteration since the count stood at `fsyncs_before`.
void report(benchmark::State& state, double rows_per_iteration, std::uint64_t fsyncs_before) {
    const double iterations = static_cast<double>(state.iterations());
    state.counters["rows/s"] = benchmark::Counter(rows_per_iteration * iterations, benchmark::Counter::kIsRate);
    state.counters["fsyncs"] = static_cast<double>(g_fsyncs.load() - fsyncs_before) / iterations;
}

// Building the rows alone (JSON of every element), without the database.
void BM_AlbumToRows(benchmark::State& state) {
    for (auto _ : state) {
        auto rows = storage::serialization::album_to_sql(big_album());
        benchmark::DoNotOptimize(rows);
    }
    report(state, kSpreads * kElementsPerSpread, g_fsyncs.load());
}

void BM_SaveAlbum(benchmark::State& state) {
    auto storage = SqliteStorage::open(filled_project()).value();
    const auto fsyncs = g_fsyncs.load();
    for (auto _ : state) {
        if (!storage.save_album(big_album())) state.SkipWithError("save failed");
    }
    report(state, kSpreads * kElementsPerSpread, fsyncs);
    (void)storage.checkpoint();
}

// Saves alternating between the big album and an edited copy of it, as saves after edits
// run: argument 0 changes one element's text in the middle spread, 1 adds an element there
// (the rows after it move), 2 inserts a spread in front (every row moves).
void BM_SaveAlbumAfterEdit(benchmark::State& state) {
    domain::album::Album edited = big_album();
    domain::album::Spread& middle = edited.spreads[kSpreads / 2];
    switch (state.range(0)) {
        case 0:
            for (auto& element : middle.elements) {
                if (auto* text = std::get_if<domain::album::TextElement>(&element)) {
                    text->content = "Our first dance";
                    break;
                }
            }
            break;
        case 1: middle.elements.push_back(storage::db_test::sample_element(kSpreads / 2, 99, 0.0)); break;
        default: {
            domain::album::Spread spread = edited.spreads.front();
            spread.id = "spread_inserted";
            edited.spreads.insert(edited.spreads.begin(), std::move(spread));
            break;
        }
    }
    auto storage = SqliteStorage::open(filled_project()).value();
    if (!storage.save_album(big_album())) state.SkipWithError("save failed");
    const auto fsyncs = g_fsyncs.load();
    bool flip = false;
    for (auto _ : state) {
        flip = !flip;
        if (!storage.save_album(flip ? edited : big_album())) state.SkipWithError("save failed");
    }
    report(state, kSpreads * kElementsPerSpread, fsyncs);
    if (flip) (void)storage.save_album(big_album());
    (void)storage.checkpoint();
}

void BM_LoadAlbum(benchmark::State& state) {
    auto storage = SqliteStorage::open(filled_project()).value();
    const auto fsyncs = g_fsyncs.load();
    for (auto _ : state) {
        auto album = storage.load_album();
        if (!album) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(album);
    }
    report(state, kSpreads * kElementsPerSpread, fsyncs);
}

// The first sync of a library into a project that has none (opening is not timed).
void BM_SyncAssetsFirstTime(benchmark::State& state) {
    const auto rows = asset_rows(kAssets, "b");
    std::uint64_t sync_fsyncs = 0;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto storage = SqliteStorage::open(scratch_dir() / fmt::format("sync-{}.albumproj", round++)).value();
        const auto before = g_fsyncs.load();
        state.ResumeTiming();
        if (!storage.sync_photo_assets(rows)) state.SkipWithError("sync failed");
        state.PauseTiming();
        sync_fsyncs += g_fsyncs.load() - before;
        state.ResumeTiming();
    }
    report(state, kAssets, g_fsyncs.load() - sync_fsyncs);
}

// The floor of a first sync: the same rows stored by one prepared INSERT in one transaction,
// on a connection of its own opened straight through SQLite (the program's settings for
// the log and the page cache, no folders, no checks). The time in milliseconds, or -1.
double prepared_insert_ms(const std::filesystem::path& project, const std::vector<storage::PhotoAssetRow>& rows) {
    using Clock = std::chrono::steady_clock;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(project.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) return -1;
    sqlite3_exec(db,
                 "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL; PRAGMA cache_size = -32768; "
                 "PRAGMA wal_autocheckpoint = 8192",
                 nullptr, nullptr, nullptr);
    {
        const auto start = Clock::now();
        sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db,
                           "INSERT INTO photo_assets (id, source_folder_id, absolute_path, relative_path, file_name, "
                           "file_extension, file_size_bytes, modified_at_unix, fast_fingerprint, width_px, height_px, "
                           "exif_orientation, aspect_ratio, orientation_class, captured_at_iso, camera_make, "
                           "camera_model, color_space_name, is_missing) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, "
                           "?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19)",
                           -1, &insert, nullptr);
        const auto text = [&](int index, const std::string& value) {
            sqlite3_bind_text(insert, index, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
        };
        const auto optional_text = [&](int index, const std::optional<std::string>& value) {
            if (value) {
                text(index, *value);
            } else {
                sqlite3_bind_null(insert, index);
            }
        };
        bool ok = insert != nullptr;
        for (const storage::PhotoAssetRow& row : rows) {
            if (!ok) break;
            text(1, row.id);
            text(2, row.source_folder_id);
            text(3, row.absolute_path);
            optional_text(4, row.relative_path);
            text(5, row.file_name);
            text(6, row.file_extension);
            sqlite3_bind_int64(insert, 7, static_cast<sqlite3_int64>(row.file_size_bytes));
            sqlite3_bind_int64(insert, 8, row.modified_at_unix);
            text(9, row.fast_fingerprint);
            sqlite3_bind_int64(insert, 10, row.width_px);
            sqlite3_bind_int64(insert, 11, row.height_px);
            sqlite3_bind_int64(insert, 12, row.exif_orientation);
            sqlite3_bind_double(insert, 13, row.aspect_ratio);
            text(14, row.orientation_class);
            optional_text(15, row.captured_at_iso);
            optional_text(16, row.camera_make);
            optional_text(17, row.camera_model);
            optional_text(18, row.color_space_name);
            sqlite3_bind_int(insert, 19, row.is_missing ? 1 : 0);
            ok = sqlite3_step(insert) == SQLITE_DONE;
            sqlite3_reset(insert);
        }
        sqlite3_finalize(insert);
        ok = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK && ok;
        const double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        sqlite3_close_v2(db);
        return ok ? elapsed : -1;
    }
}

// The first sync of a library (the photo sync command's storage call) beside its floor,
// the prepared insert of the same rows into another new project, run by run: prints the
// medians and their ratio (target <= 1.0).
void BM_SyncFirstTimeBesidePreparedInsert(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const auto rows = asset_rows(kAssets, "c");
    std::vector<double> syncs;
    std::vector<double> inserts;
    int round = 0;
    for (auto _ : state) {
        ++round;
        auto synced = SqliteStorage::open(scratch_dir() / fmt::format("first-{}.albumproj", round)).value();
        const auto floor = scratch_dir() / fmt::format("floor-{}.albumproj", round);
        if (!SqliteStorage::open(floor)) state.SkipWithError("open failed");
        // The two take turns going first, so neither always finds the other's pages written back.
        const bool floor_first = round % 2 == 0;
        double insert_ms = floor_first ? prepared_insert_ms(floor, rows) : 0;
        const auto start = Clock::now();
        if (!synced.sync_photo_assets(rows)) state.SkipWithError("sync failed");
        const double sync_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (!floor_first) insert_ms = prepared_insert_ms(floor, rows);
        if (insert_ms < 0) state.SkipWithError("prepared insert failed");
        syncs.push_back(sync_ms);
        inserts.push_back(insert_ms);
        state.SetIterationTime(sync_ms / 1000.0);
    }
    std::sort(syncs.begin(), syncs.end());
    std::sort(inserts.begin(), inserts.end());
    const double sync_ms = syncs[syncs.size() / 2];
    const double insert_ms = inserts[inserts.size() / 2];
    state.counters["sync_ms"] = sync_ms;
    state.counters["insert_ms"] = insert_ms;
    state.counters["ratio"] = sync_ms / insert_ms;
}

// Syncing the same library again: every row exists and is replaced in place.
void BM_SyncAssetsAgain(benchmark::State& state) {
    auto storage = SqliteStorage::open(filled_project()).value();
    const auto rows = asset_rows(kAssets, "a");
    const auto fsyncs = g_fsyncs.load();
    for (auto _ : state) {
        if (!storage.sync_photo_assets(rows)) state.SkipWithError("sync failed");
    }
    report(state, kAssets, fsyncs);
}

void BM_ListPhotoAssets(benchmark::State& state) {
    auto storage = SqliteStorage::open(filled_project()).value();
    const auto fsyncs = g_fsyncs.load();
    for (auto _ : state) {
        auto listed = storage.list_photo_assets();
        if (!listed || listed->size() != kAssets) state.SkipWithError("list failed");
        benchmark::DoNotOptimize(listed);
    }
    report(state, kAssets, fsyncs);
}

void BM_ListSnapshots(benchmark::State& state) {
    auto storage = SqliteStorage::open(filled_project()).value();
    const auto fsyncs = g_fsyncs.load();
    for (auto _ : state) {
        auto listed = storage.list_snapshots();
        if (!listed || listed->size() != kSnapshots) state.SkipWithError("list failed");
        benchmark::DoNotOptimize(listed);
    }
    report(state, kSnapshots, fsyncs);
}

// A whole project save as the save command runs it (storage::save_replacing): a copy of the
// file beside it (keeping snapshots and library), the album stored into the copy, the next
// generation, a checkpoint, then the copy swapped in.
void BM_ProjectSaveByReplacing(benchmark::State& state) {
    const std::filesystem::path& target = filled_project();
    const auto fsyncs = g_fsyncs.load();
    for (auto _ : state) {
        if (!storage::save_replacing(target, big_album(), storage::FromExisting::Yes, std::nullopt)) {
            state.SkipWithError("project save failed");
        }
    }
    report(state, kSpreads * kElementsPerSpread, fsyncs);
}

}  // namespace

BENCHMARK(BM_AlbumToRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveAlbum)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SaveAlbumAfterEdit)->Unit(benchmark::kMillisecond)->MinTime(2.0)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_LoadAlbum)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_SyncAssetsFirstTime)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SyncFirstTimeBesidePreparedInsert)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);
BENCHMARK(BM_SyncAssetsAgain)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ListPhotoAssets)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListSnapshots)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProjectSaveByReplacing)->Unit(benchmark::kMillisecond)->Iterations(5);

BENCHMARK_MAIN();
