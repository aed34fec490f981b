/*
 * Copies bytes between two descriptors, first with copy_file_range and, when that call refuses the
 * pair, through a buffer in user space. Both loops advance the descriptors' own positions, so the
 * second resumes exactly where the first stopped and one running total covers both. copy_file
 * opens the source before the destination, so a source that cannot be opened leaves the
 * destination neither created nor emptied.
 */
#include "platform/fs/copy.hpp"

#include <array>
#include <cerrno>
#include <span>

#include <fcntl.h>
#include <unistd.h>

#include "platform/fs/read.hpp"
#include "platform/fs/write.hpp"

namespace folio_harbor::platform::fs {

FsResult<std::uint64_t> copy_contents(int from_fd, int to_fd) {
    // Each call asks for at most 1 GiB and may copy less, so a 2.5 GiB file takes three calls or
    // more before the one that returns 0.
    constexpr std::size_t kChunk = std::size_t{1} << 30;
    std::uint64_t total = 0;
    for (;;) {
        const ssize_t n = ::copy_file_range(from_fd, nullptr, to_fd, nullptr, kChunk, 0);
        if (n > 0) {
            total += static_cast<std::uint64_t>(n);
            continue;
        }
        if (n == 0) return total;
        if (errno == EINTR) continue;
        // Only these errors lead to the fallback; another one, such as ENOSPC, would meet the
        // plain loop too and is returned as it is.
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) break;
        return std::unexpected(FsError::system(errno));
    }
    // The plain loop through one buffer, from where the kernel copy stopped.
    std::array<std::byte, 256 * 1024> buffer;
    for (;;) {
        auto got = read_up_to(from_fd, buffer);
        if (!got) return std::unexpected(got.error());
        if (*got == 0) return total;
        if (auto put = write_all(to_fd, std::span<const std::byte>(buffer.data(), *got)); !put)
            return std::unexpected(put.error());
        total += *got;
    }
}

FsResult<std::uint64_t> copy_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    auto source = open_regular_file(from, FollowLinks::Yes);
    if (!source) return std::unexpected(source.error());
    const int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0600);
    if (fd < 0) return std::unexpected(FsError::system(errno));
    UniqueFd target(fd);
    auto copied = copy_contents(source->fd.get(), target.get());
    if (!copied) return copied;
    // A delayed write error (a full disk on some file systems) shows only at the close.
    if (::close(target.release()) != 0 && errno != EINTR) return std::unexpected(FsError::system(errno));
    return copied;
}

}  // namespace folio_harbor::platform::fs
