/*
 * Drives the two write loops against real files in a scratch directory. The first goes through an
 * injected file system that shortens, interrupts, stalls or fails its writes, and the result is
 * judged by the file's content, the error text and the recorded calls. The second takes no such
 * object, so its failure comes from an invalid descriptor.
 */
#include "platform/fs/write.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

#include "platform/fs/faulty_file_system.hpp"
#include "platform/fs/unique_fd.hpp"
#include "support/files.hpp"
#include "support/scratch_dir.hpp"

namespace folio_harbor::platform::fs {
namespace {

using folio_harbor::test_support::read_text;
using folio_harbor::test_support::ScratchDir;
using test_support::FaultyFileSystem;

UniqueFd open_for_writing(const std::filesystem::path& path) {
    return UniqueFd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
}

TEST(WriteAll, EveryByteArrivesThroughShortAndInterruptedWritesOrTheFailureSaysWhy) {
    ScratchDir scratch;
    const std::string content(10000, 'x');
    {
        const UniqueFd fd = open_for_writing(scratch.path() / "out");
        FaultyFileSystem file_system;
        file_system.max_write = 999;
        file_system.interrupt_first_attempts = true;
        ASSERT_TRUE(write_all(fd.get(), content, file_system).has_value());
        EXPECT_EQ(read_text(scratch.path() / "out"), content);
    }
    const UniqueFd fd = open_for_writing(scratch.path() / "out");
    FaultyFileSystem stuck;
    stuck.writes_accept_nothing = true;
    EXPECT_EQ(write_all(fd.get(), content, stuck).error().message(), kShortWriteText);
    FaultyFileSystem failing;
    // The position counts from zero: writes 0 and 1 take 10 bytes each, write 2 fails, and so
    // three calls are on record.
    failing.fail_at = 2;
    failing.max_write = 10;
    failing.failure = std::error_code(ENOSPC, std::generic_category());
    EXPECT_EQ(write_all(fd.get(), content, failing).error().message(), "No space left on device (os error 28)");
    EXPECT_EQ(failing.calls.size(), 3u);  // nothing after the failure
}

TEST(WriteAllSignalSafe, WritesEverythingAndLeavesErrnoAlone) {
    ScratchDir scratch;
    const UniqueFd fd = open_for_writing(scratch.path() / "note");
    // The marker must outlive a successful call and a failing one, since write on descriptor -1
    // sets errno to EBADF.
    errno = 1234;
    EXPECT_TRUE(write_all_signal_safe(fd.get(), "crash note\n"));
    EXPECT_EQ(read_text(scratch.path() / "note"), "crash note\n");
    EXPECT_FALSE(write_all_signal_safe(-1, "lost"));
    EXPECT_EQ(errno, 1234);
}

}  // namespace
}  // namespace folio_harbor::platform::fs
