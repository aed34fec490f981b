/*
 * Writes a whole buffer to a descriptor, carrying on after partial writes, and checks that an open
 * file still has exactly one name. Both ways of writing share write_loop and differ in the single
 * write they hand it: one goes through the file-system seam and reports an FsError, the other
 * calls write directly and reports only success.
 */
#include "platform/fs/write.hpp"

#include <cerrno>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace folio_harbor::platform::fs {

namespace {

// A write that accepted nothing.
constexpr int kNoProgress = -1;

// The loop itself: `write_once(data, size)` makes one write and gives the bytes it took,
// or the negated errno. Interrupted writes are repeated. 0, kNoProgress or the errno.
template <typename WriteOnce>
int write_loop(const std::byte* data, std::size_t size, WriteOnce&& write_once) noexcept {
    // If 4 of 10 bytes are taken, the next turn offers the remaining 6. An empty buffer succeeds
    // without a write.
    while (size > 0) {
        const long written = write_once(data, size);
        if (written < 0) {
            if (written == -EINTR) continue;
            return static_cast<int>(-written);
        }
        // Trying again after zero bytes could repeat forever. The result is negative, so it cannot
        // be mistaken for an errno, which is returned positive.
        if (written == 0) return kNoProgress;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return 0;
}

}  // namespace

FsResult<void> write_all(int fd, std::span<const std::byte> bytes, FileSystem& file_system) {
    const int outcome = write_loop(bytes.data(), bytes.size(), [&](const std::byte* data, std::size_t size) -> long {
        auto written = file_system.write(fd, data, size);
        if (!written) return -static_cast<long>(written.error().value());
        return static_cast<long>(*written);
    });
    // Tested before the general failure, since -1 is no errno to build a system error from.
    if (outcome == kNoProgress) return std::unexpected(FsError::other(std::string(kShortWriteText)));
    if (outcome != 0) return std::unexpected(FsError::system(outcome));
    return {};
}

FsResult<void> write_all(int fd, std::string_view bytes, FileSystem& file_system) {
    return write_all(fd, std::as_bytes(std::span(bytes)), file_system);
}

bool write_all_signal_safe(int fd, std::string_view bytes) noexcept {
    // A signal handler can interrupt code that has yet to read its own errno, so the value is put
    // back after the writes.
    const int saved_errno = errno;
    const int outcome = write_loop(reinterpret_cast<const std::byte*>(bytes.data()), bytes.size(),
                                   [fd](const std::byte* data, std::size_t size) -> long {
                                       const ssize_t written = ::write(fd, data, size);
                                       return written < 0 ? -static_cast<long>(errno) : static_cast<long>(written);
                                   });
    errno = saved_errno;
    return outcome == 0;
}

// Works on the open descriptor, so it judges the file held and not whatever its path names now. A
// link count of 0 means the last name was removed, reported as ENOENT; above 1, a write would also
// show under another name.
FsResult<void> check_own_file(int fd) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) return std::unexpected(FsError::system(errno));
    if (!S_ISREG(status.st_mode)) return std::unexpected(FsError::not_regular());
    if (status.st_nlink == 0) return std::unexpected(FsError::system(ENOENT));
    if (status.st_nlink > 1) return std::unexpected(FsError::other(std::string(kOtherNamesText)));
    return {};
}

}  // namespace folio_harbor::platform::fs
