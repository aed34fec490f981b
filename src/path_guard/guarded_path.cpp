/*
 * Works on a checked entry through the descriptors taken at the check, not by walking its path
 * again. Calls by name start at the held folder and refuse a link as the final name, while
 * reopen() goes through the entry's own descriptor. When folders were missing at the check,
 * status() and open() on this object keep failing with ENOENT even after make_folder() has run,
 * because the list of missing names is never changed; the descriptor make_folder() returns is the
 * way on.
 */
#include "path_guard/guarded_path.hpp"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "path_guard/guard_access.hpp"

namespace folio_harbor::path_guard {

namespace fs = platform::fs;

namespace {

// A negative descriptor gives an empty UniqueFd as a success, so sibling() also works on a path
// that holds no folder. Otherwise the copy has an owner of its own and can outlive the original.
fs::FsResult<fs::UniqueFd> duplicate(int fd) {
    if (fd < 0) return fs::UniqueFd();
    const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (copy < 0) return std::unexpected(fs::FsError::system(errno));
    return fs::UniqueFd(copy);
}

fs::FsResult<fs::UniqueFd> open_at(int dir, const std::string& name, int flags, mode_t mode) {
    for (;;) {
        const int fd = ::openat(dir, name.c_str(), flags, mode);
        if (fd >= 0) return fs::UniqueFd(fd);
        if (errno != EINTR) return std::unexpected(fs::FsError::system(errno));
    }
}

// A slash or ".." would let a lookup leave the held folder, and a NUL would cut the name short at
// c_str().
bool is_plain_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

}  // namespace

fs::FsResult<struct stat> GuardedPath::status() const {
    // With missing folders, the name does not belong directly in the held one: for held /a,
    // missing b and name c, the call below would look at /a/c instead of /a/b/c.
    if (!folder_exists()) return std::unexpected(fs::FsError::system(ENOENT));
    struct stat info {};
    if (::fstatat(dir_.get(), name_.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return std::unexpected(fs::FsError::system(errno));
    }
    return info;
}

fs::FsResult<fs::UniqueFd> GuardedPath::open(int flags, mode_t mode) const {
    if (!folder_exists()) return std::unexpected(fs::FsError::system(ENOENT));
    return open_at(dir_.get(), name_, flags | O_NOFOLLOW | O_CLOEXEC, mode);
}

fs::FsResult<fs::UniqueFd> GuardedPath::reopen(int flags) const {
    if (!file_.valid()) return std::unexpected(fs::FsError::system(ENOENT));
    // The descriptor's entry in /proc is a link to the file it holds, whatever its name
    // holds now; it must be followed, so no O_NOFOLLOW here.
    return open_at(AT_FDCWD, fmt::format("/proc/self/fd/{}", file_.get()), flags | O_CLOEXEC, 0);
}

fs::FsResult<GuardedPath> GuardedPath::sibling(std::string_view name) const {
    if (!is_plain_name(name)) return std::unexpected(fs::FsError::other(fmt::format("not a plain name: {}", name)));
    auto dir = duplicate(dir_.get());
    if (!dir) return std::unexpected(dir.error());
    const auto slash = resolved_.rfind('/');
    // With resolved "/a/b.txt" and name "b.lock", the slash is at 2, the kept part is "/a/" and
    // the result is "/a/b.lock".
    std::string path =
        slash == std::string::npos ? std::string(name) : resolved_.substr(0, slash + 1) + std::string(name);
    std::string resolved = path;
    // The sibling carries no entry descriptor, so existed() is false and reopen() fails even when
    // a file of that name is on disk.
    return GuardAccess::make(std::move(path), std::move(resolved), std::move(*dir), missing_, std::string(name),
                             fs::UniqueFd());
}

std::string GuardedPath::descriptor_path() const {
    if (!dir_.valid()) return resolved_;
    // The number means something only in this process and while this object keeps the folder open.
    // Descriptor 7, missing b and name c give /proc/self/fd/7/b/c.
    std::string path = fmt::format("/proc/self/fd/{}", dir_.get());
    for (const std::string& folder : missing_) {
        path += '/';
        path += folder;
    }
    path += '/';
    path += name_;
    return path;
}

fs::FsResult<fs::UniqueFd> GuardedPath::make_folder() const {
    if (file_.valid()) {
        struct stat info {};
        if (::fstat(file_.get(), &info) != 0) return std::unexpected(fs::FsError::system(errno));
        if (!S_ISDIR(info.st_mode)) return std::unexpected(fs::FsError::system(ENOTDIR));
        // A duplicate keeps the open mode of the held descriptor, so one held as O_PATH serves the
        // *at calls but cannot be read.
        return duplicate(file_.get());
    }
    if (!dir_.valid()) return std::unexpected(fs::FsError::system(ENOENT));
    auto current = duplicate(dir_.get());
    if (!current) return current;
    std::vector<std::string> names = missing_;
    names.push_back(name_);
    for (const std::string& name : names) {
        // EEXIST is accepted because the folder may have appeared since the check; the open below
        // then fails if the name is a file or a link. Folders made before a failure stay.
        if (::mkdirat(current->get(), name.c_str(), 0777) != 0 && errno != EEXIST) {
            return std::unexpected(fs::FsError::system(errno));
        }
        auto next = open_at(current->get(), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC, 0);
        if (!next) return next;
        current = std::move(next);
    }
    return current;
}

}  // namespace folio_harbor::path_guard
