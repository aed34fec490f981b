/*
 * Carries out the FileSystem interface with plain POSIX calls and turns their failures into error
 * codes. Each path is checked for NUL bytes before it reaches the system, and errno is read right
 * after a failed call. Nothing is retried and no state is held, so one shared object serves all
 * callers.
 */
#include "storage/fs_seam.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace folio_harbor::storage {

namespace {

// Call it directly after the failing call, before another one can overwrite errno.
std::error_code last_error() { return {errno, std::generic_category()}; }

// The system reads a path only up to the first NUL, so "a\0b" would act on "a".
bool has_nul(const std::filesystem::path& path) { return path.native().find('\0') != std::string::npos; }

std::error_code nul_error() { return std::make_error_code(std::errc::invalid_argument); }

}  // namespace

std::expected<FileStatus, std::error_code> PosixFileSystem::status(const std::filesystem::path& path,
                                                                   FollowLinks follow) {
    if (has_nul(path)) return std::unexpected(nul_error());
    struct stat info{};
    // Only lstat can report a Symlink; stat describes what the link points to.
    int rc = follow == FollowLinks::Yes ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
    if (rc != 0) return std::unexpected(last_error());
    FileStatus result;
    if (S_ISREG(info.st_mode)) {
        result.type = FileType::Regular;
    } else if (S_ISDIR(info.st_mode)) {
        result.type = FileType::Directory;
    } else if (S_ISLNK(info.st_mode)) {
        result.type = FileType::Symlink;
    }
    // Sockets, devices and pipes keep the default type Other.
    result.size = static_cast<std::uint64_t>(info.st_size);
    return result;
}

std::expected<int, std::error_code> PosixFileSystem::open(const std::filesystem::path& path, int flags, mode_t mode) {
    if (has_nul(path)) return std::unexpected(nul_error());
    int fd = ::open(path.c_str(), flags, mode);
    if (fd < 0) return std::unexpected(last_error());
    // The caller owns the descriptor and must close it.
    return fd;
}

std::expected<std::size_t, std::error_code> PosixFileSystem::write(int fd, const void* data, std::size_t size) {
    ssize_t written = ::write(fd, data, size);
    // Tested before the cast, which would turn -1 into a huge count.
    if (written < 0) return std::unexpected(last_error());
    return static_cast<std::size_t>(written);
}

std::error_code PosixFileSystem::sync(int fd) { return ::fsync(fd) == 0 ? std::error_code() : last_error(); }

std::error_code PosixFileSystem::close(int fd) { return ::close(fd) == 0 ? std::error_code() : last_error(); }

std::error_code PosixFileSystem::unlink(const std::filesystem::path& path) {
    if (has_nul(path)) return nul_error();
    return ::unlink(path.c_str()) == 0 ? std::error_code() : last_error();
}

std::error_code PosixFileSystem::rename(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (has_nul(from) || has_nul(to)) return nul_error();
    // An existing target is replaced in one step; paths on different file systems fail with EXDEV.
    return ::rename(from.c_str(), to.c_str()) == 0 ? std::error_code() : last_error();
}

FileSystem& default_file_system() {
    static PosixFileSystem file_system;
    return file_system;
}

}  // namespace folio_harbor::storage
