#pragma once

// A path that passed the path guard, holding what was checked: the opened folder that
// holds the entry and the entry's final name (and, for a checked existing file that is
// read, the file's own descriptor). Only the guard makes one. Everything that works on
// it opens, reads, writes and renames relative to the held folder (openat, renameat2,
// O_NOFOLLOW on the final name), so replacing a component of the path by a symbolic link
// after the check changes nothing: the work still lands in the folder that was checked.

#include <string>
#include <string_view>
#include <sys/types.h>

#include "platform/fs/fs_error.hpp"
#include "platform/fs/unique_fd.hpp"

namespace folio_harbor::path_guard {

class GuardedPath {
public:
    GuardedPath(GuardedPath&&) noexcept = default;
    GuardedPath& operator=(GuardedPath&&) noexcept = default;
    GuardedPath(const GuardedPath&) = delete;
    GuardedPath& operator=(const GuardedPath&) = delete;

    // The path exactly as it was checked (for messages, recent lists, replies).
    [[nodiscard]] const std::string& text() const { return text_; }
    // The final name inside the held folder.
    [[nodiscard]] const std::string& name() const { return name_; }
    // The held folder (opened O_DIRECTORY | O_CLOEXEC).
    [[nodiscard]] int dir_fd() const { return dir_.get(); }
    // The checked file's own descriptor, when the guard opened it (-1 otherwise).
    [[nodiscard]] int file_fd() const { return file_.get(); }

    // openat(dir_fd(), name(), flags | O_NOFOLLOW | O_CLOEXEC, mode).
    [[nodiscard]] platform::fs::FsResult<platform::fs::UniqueFd> open(int flags, mode_t mode = 0) const;
    // A name of the same folder (a temporary file, a lock file, a sidecar), held through
    // a duplicate of the same folder descriptor. The sibling name must be a plain name.
    [[nodiscard]] platform::fs::FsResult<GuardedPath> sibling(std::string_view name) const;
    // "/proc/self/fd/<dir_fd>/<name>": reaches the entry through the held folder, for a
    // library that takes only a path name.
    [[nodiscard]] std::string descriptor_path() const;

private:
    friend struct GuardAccess;
    GuardedPath(std::string text, platform::fs::UniqueFd dir, std::string name, platform::fs::UniqueFd file)
        : text_(std::move(text)), dir_(std::move(dir)), name_(std::move(name)), file_(std::move(file)) {}

    std::string text_;
    platform::fs::UniqueFd dir_;
    std::string name_;
    platform::fs::UniqueFd file_;
};

}  // namespace folio_harbor::path_guard
