/*
 * Runs the readers of platform/fs/read.hpp against real files, links, FIFOs, a socket and devices
 * in a scratch folder, and checks both the bytes and the kind and number of each expected error.
 * Caps, link handling and the file system to use travel in the options of a read, so a test can
 * slip in a file system that grows the file, shortens reads, interrupts them or fails one chosen
 * call. The later tests work on descriptors they opened themselves and also check position and
 * ownership: what was read before counts, and the descriptor stays usable afterwards.
 */
#include "platform/fs/read.hpp"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <fstream>

#include "platform/fs/faulty_file_system.hpp"
#include "support/fifo.hpp"
#include "support/scratch_dir.hpp"

namespace folio_harbor::platform::fs {
namespace {

using folio_harbor::test_support::Fifo;
using folio_harbor::test_support::ScratchDir;
using test_support::FaultyFileSystem;

void write_file(const std::filesystem::path& path, std::string_view content) {
    // Truncating matters because tests write one path again with other sizes. The stream is closed
    // on return, so the bytes are in the file before the read that follows.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

// The letters repeat every 26 bytes, so a lost or doubled piece shifts what comes after it unless
// its length is a multiple of 26. The read limits used below are not: 777 leaves 23, 333 leaves 21
// and 4000 leaves 22.
std::string pattern(std::size_t size) {
    std::string text;
    for (std::size_t i = 0; i < size; ++i) text.push_back(static_cast<char>('a' + i % 26));
    return text;
}

TEST(ReadFile, ReadsARegularFileWhole) {
    ScratchDir scratch;
    // The sizes cover an empty file, one byte, both sides of 4096, and 100000, which equals the
    // cap and must still be read whole.
    for (std::size_t size : {0u, 1u, 4095u, 4096u, 4097u, 100000u}) {
        const std::string content = pattern(size);
        write_file(scratch.path() / "file", content);
        auto read = read_file(scratch.path() / "file", {.cap = 100000});
        ASSERT_TRUE(read.has_value()) << size << ": " << read.error().message();
        EXPECT_EQ(*read, content) << size;
    }
}

TEST(ReadFile, RefusesEverythingButARegularFileWithoutWaiting) {
    ScratchDir scratch;
    // A plain blocking open of a FIFO for reading waits for a writer, so a reader that opened it
    // that way would hang here instead of failing an expectation.
    Fifo fifo(scratch.path() / "fifo");
    ASSERT_TRUE(fifo.made());
    std::filesystem::create_directory(scratch.path() / "folder");
    std::filesystem::create_symlink("/dev/zero", scratch.path() / "zero-link");
    std::filesystem::create_symlink(fifo.path(), scratch.path() / "fifo-link");
    struct Case {
        std::filesystem::path path;
        FsError::Kind kind;
        // Stays 0 for NotRegular, where no system call failed and the refusal comes from the
        // file's type.
        int error_number;  // for System
    };
    // Links are followed by default, so each is judged by its target. A folder is the odd one: it
    // is reported as a system error with EISDIR, not as NotRegular.
    for (const Case& c : {
             Case{fifo.path(), FsError::Kind::NotRegular, 0},
             Case{scratch.path() / "fifo-link", FsError::Kind::NotRegular, 0},
             Case{"/dev/zero", FsError::Kind::NotRegular, 0},
             Case{"/dev/null", FsError::Kind::NotRegular, 0},
             Case{scratch.path() / "zero-link", FsError::Kind::NotRegular, 0},
             Case{scratch.path() / "folder", FsError::Kind::System, EISDIR},
             Case{scratch.path() / "missing", FsError::Kind::System, ENOENT},
         }) {
        auto read = read_file(c.path, {.cap = 1024});
        ASSERT_FALSE(read.has_value()) << c.path;
        EXPECT_EQ(read.error().kind(), c.kind) << c.path << ": " << read.error().message();
        EXPECT_EQ(read.error().error_number(), c.error_number) << c.path;
    }
    auto fifo_read = read_file(fifo.path(), {.cap = 1024});
    EXPECT_EQ(fifo_read.error().message(), "not a regular file");
    // The error still compares equal to invalid_argument as a code, although its error number is
    // 0.
    EXPECT_EQ(fifo_read.error().code(), std::errc::invalid_argument);
}

TEST(ReadFile, RefusesASocket) {
    ScratchDir scratch;
    const std::filesystem::path path = scratch.path() / "socket";
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The path must be strictly shorter than the array: the zeroed address then keeps a
    // terminating null after the copy, and the copy cannot run past the end.
    ASSERT_LT(path.native().size(), sizeof address.sun_path);
    std::copy(path.native().begin(), path.native().end(), address.sun_path);
    // Binding is what creates the socket's entry at the path; no listener is needed for the open
    // to be refused.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_FALSE(read_file(path, {.cap = 16}).has_value());  // open itself fails (ENXIO)
    ::close(fd);
}

TEST(ReadFile, FollowsLinksOnlyWhenAsked) {
    ScratchDir scratch;
    write_file(scratch.path() / "real.json", "{}");
    std::filesystem::create_symlink(scratch.path() / "real.json", scratch.path() / "link.json");
    EXPECT_EQ(read_file(scratch.path() / "link.json", {.cap = 16}).value_or("?"), "{}");
    // Without following, the link itself is refused with ELOOP, even though its target is a
    // regular file that the line before could read.
    auto refused = read_file(scratch.path() / "link.json", {.cap = 16, .follow = FollowLinks::No});
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().error_number(), ELOOP);
    EXPECT_EQ(read_file(scratch.path() / "real.json", {.cap = 16, .follow = FollowLinks::No}).value_or("?"), "{}");
}

// The cap is inclusive: 101 bytes fail under a cap of 100 and pass under 101. With PastCap::Stop
// the cap becomes a length limit, so 10 gives the first 10 bytes, 500 gives all 101, and 0 gives
// an empty text rather than an error.
TEST(ReadFile, AFileOverItsCapIsTooLargeOrCutWhenAsked) {
    ScratchDir scratch;
    const std::filesystem::path path = scratch.path() / "file";
    write_file(path, pattern(101));
    auto over = read_file(path, {.cap = 100});
    ASSERT_FALSE(over.has_value());
    EXPECT_EQ(over.error().kind(), FsError::Kind::TooLarge);
    EXPECT_EQ(over.error().message(), "file is larger than 100 bytes");
    EXPECT_EQ(read_file(path, {.cap = 101}).value_or("?"), pattern(101));
    EXPECT_EQ(read_file(path, {.cap = 10, .past_cap = PastCap::Stop}).value_or("?"), pattern(10));
    EXPECT_EQ(read_file(path, {.cap = 500, .past_cap = PastCap::Stop}).value_or("?"), pattern(101));
    EXPECT_EQ(read_file(path, {.cap = 0, .past_cap = PastCap::Stop}).value_or("?"), "");
}

// The real file system, except that the file grows by `growth` bytes right after its
// size was taken, as a file being written by another program does.
class GrowingFileSystem final : public PosixFileSystem {
public:
    GrowingFileSystem(std::filesystem::path path, std::size_t growth) : path_(std::move(path)), growth_(growth) {}
    SystemResult<FileStatus> status_of(int fd) override {
        // The status is taken before the append, so the caller is told the old size while the file
        // already holds growth more bytes. The temporary stream closes at the end of its
        // statement, which puts those bytes in place before the next read.
        auto status = PosixFileSystem::status_of(fd);
        std::ofstream(path_, std::ios::binary | std::ios::app) << std::string(growth_, 'x');
        return status;
    }

private:
    std::filesystem::path path_;
    std::size_t growth_;
};

TEST(ReadFile, AFileThatGrowsPastItsCapWhileReadIsTooLarge) {
    ScratchDir scratch;
    const std::filesystem::path path = scratch.path() / "growing";
    // With 90 bytes at the start, growth of 1 gives 91, which fits the cap of 100 and must be
    // returned including the new byte. The other two end at 5090 and 3000090 bytes and must be
    // refused, although the reported size of 90 was within the cap.
    for (std::size_t growth : {1u, 5000u, 3'000'000u}) {
        // Each round starts again from 90 bytes, since the round before left the file longer.
        write_file(path, pattern(90));
        GrowingFileSystem file_system(path, growth);
        auto read = read_file(path, {.cap = 100, .file_system = &file_system});
        if (90 + growth <= 100) {
            EXPECT_EQ(read.value_or("?").size(), 90 + growth);
        } else {
            ASSERT_FALSE(read.has_value()) << growth;
            EXPECT_EQ(read.error().kind(), FsError::Kind::TooLarge) << growth;
        }
    }
    // A file that reports no size at all (as /proc does) is read to its end, within the cap.
    auto status = read_file("/proc/self/status", {.cap = 1 << 20});
    ASSERT_TRUE(status.has_value()) << status.error().message();
    EXPECT_TRUE(status->starts_with("Name:"));
    // The reported size cannot reveal the excess here, so the cap has to be enforced on the bytes
    // that actually arrive.
    auto capped = read_file("/proc/self/status", {.cap = 10});
    ASSERT_FALSE(capped.has_value());
    EXPECT_EQ(capped.error().kind(), FsError::Kind::TooLarge);
}

TEST(ReadFile, ContinuesShortAndInterruptedReadsAndClosesOnEveryFailure) {
    ScratchDir scratch;
    const std::filesystem::path path = scratch.path() / "file";
    const std::string content = pattern(10000);
    write_file(path, content);
    {
        FaultyFileSystem file_system;
        file_system.max_read = 777;
        // The interruption flag flips on each attempt, so every read is interrupted once and
        // succeeds when repeated. At 777 bytes a call, the 10000 bytes need 13 successful reads
        // before the end is seen.
        file_system.interrupt_first_attempts = true;
        EXPECT_EQ(read_file(path, {.cap = 20000, .file_system = &file_system}).value_or("?"), content);
        EXPECT_EQ(file_system.open_descriptors(), 0u);
    }
    // This run without faults lists the calls a read makes; the loop then repeats the read once
    // per call and fails that one. Both runs need the same max_read, or an index would stand for
    // different calls in the two.
    FaultyFileSystem clean;
    clean.max_read = 4000;
    ASSERT_TRUE(read_file(path, {.cap = 20000, .file_system = &clean}).has_value());
    for (std::size_t fail_at = 0; fail_at + 1 < clean.calls.size(); ++fail_at) {  // the final close may fail quietly
        FaultyFileSystem file_system;
        file_system.max_read = 4000;
        file_system.fail_at = fail_at;
        auto read = read_file(path, {.cap = 20000, .file_system = &file_system});
        SCOPED_TRACE("failing call " + std::to_string(fail_at) + " (" + clean.calls[fail_at].operation + ")");
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error().message(), "Input/output error (os error 5)");
        // The failing file system forgets a descriptor only when it is closed, so 0 shows that the
        // failed read released what it had opened.
        EXPECT_EQ(file_system.open_descriptors(), 0u);
    }
}

TEST(ReadFileAt, ReadsANameOfAHeldFolder) {
    ScratchDir scratch;
    std::filesystem::create_directory(scratch.path() / "held");
    write_file(scratch.path() / "held" / "slot.json", "slot");
    std::filesystem::create_symlink("/dev/zero", scratch.path() / "held" / "zero");
    const UniqueFd folder(::open((scratch.path() / "held").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_TRUE(folder.valid());
    EXPECT_EQ(read_file_at(folder.get(), "slot.json", {.cap = 16}).value_or("?"), "slot");
    // Followed, the link leads to a device and is refused by type; not followed, it already fails
    // at the open with ELOOP.
    EXPECT_EQ(read_file_at(folder.get(), "zero", {.cap = 16}).error().kind(), FsError::Kind::NotRegular);
    EXPECT_EQ(read_file_at(folder.get(), "zero", {.cap = 16, .follow = FollowLinks::No}).error().error_number(), ELOOP);
}

TEST(ReadOpenFile, ReadsFromTheDescriptorsPositionAndLeavesItOpen) {
    ScratchDir scratch;
    write_file(scratch.path() / "file", "header:body");
    auto file = open_regular_file(scratch.path() / "file", FollowLinks::No);
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->status.size, 11u);
    const UniqueFd* fd = &file->fd;
    // Seven bytes is the length of "header:", which leaves the position at "body". The cap of 4 in
    // the next read therefore counts from there, not against the file's 11 bytes.
    std::array<std::byte, 7> head{};
    ASSERT_EQ(read_up_to(fd->get(), head).value_or(0), 7u);
    EXPECT_EQ(read_open_file(fd->get(), {.cap = 4}).value_or("?"), "body");
    // The fallback of 99 tells a failed read, as from a closed descriptor, apart from the 0 that
    // marks the end.
    EXPECT_EQ(read_up_to(fd->get(), head).value_or(99), 0u);  // at the end, still open

    const UniqueFd zero(::open("/dev/zero", O_RDONLY | O_CLOEXEC));
    EXPECT_EQ(read_open_file(zero.get(), {.cap = 4}).error().kind(), FsError::Kind::NotRegular);
}

// The positioned read: short and interrupted reads are continued, the file's end stops it,
// the descriptor's own position never moves, and a failed read is an error, not a short count.
TEST(ReadUpToAt, FillsFromTheOffsetThroughShortAndInterruptedReadsUntilTheEnd) {
    ScratchDir scratch;
    const std::string content = pattern(10000);
    write_file(scratch.path() / "file", content);
    const UniqueFd fd(::open((scratch.path() / "file").c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(fd.valid());
    struct Case {
        std::uint64_t offset;
        std::size_t size;
        std::size_t expected;
    };
    // Offset 9000 with 4000 wanted gives the 1000 bytes left. At or past the end the count is 0
    // and not an error, even for 2^63, which is one more than a signed 64-bit file offset can
    // hold.
    for (const Case c : {Case{0, 10000, 10000}, Case{1234, 5000, 5000}, Case{9000, 4000, 1000}, Case{10000, 16, 0},
                         Case{20000, 16, 0}, Case{std::uint64_t{1} << 63, 16, 0}}) {
        SCOPED_TRACE("offset " + std::to_string(c.offset) + ", size " + std::to_string(c.size));
        FaultyFileSystem file_system;
        file_system.max_read = 333;
        file_system.interrupt_first_attempts = true;
        std::string out(c.size, '?');
        auto got =
            read_up_to_at(fd.get(), std::as_writable_bytes(std::span(out.data(), out.size())), c.offset, file_system);
        ASSERT_TRUE(got.has_value()) << got.error().message();
        EXPECT_EQ(*got, c.expected);
        // The guard is needed because substr throws when its start lies past the end of the text,
        // as 20000 does for 10000 bytes.
        if (c.expected > 0) EXPECT_EQ(out.substr(0, *got), content.substr(c.offset, c.expected));
        // Moving by 0 from the current position only reports it. The cases share one descriptor,
        // so a read that moved it would show here.
        EXPECT_EQ(::lseek(fd.get(), 0, SEEK_CUR), 0);
    }
    FaultyFileSystem failing;
    failing.max_read = 333;
    // Filling 2000 bytes at 333 a call takes seven reads, so the third call fails with the buffer
    // still incomplete, and the bytes already read must not be returned as a success.
    failing.fail_at = 2;
    std::array<std::byte, 2000> out{};
    auto failed = read_up_to_at(fd.get(), out, 0, failing);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().error_number(), EIO);
}

TEST(OpenRegularFile, GivesADescriptorOnlyForARegularFile) {
    ScratchDir scratch;
    Fifo fifo(scratch.path() / "fifo");
    ASSERT_TRUE(fifo.made());
    write_file(scratch.path() / "photo.jpg", "jpeg");
    auto photo = open_regular_file(scratch.path() / "photo.jpg", FollowLinks::Yes);
    ASSERT_TRUE(photo.has_value());
    // Close-on-exec keeps the descriptor from leaking into programs the process starts.
    EXPECT_EQ(::fcntl(photo->fd.get(), F_GETFD), FD_CLOEXEC);
    EXPECT_EQ(photo->status.type, FileType::Regular);
    // The times are compared with a separate stat of the path, down to the nanoseconds, so a
    // status that dropped the fraction would be noticed.
    struct stat info {};
    ASSERT_EQ(::stat((scratch.path() / "photo.jpg").c_str(), &info), 0);
    EXPECT_EQ(photo->status.modified_seconds, info.st_mtim.tv_sec);
    EXPECT_EQ(photo->status.modified_nanoseconds, info.st_mtim.tv_nsec);
    EXPECT_EQ(open_regular_file(fifo.path(), FollowLinks::Yes).error().kind(), FsError::Kind::NotRegular);
    EXPECT_EQ(open_regular_file(scratch.path(), FollowLinks::Yes).error().error_number(), EISDIR);
}

}  // namespace
}  // namespace folio_harbor::platform::fs
