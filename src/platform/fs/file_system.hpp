#pragma once

// The file-system calls of the file layer, behind one small interface so that tests can
// fail each call in turn and check what is left on disk. Every call maps to one system
// call; retries (EINTR, short reads and writes) belong to the caller. Calls that take a
// folder descriptor and a name also take AT_FDCWD and a whole path; the path forms below
// are those.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/types.h>

namespace folio_harbor::platform::fs {

enum class FileType { Regular, Directory, Symlink, Other };

enum class FollowLinks { Yes, No };

// Whether a rename may replace an entry that already has the new name.
enum class RenameMode { Replace, NoReplace };

struct FileStatus {
    FileType type = FileType::Other;
    std::uint64_t size = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    // The last modification, as seconds and nanoseconds since the epoch.
    std::int64_t modified_seconds = 0;
    std::int64_t modified_nanoseconds = 0;
};

template <typename T>
using SystemResult = std::expected<T, std::error_code>;

class FileSystem {
public:
    virtual ~FileSystem() = default;

    // fstatat(2) (with AT_SYMLINK_NOFOLLOW for FollowLinks::No).
    virtual SystemResult<FileStatus> status_at(int dir_fd, const std::filesystem::path& name, FollowLinks follow) = 0;
    // fstat(2).
    virtual SystemResult<FileStatus> status_of(int fd) = 0;
    // openat(2); returns the descriptor.
    virtual SystemResult<int> open_at(int dir_fd, const std::filesystem::path& name, int flags, mode_t mode) = 0;
    // One read(2); returns the number of bytes it gave (0 at the end of the file).
    virtual SystemResult<std::size_t> read(int fd, void* data, std::size_t size) = 0;
    // One pread(2) at `offset`, leaving the descriptor's position alone.
    virtual SystemResult<std::size_t> read_at(int fd, void* data, std::size_t size, std::uint64_t offset) = 0;
    // One write(2); returns the number of bytes it accepted (possibly fewer than asked).
    virtual SystemResult<std::size_t> write(int fd, const void* data, std::size_t size) = 0;
    // fsync(2): the strongest flush to stable storage that the system offers.
    virtual std::error_code sync(int fd) = 0;
    virtual std::error_code close(int fd) = 0;
    // unlinkat(2) of a file (never a folder).
    virtual std::error_code unlink_at(int dir_fd, const std::filesystem::path& name) = 0;
    // renameat(2), or renameat2(2) with RENAME_NOREPLACE.
    virtual std::error_code rename_at(int from_dir_fd, const std::filesystem::path& from, int to_dir_fd,
                                      const std::filesystem::path& to, RenameMode mode) = 0;

    // The same calls on whole paths.
    SystemResult<FileStatus> status(const std::filesystem::path& path, FollowLinks follow) {
        return status_at(AT_FDCWD, path, follow);
    }
    SystemResult<int> open(const std::filesystem::path& path, int flags, mode_t mode) {
        return open_at(AT_FDCWD, path, flags, mode);
    }
    std::error_code unlink(const std::filesystem::path& path) { return unlink_at(AT_FDCWD, path); }
    std::error_code rename(const std::filesystem::path& from, const std::filesystem::path& to) {
        return rename_at(AT_FDCWD, from, AT_FDCWD, to, RenameMode::Replace);
    }
};

// The real file system. A path holding a NUL byte fails with EINVAL instead of being
// cut short at it.
class PosixFileSystem : public FileSystem {
public:
    SystemResult<FileStatus> status_at(int dir_fd, const std::filesystem::path& name, FollowLinks follow) override;
    SystemResult<FileStatus> status_of(int fd) override;
    SystemResult<int> open_at(int dir_fd, const std::filesystem::path& name, int flags, mode_t mode) override;
    SystemResult<std::size_t> read(int fd, void* data, std::size_t size) override;
    SystemResult<std::size_t> read_at(int fd, void* data, std::size_t size, std::uint64_t offset) override;
    SystemResult<std::size_t> write(int fd, const void* data, std::size_t size) override;
    std::error_code sync(int fd) override;
    std::error_code close(int fd) override;
    std::error_code unlink_at(int dir_fd, const std::filesystem::path& name) override;
    std::error_code rename_at(int from_dir_fd, const std::filesystem::path& from, int to_dir_fd,
                              const std::filesystem::path& to, RenameMode mode) override;
};

// The process-wide real file system (stateless).
[[nodiscard]] FileSystem& default_file_system();

}  // namespace folio_harbor::platform::fs
