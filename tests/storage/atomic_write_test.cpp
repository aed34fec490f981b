/*
 * Checks that writing or replacing a file is all or nothing: whether a call succeeds or fails, the
 * target holds one whole version and the folder gains no stray temporary file. Tests seed a
 * ScratchDir with write_file, call the storage functions, then compare read_file and entries with
 * exact expectations. Where the sequence of system calls or a failure midway matters, a
 * FaultyFileSystem passed in the options records the calls and injects faults. Error messages are
 * mostly compared word for word, so rewording one breaks tests here. Two tests change process-wide
 * state, the umask and the current folder, and so must not run beside others in one process.
 */
#include "storage/atomic_write.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "storage/faulty_file_system.hpp"
#include "storage/scratch_dir.hpp"

namespace folio_harbor::storage {
namespace {

using test_support::FaultyFileSystem;
using test_support::ScratchDir;

// Binary mode keeps the bytes unchanged. A file that cannot be opened reads as an empty string, so
// a test that expects empty content has to check existence separately.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream is closed on return, so the content is visible to the next call. Errors are not
// reported.
void write_file(const std::filesystem::path& path, std::string_view content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

// Lists names without their folder, hidden files and subfolders included. Comparing the whole set
// therefore exposes a leftover temporary file whatever it is called.
std::set<std::string> entries(const std::filesystem::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

// The mask drops the file type bits and keeps the permissions plus setuid, setgid and sticky.
// EXPECT is used because ASSERT needs a function returning void; after a failed stat the zeroed
// struct gives mode 0.
mode_t mode_of(const std::filesystem::path& path) {
    struct stat info{};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

TEST(TempPathFor, ReplacesTheLastNameOrUsesProject) {
    struct Case {
        std::string target;
        std::string expected;
    };
    for (const Case& c : {
             // A path whose last part is empty, "." or ".." has no file name to extend, so
             // "project.tmp" is added below it; a trailing slash after a real name is dropped
             // instead. Bytes that are not valid UTF-8 become U+FFFD (EF BF BD): a lone E9 gives
             // one, and the cut-off sequence E2 82 also gives one, not two.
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
        // Compares the native strings because path equality works by component and would accept a
        // doubled slash.
        EXPECT_EQ(temp_path_for(c.target).native(), c.expected) << c.target;
    }
}

TEST(PathHelpers, SidecarAndParent) {
    // The suffix goes after the full name, extension included, which is how SQLite names these
    // files.
    EXPECT_EQ(sqlite_sidecar("/work/album.albumproj", "-wal").native(), "/work/album.albumproj-wal");
    EXPECT_EQ(sqlite_sidecar("album", "-shm").native(), "album-shm");
    // A bare name has an empty parent_path(), which cannot be opened as a folder, so "." stands in
    // for it.
    EXPECT_EQ(parent_dir_of("album.albumproj").native(), ".");
    EXPECT_EQ(parent_dir_of("/work/shoot/album.albumproj").native(), "/work/shoot");
    EXPECT_EQ(parent_dir_of("/album.albumproj").native(), "/");
}

TEST(AtomicWriteBytes, WritesNewAndReplacesOldContent) {
    ScratchDir scratch;
    const std::filesystem::path target = scratch.path() / "preferences.json";
    // The three contents shrink from 7 bytes to 4 to 0, so a write that reused the old file
    // without truncating it would leave a visible tail.
    ASSERT_TRUE(atomic_write_bytes(target, std::string_view("{\"a\":1}")).has_value());
    EXPECT_EQ(read_file(target), "{\"a\":1}");
    const std::vector<std::uint8_t> bytes = {0, 1, 2, 255};
    ASSERT_TRUE(atomic_write_bytes(target, std::span<const std::uint8_t>(bytes)).has_value());
    // The explicit length is needed because the data starts with a zero byte; without it the
    // string would be empty.
    EXPECT_EQ(read_file(target), std::string("\0\1\2\xFF", 4));
    ASSERT_TRUE(atomic_write_bytes(target, std::string_view()).has_value());
    EXPECT_TRUE(std::filesystem::exists(target));
    EXPECT_EQ(std::filesystem::file_size(target), 0u);
    EXPECT_EQ(entries(scratch.path()), std::set<std::string>{"preferences.json"});
}

TEST(AtomicWriteBytes, CreatesTheFileWithTheModeAskedFor) {
    ScratchDir scratch;
    const std::filesystem::path target = scratch.path() / "recent.json";
    // The umask applies to the whole process. Under 022 neither 0600 nor 0644 loses a bit, so the
    // expected modes do not depend on who runs the test.
    const mode_t old_mask = ::umask(022);
    write_file(target, "old");
    ::chmod(target.c_str(), 0644);
    // The old file is 0644 but the result is 0600: the mode comes from the options, here their
    // default, and is not copied from the file being replaced.
    ASSERT_TRUE(atomic_write_bytes(target, std::string_view("personal")).has_value());
    EXPECT_EQ(mode_of(target), 0600u);
    ASSERT_TRUE(atomic_write_bytes(target, std::string_view("shared"), {.mode = 0644}).has_value());
    EXPECT_EQ(mode_of(target), 0644u);
    ::umask(old_mask);
}

TEST(AtomicWriteBytes, MissingParentIsAnInvalidPathAndCreatesNothing) {
    ScratchDir scratch;
    write_file(scratch.path() / "file", "x");
    // A parent that exists but is a regular file is reported just like an absent one.
    for (const std::filesystem::path& parent : {scratch.path() / "missing", scratch.path() / "file"}) {
        auto written = atomic_write_bytes(parent / "out.json", std::string_view("{}"));
        ASSERT_FALSE(written.has_value());
        EXPECT_EQ(written.error().kind(), StorageError::Kind::InvalidPath);
        EXPECT_EQ(written.error().message(), "invalid path: parent directory does not exist: " + parent.string());
    }
    EXPECT_EQ(entries(scratch.path()), std::set<std::string>{"file"});
}

TEST(AtomicWriteBytes, BareFileNameIsWrittenInTheCurrentFolder) {
    ScratchDir scratch;
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(scratch.path());
    auto written = atomic_write_bytes("bare.json", std::string_view("[]"));
    // Restored before any assertion, because a failing ASSERT returns at once and would leave
    // later tests running in the scratch folder.
    std::filesystem::current_path(previous);
    ASSERT_TRUE(written.has_value()) << written.error().message();
    EXPECT_EQ(read_file(scratch.path() / "bare.json"), "[]");
    EXPECT_EQ(entries(scratch.path()), std::set<std::string>{"bare.json"});
}

TEST(AtomicWriteBytes, RemovesTheOldDatabaseSidecars) {
    ScratchDir scratch;
    const std::filesystem::path target = scratch.path() / "album.albumproj";
    write_file(target, "old database");
    write_file(scratch.path() / "album.albumproj-wal", "old log");
    write_file(scratch.path() / "album.albumproj-shm", "old index");
    // SQLite could apply an old "-wal" to the new database and corrupt it, so replacing the main
    // file has to take both sidecars away.
    ASSERT_TRUE(atomic_write_bytes(target, std::string_view("new database")).has_value());
    EXPECT_EQ(entries(scratch.path()), std::set<std::string>{"album.albumproj"});
    EXPECT_EQ(read_file(target), "new database");
}

TEST(AtomicWriteBytes, AFolderAtTheTargetFailsAndLeavesNoTemporaryFile) {
    ScratchDir scratch;
    std::filesystem::create_directory(scratch.path() / "taken");
    // The parent is fine, so this passes the path check and fails only when the rename meets a
    // folder. By then the temporary file exists, which makes this a test of the cleanup too.
    auto written = atomic_write_bytes(scratch.path() / "taken", std::string_view("x"));
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().kind(), StorageError::Kind::Io);
    EXPECT_EQ(entries(scratch.path()), std::set<std::string>{"taken"});
    EXPECT_TRUE(std::filesystem::is_directory(scratch.path() / "taken"));
}

TEST(AtomicWriteBytes, StepsRunInCrashSafeOrder) {
    ScratchDir scratch;
    const std::filesystem::path target = scratch.path() / "session.json";
    write_file(target, "old");
    FaultyFileSystem file_system;
    ASSERT_TRUE(atomic_write_bytes(target, std::string_view("new"), {.file_system = &file_system}).has_value());

    std::vector<std::string> operations;
    for (const auto& call : file_system.calls) operations.push_back(call.operation);
    // In order: check the parent, write and flush the temporary file, remove the two sidecars,
    // rename, then flush the folder. Removing the sidecars before the rename means a crash cannot
    // leave the new database next to the old log.
    EXPECT_EQ(operations, (std::vector<std::string>{"status", "open", "write", "sync", "close", "unlink", "unlink",
                                                     "rename", "open", "sync", "close"}));
    // Call 1 is the open that creates the temporary file. It must sit in the target's folder,
    // since rename is atomic only within one file system.
    const std::string temp = file_system.calls[1].path;
    EXPECT_EQ(std::filesystem::path(temp).parent_path(), scratch.path());
    EXPECT_EQ(file_system.calls[3].path, temp);                  // the content is flushed ...
    EXPECT_EQ(file_system.calls[7].path, temp + " -> " + target.string());  // ... before the rename
    // Without this sync a power loss could undo the rename, even though the content itself was
    // already flushed.
    EXPECT_EQ(file_system.calls[9].path, scratch.path().string());          // then the folder
    EXPECT_EQ(file_system.open_descriptors(), 0u);
}

TEST(AtomicWriteBytes, AFailureAtAnyStepKeepsEitherTheOldOrTheNewFileWhole) {
    const std::string old_content = "old settings";
    const std::string new_content = "new settings, longer";

    // A clean run tells how many calls there are and which one is the rename.
    std::size_t call_count = 0;
    std::size_t rename_index = 0;
    {
        ScratchDir scratch;
        write_file(scratch.path() / "settings.json", old_content);
        FaultyFileSystem file_system;
        // The new content has 20 bytes, so it takes four writes (6, 6, 6, 2). That makes 14 calls,
        // numbered 0 to 13, with the rename at 10.
        file_system.max_write = 6;  // several writes, so a failure can strike mid-content
        ASSERT_TRUE(atomic_write_bytes(scratch.path() / "settings.json", new_content, {.file_system = &file_system}));
        call_count = file_system.calls.size();
        for (std::size_t i = 0; i < call_count; ++i) {
            if (file_system.calls[i].operation == "rename") rename_index = i;
        }
        // If no rename was recorded the index would still be 0, and the old-or-new check below
        // would test the wrong thing.
        ASSERT_GT(rename_index, 0u);
    }

    // Each round needs a fresh folder and file system, because a late failure leaves the new
    // content in place and the recorded calls pile up.
    for (std::size_t fail_at = 0; fail_at < call_count; ++fail_at) {
        ScratchDir scratch;
        const std::filesystem::path target = scratch.path() / "settings.json";
        write_file(target, old_content);
        FaultyFileSystem file_system;
        file_system.max_write = 6;
        file_system.fail_at = fail_at;
        auto written = atomic_write_bytes(target, new_content, {.file_system = &file_system});
        // A call is recorded even when it is made to fail, so this index exists once the writer
        // has got that far.
        const std::string failed_call = file_system.calls[fail_at].operation;
        SCOPED_TRACE("failing call " + std::to_string(fail_at) + " (" + failed_call + ")");

        ASSERT_FALSE(written.has_value());
        if (fail_at == 0) {
            EXPECT_EQ(written.error().kind(), StorageError::Kind::InvalidPath);  // the parent check
        } else {
            EXPECT_EQ(written.error().message(), "I/O error: Input/output error");
        }
        // A rename that fails has not happened, so its own index still counts as old. Failures at
        // 11 to 13 strike while flushing the folder: the call returns an error although the new
        // content is already in place, so an error does not prove that the old file survived.
        EXPECT_EQ(read_file(target), fail_at <= rename_index ? old_content : new_content);
        EXPECT_EQ(entries(scratch.path()), std::set<std::string>{"settings.json"});
        EXPECT_EQ(file_system.open_descriptors(), 0u);
    }
}

TEST(AtomicWriteBytes, ContinuesShortAndInterruptedWrites) {
    ScratchDir scratch;
    const std::filesystem::path target = scratch.path() / "bundle.zip";
    std::string content;
    // Multiplying by 7 runs through all 256 byte values before repeating, so zero bytes and bytes
    // above 127 are covered as well.
    for (int i = 0; i < 5000; ++i) content.push_back(static_cast<char>(i * 7));
    FaultyFileSystem file_system;
    // 5000 bytes at 333 a time take 16 writes, the last of only 5 bytes. Each must resume where
    // the previous one stopped, and an interrupted attempt must be retried without skipping or
    // repeating data.
    file_system.max_write = 333;
    file_system.interrupt_first_attempts = true;
    ASSERT_TRUE(atomic_write_bytes(target, content, {.file_system = &file_system}).has_value());
    EXPECT_EQ(read_file(target), content);
}

TEST(AtomicWriteBytes, AWriteThatAcceptsNothingFails) {
    ScratchDir scratch;
    const std::filesystem::path target = scratch.path() / "marker.json";
    write_file(target, "old");
    FaultyFileSystem file_system;
    // A write that takes zero bytes reports no system error, so it needs a message of its own.
    // Simply trying again until everything is written could loop forever.
    file_system.writes_accept_nothing = true;
    auto written = atomic_write_bytes(target, std::string_view("new"), {.file_system = &file_system});
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().message(), "I/O error: failed to write whole buffer");
    EXPECT_EQ(read_file(target), "old");
    EXPECT_EQ(entries(scratch.path()), std::set<std::string>{"marker.json"});
}

TEST(AtomicWriteBytes, ConcurrentWritersNeverExposeAPartialFile) {
    ScratchDir scratch;
    const std::filesystem::path target = scratch.path() / "gallery.json";
    // Different letters and different lengths make any mixed or cut-off content unequal to both
    // strings.
    const std::string a(64 * 1024, 'a');
    const std::string b(96 * 1024, 'b');
    // The target must exist before the reader starts, since a missing file reads as empty and
    // would be counted as torn.
    ASSERT_TRUE(atomic_write_bytes(target, a).has_value());

    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::atomic<int> torn{0};
    auto writer = [&](const std::string& content) {
        for (int i = 0; i < 150; ++i) {
            if (!atomic_write_bytes(target, content)) ++failures;
        }
    };
    std::thread reader([&] {
        while (!stop) {
            // A reader that opened the file before a rename goes on reading the replaced file,
            // which stays whole until it is closed.
            std::string seen = read_file(target);
            if (seen != a && seen != b) ++torn;
        }
    });
    std::thread first(writer, std::cref(a));
    std::thread second(writer, std::cref(b));
    first.join();
    second.join();
    // Set only after both writers have finished, so the reader keeps running during all 300
    // replacements.
    stop = true;
    reader.join();
    // This also shows that the writers do not share a temporary file: with one common name, the
    // first rename would take the file away from the other writer.
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(entries(scratch.path()), std::set<std::string>{"gallery.json"});
}

TEST(AtomicFileWriter, StreamsAndCommitsOrLeavesNothing) {
    ScratchDir scratch;
    const std::filesystem::path target = scratch.path() / "spread-01.jpg";
    write_file(target, "old picture");
    {
        // The inner scope destroys the writer without a commit, and its destructor has to remove
        // the temporary file and leave the target alone.
        auto writer = AtomicFileWriter::create(target, {.mode = 0644});
        ASSERT_TRUE(writer.has_value());
        ASSERT_TRUE(writer->write(std::string_view("half of a new pict")).has_value());
        EXPECT_TRUE(std::filesystem::exists(writer->temp_path()));
        EXPECT_EQ(writer->temp_path().parent_path(), scratch.path());
        EXPECT_EQ(writer->temp_path().filename().string().front(), '.');  // hidden while being written
        // Dropped without commit, as after a cancelled export.
    }
    EXPECT_EQ(read_file(target), "old picture");
    EXPECT_EQ(entries(scratch.path()), std::set<std::string>{"spread-01.jpg"});

    auto writer = AtomicFileWriter::create(target);
    ASSERT_TRUE(writer.has_value());
    const std::string part = "new picture";
    // Both ways of writing share one descriptor and its file offset. The raw call puts down "new "
    // and the writer then appends "picture" from position 4.
    ASSERT_EQ(::write(writer->native_handle(), part.data(), 4), 4);  // a library writing through the descriptor
    ASSERT_TRUE(writer->write(std::string_view(part).substr(4)).has_value());
    // The descriptor and the temporary file now belong to the new object. The emptied one is still
    // destroyed at the end of the test and must not clean up what it gave away.
    AtomicFileWriter moved = std::move(*writer);
    ASSERT_TRUE(moved.commit().has_value());
    EXPECT_EQ(read_file(target), "new picture");
    EXPECT_FALSE(moved.commit().has_value());  // a writer commits once
    EXPECT_EQ(entries(scratch.path()), std::set<std::string>{"spread-01.jpg"});
}

TEST(AtomicReplaceFile, MovesAPreparedFileIntoPlace) {
    ScratchDir scratch;
    const std::filesystem::path target = scratch.path() / "album.albumproj";
    const std::filesystem::path temp = temp_path_for(target);
    write_file(target, "old");
    write_file(sqlite_sidecar(target, "-wal"), "stale log");
    write_file(sqlite_sidecar(target, "-shm"), "stale index");
    write_file(temp, "new");
    // The caller prepares the temporary file itself here. The sidecars removed are those named
    // after the target, as they describe the old database.
    ASSERT_TRUE(atomic_replace_file(temp, target).has_value());
    EXPECT_EQ(read_file(target), "new");
    EXPECT_EQ(entries(scratch.path()), std::set<std::string>{"album.albumproj"});
}

TEST(AtomicReplaceFile, RefusesAMissingTemporaryFileOrParent) {
    ScratchDir scratch;
    std::filesystem::create_directory(scratch.path() / "folder.tmp");
    write_file(scratch.path() / "ready.tmp", "new");
    struct Case {
        std::filesystem::path temp;
        std::filesystem::path target;
        std::string message;
    };
    for (const Case& c : {
             // The first two cases fail on the temporary file, where a folder counts as missing.
             // The third has a usable one, so only the target's parent can be the cause.
             Case{scratch.path() / "absent.tmp", scratch.path() / "a",
                  "invalid path: temporary file does not exist: " + (scratch.path() / "absent.tmp").string()},
             Case{scratch.path() / "folder.tmp", scratch.path() / "a",
                  "invalid path: temporary file does not exist: " + (scratch.path() / "folder.tmp").string()},
             Case{scratch.path() / "ready.tmp", scratch.path() / "gone" / "a",
                  "invalid path: parent directory does not exist: " + (scratch.path() / "gone").string()},
         }) {
        auto replaced = atomic_replace_file(c.temp, c.target);
        ASSERT_FALSE(replaced.has_value()) << c.temp;
        EXPECT_EQ(replaced.error().kind(), StorageError::Kind::InvalidPath);
        EXPECT_EQ(replaced.error().message(), c.message);
    }
    // A refusal leaves the prepared file untouched, so the caller can still use it.
    EXPECT_EQ(read_file(scratch.path() / "ready.tmp"), "new");
}

TEST(EnsureNoPendingWal, EmptyLogIsRemovedNonEmptyLogRefused) {
    ScratchDir scratch;
    const std::filesystem::path database = scratch.path() / "album.albumproj.tmp";
    const std::filesystem::path wal = sqlite_sidecar(database, "-wal");
    const std::filesystem::path shm = sqlite_sidecar(database, "-shm");

    EXPECT_TRUE(ensure_no_pending_wal(database).has_value());  // no log at all

    // An empty log holds no changes and may be deleted. The "-shm" is left where it is, as this
    // check deals only with the log.
    write_file(wal, "");
    write_file(shm, "index");
    EXPECT_TRUE(ensure_no_pending_wal(database).has_value());
    EXPECT_FALSE(std::filesystem::exists(wal));
    EXPECT_TRUE(std::filesystem::exists(shm));

    // One byte is enough to refuse. A log with content may hold commits that are not in the main
    // file yet, and moving the database without it would lose them.
    write_file(wal, "x");
    auto checked = ensure_no_pending_wal(database);
    ASSERT_FALSE(checked.has_value());
    EXPECT_EQ(checked.error().kind(), StorageError::Kind::InvalidDatabase);
    EXPECT_EQ(checked.error().message(),
              "invalid project database: temporary database still has a pending WAL: " + wal.string());
    // The refused log is kept, because it may be the only copy of those changes.
    EXPECT_TRUE(std::filesystem::exists(wal));
}

TEST(RemoveHelpers, MissingIsFineOtherFailuresAreIo) {
    ScratchDir scratch;
    EXPECT_TRUE(remove_if_exists(scratch.path() / "absent").has_value());
    write_file(scratch.path() / "present", "x");
    EXPECT_TRUE(remove_if_exists(scratch.path() / "present").has_value());
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / "present"));

    std::string with_nul = (scratch.path() / "a").string();
    // Appended as a character because a literal "\0b" would end at its zero byte. System calls
    // stop there as well and would act on "a", which is absent here and would wrongly pass as
    // already removed.
    with_nul.push_back('\0');
    with_nul += "b";
    auto nul = remove_if_exists(std::filesystem::path(with_nul));
    ASSERT_FALSE(nul.has_value());
    EXPECT_EQ(nul.error().kind(), StorageError::Kind::Io);

    // A "-wal" that cannot be removed stops before the "-shm".
    const std::filesystem::path database = scratch.path() / "album.albumproj";
    // A folder under the log's name makes the removal fail, since unlink does not remove folders.
    std::filesystem::create_directory(sqlite_sidecar(database, "-wal"));
    write_file(sqlite_sidecar(database, "-shm"), "index");
    auto removed = remove_sqlite_sidecars(database);
    ASSERT_FALSE(removed.has_value());
    EXPECT_EQ(removed.error().kind(), StorageError::Kind::Io);
    EXPECT_TRUE(std::filesystem::exists(sqlite_sidecar(database, "-shm")));

    // Unlike removal, flushing a missing folder is an error, and the message carries the system's
    // own text for it.
    auto synced = fsync_directory(scratch.path() / "no-such-folder");
    ASSERT_FALSE(synced.has_value());
    EXPECT_EQ(synced.error().message(), "I/O error: No such file or directory");
}

}  // namespace
}  // namespace folio_harbor::storage
