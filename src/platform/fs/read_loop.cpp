// The read loops of read.hpp, apart from the rest of the file layer: they need only the
// file-system seam, so the run-time modules link them too (src/platform/CMakeLists.txt).
#include "platform/fs/read.hpp"

#include <limits>

#include <sys/types.h>

namespace folio_harbor::platform::fs {

FsResult<std::size_t> read_up_to(int fd, std::span<std::byte> buffer, FileSystem& file_system) {
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        auto got = file_system.read(fd, buffer.data() + filled, buffer.size() - filled);
        if (!got) {
            if (got.error() == std::errc::interrupted) continue;
            return std::unexpected(FsError::system(got.error()));
        }
        if (*got == 0) break;
        filled += *got;
    }
    return filled;
}

FsResult<std::size_t> read_up_to_at(int fd, std::span<std::byte> buffer, std::uint64_t offset,
                                    FileSystem& file_system) {
    constexpr auto kMaxOffset = static_cast<std::uint64_t>(std::numeric_limits<off_t>::max());
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        if (offset > kMaxOffset || filled > kMaxOffset - offset) break;
        auto got = file_system.read_at(fd, buffer.data() + filled, buffer.size() - filled, offset + filled);
        if (!got) {
            if (got.error() == std::errc::interrupted) continue;
            return std::unexpected(FsError::system(got.error()));
        }
        if (*got == 0) break;
        filled += *got;
    }
    return filled;
}

}  // namespace folio_harbor::platform::fs
