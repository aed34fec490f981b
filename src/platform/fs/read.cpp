/*
 * Opens regular files and reads them into a string under a byte cap. Whether a caller gives a
 * path, a name in a folder or an open descriptor, the type is checked on the descriptor itself, so
 * the file that was checked is the file that is read, even if its name is replaced in between. The
 * reading functions then pass the status to read_checked, which sizes its buffer from it but
 * trusts the bytes read over the reported size. The opening functions hand descriptor and status
 * to the caller instead.
 */
#include "platform/fs/read.hpp"

#include <algorithm>

#include <unistd.h>

#include <fmt/format.h>

namespace folio_harbor::platform::fs {

namespace {

// O_NONBLOCK matters at the open itself: opening a FIFO that has no writer would otherwise wait
// there, before regular_status could refuse it.
constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;

// The first buffer of a file whose size says nothing (a file of /proc reports 0).
constexpr std::size_t kInitialReadBytes = 4096;

FileSystem& chosen(const ReadOptions& options) {
    return options.file_system != nullptr ? *options.file_system : default_file_system();
}

int open_flags(FollowLinks follow) { return follow == FollowLinks::No ? kReadFlags | O_NOFOLLOW : kReadFlags; }

// Only a regular file may be read.
FsResult<FileStatus> regular_status(int fd, FileSystem& file_system) {
    auto status = file_system.status_of(fd);
    if (!status) return std::unexpected(FsError::system(status.error()));
    if (status->type == FileType::Directory) return std::unexpected(FsError::system(EISDIR));
    if (status->type != FileType::Regular) return std::unexpected(FsError::not_regular());
    return *status;
}

FsError too_large(std::size_t cap) { return FsError::too_large(fmt::format("file is larger than {} bytes", cap)); }

// Reads the checked file. The buffer starts at the size fstat gave plus one byte (so a
// file that grew shows at once) and grows until the read ends or the cap + 1 is reached.
FsResult<std::string> read_checked(int fd, const FileStatus& status, const ReadOptions& options,
                                   FileSystem& file_system) {
    const std::size_t cap = options.cap;
    const bool stop_at_cap = options.past_cap == PastCap::Stop;
    if (!stop_at_cap && status.size > cap) return std::unexpected(too_large(cap));
    // The extra byte tells a file of exactly the cap from a longer one. With cap 10 and a 10-byte
    // file the buffer is 11, 10 bytes arrive and the file passes; had it grown to 12, 11 arrive
    // and it is too large. Under Stop the buffer ends at 10.
    const std::size_t limit = stop_at_cap ? cap : cap + 1;
    const std::size_t expected =
        status.size > 0 ? static_cast<std::size_t>(std::min<std::uint64_t>(status.size, cap)) + 1 : kInitialReadBytes;
    std::string bytes;
    bytes.resize(std::min(expected, limit));
    std::size_t filled = 0;
    for (;;) {
        auto got = read_up_to(fd, std::as_writable_bytes(std::span(bytes.data() + filled, bytes.size() - filled)),
                              file_system);
        if (!got) return std::unexpected(std::move(got.error()));
        filled += *got;
        // read_up_to returns short only at the end of the file, so unfilled room means done. A
        // full buffer below the limit may have more behind it: a file reporting size 0 goes from
        // 4096 to 8192 bytes and on.
        if (filled < bytes.size() || bytes.size() == limit) break;
        bytes.resize(std::min(limit, bytes.size() * 2));
    }
    if (filled > cap) return std::unexpected(too_large(cap));
    bytes.resize(filled);
    return bytes;
}

FsResult<std::string> read_and_close(SystemResult<int> opened, const ReadOptions& options) {
    FileSystem& file_system = chosen(options);
    if (!opened) return std::unexpected(FsError::system(opened.error()));
    const int fd = *opened;
    // The lambda brings each outcome, refusal or content, to the single close below, made through
    // the same file system that opened the descriptor.
    FsResult<std::string> result = [&]() -> FsResult<std::string> {
        auto status = regular_status(fd, file_system);
        if (!status) return std::unexpected(std::move(status.error()));
        return read_checked(fd, *status, options, file_system);
    }();
    // A close after a read loses nothing; its failure is not the caller's concern.
    (void)file_system.close(fd);
    return result;
}

FsResult<OpenedFile> open_checked(int dir_fd, const std::filesystem::path& name, FollowLinks follow) {
    FileSystem& file_system = default_file_system();
    auto opened = file_system.open_at(dir_fd, name, open_flags(follow), 0);
    if (!opened) return std::unexpected(FsError::system(opened.error()));
    // Ownership is taken before the check, so a refused file is closed on the early return.
    UniqueFd fd(*opened);
    auto status = regular_status(fd.get(), file_system);
    if (!status) return std::unexpected(std::move(status.error()));
    return OpenedFile{std::move(fd), *status};
}

}  // namespace

FsResult<OpenedFile> open_regular_file(const std::filesystem::path& path, FollowLinks follow) {
    return open_checked(AT_FDCWD, path, follow);
}

FsResult<OpenedFile> open_regular_file_at(int dir_fd, const std::filesystem::path& name, FollowLinks follow) {
    return open_checked(dir_fd, name, follow);
}

FsResult<std::string> read_file(const std::filesystem::path& path, const ReadOptions& options) {
    return read_and_close(chosen(options).open(path, open_flags(options.follow), 0), options);
}

FsResult<std::string> read_file_at(int dir_fd, const std::filesystem::path& name, const ReadOptions& options) {
    return read_and_close(chosen(options).open_at(dir_fd, name, open_flags(options.follow), 0), options);
}

FsResult<std::string> read_open_file(int fd, const ReadOptions& options) {
    FileSystem& file_system = chosen(options);
    auto status = regular_status(fd, file_system);
    if (!status) return std::unexpected(std::move(status.error()));
    // What is left from the descriptor's position on.
    const off_t position = ::lseek(fd, 0, SEEK_CUR);
    // Size 100 at position 30 leaves 70 to hold against the cap. A position past the end gives 0,
    // and a failed lseek (-1) leaves the size as it was.
    if (position > 0) status->size -= std::min(status->size, static_cast<std::uint64_t>(position));
    return read_checked(fd, *status, options, file_system);
}

}  // namespace folio_harbor::platform::fs
