// Project files: generations, what a save in place keeps and a save-as drops, snapshots,
// duplicate and replace (saves killed part-way: crash_test.cpp).

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include "domain/album/create_album.hpp"
#include "project_engine/persistence_service.hpp"
#include "project_engine/recovery.hpp"
#include "storage/database_file.hpp"
#include "storage/save_generation.hpp"
#include "support/guarded.hpp"
#include "support/scratch_dir.hpp"

namespace folio_harbor::project_engine::persistence_service {
namespace {

namespace fs = std::filesystem;
using domain::album::Album;
using test_support::guarded_project;

// Starts from the default album and only ever shortens it. With spreads at 3, a default of five
// spreads is cut to three, while one of two keeps both, so a test must not take the argument as an
// exact count.
Album album_named(const std::string& name, std::size_t spreads = 3) {
    Album album = domain::album::get_default_album();
    album.settings.name = name;
    if (album.spreads.size() > spreads) album.spreads.resize(spreads);
    return album;
}

// Takes the file name from the path, so "/photos/1.jpg" gives "1.jpg", but the folder and the
// extension are fixed. A path outside /photos, or one not ending in .jpg, would make a row whose
// columns disagree.
storage::PhotoAssetRow photo_row(const std::string& id, const std::string& path) {
    storage::PhotoAssetRow row;
    row.id = id;
    row.source_folder_id = "folder";
    row.source_folder_absolute_path = "/photos";
    row.absolute_path = path;
    row.file_name = fs::path(path).filename().string();
    row.file_extension = "jpg";
    row.fast_fingerprint = "ff";
    row.orientation_class = "landscape";
    return row;
}

// The time is a constant rather than the clock, so two marks for one photo are equal in every
// field set here.
storage::culling::CullingEntry mark(const std::string& photo_id) {
    storage::culling::CullingEntry entry;
    entry.photo_id = photo_id;
    entry.rating = 4;
    entry.updated_at_iso = "2026-01-01T00:00:00+00:00";
    return entry;
}

// GoogleTest builds a new fixture object for each test, so every test has its own scratch folder
// and service, and the same project name can be used again without meeting another test's file.
class Persistence : public ::testing::Test {
protected:
    // Only forms a path and creates nothing. That is why the first save in a test finds no project
    // file, and why a name that was never saved can stand for a missing project.
    std::string project(const std::string& name = "Wedding.albumproj") const { return s.path(name); }

    // Declared before the service because members are destroyed in reverse order: the service goes
    // first, and the folder holding its files after it.
    test_support::ScratchDir s;
    PersistenceService service;
};

TEST_F(Persistence, GenerationsOfSavesInPlaceSaveAsAndCopies) {
    const auto target = guarded_project(project());
    // FromExisting::Yes is accepted although no file exists yet. The save then has nothing to
    // carry over and counts from 1, so a first save needs no separate call.
    EXPECT_EQ(save_album_atomic_from(target, album_named("A"), FromExisting::Yes, std::nullopt), 1);
    EXPECT_EQ(save_album_atomic_from(target, album_named("B"), FromExisting::Yes, std::nullopt), 2);
    EXPECT_EQ(save_album_atomic_from(target, album_named("C"), FromExisting::Yes, std::nullopt), 3);
    EXPECT_EQ(storage::peek_save_generation(target.text()), 3);

    // A save-as counts from the document it came from, or starts at 1.
    EXPECT_EQ(save_album_atomic_from(guarded_project(project("As.albumproj")), album_named("D"), FromExisting::No, 7),
              8);
    // The name is new here as well, but with no generation passed there is nothing to count from,
    // so the result is 1 and not 8.
    EXPECT_EQ(save_album_atomic_from(guarded_project(project("Fresh.albumproj")), album_named("E"), FromExisting::No,
                                     std::nullopt),
              1);
    // A fresh write over an existing file replaces it whole, generation included.
    EXPECT_EQ(save_album_atomic_from(target, album_named("F"), FromExisting::No, std::nullopt), 1);

    // Opens the file in full, so that the album and the generation are read back together: both
    // must come from the last write, "F" at 1, with nothing left of the three earlier saves.
    auto opened = service.open_with_generation(target);
    ASSERT_TRUE(opened) << opened.error().message();
    EXPECT_EQ(opened->album.settings.name, "F");
    EXPECT_EQ(opened->save_generation, 1);
    EXPECT_FALSE(fs::exists(storage::temp_path_for(target.text())));
}

// Photo rows, culling marks and snapshots are each put in through their own call, then looked up
// after both kinds of save. A new kind of table that has to survive a save in place belongs in
// both halves of this test.
TEST_F(Persistence, SaveInPlaceKeepsOtherTablesWhileSaveAsStartsFresh) {
    const auto target = guarded_project(project());
    ASSERT_TRUE(save_album_atomic_from(target, album_named("A"), FromExisting::Yes, std::nullopt));
    const std::vector rows{photo_row("p1", "/photos/1.jpg")};
    ASSERT_TRUE(service.sync_photo_assets(target, rows));
    const std::vector marks{mark("p1")};
    ASSERT_TRUE(service.upsert_culling(target, marks));
    ASSERT_TRUE(service.create_snapshot(target, "first"));

    // Only the album is handed over, so the rows counted below can only have come from the file
    // already at the target. The name "B" shows that the album itself was still replaced.
    ASSERT_TRUE(save_album_atomic_from(target, album_named("B"), FromExisting::Yes, std::nullopt));
    EXPECT_EQ(service.list_photo_assets(target)->size(), 1u);
    EXPECT_EQ(service.list_culling(target)->size(), 1u);
    EXPECT_EQ(service.list_snapshots(target)->size(), 1u);
    EXPECT_EQ(service.open_with_generation(target)->album.settings.name, "B");

    const auto copy = guarded_project(project("Copy.albumproj"));
    // The 2 passes on the generation and nothing else. The save gets no path to the first project,
    // so its photos, marks and snapshots have no way into the copy.
    ASSERT_TRUE(save_album_atomic_from(copy, album_named("B"), FromExisting::No, 2));
    EXPECT_TRUE(service.list_photo_assets(copy)->empty());
    EXPECT_TRUE(service.list_culling(copy)->empty());
    EXPECT_TRUE(service.list_snapshots(copy)->empty());
}

// Opening, listing and the look at a project's generation leave nothing beside a project
// that had nothing beside it.
// A project file is a document like any other: 0666 less the umask, whether it is written
// anew, saved in place over a file with other bits, or duplicated; a recovery slot in the
// data folder stays private (0600) whatever the umask.
TEST_F(Persistence, ProjectFilesFollowTheUmaskAndSlotsStayPrivate) {
    // The mask drops the file type bits that st_mode also carries. If stat fails, the check is
    // recorded and the zeroed struct gives mode 0, which matches none of the modes expected below.
    const auto mode_of = [](const std::string& path) {
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
        return info.st_mode & 0777;
    };
    // The umask belongs to the whole process, so the former value is kept and put back on the last
    // line for the tests that follow. With 0002, 0666 becomes 0664.
    const mode_t before = ::umask(0002);
    const auto target = guarded_project(project());
    ASSERT_TRUE(save_album_atomic_from(target, album_named("A"), FromExisting::Yes, std::nullopt));
    EXPECT_EQ(mode_of(project()), 0664u);
    // Narrows the file by hand so that the next save has something to undo: a save that kept the
    // old bits would leave 0600, and one that applies the umask gives 0664 again.
    ASSERT_EQ(::chmod(project().c_str(), 0600), 0);
    ASSERT_TRUE(save_album_atomic_from(target, album_named("B"), FromExisting::Yes, std::nullopt));
    EXPECT_EQ(mode_of(project()), 0664u);
    ASSERT_TRUE(service.duplicate(target, guarded_project(project("Copy.albumproj"))));
    EXPECT_EQ(mode_of(project("Copy.albumproj")), 0664u);

    ::umask(0);
    // The umask is 0 by now, so a file made with the ordinary 0666 would keep all those bits. A
    // slot at 0600 therefore shows that its mode is set on purpose and does not come from the
    // mask.
    const recovery::RecoveryManager manager(s.path("data"));
    auto slot = manager.write_recovery_snapshot(album_named("C"), {}, {}, {});
    ASSERT_TRUE(slot) << slot.error().message();
    EXPECT_EQ(mode_of(slot->path), 0600u);
    EXPECT_EQ(mode_of(s.path("data/recovery.albumproj")), 0600u);

    ::umask(0077);
    // 0666 less 0077 is 0600. The file had 0664 before this save, so the mask in force at the save
    // decides in the tightening direction too.
    ASSERT_TRUE(save_album_atomic_from(target, album_named("D"), FromExisting::Yes, std::nullopt));
    EXPECT_EQ(mode_of(project()), 0600u);
    ::umask(before);
}

// Fills the project through several writing calls, checks that they left it without sidecars, then
// runs each kind of read and looks again.
TEST_F(Persistence, ReadingAProjectLeavesNoSidecarsBesideIt) {
    const std::string path = project();
    const auto target = guarded_project(path);
    ASSERT_TRUE(save_album_atomic_from(target, album_named("A"), FromExisting::Yes, std::nullopt));
    ASSERT_TRUE(service.sync_photo_assets(target, std::vector{photo_row("p1", "/photos/1.jpg")}));
    ASSERT_TRUE(service.create_snapshot(target, "first"));
    const recovery::RecoveryManager recovery(s.path("data"));
    ASSERT_TRUE(recovery.write_recovery_snapshot(album_named("A"), {path, "Wedding", 2}, {}, {}));
    // Looks at the disk anew on every call and returns the suffixes found, so a failure names the
    // sidecar that stayed. The three are the endings SQLite gives its write-ahead log, shared
    // memory and rollback journal files.
    const auto sidecars = [&] {
        std::vector<std::string> found;
        for (const char* suffix : {"-wal", "-shm", "-journal"}) {
            if (fs::exists(path + suffix)) found.push_back(suffix);
        }
        return found;
    };
    // The starting point has to be clean: a sidecar left by the writes above would otherwise be
    // blamed on the reads below. An ASSERT stops the test here in that case.
    ASSERT_EQ(sidecars(), std::vector<std::string>{});

    EXPECT_EQ(service.open_with_generation(target)->album.settings.name, "A");
    EXPECT_EQ(service.list_snapshots(target)->size(), 1u);
    EXPECT_EQ(service.list_photo_assets(target)->size(), 1u);
    EXPECT_TRUE(service.list_culling(target)->empty());
    EXPECT_EQ(storage::peek_save_generation(path), 1);
    // Listing the slots also reports whether the project they belong to exists, so it is one more
    // operation that looks at the project and must leave nothing beside it.
    auto slots = recovery.list_recovery_slots();
    ASSERT_TRUE(slots && slots->size() == 1);
    EXPECT_TRUE(slots->front().project_exists);
    EXPECT_EQ(sidecars(), std::vector<std::string>{});
}

TEST_F(Persistence, RefusedTargetsAndALeftoverTemporaryFile) {
    // An empty path or a folder never gets past the guard, but a folder can take the
    // checked name after the check, and a missing parent folder passes it.
    const std::string folder = s.folder("Folder.albumproj");
    EXPECT_EQ(path_guard::ensure_allowed_path("", path_guard::extensions::kProject).error().message(), "empty path");
    EXPECT_EQ(path_guard::ensure_allowed_path(folder, path_guard::extensions::kProject).error().message(),
              "write target is a directory");
    // The order matters: the path is guarded while the name is still free, and the folder is made
    // afterwards. The other way round the guard would refuse it and the save would never be
    // reached.
    const auto later_folder = guarded_project(project("Later.albumproj"));
    s.folder("Later.albumproj");
    struct Case {
        // A reference, so the guarded paths must outlive the list of cases. Both are locals
        // declared before it.
        const path_guard::GuardedPath& target;
        std::string message;
    };
    const auto in_missing_folder = guarded_project(s.path("missing/x.albumproj"));
    const std::vector<Case> cases{
        {later_folder, "invalid path: project path is a directory: " + project("Later.albumproj")},
        {in_missing_folder, "invalid path: parent directory does not exist: " + s.path("missing")},
    };
    for (const Case& c : cases) {
        auto saved = save_album_atomic_from(c.target, album_named("A"), FromExisting::Yes, std::nullopt);
        ASSERT_FALSE(saved) << c.target.text();
        EXPECT_EQ(saved.error().message(), c.message);
    }

    // A crashed save's temporary file (garbage here) is cleared and the save goes through.
    const auto target = guarded_project(project());
    // Leaves a good project at generation 1. The 2 returned below shows that the next save read
    // this file and took nothing from the garbage beside it.
    ASSERT_TRUE(save_album_atomic_from(target, album_named("A"), FromExisting::Yes, std::nullopt));
    s.file("Wedding.albumproj.tmp", "half a database");
    // The temporary database's own journal must go as well: SQLite looks for a log by the
    // database's name, so junk left under this one would lie beside the next temporary file.
    s.file("Wedding.albumproj.tmp-wal", "junk");
    EXPECT_EQ(save_album_atomic_from(target, album_named("B"), FromExisting::Yes, std::nullopt), 2);
    EXPECT_FALSE(fs::exists(s.path("Wedding.albumproj.tmp")));
    EXPECT_FALSE(fs::exists(s.path("Wedding.albumproj.tmp-wal")));
    EXPECT_EQ(service.open_with_generation(target)->album.settings.name, "B");

    // The guard lets a path through when no file is there, so the missing project is reported by
    // the open itself, with the path in the text.
    auto missing = service.open_with_generation(guarded_project(project("None.albumproj")));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "project file does not exist: " + project("None.albumproj"));
}

TEST_F(Persistence, RestoreReplaceAndDuplicate) {
    const auto target = guarded_project(project());
    ASSERT_TRUE(save_album_atomic_from(target, album_named("Original"), FromExisting::Yes, std::nullopt));
    auto first = service.create_snapshot(target, "Original state");
    ASSERT_TRUE(first);

    // Restoring with the current album keeps it as one more snapshot; without, none is added.
    auto restored = service.restore_snapshot_keeping(target, first->id, album_named("Edited"), "Before restoring");
    ASSERT_TRUE(restored) << restored.error().message();
    EXPECT_EQ(restored->settings.name, "Original");
    auto listed = service.list_snapshots(target);
    ASSERT_EQ(listed->size(), 2u);
    EXPECT_EQ(listed->front().label, "Before restoring");
    // The save made generation 1 and the restore 2, so taking the first snapshot did not count.
    // The plain restore below makes 3.
    EXPECT_EQ(storage::peek_save_generation(target.text()), 2);
    // Uses the same id a second time: restoring does not use a snapshot up.
    ASSERT_TRUE(service.restore_snapshot(target, first->id));
    EXPECT_EQ(service.list_snapshots(target)->size(), 2u);
    EXPECT_EQ(storage::peek_save_generation(target.text()), 3);

    // With an unknown id nothing may be half done. The list stays at two, so "X" was not kept as a
    // snapshot, and the replace below returns 4 straight after 3, so no generation was spent.
    auto unknown = service.restore_snapshot_keeping(target, "snap_0", album_named("X"), "Before restoring");
    ASSERT_FALSE(unknown);
    EXPECT_EQ(unknown.error().message(), "snapshot not found: snap_0");
    EXPECT_EQ(service.list_snapshots(target)->size(), 2u);

    // Replace keeps what the file held as a snapshot.
    EXPECT_EQ(service.replace_project(target, album_named("Replacement"), "Before replacing"), 4);
    listed = service.list_snapshots(target);
    ASSERT_EQ(listed->size(), 3u);
    EXPECT_EQ(listed->front().label, "Before replacing");
    EXPECT_EQ(service.open_with_generation(target)->album.settings.name, "Replacement");

    // A duplicate is exact: snapshots and generation included.
    const auto copy = guarded_project(project("Copy.albumproj"));
    ASSERT_TRUE(service.duplicate(target, copy));
    EXPECT_EQ(service.list_snapshots(copy)->size(), 3u);
    EXPECT_EQ(storage::peek_save_generation(copy.text()), 4);
    // The "./" spells the source's path another way, and the call must still see that both names
    // lead to one file.
    auto same = service.duplicate(target, guarded_project(s.path("./Wedding.albumproj")));
    ASSERT_FALSE(same);
    EXPECT_EQ(same.error().message(), "invalid path: source and destination are the same file");
}

// A reader elsewhere keeps frames in the project's journal, so the file alone is not the
// whole project: the save still copies everything, the frames included.
TEST_F(Persistence, SaveInPlaceWhileAnotherConnectionReads) {
    const auto target = guarded_project(project());
    ASSERT_TRUE(save_album_atomic_from(target, album_named("A"), FromExisting::Yes, std::nullopt));
    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open(target.text().c_str(), &reader), SQLITE_OK);
    // BEGIN alone takes no read lock in SQLite; the transaction starts reading at the first
    // SELECT. The open connection then keeps the service's connection from being the last one,
    // whose closing would fold the journal into the file and delete it.
    ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT COUNT(*) FROM sqlite_master;", nullptr, nullptr, nullptr), SQLITE_OK);
    const std::vector rows{photo_row("p1", "/photos/1.jpg")};
    ASSERT_TRUE(service.sync_photo_assets(target, rows));  // stays in the journal while the reader lasts
    // Checks the setup, not the service: with an empty journal the rest of the test would pass
    // without showing anything about frames.
    ASSERT_GT(fs::file_size(s.path("Wedding.albumproj-wal")), 0u);

    EXPECT_EQ(save_album_atomic_from(target, album_named("B"), FromExisting::Yes, std::nullopt), 2);
    // Ends the read only after the save has returned, so the save had to succeed with the reader
    // still active.
    sqlite3_exec(reader, "COMMIT;", nullptr, nullptr, nullptr);
    sqlite3_close(reader);
    EXPECT_EQ(service.list_photo_assets(target)->size(), 1u);
    EXPECT_EQ(service.open_with_generation(target)->album.settings.name, "B");
}

}  // namespace
}  // namespace folio_harbor::project_engine::persistence_service
