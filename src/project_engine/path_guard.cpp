/*
 * Decides from a path's text and its place on disk whether a command may use it, and answers with
 * the path or a refusal string. The ensure_ checks start with the text check, so later steps can
 * rely on a non-empty, absolute path without NUL or ".." names. They then resolve links and judge
 * the real location, not just the name given. Helpers hand back a finished GuardResult, which
 * callers return at once, so the first failing rule decides the reason. No state is kept between
 * calls.
 */
#include "project_engine/path_guard.hpp"

#include <cerrno>
#include <optional>
#include <vector>

#include <sys/stat.h>

#include <fmt/format.h>

#include "image_engine/file_classification.hpp"
#include "json/unicode.hpp"
#include "project_engine/path_facts.hpp"

namespace folio_harbor::project_engine::path_guard {
namespace {

std::unexpected<std::string> refuse(std::string_view reason) { return std::unexpected(refusal(reason)); }

std::unexpected<std::string> refuse_with_error(std::string_view reason, int error_number) {
    return std::unexpected(refusal(fmt::format("{}{}", reason, os_error_text(error_number))));
}

// Folds only A to Z, whatever the locale; other bytes, such as those of accented letters, must
// match exactly.
bool ascii_equal_ignoring_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// The extension of a name: the text after its last dot, unless that dot is the first
// character (".albumproj" has none). A name ending in a dot has the empty extension.
std::optional<std::string_view> extension_of(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return name.substr(dot + 1);
}

// Judges the last name of the path. A path without names, such as "/", and a name without an
// extension both fail.
bool extension_allowed(std::string_view path, Extensions allowed) {
    const auto names = path_names(path);
    if (names.empty()) return false;
    const auto extension = extension_of(names.back());
    if (!extension || !json::unicode::is_valid_utf8(*extension)) return false;
    for (const std::string_view entry : allowed) {
        if (ascii_equal_ignoring_case(*extension, entry)) return true;
    }
    return false;
}

// Three outcomes: present (exists, with mode set), missing (exists false, error 0) and failed
// (exists false, error set). The mode means nothing unless exists is true.
struct EntryStatus {
    bool exists = false;
    int error = 0;  // 0, or the errno of a failure other than a missing entry
    mode_t mode = 0;
};

// Without follow_links a link is reported as itself, even when its target is gone. The C call
// stops at the first NUL, so the path must have passed validate_syntax before.
EntryStatus look_at(const std::string& path, bool follow_links) {
    struct stat info {};
    const int rc = follow_links ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
    if (rc == 0) return {true, 0, info.st_mode};
    // ENOENT becomes 0 so that callers can let a missing entry pass while still refusing, for
    // example, a folder they may not search.
    return {false, errno == ENOENT ? 0 : errno, 0};
}

// The resolved path must be UTF-8 and pass the syntax check with `allowed`.
GuardResult recheck_resolved(std::string_view given, const std::string& resolved, Extensions allowed) {
    if (!json::unicode::is_valid_utf8(resolved)) return refuse(reasons::kResolvedNotUtf8);
    // An empty list leaves the extension out of this second check, which is how folders are
    // rechecked. On success the caller gets the given text back, not the resolved one.
    if (auto checked = validate_syntax(resolved, allowed); !checked) return checked;
    return std::string(given);
}

// Joins all names but the last: "a", "b", "c" give "/a/b", and a single name gives "/". Writing i
// + 1 < size() keeps an empty list from wrapping below zero.
std::string parent_of(const std::vector<std::string_view>& names) {
    std::string parent = "/";
    for (std::size_t i = 0; i + 1 < names.size(); ++i) {
        if (i > 0) parent += '/';
        parent.append(names[i]);
    }
    return parent;
}

}  // namespace

std::string refusal(std::string_view reason) { return fmt::format("{}{}", kReplyPrefix, reason); }

// The format string supplies the first dot and the separator the later ones, so the entries
// themselves must have none.
std::string expected_extension_reason(Extensions allowed) {
    std::string joined;
    for (std::size_t i = 0; i < allowed.size(); ++i) {
        if (i > 0) joined += " / .";
        joined.append(allowed[i]);
    }
    return fmt::format("expected a .{} file", joined);
}

// The order matters: the blank check comes first so that front() has a character to read. Trimming
// serves that test only; " /a" is refused as not absolute, and trailing spaces stay in the
// returned path.
GuardResult validate_syntax(std::string_view path, Extensions allowed) {
    if (json::unicode::trim_white_space(path).empty()) return refuse(reasons::kEmptyPath);
    if (path.find('\0') != std::string_view::npos) return refuse(reasons::kContainsNul);
    if (path.front() != '/') return refuse(reasons::kNotAbsolute);
    if (has_parent_reference(path)) return refuse(reasons::kParentReference);
    if (!allowed.empty() && !extension_allowed(path, allowed)) return refuse(expected_extension_reason(allowed));
    return std::string(path);
}

GuardResult validate_resolved(std::string_view raw_path) {
    if (!json::unicode::is_valid_utf8(raw_path)) return refuse(reasons::kResolvedNotUtf8);
    return validate_syntax(raw_path);
}

GuardResult ensure_allowed_path(std::string_view path, Extensions allowed) {
    if (auto checked = validate_syntax(path, allowed); !checked) return checked;
    const std::string given(path);

    // Looks at the entry itself, since following a link here would hide it from the symlink test
    // below.
    const EntryStatus target = look_at(given, false);
    if (target.error != 0) return refuse_with_error(reasons::kNotAccessible, target.error);
    if (target.exists) {
        if (S_ISDIR(target.mode)) return refuse(reasons::kWriteTargetDirectory);
        if (S_ISLNK(target.mode)) return refuse(reasons::kWriteTargetSymlink);
        // A FIFO or device would block or be written through by the command's own open.
        if (!S_ISREG(target.mode)) return refuse(reasons::kWriteTargetNotRegular);
    }

    // The target may not exist yet, so only its folder is resolved and the name is put back
    // afterwards.
    const auto names = path_names(path);
    if (names.empty()) return refuse(reasons::kNoParent);
    auto parent = canonicalize(parent_of(names));
    if (!parent) {
        if (parent.error() == ENOENT) return given;
        return refuse_with_error(reasons::kParentNotAccessible, parent.error());
    }
    const std::string_view name = names.back();
    if (name == "..") return refuse(reasons::kNoFileName);

    // With "/link" leading to "/data", "/link/a.pdf" is rechecked as "/data/a.pdf". The slash test
    // keeps a file directly under the root from becoming "//a.pdf".
    std::string joined = *parent;
    if (joined.back() != '/') joined += '/';
    joined.append(name);
    return recheck_resolved(path, joined, allowed);
}

GuardResult ensure_allowed_read_path(std::string_view path, Extensions allowed) {
    if (auto checked = validate_syntax(path, allowed); !checked) return checked;
    auto resolved = canonicalize(path);
    if (!resolved) {
        if (resolved.error() == ENOENT) return std::string(path);
        return refuse_with_error(reasons::kNotAccessible, resolved.error());
    }
    const EntryStatus entry = look_at(*resolved, true);
    // A failed look counts as not a file too; its error number is not reported.
    if (!entry.exists || !S_ISREG(entry.mode)) return refuse(reasons::kNotAFile);
    return recheck_resolved(path, *resolved, allowed);
}

// Like ensure_allowed_read_path but without the test for a regular file, so a folder whose name
// carries an allowed extension passes.
GuardResult ensure_allowed_read_entry(std::string_view path, Extensions allowed) {
    if (auto checked = validate_syntax(path, allowed); !checked) return checked;
    auto resolved = canonicalize(path);
    if (!resolved) {
        if (resolved.error() == ENOENT) return std::string(path);
        return refuse_with_error(reasons::kNotAccessible, resolved.error());
    }
    return recheck_resolved(path, *resolved, allowed);
}

// A photo that exists is judged by its resolved name alone: a link without an image extension
// passes if its target has a supported name, and the reverse is refused. The given name counts
// only when nothing is there.
GuardResult ensure_image_read_path(std::string_view path) {
    if (auto checked = validate_syntax(path); !checked) return checked;
    auto resolved = canonicalize(path);
    if (!resolved) {
        if (resolved.error() != ENOENT) return refuse_with_error(reasons::kAssetNotAccessible, resolved.error());
        if (!image_engine::is_image_name(path)) return refuse(reasons::kNotSupportedImage);
        return std::string(path);
    }
    const EntryStatus entry = look_at(*resolved, true);
    if (!entry.exists || !S_ISREG(entry.mode)) return refuse(reasons::kAssetNotAFile);
    if (!image_engine::is_image_name(*resolved)) return refuse(reasons::kNotSupportedImage);
    return std::string(path);
}

GuardResult ensure_allowed_directory(std::string_view path) {
    if (auto checked = validate_syntax(path); !checked) return checked;
    auto resolved = canonicalize(path);
    if (resolved) {
        const EntryStatus entry = look_at(*resolved, true);
        if (!entry.exists || !S_ISDIR(entry.mode)) return refuse(reasons::kOutputNotDirectory);
        if (auto checked = validate_resolved(*resolved); !checked) return checked;
        return std::string(path);
    }
    if (resolved.error() != ENOENT) return refuse_with_error(reasons::kNotAccessible, resolved.error());

    // Missing: climb to the nearest existing ancestor and check the path rebuilt on it.
    auto names = path_names(path);
    std::vector<std::string_view> missing;
    // For "/a/b/c" where only "/a" exists and leads to "/data", missing collects "c", then "b",
    // and the rebuilt path is "/data/b/c". The last round tries "/" itself.
    while (!names.empty()) {
        missing.push_back(names.back());
        names.pop_back();
        std::string ancestor = "/";
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (i > 0) ancestor += '/';
            ancestor.append(names[i]);
        }
        auto found = canonicalize(ancestor);
        if (!found) {
            // Only ENOENT lets the climb go on; another error, such as denied access, ends it with
            // a refusal.
            if (found.error() == ENOENT) continue;
            return refuse_with_error(reasons::kNotAccessible, found.error());
        }
        std::string rebuilt = *found;
        // Names were collected deepest first, so they are walked backwards to restore their order.
        for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
            if (rebuilt.back() != '/') rebuilt += '/';
            rebuilt.append(*it);
        }
        if (auto checked = validate_resolved(rebuilt); !checked) return checked;
        return std::string(path);
    }
    return std::string(path);
}

GuardResult ensure_allowed_input_path(std::string_view path) {
    if (auto checked = validate_syntax(path); !checked) return checked;
    auto resolved = canonicalize(path);
    // Unlike the checks for reading single files, a missing path is refused here, because an
    // import needs something to read.
    if (!resolved) return refuse_with_error(reasons::kInputNotAccessible, resolved.error());
    const EntryStatus entry = look_at(*resolved, true);
    // A folder needs no extension, while a file must have a supported image name after its links
    // are resolved.
    if (entry.exists && S_ISDIR(entry.mode)) return recheck_resolved(path, *resolved, extensions::kNone);
    if (entry.exists && S_ISREG(entry.mode)) {
        if (!image_engine::is_image_name(*resolved)) return refuse(reasons::kNotSupportedImage);
        return std::string(path);
    }
    return refuse(reasons::kInputNeitherFileNorDirectory);
}

// A missing folder is refused with the system's text, and anything that resolves to something else
// gets its own reason.
GuardResult ensure_allowed_read_directory(std::string_view path) {
    if (auto checked = validate_syntax(path); !checked) return checked;
    auto resolved = canonicalize(path);
    if (!resolved) return refuse_with_error(reasons::kInputDirectoryNotAccessible, resolved.error());
    const EntryStatus entry = look_at(*resolved, true);
    if (entry.exists && S_ISDIR(entry.mode)) return recheck_resolved(path, *resolved, extensions::kNone);
    return refuse(reasons::kInputNotDirectory);
}

}  // namespace folio_harbor::project_engine::path_guard
