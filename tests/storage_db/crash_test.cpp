// A process killed in the middle of a save must leave a project that opens with either the
// album saved before or the album being saved, never a mix and never a damaged file.
//
// A child process saves two different albums in turn, forever; the parent kills it with
// SIGKILL after a random delay, then opens the file and compares what it finds.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <algorithm>
#include <chrono>
#include <random>

#include "domain/album/album.hpp"
#include "storage/database_file.hpp"
#include "storage/sqlite_storage.hpp"
#include "storage_db/album_builder.hpp"
#include "storage_db/db_fixture.hpp"

namespace folio_harbor::storage {
namespace {

using db_test::RawDb;
using db_test::sample_album;
using db_test::ScratchDir;
namespace album = domain::album;

int kill_points(int fallback) {
    if (const char* text = std::getenv("CORVANE_CRASH_POINTS")) return std::max(1, std::atoi(text));
    return fallback;
}

// How the child saves: in place, or the way a project save replaces its file (a compacted
// copy beside the project, the album saved into it, then swapped in).
enum class SaveFlow { InPlace, ReplaceFile };

[[noreturn]] void child_fail(int code) { ::_exit(code); }

StorageResult save_by_replacing(const std::filesystem::path& target, const album::Album& album,
                                std::int64_t generation) {
    const std::filesystem::path temporary = temp_path_for(target);
    if (auto r = remove_if_exists(temporary); !r) return r;
    if (auto r = remove_sqlite_sidecars(temporary); !r) return r;
    {
        auto current = SqliteStorage::open(target);
        if (!current) return std::unexpected(current.error());
        if (auto r = current->vacuum_into(temporary); !r) return r;
    }
    {
        auto prepared = SqliteStorage::open(temporary);
        if (!prepared) return std::unexpected(prepared.error());
        if (auto r = prepared->save_album(album); !r) return r;
        if (auto r = prepared->set_save_generation(generation); !r) return r;
        if (auto r = prepared->checkpoint(); !r) return r;
    }
    if (auto r = ensure_no_pending_wal(temporary); !r) return r;
    if (auto r = remove_if_exists(sqlite_sidecar(temporary, "-shm")); !r) return r;
    return replace_database_file(temporary, target);
}

[[noreturn]] void run_saving_child(const std::filesystem::path& path, SaveFlow flow, const album::Album& first,
                                   const album::Album& second, int ready_fd) {
    // The first save writes the album that is not stored now, so a kill before its commit
    // and one after it find different albums.
    bool first_is_stored = false;
    std::optional<SqliteStorage> storage;
    {
        auto opened = SqliteStorage::open(path);
        if (!opened) child_fail(2);
        auto stored = opened->load_album();
        if (!stored) child_fail(2);
        first_is_stored = *stored == first;
        if (flow == SaveFlow::InPlace) storage.emplace(std::move(*opened));
    }
    const char ready = 'r';
    if (::write(ready_fd, &ready, 1) != 1) child_fail(3);
    ::close(ready_fd);
    for (std::int64_t round = 1;; ++round) {
        const bool write_second = (round % 2 == 1) == first_is_stored;
        const album::Album& next = write_second ? second : first;
        StorageResult saved = flow == SaveFlow::InPlace ? storage->save_album(next)
                                                        : save_by_replacing(path, next, round);
        if (!saved) child_fail(4);
    }
}

void kill_saves_at_random_points(SaveFlow flow, int points) {
    ScratchDir dir;
    const auto path = dir / "wedding.albumproj";
    const album::Album first = sample_album({.spreads = 20, .elements_per_spread = 12, .offset_mm = 0.0});
    album::Album second = sample_album({.spreads = 14, .elements_per_spread = 18, .offset_mm = 7.5});
    second.id = "album_second";
    second.chapters.reset();
    {
        auto storage = SqliteStorage::open(path);
        ASSERT_TRUE(storage) << storage.error().message();
        ASSERT_TRUE(storage->save_album(first));
    }

    // Delays spread over a few saves, so kills land in every phase of one. One save is timed
    // first on a copy, so the spread fits this build (a sanitizer build saves far slower).
    std::int64_t save_us = 0;
    {
        const auto probe_path = dir / "probe.albumproj";
        auto probe = SqliteStorage::open(probe_path);
        ASSERT_TRUE(probe) << probe.error().message();
        ASSERT_TRUE(probe->save_album(first));
        const auto started = std::chrono::steady_clock::now();
        const StorageResult saved = flow == SaveFlow::InPlace ? probe->save_album(second)
                                                              : save_by_replacing(probe_path, second, 1);
        ASSERT_TRUE(saved);
        save_us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started).count();
    }
    std::mt19937 random(20260614);
    std::uniform_int_distribution<std::int64_t> delay_us(0, std::max<std::int64_t>(4 * save_us, 2000));
    int found_first = 0;
    int found_second = 0;
    for (int point = 0; point < points; ++point) {
        int pipe_fds[2];
        ASSERT_EQ(::pipe(pipe_fds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipe_fds[0]);
            run_saving_child(path, flow, first, second, pipe_fds[1]);
        }
        ::close(pipe_fds[1]);
        char ready = 0;
        const bool child_ready = ::read(pipe_fds[0], &ready, 1) == 1;
        ::close(pipe_fds[0]);
        if (child_ready) ::usleep(static_cast<useconds_t>(delay_us(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(child_ready) << "the child could not open the project at point " << point;
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child stopped by itself with code " << WEXITSTATUS(status)
                                         << " at point " << point;

        auto storage = SqliteStorage::open(path);
        ASSERT_TRUE(storage) << "point " << point << ": " << storage.error().message();
        auto loaded = storage->load_album();
        ASSERT_TRUE(loaded) << "point " << point << ": " << loaded.error().message();
        if (*loaded == first) {
            ++found_first;
        } else if (*loaded == second) {
            ++found_second;
        } else {
            FAIL() << "point " << point << ": the project holds neither album";
        }
        RawDb db(path);
        ASSERT_EQ(db.text("PRAGMA integrity_check"), "ok") << "point " << point;
    }
    ::testing::Test::RecordProperty("found_previous_or_first", found_first);
    ::testing::Test::RecordProperty("found_second", found_second);
    // The kills landed both before and after commits.
    if (points >= 50) {
        EXPECT_GT(found_first, 0);
        EXPECT_GT(found_second, 0);
    }
}

TEST(CrashSafety, AKilledInPlaceSaveLeavesThePreviousOrTheNewAlbum) {
    kill_saves_at_random_points(SaveFlow::InPlace, kill_points(200));
}

TEST(CrashSafety, AKilledReplacingSaveLeavesThePreviousOrTheNewAlbum) {
    kill_saves_at_random_points(SaveFlow::ReplaceFile, kill_points(100));
}

}  // namespace
}  // namespace folio_harbor::storage
