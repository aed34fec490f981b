#pragma once

// A path that passed the path guard, holding what was checked: the opened folder that
// holds the entry and the entry's final name, and, when the entry existed, a descriptor of
// the entry itself. Only the guard makes one. Everything that works on it opens, reads,
// writes and renames relative to the held folder (openat, renameat2, O_NOFOLLOW on the
// final name), so replacing a component of the path by a symbolic link after the check
// changes nothing: the work still lands in the folder that was checked.
//
// The held folder is the deepest folder on the way that existed at the check. When some
// folders below it did not exist yet (a file to be written into a folder still missing, an
// output folder still to be made), they are kept as names; opening the entry then fails
// with "No such file or directory" until make_folder() has made them.
//
// The held folder is open for reading (so a writer can flush it after a rename; a folder
// that may only be searched is held O_PATH). The entry's own descriptor is O_PATH: holding
// it needs no permission on the file and never starts a device or waits on a FIFO.

#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

#include "platform/fs/fs_error.hpp"
#include "platform/fs/unique_fd.hpp"

namespace folio_harbor::path_guard {

struct GuardAccess;

class GuardedPath {
public:
    GuardedPath(GuardedPath&&) noexcept = default;
    GuardedPath& operator=(GuardedPath&&) noexcept = default;
    GuardedPath(const GuardedPath&) = delete;
    GuardedPath& operator=(const GuardedPath&) = delete;

    // The path exactly as it was checked (for messages, recent lists, replies).
    [[nodiscard]] const std::string& text() const { return text_; }
    // Where the checked entry was found: the held folder's path at the check joined with
    // the missing folders and the name; for a link that was followed, the link's target.
    // The path unchanged when not even its parent folder existed.
    [[nodiscard]] const std::string& resolved() const { return resolved_; }
    // The final name inside the held folder.
    [[nodiscard]] const std::string& name() const { return name_; }
    // The held folder (-1 only when no folder on the way could be opened).
    [[nodiscard]] int dir_fd() const { return dir_.get(); }
    // The checked entry's own descriptor, when it existed (-1 otherwise).
    [[nodiscard]] int file_fd() const { return file_.get(); }
    // Whether the entry's own folder existed at the check (no folders still missing).
    [[nodiscard]] bool folder_exists() const { return dir_.valid() && missing_.empty(); }
    // Whether the entry existed at the check.
    [[nodiscard]] bool existed() const { return file_.valid(); }

    // What the final name holds now, the name itself when it is a link (fstatat with
    // AT_SYMLINK_NOFOLLOW through the held folder).
    [[nodiscard]] platform::fs::FsResult<struct stat> status() const;
    // openat(dir_fd(), name(), flags | O_NOFOLLOW | O_CLOEXEC, mode).
    [[nodiscard]] platform::fs::FsResult<platform::fs::UniqueFd> open(int flags, mode_t mode = 0) const;
    // The checked entry itself, opened again with `flags` (O_CLOEXEC added) through its
    // held descriptor: whatever the name holds now, this is the file that was checked.
    // ENOENT when the entry did not exist at the check.
    [[nodiscard]] platform::fs::FsResult<platform::fs::UniqueFd> reopen(int flags) const;
    // A name of the same folder (a temporary file, a lock file, a sidecar), held through
    // a duplicate of the same folder descriptor. The sibling name must be a plain name.
    [[nodiscard]] platform::fs::FsResult<GuardedPath> sibling(std::string_view name) const;
    // "/proc/self/fd/<dir_fd>/<name>" (with any missing folders before the name): reaches
    // the entry through the held folder, for a library that takes only a path name.
    [[nodiscard]] std::string descriptor_path() const;
    // For a checked folder: the folder, made with the missing folders above it when it does
    // not exist (each made and then opened through the one above it, never through a link);
    // a descriptor of it for the *at calls.
    [[nodiscard]] platform::fs::FsResult<platform::fs::UniqueFd> make_folder() const;

private:
    friend struct GuardAccess;
    GuardedPath(std::string text, std::string resolved, platform::fs::UniqueFd dir, std::vector<std::string> missing,
                std::string name, platform::fs::UniqueFd file)
        : text_(std::move(text)),
          resolved_(std::move(resolved)),
          dir_(std::move(dir)),
          missing_(std::move(missing)),
          name_(std::move(name)),
          file_(std::move(file)) {}

    std::string text_;
    std::string resolved_;
    platform::fs::UniqueFd dir_;
    std::vector<std::string> missing_;  // folders below dir_ that did not exist, outermost first
    std::string name_;
    platform::fs::UniqueFd file_;
};

}  // namespace folio_harbor::path_guard
