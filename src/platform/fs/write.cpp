#include "platform/fs/write.hpp"

#include <string>

namespace folio_harbor::platform::fs {

FsResult<void> write_all(int fd, std::span<const std::byte> bytes, FileSystem& file_system) {
    const std::byte* data = bytes.data();
    std::size_t size = bytes.size();
    while (size > 0) {
        auto written = file_system.write(fd, data, size);
        if (!written) {
            if (written.error() == std::errc::interrupted) continue;
            return std::unexpected(FsError::system(written.error()));
        }
        if (*written == 0) return std::unexpected(FsError::other(std::string(kShortWriteText)));
        data += *written;
        size -= *written;
    }
    return {};
}

FsResult<void> write_all(int fd, std::string_view bytes, FileSystem& file_system) {
    return write_all(fd, std::as_bytes(std::span(bytes)), file_system);
}

}  // namespace folio_harbor::platform::fs
