#include "path_guard/path_guard.hpp"

#include <cerrno>
#include <optional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "path_guard/guard_access.hpp"
#include "path_guard/path_facts.hpp"
#include "text/ascii_case.hpp"
#include "text/utf8.hpp"
#include "text/white_space.hpp"

namespace folio_harbor::path_guard {
namespace {

using platform::fs::UniqueFd;

std::unexpected<GuardError> refuse(Reason reason) { return std::unexpected(GuardError::refused(reason)); }

std::unexpected<GuardError> refuse(Reason reason, int error_number) {
    return std::unexpected(GuardError::system(reason, error_number));
}

// The extension of a name: the text after its last dot, unless that dot is the first
// character (".albumproj" has none). A name ending in a dot has the empty extension.
std::optional<std::string_view> extension_of(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return name.substr(dot + 1);
}

bool extension_allowed(std::string_view path, Extensions allowed) {
    const auto names = path_names(path);
    if (names.empty()) return false;
    const auto extension = extension_of(names.back());
    if (!extension || !text::is_valid_utf8(*extension)) return false;
    for (const std::string_view entry : allowed) {
        if (text::equals_ignoring_ascii_case(*extension, entry)) return true;
    }
    return false;
}

// "albumproj", "jpg / .jpeg / .jpe": what follows "expected a ." in the refusal.
std::string expected_extension_text(Extensions allowed) {
    std::string joined;
    for (std::size_t i = 0; i < allowed.size(); ++i) {
        if (i > 0) joined += " / .";
        joined.append(allowed[i]);
    }
    return joined;
}

// "/" followed by the names joined with "/".
std::string joined_path(std::span<const std::string_view> names) {
    std::string path = "/";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) path += '/';
        path.append(names[i]);
    }
    return path;
}

std::string child_path(const std::string& folder, std::string_view name) {
    std::string path = folder;
    if (path.empty() || path.back() != '/') path += '/';
    path.append(name);
    return path;
}

// A folder, following links on the way as path resolution does. Opened for reading, so the
// writers can flush it after a rename; a folder that may be searched but not read is held
// as a path only.
std::expected<UniqueFd, int> open_folder(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == EACCES) fd = ::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(errno);
    return UniqueFd(fd);
}

// The entry itself, a link included, through its folder.
std::expected<UniqueFd, int> open_entry(int folder, const std::string& name) {
    const int fd = ::openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::unexpected(errno);
    return UniqueFd(fd);
}

// The path of a held folder as the kernel knows it now.
std::expected<std::string, int> folder_path(int fd) {
    const std::string link = fmt::format("/proc/self/fd/{}", fd);
    std::string buffer(256, '\0');
    for (;;) {
        const ssize_t n = ::readlink(link.c_str(), buffer.data(), buffer.size());
        if (n < 0) return std::unexpected(errno);
        if (static_cast<std::size_t>(n) < buffer.size()) {
            buffer.resize(static_cast<std::size_t>(n));
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

// An existing entry, held through its folder: what the checks look at.
struct Found {
    UniqueFd folder;
    std::string name;
    UniqueFd entry;
    mode_t mode = 0;
    std::string resolved;  // the held folder's path joined with the name
};

// Opens the folder of an absolute path and its last name without following it; "/" is
// held as "." of itself. The errno of the first failure.
std::expected<Found, int> hold_existing(std::string_view path) {
    const auto names = path_names(path);
    Found found;
    auto folder = names.empty() ? open_folder("/") : open_folder(joined_path(std::span(names).first(names.size() - 1)));
    if (!folder) return std::unexpected(folder.error());
    found.folder = std::move(*folder);
    found.name = names.empty() ? std::string(".") : std::string(names.back());
    auto entry = open_entry(found.folder.get(), found.name);
    if (!entry) return std::unexpected(entry.error());
    found.entry = std::move(*entry);
    struct stat info {};
    if (::fstat(found.entry.get(), &info) != 0) return std::unexpected(errno);
    found.mode = info.st_mode;
    auto folder_text = folder_path(found.folder.get());
    if (!folder_text) return std::unexpected(folder_text.error());
    found.resolved = names.empty() ? *folder_text : child_path(*folder_text, found.name);
    return found;
}

GuardedPath guarded(std::string_view given, Found found) {
    return GuardAccess::make(std::string(given), std::move(found.resolved), std::move(found.folder), {},
                             std::move(found.name), std::move(found.entry));
}

// The deepest existing folder among the parents of the last of `names`, opened, with the
// names of the folders below it that are missing. The errno of a failure other than a
// missing folder.
struct Nearest {
    UniqueFd folder;
    std::vector<std::string> missing;
    std::string folder_text;
};

std::expected<Nearest, int> hold_nearest(std::span<const std::string_view> names) {
    for (std::size_t depth = names.size(); depth-- > 0;) {
        auto folder = open_folder(joined_path(names.first(depth)));
        if (!folder) {
            if (folder.error() == ENOENT) continue;
            return std::unexpected(folder.error());
        }
        auto text = folder_path(folder->get());
        if (!text) return std::unexpected(text.error());
        Nearest nearest{std::move(*folder), {}, std::move(*text)};
        for (std::size_t i = depth; i + 1 < names.size(); ++i) nearest.missing.emplace_back(names[i]);
        return nearest;
    }
    return std::unexpected(ENOENT);
}

// A missing entry: held through the nearest folder that exists (or nothing, when none
// could be opened). Its resolved path is the parent's with the name when the parent
// exists, else the path as given.
GuardedPath missing_entry(std::string_view given) {
    const auto names = path_names(given);
    const std::string name = names.empty() ? std::string(".") : std::string(names.back());
    std::expected<Nearest, int> nearest = std::unexpected(ENOENT);
    if (!names.empty()) nearest = hold_nearest(names);
    if (!nearest) return GuardAccess::make(std::string(given), std::string(given), UniqueFd(), {}, name, UniqueFd());
    std::string resolved = nearest->missing.empty() ? child_path(nearest->folder_text, name) : std::string(given);
    return GuardAccess::make(std::string(given), std::move(resolved), std::move(nearest->folder),
                             std::move(nearest->missing), name, UniqueFd());
}

// The resolved path must be UTF-8 and pass the syntax check with `allowed`.
TextCheck recheck_resolved(const std::string& resolved, Extensions allowed) {
    if (!text::is_valid_utf8(resolved)) return refuse(Reason::ResolvedNotUtf8);
    return validate_syntax(resolved, allowed);
}

}  // namespace

TextCheck validate_syntax(std::string_view path, Extensions allowed) {
    if (text::trim_white_space(path).empty()) return refuse(Reason::EmptyPath);
    if (path.find('\0') != std::string_view::npos) return refuse(Reason::ContainsNul);
    if (path.front() != '/') return refuse(Reason::NotAbsolute);
    if (has_parent_reference(path)) return refuse(Reason::ParentReference);
    if (!allowed.empty() && !extension_allowed(path, allowed)) {
        return std::unexpected(GuardError::wrong_extension(expected_extension_text(allowed)));
    }
    return {};
}

TextCheck validate_resolved(std::string_view raw_path) {
    if (!text::is_valid_utf8(raw_path)) return refuse(Reason::ResolvedNotUtf8);
    return validate_syntax(raw_path);
}

GuardResult ensure_allowed_path(std::string_view path, Extensions allowed) {
    if (auto checked = validate_syntax(path, allowed); !checked) return std::unexpected(checked.error());
    const auto names = path_names(path);
    // "/" itself.
    if (names.empty()) return refuse(Reason::WriteTargetDirectory);
    const std::string name(names.back());

    auto folder = open_folder(joined_path(std::span(names).first(names.size() - 1)));
    if (!folder) {
        if (folder.error() != ENOENT) return refuse(Reason::NotAccessible, folder.error());
        // A folder on the way is missing, so the target is too; the write itself fails.
        return missing_entry(path);
    }
    UniqueFd file;
    if (auto entry = open_entry(folder->get(), name)) {
        struct stat info {};
        if (::fstat(entry->get(), &info) != 0) return refuse(Reason::NotAccessible, errno);
        if (S_ISDIR(info.st_mode)) return refuse(Reason::WriteTargetDirectory);
        if (S_ISLNK(info.st_mode)) return refuse(Reason::WriteTargetSymlink);
        // A FIFO or device would block or be written through by the command's own open.
        if (!S_ISREG(info.st_mode)) return refuse(Reason::WriteTargetNotRegular);
        file = std::move(*entry);
    } else if (entry.error() != ENOENT) {
        return refuse(Reason::NotAccessible, entry.error());
    }
    auto folder_text = folder_path(folder->get());
    if (!folder_text) return refuse(Reason::ParentNotAccessible, folder_text.error());
    std::string resolved = child_path(*folder_text, name);
    if (auto checked = recheck_resolved(resolved, allowed); !checked) return std::unexpected(checked.error());
    return GuardAccess::make(std::string(path), std::move(resolved), std::move(*folder), {}, name, std::move(file));
}

GuardResult ensure_allowed_read_path(std::string_view path, Extensions allowed) {
    if (auto checked = validate_syntax(path, allowed); !checked) return std::unexpected(checked.error());
    auto resolved = canonicalize(path);
    if (!resolved) {
        if (resolved.error() == ENOENT) return missing_entry(path);
        return refuse(Reason::NotAccessible, resolved.error());
    }
    auto found = hold_existing(*resolved);
    if (!found || !S_ISREG(found->mode)) return refuse(Reason::NotAFile);
    if (auto checked = recheck_resolved(found->resolved, allowed); !checked) return std::unexpected(checked.error());
    return guarded(path, std::move(*found));
}

GuardResult ensure_allowed_read_entry(std::string_view path, Extensions allowed) {
    if (auto checked = validate_syntax(path, allowed); !checked) return std::unexpected(checked.error());
    auto resolved = canonicalize(path);
    if (!resolved) {
        if (resolved.error() == ENOENT) return missing_entry(path);
        return refuse(Reason::NotAccessible, resolved.error());
    }
    auto found = hold_existing(*resolved);
    if (!found) return refuse(Reason::NotAccessible, found.error());
    // Resolved a moment ago, a link now: swapped meanwhile.
    if (S_ISLNK(found->mode)) return refuse(Reason::NotAccessible, ELOOP);
    if (auto checked = recheck_resolved(found->resolved, allowed); !checked) return std::unexpected(checked.error());
    return guarded(path, std::move(*found));
}

GuardResult ensure_image_read_path(std::string_view path, ImageNameTest is_image_name) {
    if (auto checked = validate_syntax(path); !checked) return std::unexpected(checked.error());
    auto resolved = canonicalize(path);
    if (!resolved) {
        if (resolved.error() != ENOENT) return refuse(Reason::AssetNotAccessible, resolved.error());
        if (!is_image_name(path)) return refuse(Reason::NotSupportedImage);
        return missing_entry(path);
    }
    auto found = hold_existing(*resolved);
    if (!found || !S_ISREG(found->mode)) return refuse(Reason::AssetNotAFile);
    if (!is_image_name(found->resolved)) return refuse(Reason::NotSupportedImage);
    return guarded(path, std::move(*found));
}

GuardResult ensure_allowed_directory(std::string_view path) {
    if (auto checked = validate_syntax(path); !checked) return std::unexpected(checked.error());
    auto resolved = canonicalize(path);
    if (resolved) {
        auto found = hold_existing(*resolved);
        if (!found || !S_ISDIR(found->mode)) return refuse(Reason::OutputNotDirectory);
        if (auto checked = validate_resolved(found->resolved); !checked) return std::unexpected(checked.error());
        return guarded(path, std::move(*found));
    }
    if (resolved.error() != ENOENT) return refuse(Reason::NotAccessible, resolved.error());

    // Missing: the nearest existing ancestor is held, and the path rebuilt on it checked.
    const auto names = path_names(path);
    auto nearest = hold_nearest(names);
    if (!nearest) return refuse(Reason::NotAccessible, nearest.error());
    std::string rebuilt = nearest->folder_text;
    for (const std::string& folder : nearest->missing) rebuilt = child_path(rebuilt, folder);
    rebuilt = child_path(rebuilt, names.back());
    if (auto checked = validate_resolved(rebuilt); !checked) return std::unexpected(checked.error());
    return GuardAccess::make(std::string(path), std::move(rebuilt), std::move(nearest->folder),
                             std::move(nearest->missing), std::string(names.back()), UniqueFd());
}

GuardResult ensure_allowed_input_path(std::string_view path, ImageNameTest is_image_name) {
    if (auto checked = validate_syntax(path); !checked) return std::unexpected(checked.error());
    auto resolved = canonicalize(path);
    if (!resolved) return refuse(Reason::InputNotAccessible, resolved.error());
    auto found = hold_existing(*resolved);
    if (found && S_ISDIR(found->mode)) {
        if (auto checked = recheck_resolved(found->resolved, extensions::kNone); !checked) {
            return std::unexpected(checked.error());
        }
        return guarded(path, std::move(*found));
    }
    if (found && S_ISREG(found->mode)) {
        if (!is_image_name(found->resolved)) return refuse(Reason::NotSupportedImage);
        return guarded(path, std::move(*found));
    }
    return refuse(Reason::InputNeitherFileNorDirectory);
}

GuardResult ensure_allowed_read_directory(std::string_view path) {
    if (auto checked = validate_syntax(path); !checked) return std::unexpected(checked.error());
    auto resolved = canonicalize(path);
    if (!resolved) return refuse(Reason::InputDirectoryNotAccessible, resolved.error());
    auto found = hold_existing(*resolved);
    if (!found || !S_ISDIR(found->mode)) return refuse(Reason::InputNotDirectory);
    if (auto checked = recheck_resolved(found->resolved, extensions::kNone); !checked) {
        return std::unexpected(checked.error());
    }
    return guarded(path, std::move(*found));
}

}  // namespace folio_harbor::path_guard
