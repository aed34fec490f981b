// Processes killed in the middle of the saves the commands run: the save in place, the save
// as and the recovery write. Whatever the moment, the project opens with integrity "ok"
// and holds exactly the album saved before or the album being saved, and every recovery
// slot is either absent or complete.
//
// A child runs the very function the command runs, with two albums in turn, without end;
// the parent kills it with SIGKILL after a delay spread over a few runs, then looks at the
// files. Kill points: 200 per flow (CORVANE_CRASH_POINTS lowers it for slow builds).

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <random>

#include "project_engine/persistence_service.hpp"
#include "project_engine/recovery.hpp"
#include "storage/album_builder.hpp"
#include "storage/db_fixture.hpp"
#include "storage/sqlite_storage.hpp"
#include "support/guarded.hpp"
#include "support/scratch_dir.hpp"

namespace folio_harbor::project_engine {
namespace {

namespace fs = std::filesystem;
namespace ps = persistence_service;
using domain::album::Album;
using storage::db_test::RawDb;
using storage::db_test::sample_album;
using test_support::guarded_project;

int kill_points() {
    if (const char* text = std::getenv("CORVANE_CRASH_POINTS")) return std::max(1, std::atoi(text));
    return 200;
}

const Album& first_album() {
    static const Album album = sample_album({.spreads = 20, .elements_per_spread = 12, .offset_mm = 0.0});
    return album;
}

const Album& second_album() {
    static const Album album = [] {
        Album made = sample_album({.spreads = 14, .elements_per_spread = 18, .offset_mm = 7.5});
        made.id = "album_second";
        made.chapters.reset();
        return made;
    }();
    return album;
}

const Album& other_than(const Album* album) { return album == &first_album() ? second_album() : first_album(); }

// Which of the two albums `found` is, or null for neither.
const Album* which(const Album& found) {
    if (found == first_album()) return &first_album();
    if (found == second_album()) return &second_album();
    return nullptr;
}

std::string integrity(const fs::path& database) { return RawDb(database).text("PRAGMA integrity_check"); }

std::vector<storage::PhotoAssetRow> photo_rows() {
    std::vector<storage::PhotoAssetRow> rows;
    for (int i = 0; i < 40; ++i) {
        storage::PhotoAssetRow row;
        row.id = "photo-" + std::to_string(i);
        row.source_folder_id = "card";
        row.source_folder_absolute_path = "/photos/card";
        row.absolute_path = "/photos/card/DSC_" + std::to_string(i) + ".jpg";
        row.file_name = "DSC_" + std::to_string(i) + ".jpg";
        row.file_extension = "jpg";
        row.fast_fingerprint = "ff" + std::to_string(i);
        row.width_px = 6000;
        row.height_px = 4000;
        row.aspect_ratio = 1.5;
        row.orientation_class = "landscape";
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<storage::culling::CullingEntry> marks() {
    std::vector<storage::culling::CullingEntry> entries;
    for (int i = 0; i < 40; i += 3) {
        storage::culling::CullingEntry entry;
        entry.photo_id = "photo-" + std::to_string(i);
        entry.rating = static_cast<std::uint8_t>(i % 6);
        entry.updated_at_iso = "2026-06-14T15:30:00+00:00";
        entries.push_back(std::move(entry));
    }
    // In the order they are listed.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.photo_id < b.photo_id; });
    return entries;
}

// One shipped flow: `run` makes one call of it (in the child), `look` checks the files
// after a kill and tells which album they hold now (null, after reporting, when the files
// are wrong).
struct Flow {
    std::function<bool(const Album&)> run;
    std::function<const Album*()> look;
};

void kill_at_points(const Flow& flow) {
    const int points = kill_points();
    // One run is timed first, so the delays fit this build (a sanitizer build runs far slower).
    const Album* held = flow.look();
    ASSERT_NE(held, nullptr) << "before the first kill";
    const Album* probed = &other_than(held);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(flow.run(*probed));
    const auto run_us =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count();
    held = flow.look();
    ASSERT_EQ(held, probed);

    std::mt19937 random(20260614);
    std::uniform_int_distribution<std::int64_t> delay_us(0, std::max<std::int64_t>(4 * run_us, 2000));
    int kept_previous = 0;
    int took_next = 0;
    for (int point = 0; point < points; ++point) {
        const Album* before = held;
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The first run writes the album that is not held, so a kill before its end and
            // one after it find different albums.
            for (const Album* next = &other_than(before);; next = &other_than(next)) {
                if (!flow.run(*next)) ::_exit(4);
            }
        }
        ::usleep(static_cast<useconds_t>(delay_us(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself with code " << WEXITSTATUS(status)
                                         << " at point " << point;
        held = flow.look();
        ASSERT_NE(held, nullptr) << "at point " << point;
        (held == before ? kept_previous : took_next) += 1;
    }
    ::testing::Test::RecordProperty("kept_previous", kept_previous);
    ::testing::Test::RecordProperty("took_next", took_next);
    // The kills landed both before and after a run completed.
    if (points >= 50) {
        EXPECT_GT(kept_previous, 0);
        EXPECT_GT(took_next, 0);
    }
}

// Opens the project as the open command does and checks the file whole: which album it
// holds (null, after reporting, for neither) and its generation.
std::pair<const Album*, std::int64_t> open_whole(const path_guard::GuardedPath& project, const fs::path& file) {
    auto opened = ps::PersistenceService{}.open_with_generation(project);
    if (!opened) {
        ADD_FAILURE() << opened.error().message();
        return {nullptr, 0};
    }
    EXPECT_EQ(integrity(file), "ok");
    const Album* held = which(opened->album);
    if (held == nullptr) ADD_FAILURE() << "the project holds neither album";
    return {held, opened->save_generation};
}

TEST(CrashSafety, AKilledSaveInPlaceLeavesThePreviousOrTheNewAlbum) {
    test_support::ScratchDir s;
    const fs::path file = s.path("Wedding.albumproj");
    const auto project = guarded_project(file);
    ASSERT_TRUE(ps::save_album_atomic_from(project, first_album(), ps::FromExisting::Yes, std::nullopt));
    {
        auto database = storage::SqliteStorage::open(file);
        ASSERT_TRUE(database);
        ASSERT_TRUE(database->create_snapshot_of(first_album(), "Before the reprint"));
        ASSERT_TRUE(database->sync_photo_assets(photo_rows()));
        ASSERT_TRUE(database->upsert_culling(marks()));
    }
    std::int64_t last_generation = 0;
    const ps::PersistenceService service;
    kill_at_points({
        .run =
            [&](const Album& album) {
                return ps::save_album_atomic_from(project, album, ps::FromExisting::Yes, std::nullopt).has_value();
            },
        .look = [&]() -> const Album* {
            const auto [held, generation] = open_whole(project, file);
            // The save in place keeps every other table, and its generation never goes back.
            EXPECT_EQ(service.list_snapshots(project)->size(), 1u);
            EXPECT_EQ(service.list_photo_assets(project)->size(), photo_rows().size());
            EXPECT_EQ(service.list_culling(project)->size(), marks().size());
            EXPECT_GE(generation, last_generation);
            last_generation = generation;
            return held;
        },
    });
}

TEST(CrashSafety, AKilledSaveAsLeavesThePreviousOrTheNewAlbum) {
    test_support::ScratchDir s;
    const fs::path file = s.path("Copy of Wedding.albumproj");
    const auto project = guarded_project(file);
    ASSERT_TRUE(ps::save_album_atomic_from(project, first_album(), ps::FromExisting::No, 41));
    kill_at_points({
        .run =
            [&](const Album& album) {
                return ps::save_album_atomic_from(project, album, ps::FromExisting::No, 41).has_value();
            },
        .look = [&]() -> const Album* {
            const auto [held, generation] = open_whole(project, file);
            EXPECT_EQ(generation, 42);
            return held;
        },
    });
}

TEST(CrashSafety, AKilledRecoveryWriteLeavesOnlyCompleteSlots) {
    test_support::ScratchDir s;
    const fs::path root = s.path("data");
    const recovery::RecoveryManager manager(root);
    const recovery::RecoveryContext context{s.path("Wedding.albumproj"), "Wedding", 7};
    const auto rows = photo_rows();
    const auto entries = marks();
    ASSERT_TRUE(manager.write_recovery_snapshot(first_album(), context, rows, entries));
    kill_at_points({
        .run =
            [&](const Album& album) {
                return manager.write_recovery_snapshot(album, context, rows, entries).has_value();
            },
        .look = [&]() -> const Album* {
            // What start-up does: temporary files of cut-off writes go.
            if (auto marked = manager.mark_app_active(); !marked)
                ADD_FAILURE() << "mark_app_active failed: " << marked.error().message();
            for (const auto& entry : fs::directory_iterator(root)) {
                const std::string name = entry.path().filename().string();
                EXPECT_FALSE(name.find(".albumproj.tmp") != std::string::npos) << name;
            }
            auto ids = manager.slot_ids();
            if (!ids || ids->empty()) {
                ADD_FAILURE() << "no slot is listed";
                return nullptr;
            }
            const Album* newest = nullptr;
            for (const std::string& id : *ids) {
                auto bundle = manager.read_recovery_slot_bundle(id);
                if (!bundle || !*bundle) {
                    ADD_FAILURE() << id << " does not read: " << (bundle ? "gone" : bundle.error().message());
                    return nullptr;
                }
                EXPECT_EQ(integrity(*manager.slot_path(id)), "ok") << id;
                EXPECT_EQ((*bundle)->photo_assets.size(), rows.size()) << id;
                EXPECT_EQ((*bundle)->culling, entries) << id;
                EXPECT_EQ((*bundle)->context, context) << id;
                const Album* held = which((*bundle)->album);
                if (held == nullptr) ADD_FAILURE() << id << " holds neither album";
                if (id == ids->front()) newest = held;
            }
            auto listed = manager.list_recovery_slots();
            if (!listed) {
                ADD_FAILURE() << listed.error().message();
                return nullptr;
            }
            for (const recovery::RecoverySlot& slot : *listed) EXPECT_TRUE(slot.readable) << slot.id;
            return newest;
        },
    });
    // Slots of writes cut off before their pruning go with the next write that completes.
    ASSERT_TRUE(manager.write_recovery_snapshot(first_album(), context, rows, entries));
    EXPECT_LE(manager.slot_ids()->size(), recovery::kSlotsPerDocument);
}

}  // namespace
}  // namespace folio_harbor::project_engine
