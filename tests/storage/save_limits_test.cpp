// Saves at the edges: an empty file saved in place, a save generation that cannot be raised,
// a full disk and a read-only volume (the last two on a small file system of their own,
// mounted in a private mount namespace when the tests may mount).

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "domain/album/album.hpp"
#include "storage/album_builder.hpp"
#include "storage/connection.hpp"
#include "storage/db_fixture.hpp"
#include "storage/project_save.hpp"
#include "storage/save_generation.hpp"
#include "storage/sqlite_storage.hpp"
#include "support/private_mount.hpp"

namespace folio_harbor::storage {
namespace {

using db_test::RawDb;
using db_test::sample_album;
using db_test::ScratchDir;

// A 0-byte file at the target is an empty project: saved in place it becomes a whole one.
TEST(SaveLimits, AnEmptyFileSavedInPlaceBecomesACompleteProject) {
    ScratchDir dir;
    const auto path = dir / "empty.albumproj";
    db_test::write_text(path, "");
    const auto album = sample_album();
    auto saved = save_replacing(path, album, FromExisting::Yes, std::nullopt);
    ASSERT_TRUE(saved) << saved.error().message();
    EXPECT_EQ(*saved, 1);
    auto reopened = SqliteStorage::open(path);
    ASSERT_TRUE(reopened) << reopened.error().message();
    auto loaded = reopened->load_album();
    ASSERT_TRUE(loaded) << loaded.error().message();
    EXPECT_EQ(loaded->spreads.size(), album.spreads.size());
    EXPECT_EQ(reopened->save_generation().value_or(-1), 1);
    // And it takes further saves in place.
    EXPECT_EQ(save_replacing(path, album, FromExisting::Yes, std::nullopt).value_or(-1), 2);
}

// A project of this program at a version without a migration path (1, or negative) is
// refused, its header untouched: still in its journal mode, no log or backup beside it.
TEST(SaveLimits, VersionsWithoutAPathAreRefusedWithTheirHeaderUntouched) {
    for (const std::int64_t version : {1, -1, -300}) {
        ScratchDir dir;
        const auto path = dir / "old.albumproj";
        {
            RawDb db(path);
            db.exec("PRAGMA application_id = " + std::to_string(kProjectApplicationId));
            db.exec("PRAGMA user_version = " + std::to_string(version));
        }
        const auto before = db_test::file_state(path);
        auto opened = SqliteStorage::open(path);
        ASSERT_FALSE(opened) << version;
        EXPECT_EQ(opened.error().message(),
                  "unsupported project schema version " + std::to_string(version) + " (this build supports v4)");
        EXPECT_EQ(db_test::file_state(path), before) << version;
        EXPECT_FALSE(db_test::path_exists(db_test::sidecar(path, "-wal"))) << version;
        auto saved = save_replacing(path, sample_album(), FromExisting::Yes, std::nullopt);
        ASSERT_FALSE(saved) << version;
        EXPECT_EQ(db_test::file_state(path), before) << version;
    }
}

// Deleted snapshots leave free pages; a save in place gives them back once they are a
// large share of the file, and keeps everything else.
TEST(SaveLimits, ASaveInPlaceGivesBackTheRoomOfDeletedSnapshots) {
    ScratchDir dir;
    const auto path = dir / "album.albumproj";
    const auto big = sample_album({.spreads = 60, .elements_per_spread = 10});
    ASSERT_TRUE(save_replacing(path, sample_album(), FromExisting::No, std::nullopt));
    std::string kept;
    {
        auto storage = SqliteStorage::open(path).value();
        for (int n = 0; n < 8; ++n) {
            auto snapshot = storage.create_snapshot_of(big, "big " + std::to_string(n));
            ASSERT_TRUE(snapshot) << snapshot.error().message();
            if (n == 0) {
                kept = snapshot->id;
            } else {
                ASSERT_TRUE(storage.delete_snapshot(snapshot->id));
            }
        }
        ASSERT_TRUE(storage.checkpoint());
    }
    const auto size_of = [&] { return std::filesystem::file_size(path); };
    const auto before = size_of();
    {
        RawDb db(path);
        ASSERT_GT(db.integer("PRAGMA freelist_count") * 4, db.integer("PRAGMA page_count"));
    }
    ASSERT_TRUE(save_replacing(path, sample_album(), FromExisting::Yes, std::nullopt));
    {
        RawDb db(path);
        EXPECT_EQ(db.integer("PRAGMA freelist_count"), 0) << db.integer("PRAGMA page_count");
    }
    EXPECT_LT(size_of(), before * 3 / 4);
    auto storage = SqliteStorage::open(path).value();
    auto snapshots = storage.list_snapshots();
    ASSERT_TRUE(snapshots);
    ASSERT_EQ(snapshots->size(), 1u);
    EXPECT_EQ((*snapshots)[0].id, kept);
    EXPECT_TRUE(storage.read_snapshot(kept));
}

// The generation never wraps round: the last one that can be raised is raised once more,
// after that every save is refused and leaves the file as it was, and a file holding the
// largest generation reads as damaged.
TEST(SaveLimits, AGenerationThatCannotBeRaisedIsRefused) {
    ScratchDir dir;
    const auto path = dir / "album.albumproj";
    const auto album = sample_album();
    const std::string refused = "invalid project database: save generation 9223372036854775807 cannot be raised";

    EXPECT_EQ(save_replacing(path, album, FromExisting::No, save_generation::kMaxSaveGeneration - 1).value_or(0),
              save_generation::kMaxSaveGeneration);
    const auto before = db_test::file_state(path);
    auto again = save_replacing(path, album, FromExisting::Yes, std::nullopt);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message(), refused);
    EXPECT_EQ(db_test::file_state(path), before);
    EXPECT_EQ(peek_save_generation(path).error().message(), refused);

    auto fresh = save_replacing(dir / "fresh.albumproj", album, FromExisting::No, save_generation::kMaxSaveGeneration);
    ASSERT_FALSE(fresh);
    EXPECT_EQ(fresh.error().message(), refused);
    EXPECT_FALSE(db_test::path_exists(dir / "fresh.albumproj"));

    // One step below still saves; negative generations stay what the caller gave.
    EXPECT_EQ(save_replacing(dir / "low.albumproj", album, FromExisting::No, -5).value_or(0), -4);
}

// A disk that fills up during a save: the save fails with the system's own words for it, as
// every storage error of the file layer reads, and the project already there is unchanged.
TEST(SaveLimits, AFullDiskSaysSoAndKeepsTheProject) {
    ScratchDir dir;
    const std::string folder = dir.folder("small");
    auto answer = test_support::in_private_tmpfs(folder, "size=1m", [&]() -> std::string {
        const std::filesystem::path path = std::filesystem::path(folder) / "album.albumproj";
        if (!save_replacing(path, sample_album(), FromExisting::No, std::nullopt)) return "the first save failed";
        const auto before = db_test::read_text(path);
        // Far more than the volume holds.
        auto saved = save_replacing(path, sample_album({.spreads = 2000, .elements_per_spread = 12}), FromExisting::Yes,
                                    std::nullopt);
        if (saved) return "the large save succeeded";
        if (db_test::read_text(path) != before) return "the project changed";
        return saved.error().message();
    });
    if (!answer) GTEST_SKIP() << "this system does not let the tests mount a small file system";
    EXPECT_EQ(*answer, "I/O error: No space left on device (os error 28)");
}

// A save in place first copies the project whole; a disk too full for that copy says so in
// the system's words (not a stream's "Input/output error"), and the project stays as it was.
TEST(SaveLimits, ACopyOntoAFullDiskSaysSoAndKeepsTheProject) {
    ScratchDir dir;
    const std::string folder = dir.folder("small");
    auto answer = test_support::in_private_tmpfs(folder, "size=2m", [&]() -> std::string {
        const std::filesystem::path path = std::filesystem::path(folder) / "album.albumproj";
        const auto album = sample_album({.spreads = 60, .elements_per_spread = 12});
        if (!save_replacing(path, album, FromExisting::No, std::nullopt)) return "the first save failed";
        const auto before = db_test::read_text(path);
        // Leave room for the database's side files but not for a second copy of it.
        struct statvfs volume {};
        if (::statvfs(folder.c_str(), &volume) != 0) return "no volume facts";
        const std::uint64_t free_bytes = std::uint64_t(volume.f_bavail) * volume.f_frsize;
        if (free_bytes < before.size()) return "the volume is too small for the test";
        const std::uint64_t keep = before.size() / 2 + 64 * 1024;
        if (free_bytes > keep) {
            const std::string filler(free_bytes - keep, 'f');
            const int fd = ::open((folder + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0) return "no filler";
            const bool written = ::write(fd, filler.data(), filler.size()) == static_cast<ssize_t>(filler.size());
            ::close(fd);
            if (!written) return "no filler";
        }
        auto saved = save_replacing(path, album, FromExisting::Yes, std::nullopt);
        if (saved) return "the save succeeded";
        if (db_test::read_text(path) != before) return "the project changed";
        return saved.error().message();
    });
    if (!answer) GTEST_SKIP() << "this system does not let the tests mount a small file system";
    EXPECT_EQ(*answer, "I/O error: No space left on device (os error 28)");
}

}  // namespace
}  // namespace folio_harbor::storage
