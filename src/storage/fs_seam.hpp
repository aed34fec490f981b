#pragma once

// The file-system calls of the crash-safe writers, behind one small interface so that
// tests can fail each call in turn and check what is left on disk. Every call maps to
// one system call; retries (EINTR, short writes) belong to the caller.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <system_error>

#include <sys/types.h>

namespace folio_harbor::storage {

enum class FileType { Regular, Directory, Symlink, Other };

enum class FollowLinks { Yes, No };

struct FileStatus {
    FileType type = FileType::Other;
    std::uint64_t size = 0;
};

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // stat(2) or lstat(2).
    virtual std::expected<FileStatus, std::error_code> status(const std::filesystem::path& path,
                                                              FollowLinks follow) = 0;
    // open(2); returns the descriptor.
    virtual std::expected<int, std::error_code> open(const std::filesystem::path& path, int flags, mode_t mode) = 0;
    // One write(2); returns the number of bytes it accepted (possibly fewer than asked).
    virtual std::expected<std::size_t, std::error_code> write(int fd, const void* data, std::size_t size) = 0;
    // fsync(2): the strongest flush to stable storage that the system offers.
    virtual std::error_code sync(int fd) = 0;
    virtual std::error_code close(int fd) = 0;
    virtual std::error_code unlink(const std::filesystem::path& path) = 0;
    virtual std::error_code rename(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
};

// The real file system. A path holding a NUL byte fails with EINVAL instead of being
// cut short at it.
class PosixFileSystem final : public FileSystem {
public:
    std::expected<FileStatus, std::error_code> status(const std::filesystem::path& path, FollowLinks follow) override;
    std::expected<int, std::error_code> open(const std::filesystem::path& path, int flags, mode_t mode) override;
    std::expected<std::size_t, std::error_code> write(int fd, const void* data, std::size_t size) override;
    std::error_code sync(int fd) override;
    std::error_code close(int fd) override;
    std::error_code unlink(const std::filesystem::path& path) override;
    std::error_code rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
};

// The process-wide real file system (stateless).
[[nodiscard]] FileSystem& default_file_system();

}  // namespace folio_harbor::storage
