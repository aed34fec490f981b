/*
 * Keeps folders open by descriptor so that later look-ups go to the folder that was opened, even
 * if its path is renamed or re-pointed meanwhile. HeldFolder wraps one such descriptor and
 * resolves names relative to it without following links. HeldFolders::hold runs first over a list
 * of files, opens each distinct folder once and records for each file a place: a folder index and
 * a name. open and status then only look that place up and pass the work to the folder.
 */
#include "platform/fs/held_folder.hpp"

#include <fcntl.h>

#include <fmt/format.h>

#include "platform/fs/file_system.hpp"
#include "text/utf8.hpp"

namespace folio_harbor::platform::fs {

namespace stdfs = std::filesystem;

namespace {

// parent_path() of a bare name such as "a.jpg" is empty, and opening an empty path fails with
// ENOENT; "." names the same folder.
stdfs::path or_here(const stdfs::path& path) { return path.empty() ? stdfs::path(".") : path; }

}  // namespace

std::optional<FolderIdentity> folder_identity(const stdfs::path& folder) {
    const auto status = default_file_system().status(or_here(folder), FollowLinks::Yes);
    if (!status || status->type != FileType::Directory) return std::nullopt;
    return FolderIdentity{status->device, status->inode};
}

FsResult<HeldFolder> HeldFolder::open_folder(const stdfs::path& path) {
    FileSystem& file_system = default_file_system();
    // O_DIRECTORY makes a path that is not a folder fail with ENOTDIR, which hold treats as a
    // missing folder.
    auto opened = file_system.open(or_here(path), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (!opened) return std::unexpected(FsError::system(opened.error()));
    HeldFolder folder;
    // The descriptor gets its owner before the checks, so the early return below does not leak it.
    folder.fd_.reset(*opened);
    // The path may have been re-pointed between its look-up and the open: it must still
    // name the folder now held.
    const auto held = file_system.status_of(folder.fd());
    const auto named = file_system.status(or_here(path), FollowLinks::Yes);
    // Device and inode are compared together because an inode number is unique only within one
    // file system.
    if (!held || !named || held->device != named->device || held->inode != named->inode)
        return std::unexpected(FsError::other("the folder changed while it was being opened"));
    return folder;
}

std::expected<HeldFolder, std::string> HeldFolder::open(const stdfs::path& path) {
    auto folder = open_folder(path);
    if (!folder) return std::unexpected(folder.error().message());
    return std::move(*folder);
}

// The /proc entry leads to the open folder itself, whatever its name is now. It is good only in
// this process and while the descriptor stays open, as the number can be reused afterwards.
stdfs::path HeldFolder::path() const { return stdfs::path(fmt::format("/proc/self/fd/{}", fd_.get())); }

std::optional<FolderIdentity> HeldFolder::identity() const {
    const auto status = default_file_system().status_of(fd_.get());
    if (!status) return std::nullopt;
    return FolderIdentity{status->device, status->inode};
}

FsResult<OpenedFile> HeldFolder::open_file(const stdfs::path& name) const {
    return open_regular_file_at(fd_.get(), name, FollowLinks::No);
}

FsResult<FileStatus> HeldFolder::status_of(const stdfs::path& name) const {
    auto status = default_file_system().status_at(fd_.get(), name, FollowLinks::No);
    if (!status) return std::unexpected(FsError::system(status.error()));
    return *status;
}

// Files whose folder is missing do not fail the call; they get a place with kMissing. Another
// failure to open a folder, such as EACCES or EMFILE, ends it with an error.
std::expected<HeldFolders, std::string> HeldFolders::hold(std::span<const stdfs::path> files) {
    HeldFolders held;
    std::unordered_map<std::string, std::size_t> by_folder;
    // The held folder of a path, kMissing when it is not there (or is no folder).
    const auto folder_at = [&](const stdfs::path& folder) -> std::expected<std::size_t, std::string> {
        // Normalising lets different spellings share one descriptor: "a/./b" and "a//b" both
        // become "a/b".
        const stdfs::path normal = or_here(folder).lexically_normal();
        if (const auto found = by_folder.find(normal.native()); found != by_folder.end()) return found->second;
        auto opened = HeldFolder::open_folder(normal);
        std::size_t index = kMissing;
        if (opened) {
            index = held.folders_.size();
            held.folders_.push_back(std::move(*opened));
        } else if (!opened.error().is_not_found() && opened.error().error_number() != ENOTDIR) {
            // The run stops here: the folders held so far go first, so that running out of
            // descriptors leaves some for what follows.
            held.folders_.clear();
            return std::unexpected(fmt::format("cannot hold the folder {}: {}", text::utf8_lossy(normal.native()),
                                               opened.error().message()));
        }
        // Missing folders are remembered too, so every file of one folder gets the same answer
        // even if the folder appears during the run.
        by_folder.emplace(normal.native(), index);
        return index;
    };
    // Where a file is read from: its folder and name, or the file a link leads to.
    const auto place_of = [&](const stdfs::path& file) -> std::expected<Place, std::string> {
        stdfs::path path = file;
        // Two rounds cover one link. If "photos/a.jpg" is the first file and links to
        // "/data/b.jpg", round 0 holds "photos" as folder 0 and resolves the link, and round 1
        // holds "/data" as folder 1 and returns {1, "b.jpg"}. canonical resolves a whole chain at
        // once, so an entry that is still a link in round 1 ends as kMissing.
        for (int hop = 0; hop < 2; ++hop) {
            const stdfs::path name = path.filename();
            // A path such as "photos/" or ".." has no plain last name to look up inside a held
            // folder.
            if (name.empty() || name == "." || name == "..") break;
            auto folder = folder_at(path.parent_path());
            if (!folder) return std::unexpected(std::move(folder.error()));
            if (*folder == kMissing) break;
            const auto status = held.folders_[*folder].status_of(name);
            // A failed status still yields a place, so a later open or status meets the real
            // error, or finds the file if it has appeared by then.
            if (!status || status->type != FileType::Symlink) return Place{*folder, name};
            // A link is followed once, now: the file it leads to is the one held.
            std::error_code error;
            path = stdfs::canonical(held.folders_[*folder].entry(name.native()), error);
            if (error) break;
        }
        return Place{kMissing, {}};
    };
    for (const stdfs::path& file : files) {
        // A path listed twice keeps its first place.
        if (held.places_.contains(file.native())) continue;
        auto place = place_of(file);
        if (!place) return std::unexpected(std::move(place.error()));
        held.places_.emplace(file.native(), std::move(*place));
    }
    return held;
}

// The key is the path exactly as it was given to hold: a file held as "a/b" is not found as
// "a/./b".
const HeldFolders::Place* HeldFolders::place_of(const stdfs::path& file) const {
    const auto found = places_.find(file.native());
    return found == places_.end() ? nullptr : &found->second;
}

bool HeldFolders::holds(const stdfs::path& file) const { return place_of(file) != nullptr; }

FsResult<OpenedFile> HeldFolders::open(const stdfs::path& file) const {
    const Place* place = place_of(file);
    // EINVAL marks a path that was never given to hold, while ENOENT marks one that was given but
    // could not be placed.
    if (place == nullptr) return std::unexpected(FsError::system(EINVAL));
    if (place->folder == kMissing) return std::unexpected(FsError::system(ENOENT));
    return folders_[place->folder].open_file(place->name);
}

FsResult<FileStatus> HeldFolders::status(const stdfs::path& file) const {
    const Place* place = place_of(file);
    if (place == nullptr) return std::unexpected(FsError::system(EINVAL));
    if (place->folder == kMissing) return std::unexpected(FsError::system(ENOENT));
    return folders_[place->folder].status_of(place->name);
}

}  // namespace folio_harbor::platform::fs
