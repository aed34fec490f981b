#pragma once

// Folders held open for one piece of work. A run that reads pictures long after it began
// (an export, a package, a gallery, an edit copy, a culling run) holds each folder it reads
// from at its start and opens every file through the held descriptor, so a folder renamed,
// or replaced by a link or by another folder, meanwhile is never read through: the run reads
// the folder its paths named when it began, or fails naming the folder.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/fs/fs_error.hpp"
#include "platform/fs/read.hpp"
#include "platform/fs/unique_fd.hpp"

namespace folio_harbor::platform::fs {

// Which folder a path named: its device and inode.
struct FolderIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const FolderIdentity&, const FolderIdentity&) = default;
};
// None when the path names no folder that can be examined (links followed).
[[nodiscard]] std::optional<FolderIdentity> folder_identity(const std::filesystem::path& folder);

class HeldFolder {
public:
    // Opens the folder the path names now (links on the way followed) and checks that the
    // path still names it once it is open. Errors: the system's text, or "the folder changed
    // while it was being opened".
    [[nodiscard]] static std::expected<HeldFolder, std::string> open(const std::filesystem::path& path);
    // The same with the file layer's error (a system error, or Other for the change).
    [[nodiscard]] static FsResult<HeldFolder> open_folder(const std::filesystem::path& path);

    [[nodiscard]] int fd() const { return fd_.get(); }
    // The folder's path through the held descriptor (/proc/self/fd/N), for the readers and
    // writers that only take a path: it resolves to the held folder whatever its path is now.
    [[nodiscard]] std::filesystem::path path() const;
    [[nodiscard]] std::filesystem::path entry(std::string_view name) const { return path() / std::string(name); }
    [[nodiscard]] std::optional<FolderIdentity> identity() const;

    // A regular file directly inside the folder, opened through the descriptor (openat); a
    // name that is a link is refused (ELOOP), and so is anything but a regular file.
    [[nodiscard]] FsResult<OpenedFile> open_file(const std::filesystem::path& name) const;
    // The status of a name inside the folder, a link not followed.
    [[nodiscard]] FsResult<FileStatus> status_of(const std::filesystem::path& name) const;

private:
    UniqueFd fd_;
};

// The folders of a run's files, each held once, from the start of the run.
class HeldFolders {
public:
    // Holds the folder of every file (the parent of its path). A file that is a link is held
    // as the file it leads to now. A file whose folder or itself is missing stays given but
    // reads as missing (ENOENT), whatever appears at its path later. Any other failure to
    // hold a folder is the error, naming it: "cannot hold the folder <folder>: <reason>".
    [[nodiscard]] static std::expected<HeldFolders, std::string> hold(std::span<const std::filesystem::path> files);

    // Whether the file was among those held (as its path was written then).
    [[nodiscard]] bool holds(const std::filesystem::path& file) const;
    // The file opened through its held folder (HeldFolder::open_file); ENOENT for a file
    // that was missing, EINVAL for one that was never given.
    [[nodiscard]] FsResult<OpenedFile> open(const std::filesystem::path& file) const;
    // The file's status through its held folder; the same errors.
    [[nodiscard]] FsResult<FileStatus> status(const std::filesystem::path& file) const;
    [[nodiscard]] std::size_t folder_count() const { return folders_.size(); }

private:
    struct Place {
        std::size_t folder = 0;  // into folders_; kMissing when the file was not there
        std::filesystem::path name;
    };
    static constexpr std::size_t kMissing = static_cast<std::size_t>(-1);
    [[nodiscard]] const Place* place_of(const std::filesystem::path& file) const;

    std::vector<HeldFolder> folders_;
    std::unordered_map<std::string, Place> places_;  // by the file's path as given
};

}  // namespace folio_harbor::platform::fs
