/*
 * Exercises replacing a file as a whole: the content goes to a temporary file beside the target,
 * is flushed, and is then renamed over it, so a reader finds the old or the new content and no
 * mixture. The tests start with the naming rules for temporary files, then cover the one-call
 * form, the form working in a folder held open, and the streaming writer. A file system object
 * that records calls and can make a chosen one fail is passed in to check the order of the steps
 * and the clean-up after a failure. Folder listings are compared as a whole, so a forgotten
 * temporary file fails a test.
 */
#include "platform/fs/atomic_write.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "platform/fs/faulty_file_system.hpp"
#include "platform/fs/target_path.hpp"
#include "platform/fs/temporary_file.hpp"
#include "platform/fs/unique_fd.hpp"
#include "support/files.hpp"
#include "support/scratch_dir.hpp"
#include "text/utf8.hpp"

namespace folio_harbor::platform::fs {
namespace {

using folio_harbor::test_support::read_text;
using folio_harbor::test_support::write_text;

using folio_harbor::test_support::ScratchDir;
using test_support::FaultyFileSystem;

// The iterator leaves out "." and ".." but returns hidden names, so a temporary file starting with
// a dot is seen too.
std::set<std::string> entries(const std::filesystem::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

// The mask drops the file type and keeps the permission bits with set-user-ID, set-group-ID and
// sticky.
mode_t mode_of(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

TEST(TargetPath, ParentAndFinalName) {
    // A bare name has no folder part, and "." stands for the current folder, so the result can
    // always be opened.
    EXPECT_EQ(parent_dir_of("album.albumproj").native(), ".");
    EXPECT_EQ(parent_dir_of("/work/shoot/album.albumproj").native(), "/work/shoot");
    EXPECT_EQ(parent_dir_of("/work/shoot/album.albumproj/").native(), "/work/shoot");
    EXPECT_EQ(parent_dir_of("/album.albumproj").native(), "/");
    EXPECT_EQ(final_name_of("/work/shoot/album.albumproj/"), "album.albumproj");
    EXPECT_EQ(final_name_of("/work/caf\xE9.json"), "caf\xE9.json");  // the bytes as they are
    // These give no name that a file could be created under, so the answer is empty and not a
    // guess.
    for (const char* nameless : {"", "/", ".", "/work/.."})
        EXPECT_EQ(final_name_of(nameless), std::nullopt) << nameless;
}

// Names that go with a file (its lock, its temporary files) always fit a folder entry:
// unchanged while they fit, otherwise cut at a character boundary and told apart by a hash.
TEST(TargetPath, DerivedNamesAlwaysFit) {
    const std::string short_name = "Wedding.albumproj";
    EXPECT_EQ(name_within_limit(short_name, ".lock"), "Wedding.albumproj.lock");
    // 250 bytes and the 5 of ".lock" make exactly 255, the longest entry name Linux file systems
    // usually allow, so nothing is cut.
    EXPECT_EQ(name_within_limit(std::string(250, 'a'), ".lock"), std::string(250, 'a') + ".lock");
    std::string accented;
    // Each character takes two bytes, so a cut at an arbitrary byte could split one. The UTF-8
    // check below would catch that.
    for (int n = 0; n < 127; ++n) accented += "\u00e9";  // 254 bytes
    // The first name is one byte too long with ".lock": 251 + 5 = 256. The second and third differ
    // in their last byte alone, which the cut removes, so only the hash keeps their derived names
    // apart.
    const std::vector<std::string> long_names{std::string(251, 'a'), std::string(255, 'a'), std::string(254, 'a') + "b",
                                              accented};
    std::set<std::string> derived;
    for (const std::string& name : long_names) {
        // The reserved bytes are left free for something the caller adds later: with 8 reserved,
        // the name with its suffix must stay 8 bytes below the limit.
        for (const auto& [suffix, reserved] : {std::pair{".lock", 0}, std::pair{".tmp", 8}}) {
            const std::string made = name_within_limit(name, suffix, reserved);
            EXPECT_LE(made.size() + reserved, kNameMax) << made;
            EXPECT_TRUE(made.ends_with(suffix));
            EXPECT_TRUE(text::is_valid_utf8(made)) << made;
            // The same input must give the same name, or two processes would not meet at the same
            // lock file.
            EXPECT_EQ(made, name_within_limit(name, suffix, reserved));  // stable
            derived.insert(made);
        }
        const std::string temporary = unique_temporary_name(name);
        // A temporary name leaves room for a companion suffix of its own.
        EXPECT_LE(temporary.size() + kCompanionSuffixRoom, kNameMax) << temporary;
    }
    // Four names with two suffixes give eight results, and a set of that size means that no two
    // are equal.
    EXPECT_EQ(derived.size(), 2 * long_names.size());

    // A file of the longest name is written through its temporary file.
    ScratchDir s;
    // 245 letters and the 10 bytes of ".albumproj" fill the limit of 255.
    const std::string target = s.path(std::string(245, 'b') + ".albumproj");
    ASSERT_TRUE(atomic_write_bytes(target, std::string_view("content")));
    EXPECT_EQ(read_text(target), "content");
    EXPECT_TRUE(remove_if_exists(target + "-wal"));  // a name too long to exist is not there
}

TEST(AtomicWriteBytes, WritesNewAndReplacesOldContent) {
    ScratchDir scratch;
    const std::filesystem::path target = scratch.path() / "preferences.json";
    ASSERT_TRUE(atomic_write_bytes(target, std::string_view("{\"a\":1}")).has_value());
    EXPECT_EQ(read_text(target), "{\"a\":1}");
    // A zero byte comes first and a byte above 127 last, so content handled as a C string would be
    // cut short.
    const std::vector<std::uint8_t> bytes = {0, 1, 2, 255};
    ASSERT_TRUE(atomic_write_bytes(target, std::span<const std::uint8_t>(bytes)).has_value());
    EXPECT_EQ(read_text(target), std::string("\0\1\2\xFF", 4));
    // Empty content is a valid write: it leaves an empty file and does not remove the target.
    ASSERT_TRUE(atomic_write_bytes(target, std::string_view()).has_value());
    EXPECT_TRUE(std::filesystem::exists(target));
    EXPECT_EQ(std::filesystem::file_size(target), 0u);
    EXPECT_EQ(entries(scratch.path()), std::set<std::string>{"preferences.json"});
}

TEST(AtomicWriteBytes, CreatesTheFileWithTheModeAskedFor) {
    ScratchDir scratch;
    const std::filesystem::path target = scratch.path() / "recent.json";
    // The umask belongs to the whole process and would influence the modes seen here. It is fixed
    // for the test and put back at the end.
    const mode_t old_mask = ::umask(022);
    write_text(target, "old");
    ::chmod(target.c_str(), 0644);
    ASSERT_TRUE(atomic_write_bytes(target, std::string_view("personal")).has_value());
    // The file at the target is a new one, so its mode comes from the options, 0600 by default,
    // and not from the 0644 of the file it replaced.
    EXPECT_EQ(mode_of(target), 0600u);
    ASSERT_TRUE(atomic_write_bytes(target, std::string_view("shared"), {.mode = 0644}).has_value());
    EXPECT_EQ(mode_of(target), 0644u);
    ::umask(old_mask);
}

TEST(AtomicWriteBytes, MissingParentIsAnInvalidPathAndCreatesNothing) {
    ScratchDir scratch;
    write_text(scratch.path() / "file", "x");
    // A missing parent and a parent that is a regular file are reported alike.
    for (const std::filesystem::path& parent : {scratch.path() / "missing", scratch.path() / "file"}) {
        auto written = atomic_write_bytes(parent / "out.json", std::string_view("{}"));
        ASSERT_FALSE(written.has_value());
        EXPECT_EQ(written.error().kind(), FsError::Kind::InvalidPath);
        EXPECT_EQ(written.error().message(), "parent directory does not exist: " + parent.string());
    }
    EXPECT_EQ(entries(scratch.path()), std::set<std::string>{"file"});
}

TEST(AtomicWriteBytes, BareFileNameIsWrittenInTheCurrentFolder) {
    ScratchDir scratch;
    const std::filesystem::path previous = std::filesystem::current_path();
    // The current folder is shared by the whole process. It is restored before the assertion,
    // because a failing ASSERT leaves the test at once.
    std::filesystem::current_path(scratch.path());
    auto written = atomic_write_bytes("bare.json", std::string_view("[]"));
    std::filesystem::current_path(previous);
    ASSERT_TRUE(written.has_value()) << written.error().message();
    EXPECT_EQ(read_text(scratch.path() / "bare.json"), "[]");
    EXPECT_EQ(entries(scratch.path()), std::set<std::string>{"bare.json"});
}

TEST(AtomicWriteBytes, KnowsNothingOfWhatTheFileHolds) {
    // Files beside the target are not its business, whatever their names say.
    ScratchDir scratch;
    const std::filesystem::path target = scratch.path() / "album.albumproj";
    write_text(target, "old");
    write_text(scratch.path() / "album.albumproj-wal", "log");
    ASSERT_TRUE(atomic_write_bytes(target, std::string_view("new")).has_value());
    EXPECT_EQ(entries(scratch.path()), (std::set<std::string>{"album.albumproj", "album.albumproj-wal"}));
    EXPECT_EQ(read_text(target), "new");
}

TEST(AtomicWriteBytes, AFolderAtTheTargetFailsAndLeavesNoTemporaryFile) {
    ScratchDir scratch;
    std::filesystem::create_directory(scratch.path() / "taken");
    // A file cannot be renamed over a folder, so the failure comes late, when the temporary file
    // already exists and has to be removed again.
    auto written = atomic_write_bytes(scratch.path() / "taken", std::string_view("x"));
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().kind(), FsError::Kind::System);
    EXPECT_EQ(entries(scratch.path()), std::set<std::string>{"taken"});
    EXPECT_TRUE(std::filesystem::is_directory(scratch.path() / "taken"));
}

TEST(AtomicWriteBytes, ATargetWithoutANameFailsAndLeavesNothing) {
    ScratchDir scratch;
    std::filesystem::create_directory(scratch.path() / "inner");
    // Both spell the folder itself, one with a dot and the other with a trailing slash.
    for (const std::filesystem::path& target : {scratch.path() / "inner" / ".", scratch.path() / "inner" / ""}) {
        EXPECT_FALSE(atomic_write_bytes(target, std::string_view("x")).has_value()) << target;
    }
    EXPECT_TRUE(std::filesystem::is_empty(scratch.path() / "inner"));
}

TEST(AtomicWriteBytes, StepsRunInCrashSafeOrder) {
    ScratchDir scratch;
    const std::filesystem::path target = scratch.path() / "session.json";
    write_text(target, "old");
    FaultyFileSystem file_system;
    ASSERT_TRUE(atomic_write_bytes(target, std::string_view("new"), {.file_system = &file_system}).has_value());

    // The order carries the guarantee. Renaming before the first sync could leave the new name
    // with incomplete content after a crash, and without the second sync the rename itself might
    // be lost.
    EXPECT_EQ(file_system.operations(),
              (std::vector<std::string>{"open", "open", "write", "sync", "close", "rename", "sync", "close"}));
    EXPECT_EQ(file_system.calls[0].path, scratch.path().string());  // the folder is held first
    const std::string temp = file_system.calls[1].path;
    // The temporary file must lie in the target's folder, since a rename is atomic only within one
    // file system.
    EXPECT_EQ(std::filesystem::path(temp).parent_path(), scratch.path());
    EXPECT_EQ(file_system.calls[3].path, temp);                             // the content is flushed ...
    EXPECT_EQ(file_system.calls[5].path, temp + " -> " + target.string());  // ... before the rename
    EXPECT_EQ(file_system.calls[6].path, scratch.path().string());          // then the folder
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
        write_text(scratch.path() / "settings.json", old_content);
        FaultyFileSystem file_system;
        // The new content has 20 bytes, so pieces of 6 take four writes: 6, 6, 6 and 2.
        file_system.max_write = 6;  // several writes, so a failure can strike mid-content
        ASSERT_TRUE(atomic_write_bytes(scratch.path() / "settings.json", new_content, {.file_system = &file_system}));
        call_count = file_system.calls.size();
        for (std::size_t i = 0; i < call_count; ++i) {
            if (file_system.calls[i].operation == "rename") rename_index = i;
        }
        // The index keeps its starting value 0 if no rename was seen, and the comparison in the
        // loop below would then mean nothing.
        ASSERT_GT(rename_index, 0u);
    }

    // Repeats the same write once for each recorded call and lets that call fail. The steps up to
    // the failure are those of the clean run, so the index points at the same call.
    for (std::size_t fail_at = 0; fail_at < call_count; ++fail_at) {
        ScratchDir scratch;
        const std::filesystem::path target = scratch.path() / "settings.json";
        write_text(target, old_content);
        FaultyFileSystem file_system;
        file_system.max_write = 6;
        file_system.fail_at = fail_at;
        auto written = atomic_write_bytes(target, new_content, {.file_system = &file_system});
        const std::string failed_call = file_system.calls[fail_at].operation;
        SCOPED_TRACE("failing call " + std::to_string(fail_at) + " (" + failed_call + ")");

        ASSERT_FALSE(written.has_value());
        EXPECT_EQ(written.error().message(), "Input/output error (os error 5)");
        // A failing rename still leaves the old file, hence "<=". When a later step fails, the new
        // content is already in place although the caller gets an error, so an error does not
        // prove that the target is unchanged.
        EXPECT_EQ(read_text(target), fail_at <= rename_index ? old_content : new_content);
        EXPECT_EQ(entries(scratch.path()), std::set<std::string>{"settings.json"});
        EXPECT_EQ(file_system.open_descriptors(), 0u);
    }
}

TEST(AtomicWriteBytes, ContinuesShortAndInterruptedWrites) {
    ScratchDir scratch;
    const std::filesystem::path target = scratch.path() / "bundle.zip";
    std::string content;
    // The pattern repeats after 256 bytes, which does not match the 333-byte pieces, so a piece
    // written twice or left out would show.
    for (int i = 0; i < 5000; ++i) content.push_back(static_cast<char>(i * 7));
    FaultyFileSystem file_system;
    file_system.max_write = 333;
    // An interrupted call has to be tried again and not reported as a failure.
    file_system.interrupt_first_attempts = true;
    ASSERT_TRUE(atomic_write_bytes(target, content, {.file_system = &file_system}).has_value());
    EXPECT_EQ(read_text(target), content);
}

TEST(AtomicWriteBytes, AWriteThatAcceptsNothingFails) {
    ScratchDir scratch;
    const std::filesystem::path target = scratch.path() / "marker.json";
    write_text(target, "old");
    FaultyFileSystem file_system;
    // A write that accepts zero bytes without an error must end the loop, which would otherwise
    // run forever.
    file_system.writes_accept_nothing = true;
    auto written = atomic_write_bytes(target, std::string_view("new"), {.file_system = &file_system});
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().message(), "failed to write whole buffer");
    EXPECT_EQ(read_text(target), "old");
    EXPECT_EQ(entries(scratch.path()), std::set<std::string>{"marker.json"});
}

TEST(AtomicWriteBytes, ConcurrentWritersNeverExposeAPartialFile) {
    ScratchDir scratch;
    const std::filesystem::path target = scratch.path() / "gallery.json";
    // The contents differ in letter and length, so both a mixture and a shortened file are
    // recognized.
    const std::string a(64 * 1024, 'a');
    const std::string b(96 * 1024, 'b');
    // The file must exist before the reader starts, or a read of nothing would count as torn.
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
            std::string seen = read_text(target);
            if (seen != a && seen != b) ++torn;
        }
    });
    // A thread copies its arguments, and the reference wrapper avoids copying the large strings.
    std::thread first(writer, std::cref(a));
    std::thread second(writer, std::cref(b));
    // The writers finish before the reader is told to stop, so it keeps reading for as long as the
    // file is being replaced.
    first.join();
    second.join();
    stop = true;
    reader.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(torn.load(), 0);
    // Two writers at once must not pick the same temporary name, and both clean up after
    // themselves.
    EXPECT_EQ(entries(scratch.path()), std::set<std::string>{"gallery.json"});
}

TEST(AtomicWriteBytesAt, WritesIntoTheHeldFolderEvenWhenItsPathIsSwapped) {
    ScratchDir scratch;
    const std::filesystem::path checked = scratch.path() / "checked";
    const std::filesystem::path elsewhere = scratch.path() / "elsewhere";
    std::filesystem::create_directory(checked);
    std::filesystem::create_directory(elsewhere);
    const UniqueFd folder(::open(checked.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(folder.valid());
    // After the folder was opened its path comes to name another folder.
    std::filesystem::rename(checked, scratch.path() / "moved");
    // The old path now leads to another folder. Only the descriptor still refers to the one that
    // was opened.
    std::filesystem::create_directory_symlink(elsewhere, checked);

    FaultyFileSystem file_system;
    ASSERT_TRUE(
        atomic_write_bytes_at(folder.get(), "album.json", std::string_view("{}"), {.file_system = &file_system}));
    EXPECT_EQ(read_text(scratch.path() / "moved" / "album.json"), "{}");
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
    EXPECT_EQ(entries(scratch.path() / "moved"), std::set<std::string>{"album.json"});
    // The folder is neither opened nor closed here, since the caller owns the descriptor. The rest
    // follows the order used for a path.
    EXPECT_EQ(file_system.operations(), (std::vector<std::string>{"open", "write", "sync", "close", "rename", "sync"}));
    // F_GETFD would return -1 if the descriptor had been closed.
    EXPECT_EQ(::fcntl(folder.get(), F_GETFD), FD_CLOEXEC);  // the caller's folder stays open
}

TEST(AtomicFileWriter, StreamsAndCommitsOrLeavesNothing) {
    ScratchDir scratch;
    const std::filesystem::path target = scratch.path() / "spread-01.jpg";
    write_text(target, "old picture");
    {
        auto writer = AtomicFileWriter::create(target, {.mode = 0644});
        ASSERT_TRUE(writer.has_value());
        ASSERT_TRUE(writer->write(std::string_view("half of a new pict")).has_value());
        EXPECT_TRUE(std::filesystem::exists(writer->temp_path()));
        EXPECT_EQ(writer->temp_path().parent_path(), scratch.path());
        EXPECT_EQ(writer->temp_path().filename().string().front(), '.');  // hidden while being written
        // Dropped without commit, as after a cancelled export.
    }
    // Destroying the writer without a commit removes the temporary file and leaves the target
    // alone.
    EXPECT_EQ(read_text(target), "old picture");
    EXPECT_EQ(entries(scratch.path()), std::set<std::string>{"spread-01.jpg"});

    auto writer = AtomicFileWriter::create(target);
    ASSERT_TRUE(writer.has_value());
    const std::string part = "new picture";
    // The first four bytes, "new ", go past the writer and the rest goes through it. The text
    // comes out right because both share one descriptor and its position.
    ASSERT_EQ(::write(writer->native_handle(), part.data(), 4), 4);  // a library writing through the descriptor
    ASSERT_TRUE(writer->write(std::string_view(part).substr(4)).has_value());
    // The move has to carry the descriptor and both names along, since the commit is made through
    // the new object.
    AtomicFileWriter moved = std::move(*writer);
    ASSERT_TRUE(moved.commit().has_value());
    EXPECT_EQ(read_text(target), "new picture");
    EXPECT_FALSE(moved.commit().has_value());  // a writer commits once
    EXPECT_EQ(entries(scratch.path()), std::set<std::string>{"spread-01.jpg"});
}

TEST(AtomicFileWriter, NeverFollowsALinkPlantedUnderATemporaryName) {
    ScratchDir scratch;
    const std::filesystem::path victim = scratch.path() / "victim";
    write_text(victim, "untouched");
    // The next three temporary names this process will take are links to the victim.
    const std::string taken = unique_temporary_name("out.json");
    // A temporary name ends in a dash and a counter. The stem keeps everything up to and including
    // the last dash.
    const std::string stem = taken.substr(0, taken.rfind('-') + 1);
    // The counter goes up by one for each name taken. If the name ended in "-7", the links would
    // take 8, 9 and 10, and the write would succeed with 11.
    const std::uint64_t next = std::stoull(taken.substr(stem.size())) + 1;
    for (std::uint64_t n = next; n < next + 3; ++n) {
        std::filesystem::create_symlink(victim, scratch.path() / (stem + std::to_string(n)));
    }
    FaultyFileSystem file_system;
    ASSERT_TRUE(
        atomic_write_bytes(scratch.path() / "out.json", std::string_view("new"), {.file_system = &file_system}));
    // Opening a planted name must fail instead of following the link, or the new content would
    // land in the victim.
    EXPECT_EQ(read_text(victim), "untouched");
    EXPECT_EQ(read_text(scratch.path() / "out.json"), "new");
    const auto operations = file_system.operations();
    EXPECT_EQ(std::count(operations.begin(), operations.end(), "open"),
              1 + 4);  // the folder, three taken names, one free
    // symlink_status does not follow links, so a link left at the target would be noticed.
    EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(scratch.path() / "out.json")));
}

TEST(RemoveIfExists, MissingIsFineOtherFailuresAreSystemErrors) {
    ScratchDir scratch;
    EXPECT_TRUE(remove_if_exists(scratch.path() / "absent").has_value());
    write_text(scratch.path() / "present", "x");
    EXPECT_TRUE(remove_if_exists(scratch.path() / "present").has_value());
    EXPECT_FALSE(std::filesystem::exists(scratch.path() / "present"));

    std::string with_nul = (scratch.path() / "a").string();
    // A C call would stop at the zero byte and act on "a". The path has to be refused with EINVAL
    // before that happens.
    with_nul.push_back('\0');
    with_nul += "b";
    auto nul = remove_if_exists(std::filesystem::path(with_nul));
    ASSERT_FALSE(nul.has_value());
    EXPECT_EQ(nul.error().kind(), FsError::Kind::System);
    EXPECT_EQ(nul.error().error_number(), EINVAL);

    std::filesystem::create_directory(scratch.path() / "folder");
    auto folder = remove_if_exists(scratch.path() / "folder");
    ASSERT_FALSE(folder.has_value());
    // On Linux, unlinking a folder reports EISDIR, and the folder stays.
    EXPECT_EQ(folder.error().error_number(), EISDIR);

    auto synced = sync_directory(scratch.path() / "no-such-folder");
    ASSERT_FALSE(synced.has_value());
    // message() adds the error number, and description() gives the text alone.
    EXPECT_EQ(synced.error().message(), "No such file or directory (os error 2)");
    EXPECT_EQ(synced.error().description(), "No such file or directory");
}

}  // namespace
}  // namespace folio_harbor::platform::fs
