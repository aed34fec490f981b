#pragma once

// The one write loop: all the bytes reach the descriptor, or an error says why.

#include <cstddef>
#include <span>
#include <string_view>

#include "platform/fs/file_system.hpp"
#include "platform/fs/fs_error.hpp"

namespace folio_harbor::platform::fs {

// The text of the error of a write that accepted nothing.
inline constexpr std::string_view kShortWriteText = "failed to write whole buffer";

// Writes every byte: short writes are continued and interrupted writes repeated; a write
// that accepts nothing fails with kShortWriteText.
[[nodiscard]] FsResult<void> write_all(int fd, std::span<const std::byte> bytes,
                                       FileSystem& file_system = default_file_system());
[[nodiscard]] FsResult<void> write_all(int fd, std::string_view bytes, FileSystem& file_system = default_file_system());

// The same loop for a signal handler (the crash note): straight to write(2), no seam, no
// allocation; errno is left as it was. False when a write failed or accepted nothing.
[[nodiscard]] bool write_all_signal_safe(int fd, std::string_view bytes) noexcept;

// The text of a file refused by check_own_file for having other names.
inline constexpr std::string_view kOtherNamesText = "the file has other names (a hard link)";

// Whether an opened file may be rewritten as one of the program's own files: a regular
// file with this one name, judged on the descriptor (a name checked before the open could
// be swapped). A FIFO, device, socket or folder is NotRegular; a file with a second hard
// link belongs to someone else as well and gives kOtherNamesText; a file whose name was
// removed since the open gives ENOENT.
[[nodiscard]] FsResult<void> check_own_file(int fd);

}  // namespace folio_harbor::platform::fs
