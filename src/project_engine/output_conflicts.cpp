/*
 * Tells which output names are already taken in a folder and finds or makes a subfolder where none
 * of them is. plain_name admits a name only if it is a single folder entry, and names_in does the
 * lookup for both existing_names and prepare_subfolder. Lookups go through folder descriptors
 * instead of path text. Nothing is created on disk until a candidate has been chosen.
 */
#include "project_engine/output_conflicts.hpp"

#include <cerrno>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include "path_guard/path_facts.hpp"
#include "platform/fs/target_path.hpp"
#include "text/quote.hpp"

namespace folio_harbor::project_engine::output_conflicts {

namespace fs = std::filesystem;

// NoFreeSubfolder leaves the switch and shares the last return with any value outside the
// enumeration.
std::string_view OutputError::code() const {
    switch (kind) {
        case Kind::BadName: return "output_conflicts.bad_name";
        case Kind::CreateFailed: return "output_conflicts.create";
        case Kind::NoFreeSubfolder: break;
    }
    return "output_conflicts.no_free_subfolder";
}

// On success the result views the caller's characters, so it lives no longer than they do.
std::expected<std::string_view, OutputError> plain_name(std::string_view name) {
    // The explicit length 3 is needed: without it the view would end at the NUL and not search for
    // it.
    const bool bad = name.empty() || name == "." || name == ".." ||
                     name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos;
    if (bad) return std::unexpected(OutputError{OutputError::Kind::BadName, text::quoted_for_message(name)});
    return name;
}

namespace {

// The names that exist in the folder behind `folder_fd` (-1: a missing folder, holding none).
std::expected<std::vector<std::string>, OutputError> names_in(int folder_fd, std::span<const std::string> names) {
    std::vector<std::string> found;
    for (const std::string& name : names) {
        // Names are checked even when the folder is missing, so a bad name is an error in either
        // case.
        if (auto checked = plain_name(name); !checked) return std::unexpected(checked.error());
        struct stat info {};
        // Links are not followed, so a dangling link also counts as a taken name.
        if (folder_fd >= 0 && ::fstatat(folder_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
            found.push_back(name);
    }
    return found;
}

}  // namespace

std::expected<std::vector<std::string>, OutputError> existing_names(const path_guard::GuardedPath& folder,
                                                                    std::span<const std::string> names) {
    return names_in(folder.file_fd(), names);
}

std::expected<std::string, OutputError> prepare_subfolder(const path_guard::GuardedPath& folder, std::string_view base,
                                                          std::span<const std::string> names) {
    if (auto checked = plain_name(base); !checked) return std::unexpected(checked.error());
    // The base is cut once so that the last candidate fits a folder entry too, and every
    // candidate shares it.
    const std::string last = fmt::format("-{}", kMaxSubfolderCandidates);
    // The suffix is added for fitting and then cut off again, leaving the shared stem. If the
    // limit were 99, "Prints" would be fitted as "Prints-99" and come back as "Prints".
    std::string fitted = platform::fs::fitted_name(base, last);
    fitted.resize(fitted.size() - last.size());
    // Shortening can change the name, so the stem is checked again.
    if (auto checked = plain_name(fitted); !checked) return std::unexpected(checked.error());
    const int folder_fd = folder.file_fd();
    for (int n = 1; n <= kMaxSubfolderCandidates; ++n) {
        const std::string name = n == 1 ? fitted : fmt::format("{}-{}", fitted, n);
        // A candidate is looked at as stat sees it: a link to a folder counts as that folder.
        platform::fs::UniqueFd candidate;
        struct stat info {};
        if (folder_fd >= 0 && ::fstatat(folder_fd, name.c_str(), &info, 0) == 0) {
            // Something other than a folder holds this name, so the next number is tried.
            if (!S_ISDIR(info.st_mode)) continue;
            candidate.reset(::openat(folder_fd, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        }
        auto clashes = names_in(candidate.get(), names);
        if (!clashes) return std::unexpected(clashes.error());
        // An existing folder is reused when it holds none of the names. If "Prints" has a clash
        // and "Prints-2" has none, "Prints-2" is taken whether or not it exists yet.
        if (!clashes->empty()) continue;
        const auto failed = [](const std::string& text) {
            return std::unexpected(OutputError{OutputError::Kind::CreateFailed, text});
        };
        // The parent may be missing until now, so from here on its new descriptor is used, not
        // folder_fd.
        auto made = folder.make_folder();
        if (!made) return failed(made.error().message());
        if (::mkdirat(made->get(), name.c_str(), 0777) != 0) {
            // errno is saved at once, before another call can overwrite it. EEXIST is expected
            // when an existing folder was chosen, and is accepted as long as the name leads to a
            // directory.
            const int error = errno;
            if (error != EEXIST) return failed(path_guard::os_error_text(error));
            if (::fstatat(made->get(), name.c_str(), &info, 0) != 0 || !S_ISDIR(info.st_mode)) {
                return failed(path_guard::os_error_text(EEXIST));
            }
        }
        return (fs::path(folder.text()) / name).string();
    }
    // Reached when each candidate was a non-folder or held at least one of the names.
    return std::unexpected(OutputError{OutputError::Kind::NoFreeSubfolder, {}});
}

}  // namespace folio_harbor::project_engine::output_conflicts
