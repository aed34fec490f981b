/*
 * Checks the steps that put a finished temporary database in the place of a project file: naming
 * the temporary file, refusing one with a pending log, dropping the old "-wal" and "-shm" files,
 * renaming and flushing. The tests work on real files in scratch folders. Where order or failure
 * matters, a FaultyFileSystem goes between: it records each call with its path and can make the
 * call at a chosen index fail. Errors of the file layer are checked in the StorageError form that
 * callers see.
 */
#include "storage/database_file.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>

#include "platform/fs/faulty_file_system.hpp"
#include "support/files.hpp"
#include "support/scratch_dir.hpp"

namespace folio_harbor::storage {
namespace {

using folio_harbor::test_support::read_text;
using folio_harbor::test_support::write_text;

using folio_harbor::test_support::ScratchDir;
using platform::fs::FsError;
using platform::fs::test_support::FaultyFileSystem;

// Names directly in the folder, without descending. A set makes the comparison independent of
// directory order and shows leftovers as well as missing files.
std::set<std::string> entries(const std::filesystem::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

TEST(TempPathFor, ReplacesTheLastNameOrUsesProject) {
    struct Case {
        std::string target;
        std::string expected;
    };
    // A trailing slash is ignored, so the last real name is used. An empty path, "/", "." and ".."
    // have no such name and fall back to "project". Bytes that are not valid UTF-8 become U+FFFD
    // (EF BF BD), while a valid é stays. The cut-off sequence E2 82 gives one replacement, not
    // two.
    for (const Case& c : {
             Case{"album.albumproj", "album.albumproj.tmp"},
             Case{"/work/shoot/album.albumproj", "/work/shoot/album.albumproj.tmp"},
             Case{"/work/shoot/album.albumproj/", "/work/shoot/album.albumproj.tmp"},
             Case{"", "project.tmp"},
             Case{"/", "/project.tmp"},
             Case{".", "./project.tmp"},
             Case{"/work/..", "/work/../project.tmp"},
             Case{"/work/caf\xC3\xA9.json", "/work/caf\xC3\xA9.json.tmp"},
             Case{"/work/caf\xE9.json", "/work/caf\xEF\xBF\xBD.json.tmp"},
             Case{"/work/\xE2\x82.x\xFF", "/work/\xEF\xBF\xBD.x\xEF\xBF\xBD.tmp"},
         }) {
        // Compares the stored bytes, since comparing paths would treat spellings such as "a//b"
        // and "a/b" as equal.
        EXPECT_EQ(temp_path_for(c.target).native(), c.expected) << c.target;
    }
}

// The suffix goes directly onto the full file name. Joining it as a path component or swapping the
// extension would give a name that SQLite does not look for.
TEST(SqliteSidecar, AppendsTheSuffix) {
    EXPECT_EQ(sqlite_sidecar("/work/album.albumproj", "-wal").native(), "/work/album.albumproj-wal");
    EXPECT_EQ(sqlite_sidecar("album", "-shm").native(), "album-shm");
}

TEST(ToStorageError, KeepsTheTextsOfStorageErrors) {
    struct Case {
        FsError error;
        StorageError::Kind kind;
        std::string message;
    };
    // Only an invalid path keeps a kind of its own. System errors, free texts and "not a regular
    // file" all become Io, and the kind decides the prefix of the message. System errors also
    // carry their number, so 28 ends in "(os error 28)".
    for (const Case& c : {
             Case{FsError::system(EIO), StorageError::Kind::Io, "I/O error: Input/output error (os error 5)"},
             Case{FsError::system(ENOSPC), StorageError::Kind::Io, "I/O error: No space left on device (os error 28)"},
             Case{FsError::other("failed to write whole buffer"), StorageError::Kind::Io,
                  "I/O error: failed to write whole buffer"},
             Case{FsError::invalid_path("parent directory does not exist: /gone"), StorageError::Kind::InvalidPath,
                  "invalid path: parent directory does not exist: /gone"},
             Case{FsError::not_regular(), StorageError::Kind::Io, "I/O error: not a regular file"},
         }) {
        const StorageError mapped = to_storage_error(c.error);
        EXPECT_EQ(mapped.kind(), c.kind) << c.message;
        EXPECT_EQ(mapped.message(), c.message);
    }
    // The system error stays readable, as callers test for EEXIST.
    EXPECT_EQ(to_storage_error(FsError::system(EEXIST)).error_code(), std::error_code(EEXIST, std::generic_category()));
}

// The target starts with sidecars of its own, which belong to the old content. If they stayed
// beside the new file, SQLite could take the stale log for its own.
TEST(ReplaceDatabaseFile, MovesAPreparedFileIntoPlaceAndDropsTheOldSidecars) {
    ScratchDir scratch;
    const std::filesystem::path target = scratch.path() / "album.albumproj";
    const std::filesystem::path temp = temp_path_for(target);
    write_text(target, "old");
    write_text(sqlite_sidecar(target, "-wal"), "stale log");
    write_text(sqlite_sidecar(target, "-shm"), "stale index");
    write_text(temp, "new");
    FaultyFileSystem file_system;
    ASSERT_TRUE(replace_database_file(temp, target, file_system).has_value());
    EXPECT_EQ(read_text(target), "new");
    EXPECT_EQ(entries(scratch.path()), std::set<std::string>{"album.albumproj"});
    // The prepared file is flushed, the sidecars go before the rename, the folder last.
    EXPECT_EQ(file_system.operations(), (std::vector<std::string>{"status", "open", "sync", "close", "status", "unlink",
                                                                  "unlink", "rename", "open", "sync", "close"}));
    // Counting from 0, call 5 is the first unlink, so the log goes before the index, and call 8 is
    // the open that follows the rename, which must be of the folder and not of the file.
    EXPECT_EQ(file_system.calls[5].path, sqlite_sidecar(target, "-wal").string());
    EXPECT_EQ(file_system.calls[8].path, scratch.path().string());
}

// A first run without failures counts the calls and finds the rename. The loop then repeats the
// replacement once per call with that one failing, so a step added later is covered without
// changing the test.
TEST(ReplaceDatabaseFile, AFailureAtAnyStepKeepsEitherTheOldOrTheNewFile) {
    std::size_t call_count = 0;
    std::size_t rename_index = 0;
    {
        ScratchDir scratch;
        write_text(scratch.path() / "a.albumproj", "old");
        write_text(scratch.path() / "a.albumproj.tmp", "new");
        FaultyFileSystem file_system;
        ASSERT_TRUE(
            replace_database_file(scratch.path() / "a.albumproj.tmp", scratch.path() / "a.albumproj", file_system));
        call_count = file_system.calls.size();
        for (std::size_t i = 0; i < call_count; ++i) {
            if (file_system.calls[i].operation == "rename") rename_index = i;
        }
    }
    // Each round starts with new files, because a round that fails after the rename has already
    // used up the temporary file.
    for (std::size_t fail_at = 0; fail_at < call_count; ++fail_at) {
        ScratchDir scratch;
        const std::filesystem::path target = scratch.path() / "a.albumproj";
        write_text(target, "old");
        write_text(scratch.path() / "a.albumproj.tmp", "new");
        FaultyFileSystem file_system;
        file_system.fail_at = fail_at;
        auto replaced = replace_database_file(scratch.path() / "a.albumproj.tmp", target, file_system);
        SCOPED_TRACE("failing call " + std::to_string(fail_at) + " (" + file_system.calls[fail_at].operation + ")");
        ASSERT_FALSE(replaced.has_value());
        const auto& operation = file_system.calls[fail_at].operation;
        // A failed status call is reported as a missing file or parent, so its kind is InvalidPath
        // and the system error does not show. At the other steps the injected error reaches the
        // caller as I/O error 5.
        if (operation == "status") {
            EXPECT_EQ(replaced.error().kind(), StorageError::Kind::InvalidPath);  // the checks of file and folder
        } else {
            EXPECT_EQ(replaced.error().message(), "I/O error: Input/output error (os error 5)");
        }
        // A failing rename still leaves the old file, hence the "<=". After it the new content is
        // in place although an error is returned, so callers cannot take an error to mean that the
        // old file is still there.
        EXPECT_EQ(read_text(target), fail_at <= rename_index ? "old" : "new");
        // Steps that fail between an open and its close must still release the descriptor.
        EXPECT_EQ(file_system.open_descriptors(), 0u);
    }
}

TEST(ReplaceDatabaseFile, RefusesAMissingTemporaryFileOrParent) {
    ScratchDir scratch;
    std::filesystem::create_directory(scratch.path() / "folder.tmp");
    write_text(scratch.path() / "ready.tmp", "new");
    struct Case {
        std::filesystem::path temp;
        std::filesystem::path target;
        std::string message;
    };
    // A folder at the temporary path counts as a missing file. In the last row the temporary file
    // is fine and the target's parent is absent, so the message names the parent and not the
    // target.
    for (const Case& c : {
             Case{scratch.path() / "absent.tmp", scratch.path() / "a",
                  "invalid path: temporary file does not exist: " + (scratch.path() / "absent.tmp").string()},
             Case{scratch.path() / "folder.tmp", scratch.path() / "a",
                  "invalid path: temporary file does not exist: " + (scratch.path() / "folder.tmp").string()},
             Case{scratch.path() / "ready.tmp", scratch.path() / "gone" / "a",
                  "invalid path: parent directory does not exist: " + (scratch.path() / "gone").string()},
         }) {
        auto replaced = replace_database_file(c.temp, c.target);
        ASSERT_FALSE(replaced.has_value()) << c.temp;
        EXPECT_EQ(replaced.error().kind(), StorageError::Kind::InvalidPath);
        EXPECT_EQ(replaced.error().message(), c.message);
    }
    // The refusal leaves the prepared file in place, so the finished content is not lost.
    EXPECT_EQ(read_text(scratch.path() / "ready.tmp"), "new");
}

// A log with content may hold changes that are not yet in the main file, and moving the main file
// alone would lose them. An empty log holds nothing and can go.
TEST(EnsureNoPendingWal, EmptyLogIsRemovedNonEmptyLogRefused) {
    ScratchDir scratch;
    const std::filesystem::path database = scratch.path() / "album.albumproj.tmp";
    const std::filesystem::path wal = sqlite_sidecar(database, "-wal");
    const std::filesystem::path shm = sqlite_sidecar(database, "-shm");

    EXPECT_TRUE(ensure_no_pending_wal(database).has_value());  // no log at all

    write_text(wal, "");
    write_text(shm, "index");
    EXPECT_TRUE(ensure_no_pending_wal(database).has_value());
    EXPECT_FALSE(std::filesystem::exists(wal));
    // Only the log is this check's concern; the index file stays even when the empty log is
    // removed.
    EXPECT_TRUE(std::filesystem::exists(shm));

    // A single byte is enough to refuse: the size decides, not whether the content is a valid log.
    write_text(wal, "x");
    auto checked = ensure_no_pending_wal(database);
    ASSERT_FALSE(checked.has_value());
    EXPECT_EQ(checked.error().kind(), StorageError::Kind::InvalidDatabase);
    EXPECT_EQ(checked.error().message(),
              "invalid project database: temporary database still has a pending WAL: " + wal.string());
    // The refused log is kept, as it may be the only copy of those changes.
    EXPECT_TRUE(std::filesystem::exists(wal));
}

TEST(RemoveHelpers, FailuresAreIoAndAStuckLogStopsBeforeTheIndex) {
    // The removal itself is the file layer's (tested there); here its failure as storage says it.
    ScratchDir scratch;
    // Unlinking a folder fails with EISDIR, number 21 on Linux, which gives a real failure without
    // a fake file system. A missing path, checked below, counts as success.
    std::filesystem::create_directory(scratch.path() / "folder");
    auto folder = remove_if_exists(scratch.path() / "folder");
    ASSERT_FALSE(folder.has_value());
    EXPECT_EQ(folder.error().kind(), StorageError::Kind::Io);
    EXPECT_EQ(folder.error().message(), "I/O error: Is a directory (os error 21)");
    EXPECT_TRUE(remove_if_exists(scratch.path() / "absent").has_value());

    // A "-wal" that cannot be removed stops before the "-shm".
    const std::filesystem::path database = scratch.path() / "album.albumproj";
    // A folder under the log's name cannot be unlinked even by root, whom permission bits would
    // not stop.
    std::filesystem::create_directory(sqlite_sidecar(database, "-wal"));
    write_text(sqlite_sidecar(database, "-shm"), "index");
    auto removed = remove_sqlite_sidecars(database);
    ASSERT_FALSE(removed.has_value());
    EXPECT_EQ(removed.error().kind(), StorageError::Kind::Io);
    EXPECT_TRUE(std::filesystem::exists(sqlite_sidecar(database, "-shm")));
}

}  // namespace
}  // namespace folio_harbor::storage
