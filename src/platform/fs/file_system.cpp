/*
 * Turns each file-system operation into one POSIX call and its errno into a std::error_code,
 * either inside a SystemResult or returned directly, where an empty code means success. Calls that
 * take a name first refuse one with an embedded NUL, and both status calls share one conversion
 * from struct stat. Nothing is retried or looped here, so EINTR and short counts reach the caller
 * unchanged. The class holds no state, which lets one shared object serve the whole process.
 */
#include "platform/fs/file_system.hpp"

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <limits>

namespace folio_harbor::platform::fs {

namespace {

// Reads errno, so it has to run straight after the failed call, before another library call can
// overwrite it.
std::error_code last_error() { return {errno, std::generic_category()}; }

// c_str() hands the kernel a NUL-terminated string: a name "a", NUL, "b" would act on the file
// "a".
bool has_nul(const std::filesystem::path& path) { return path.native().find('\0') != std::string::npos; }

std::error_code nul_error() { return std::make_error_code(std::errc::invalid_argument); }

// FIFOs, sockets and devices match no branch and keep the default FileType::Other.
FileStatus status_from(const struct stat& info) {
    FileStatus result;
    if (S_ISREG(info.st_mode)) {
        result.type = FileType::Regular;
    } else if (S_ISDIR(info.st_mode)) {
        result.type = FileType::Directory;
    } else if (S_ISLNK(info.st_mode)) {
        result.type = FileType::Symlink;
    }
    result.size = static_cast<std::uint64_t>(info.st_size);
    result.device = static_cast<std::uint64_t>(info.st_dev);
    result.inode = static_cast<std::uint64_t>(info.st_ino);
    result.modified_seconds = static_cast<std::int64_t>(info.st_mtim.tv_sec);
    result.modified_nanoseconds = static_cast<std::int64_t>(info.st_mtim.tv_nsec);
    return result;
}

}  // namespace

SystemResult<FileStatus> PosixFileSystem::status_at(int dir_fd, const std::filesystem::path& name, FollowLinks follow) {
    if (has_nul(name)) return std::unexpected(nul_error());
    struct stat info {};
    const int flags = follow == FollowLinks::Yes ? 0 : AT_SYMLINK_NOFOLLOW;
    if (::fstatat(dir_fd, name.c_str(), &info, flags) != 0) return std::unexpected(last_error());
    return status_from(info);
}

SystemResult<FileStatus> PosixFileSystem::status_of(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return std::unexpected(last_error());
    return status_from(info);
}

SystemResult<int> PosixFileSystem::open_at(int dir_fd, const std::filesystem::path& name, int flags, mode_t mode) {
    if (has_nul(name)) return std::unexpected(nul_error());
    int fd = ::openat(dir_fd, name.c_str(), flags, mode);
    if (fd < 0) return std::unexpected(last_error());
    return fd;
}

SystemResult<std::size_t> PosixFileSystem::read(int fd, void* data, std::size_t size) {
    ssize_t got = ::read(fd, data, size);
    if (got < 0) return std::unexpected(last_error());
    return static_cast<std::size_t>(got);
}

SystemResult<std::size_t> PosixFileSystem::read_at(int fd, void* data, std::size_t size, std::uint64_t offset) {
    // off_t is signed, so a larger offset would turn negative in the cast below; with a 64-bit
    // off_t, 2^63 would become -2^63.
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()))
        return std::unexpected(std::make_error_code(std::errc::invalid_argument));
    ssize_t got = ::pread(fd, data, size, static_cast<off_t>(offset));
    if (got < 0) return std::unexpected(last_error());
    return static_cast<std::size_t>(got);
}

SystemResult<std::size_t> PosixFileSystem::write(int fd, const void* data, std::size_t size) {
    ssize_t written = ::write(fd, data, size);
    if (written < 0) return std::unexpected(last_error());
    return static_cast<std::size_t>(written);
}

std::error_code PosixFileSystem::sync(int fd) { return ::fsync(fd) == 0 ? std::error_code() : last_error(); }

std::error_code PosixFileSystem::close(int fd) { return ::close(fd) == 0 ? std::error_code() : last_error(); }

std::error_code PosixFileSystem::unlink_at(int dir_fd, const std::filesystem::path& name) {
    if (has_nul(name)) return nul_error();
    // Flag 0, without AT_REMOVEDIR, makes the call refuse a folder.
    return ::unlinkat(dir_fd, name.c_str(), 0) == 0 ? std::error_code() : last_error();
}

std::error_code PosixFileSystem::rename_at(int from_dir_fd, const std::filesystem::path& from, int to_dir_fd,
                                           const std::filesystem::path& to, RenameMode mode) {
    if (has_nul(from) || has_nul(to)) return nul_error();
    const unsigned flags = mode == RenameMode::NoReplace ? RENAME_NOREPLACE : 0;
    // Only NoReplace needs renameat2, which fails with EEXIST when the new name is taken. Plain
    // replacement stays on renameat, so it also works where the kernel or file system lacks
    // support for the flag.
    const int rc = flags == 0 ? ::renameat(from_dir_fd, from.c_str(), to_dir_fd, to.c_str())
                              : ::renameat2(from_dir_fd, from.c_str(), to_dir_fd, to.c_str(), flags);
    return rc == 0 ? std::error_code() : last_error();
}

FileSystem& default_file_system() {
    // Built on the first call, so static objects of other source files can use it during their own
    // initialisation.
    static PosixFileSystem file_system;
    return file_system;
}

}  // namespace folio_harbor::platform::fs
