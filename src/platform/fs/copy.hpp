#pragma once

// Copying a file's content between two open descriptors inside the kernel (copy_file_range),
// falling back to the read and write loops where the file systems cannot (EXDEV, ENOSYS,
// EINVAL, EOPNOTSUPP). Both descriptors are used from their current positions.

#include <cstdint>
#include <filesystem>

#include "platform/fs/fs_error.hpp"

namespace folio_harbor::platform::fs {

// The bytes copied until the source ended.
[[nodiscard]] FsResult<std::uint64_t> copy_contents(int from_fd, int to_fd);

// The content of the regular file `from` (links followed) copied over the file `to`, which
// is made (0600) or emptied first; its permission bits stay as they were. Every failure
// keeps the system's error (a full disk is ENOSPC, not a stream's I/O error); after one,
// `to` may hold part of the content.
[[nodiscard]] FsResult<std::uint64_t> copy_file(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace folio_harbor::platform::fs
