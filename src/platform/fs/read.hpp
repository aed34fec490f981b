#pragma once

// Reading files: the one read loop of the program and the capped reader every file the
// program reads goes through.
//
// A file is opened with O_NONBLOCK | O_CLOEXEC | O_NOCTTY (and O_NOFOLLOW when links are
// not followed) and checked with fstat before a byte is read: a folder fails with EISDIR,
// a FIFO, a device or a socket with NotRegular, so no read ever waits on a FIFO or runs
// on without end on /dev/zero. (O_NONBLOCK changes nothing for a regular file.) A capped
// read takes at most the cap + 1 bytes: a file larger than its cap, by its size or by what
// could be read while it grew, is TooLarge, unless the caller asked for the first bytes
// only.

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>

#include "platform/fs/file_system.hpp"
#include "platform/fs/fs_error.hpp"
#include "platform/fs/unique_fd.hpp"

namespace folio_harbor::platform::fs {

// What a capped read does with a file longer than its cap.
enum class PastCap {
    Fail,  // TooLarge
    Stop,  // the first `cap` bytes
};

struct ReadOptions {
    std::size_t cap = 0;
    FollowLinks follow = FollowLinks::Yes;
    PastCap past_cap = PastCap::Fail;
    // The file system to use; null means the real one.
    FileSystem* file_system = nullptr;
};

// A regular file opened for reading, with the status its check read.
struct OpenedFile {
    UniqueFd fd;
    FileStatus status;
};

// Opens a regular file for reading, refusing anything else (see above). The descriptor is
// closed directly, not through a seam.
[[nodiscard]] FsResult<OpenedFile> open_regular_file(const std::filesystem::path& path, FollowLinks follow);
// The same for a name inside a held folder (openat).
[[nodiscard]] FsResult<OpenedFile> open_regular_file_at(int dir_fd, const std::filesystem::path& name,
                                                        FollowLinks follow);

// The one read loop: fills the buffer from the descriptor's position until it is full or
// the file ends (interrupted reads are repeated) and returns the number of bytes read.
[[nodiscard]] FsResult<std::size_t> read_up_to(int fd, std::span<std::byte> buffer,
                                               FileSystem& file_system = default_file_system());
// The same loop at a position: fills the buffer from `offset` (pread, the descriptor's
// position untouched) until it is full or the file ends, and returns the bytes read. A
// range reaching past the largest file offset reads as ending there.
[[nodiscard]] FsResult<std::size_t> read_up_to_at(int fd, std::span<std::byte> buffer, std::uint64_t offset,
                                                  FileSystem& file_system = default_file_system());

// The whole content of a regular file, at most `cap` bytes (see PastCap).
[[nodiscard]] FsResult<std::string> read_file(const std::filesystem::path& path, const ReadOptions& options);
// The same for a name inside a held folder.
[[nodiscard]] FsResult<std::string> read_file_at(int dir_fd, const std::filesystem::path& name,
                                                 const ReadOptions& options);
// The same from an open descriptor (from its position on); the descriptor must name a
// regular file and stays open. `follow` does not apply.
[[nodiscard]] FsResult<std::string> read_open_file(int fd, const ReadOptions& options);

}  // namespace folio_harbor::platform::fs
