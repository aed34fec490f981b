#pragma once

// Copying a file's content between two open descriptors inside the kernel (copy_file_range),
// falling back to the read and write loops where the file systems cannot (EXDEV, ENOSYS,
// EINVAL, EOPNOTSUPP). Both descriptors are used from their current positions.

#include <cstdint>

#include "platform/fs/fs_error.hpp"

namespace folio_harbor::platform::fs {

// The bytes copied until the source ended.
[[nodiscard]] FsResult<std::uint64_t> copy_contents(int from_fd, int to_fd);

}  // namespace folio_harbor::platform::fs
