/*
 * Decides which folders a document may read photos from and keeps that decision on disk for each
 * project. A path is first canonicalized and then compared as text, against the application's
 * folders, the protected tables and the granted roots. The store reads a project's JSON record,
 * replays its entries through ReadRoots::grant to get the roots that hold today, and writes a new
 * record after a successful grant. Reading for use tolerates a bad file and yields an empty
 * record, while reading for a rewrite reports it. The store keeps no record in memory, so each
 * load goes back to the file.
 */
#include "project_engine/read_roots.hpp"

#include <algorithm>
#include <array>
#include <cerrno>

#include <sys/stat.h>

#include <fmt/format.h>

#include "path_guard/path_facts.hpp"
#include "platform/blake3_hash.hpp"
#include "platform/fs/atomic_write.hpp"
#include "platform/fs/read.hpp"
#include "platform/rfc3339.hpp"
#include "storage/storage_error.hpp"
#include "text/utf8.hpp"

namespace folio_harbor::project_engine::read_roots {

namespace fs = std::filesystem;

// These strings are what the record files contain, so a changed one no longer matches files
// already written. A new enumerator needs its own row here. The table is a local static, built on
// first use, which keeps the returned reference valid.
const json::EnumNames<RootSource>& json_enum(json::Tag<RootSource>) {
    static const json::EnumNames<RootSource> names{"RootSource",
                                                   {
                                                       {RootSource::Dialog, "dialog"},
                                                       {RootSource::DragDrop, "drag_drop"},
                                                       {RootSource::FinderOpen, "finder_open"},
                                                       {RootSource::Approval, "approval"},
                                                       {RootSource::Relink, "relink"},
                                                       {RootSource::Collect, "collect"},
                                                   }};
    return names;
}

const json::Fields<GrantedRoot>& json_record(json::Tag<GrantedRoot>) {
    static const json::Fields<GrantedRoot> fields{
        "GrantedRoot",
        json::field("path", &GrantedRoot::path),
        json::field("source", &GrantedRoot::source),
        json::field("grantedAtIso", &GrantedRoot::granted_at_iso),
    };
    return fields;
}

// An absent version reads as 0, not as the member's own 1. parse_record then sets it to 1 in
// either case, so the 0 does not reach the store's callers.
const json::Fields<RootRecord>& json_record(json::Tag<RootRecord>) {
    static const json::Fields<RootRecord> fields{
        "RootRecord",
        json::field_with_default("version", &RootRecord::version, 0U),
        json::field_with_default("projectId", &RootRecord::project_id),
        json::field_with_default("prompted", &RootRecord::prompted, false),
        json::field_with_default("roots", &RootRecord::roots),
    };
    return fields;
}

RootRecord empty_record(std::string project_id) {
    RootRecord record;
    record.version = 1;
    record.project_id = std::move(project_id);
    return record;
}

// Only Storage carries a detail; the factories of the other kinds leave it empty. The switch has
// no default branch, and the empty return after it serves a value outside the enumeration.
std::string RootError::message() const {
    switch (kind_) {
        case Kind::NotAbsolute: return "a read root must be an absolute path";
        case Kind::Protected: return "a read root must not be a protected system folder";
        case Kind::NotAFolder: return "a read root must be an existing folder";
        case Kind::Storage: return "read root storage error: " + detail_;
    }
    return {};
}

// The values follow the member order of AccessFolders: data, caches, config, home. The first three
// have the same type, so a swapped pair would still compile.
AccessFolders AccessFolders::from(const platform::PlatformPaths& paths) {
    return AccessFolders{paths.app_data_dir(), paths.caches_dir(), paths.app_config_dir(), paths.home_dir()};
}

AccessFolders AccessFolders::from_environment() { return from(platform::PlatformPaths::from_environment()); }

// Both sides are canonicalized because the test compares names: a data folder reached through a
// link would otherwise not match the path's real location.
bool is_app_owned_path(const fs::path& path, const AccessFolders& folders) {
    const fs::path canonical = path_guard::canonical_or_same(path);
    for (const fs::path* folder : {&folders.data, &folders.caches, &folders.config}) {
        // An unset folder names no place, so it can own nothing and is left out of the comparison.
        if (folder->empty()) continue;
        if (path_guard::lies_under(canonical, path_guard::canonical_or_same(*folder))) return true;
    }
    return false;
}

namespace {

// Folders that may not be granted themselves; their subfolders may (a mounted card under
// /media/<user>, a shoot under /tmp).
constexpr std::array<std::string_view, 10> kProtectedExactly{
    "/", "/home", "/media", "/mnt", "/run", "/run/media", "/var", "/opt", "/srv", "/tmp",
};

// Folders that may not be granted, with everything under them.
constexpr std::array<std::string_view, 16> kProtectedTrees{
    "/bin",  "/boot", "/dev", "/etc", "/lib",     "/lib32",   "/lib64",     "/proc",
    "/root", "/sbin", "/sys", "/usr", "/var/lib", "/var/log", "/var/cache", "/var/spool",
};

}  // namespace

// Works on the canonical text, so a link to a protected folder is judged by its target: where /bin
// links to /usr/bin, the /usr tree catches it. The exact table stops only the folder itself. /var
// is refused and /var/log is refused by the tree table, but /var/www matches neither.
bool is_protected_root(const fs::path& path, const AccessFolders& folders) {
    const fs::path canonical = path_guard::canonical_or_same(path);
    const std::string_view text(canonical.native());
    for (const std::string_view folder : kProtectedExactly) {
        if (path_guard::paths_equal(text, folder)) return true;
    }
    for (const std::string_view folder : kProtectedTrees) {
        if (path_guard::lies_under(text, folder)) return true;
    }
    if (!folders.home) return false;
    // The home folder is resolved too, since the path it is compared with already has its links
    // resolved.
    auto home = path_guard::canonicalize(folders.home->native());
    if (!home) return false;
    if (path_guard::paths_equal(text, std::string_view(*home))) return true;
    if (path_guard::lies_under(text, std::string_view(*home))) {
        // The first name below the home folder: a dot folder holds settings and keys.
        const auto names = path_guard::path_names(text);
        const auto home_names = path_guard::path_names(*home);
        // The index home_names.size() picks the first name after the home folder. With home
        // /home/ana (two names), /home/ana/.config/x has .config at index 2 and is refused, while
        // /home/ana/Photos/.raw has Photos there and passes.
        if (names.size() > home_names.size() && names[home_names.size()].starts_with('.')) return true;
    }
    return false;
}

namespace {

// The cut at 32 digits must agree with is_project_id, which accepts exactly that length. A
// different digest, cut or input text would give existing projects new ids, and their record files
// would no longer be found.
std::string id_of_text(std::string_view text) { return platform::blake3_hex(text).substr(0, 32); }

}  // namespace

// Two spellings of an existing project, one of them through a link, give the same id. A path that
// cannot be canonicalized is hashed as given.
std::string project_id(const fs::path& project_path) {
    return id_of_text(path_guard::path_text(path_guard::canonical_or_same(project_path)));
}

// Hashing the guard's own result ties the id to the path that was checked, even if a link on the
// way has changed since.
std::string project_id(const path_guard::GuardedPath& project) {
    return id_of_text(text::utf8_lossy(project.resolved()));
}

// The store checks this before it builds a file name from an id, so text with a slash or a dot
// cannot name a file elsewhere. Upper-case digits are refused as well.
bool is_project_id(std::string_view text) {
    return text.size() == 32 && std::all_of(text.begin(), text.end(),
                                            [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

ReadRoots::ReadRoots() : folders_(AccessFolders::from_environment()) {}

ReadRoots::ReadRoots(AccessFolders folders) : folders_(std::move(folders)) {}

// A comparison of names without any disk access. Callers pass a canonical path, since the roots
// are canonical too.
bool ReadRoots::covered(const fs::path& path) const {
    return std::any_of(roots_.begin(), roots_.end(),
                       [&](const fs::path& root) { return path_guard::lies_under(path, root); });
}

std::expected<fs::path, RootError> ReadRoots::grant(std::string_view path) {
    // The empty test has to come first, because front() on an empty view is undefined.
    if (path.empty() || path.front() != '/') return std::unexpected(RootError::not_absolute());
    if (path_guard::has_parent_reference(path)) return std::unexpected(RootError::not_absolute());
    auto canonical = path_guard::canonicalize(path);
    if (!canonical) {
        // A missing path is reported as "not a folder"; other failures, such as a refused
        // permission, keep the system's text in a Storage error.
        if (canonical.error() == ENOENT) return std::unexpected(RootError::not_a_folder());
        return std::unexpected(RootError::storage(path_guard::os_error_text(canonical.error())));
    }
    struct stat info {};
    if (::stat(canonical->c_str(), &info) != 0) return std::unexpected(RootError::not_a_folder());
    fs::path candidate(*canonical);
    if (S_ISREG(info.st_mode)) {
        // The parent then passes through the same checks as a folder named directly: /tmp/a.jpg
        // becomes /tmp, which is refused as protected.
        candidate = candidate.parent_path();
    } else if (!S_ISDIR(info.st_mode)) {
        return std::unexpected(RootError::not_a_folder());
    }
    // Must come before the protected test. An application data folder such as
    // /home/ana/.local/share/app lies under a dot folder of the home and would be refused there.
    // It succeeds without becoming a root.
    if (is_app_owned_path(candidate, folders_)) return candidate;
    if (is_protected_root(candidate, folders_)) return std::unexpected(RootError::protected_root());
    if (covered(candidate)) return candidate;
    // Keeps the rule that no root lies under another. With roots /photos/a and /photos/b, granting
    // /photos removes both and leaves /photos alone.
    std::erase_if(roots_, [&](const fs::path& root) { return path_guard::lies_under(root, candidate); });
    roots_.push_back(candidate);
    std::stable_sort(roots_.begin(), roots_.end(), path_guard::path_order_less);
    return candidate;
}

ResolveOutcome ReadRoots::resolve(std::string_view path) const {
    // The application's own files are always readable. A ".." name never takes this road:
    // it could lead out of the folder once the missing part of the path appears.
    if (!path_guard::has_parent_reference(path) && path.find('\0') == std::string_view::npos &&
        is_app_owned_path(fs::path(path), folders_)) {
        // An application file that does not exist yet cannot be canonicalized, so it is answered
        // with the path as given. Readable therefore does not promise that the file exists.
        auto canonical = path_guard::canonicalize(path);
        return Readable{canonical ? fs::path(*canonical) : fs::path(path)};
    }
    // An existing path is judged by where its links lead: a link inside a granted folder that
    // points outside the roots is Denied.
    auto canonical = path_guard::canonicalize(path);
    if (canonical) {
        if (covered(fs::path(*canonical))) return Readable{fs::path(*canonical)};
        return Denied{};
    }
    // Only a path that is really absent goes on to the ancestor search. Errors such as a refused
    // permission or a loop of links say nothing about where the path leads.
    if (canonical.error() != ENOENT) return Denied{};

    // Missing: find the nearest existing ancestor and judge the path rebuilt on it.
    std::vector<std::string_view> names = path_guard::path_names(path);
    // The ancestors below are built from "/", so a relative photos/a.jpg would be judged as
    // /photos/a.jpg.
    if (path.empty() || path.front() != '/') return Denied{};
    std::vector<std::string_view> stripped;
    // Takes names off the end until an ancestor exists. With root /photos and no folder 2024 in
    // it, /photos/2024/a.jpg first loses a.jpg, finds /photos/2024 missing, then loses 2024 and
    // finds /photos. The rebuilt /photos/2024/a.jpg is covered, so the answer is MissingUnderRoot.
    while (!names.empty()) {
        // What ".." means after a missing folder cannot be known until that folder exists, so the
        // path is not rebuilt with it.
        if (names.back() == "..") return Denied{};
        stripped.push_back(names.back());
        names.pop_back();
        std::string ancestor = "/";
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (i > 0) ancestor += '/';
            ancestor.append(names[i]);
        }
        auto found = path_guard::canonicalize(ancestor);
        if (!found) {
            if (found.error() == ENOENT) continue;
            return Denied{};
        }
        fs::path rebuilt(*found);
        // The names were collected last first, so they are put back in reverse.
        for (auto it = stripped.rbegin(); it != stripped.rend(); ++it) rebuilt /= fs::path(*it);
        return covered(rebuilt) ? ResolveOutcome(MissingUnderRoot{}) : ResolveOutcome(Denied{});
    }
    return Denied{};
}

std::string now_iso() { return platform::format_rfc3339_utc(std::chrono::system_clock::now()); }

namespace {

constexpr std::size_t kMaxRecordBytes = 4 * 1024 * 1024;

// Missing and Damaged are kept apart for load_for_rewrite, which may start afresh only when there
// is no file. load treats both as empty.
enum class ReadOutcome { Missing, Damaged, Read };

struct FileRead {
    ReadOutcome outcome = ReadOutcome::Missing;
    std::string bytes;
};

// The record file, never through a link and only a regular file of record size.
FileRead read_record_file(const fs::path& file) {
    auto read = platform::fs::read_file(file, {.cap = kMaxRecordBytes, .follow = platform::fs::FollowLinks::No});
    // Only "not found" counts as Missing. A file that exists but cannot be opened is Damaged, so a
    // rewrite does not replace it with an empty start.
    if (!read) return {read.error().is_not_found() ? ReadOutcome::Missing : ReadOutcome::Damaged, {}};
    return {ReadOutcome::Read, std::move(*read)};
}

// The record as it is read: version 1 and the given id, whatever the file says.
std::optional<RootRecord> parse_record(std::string_view bytes, std::string_view id) {
    auto parsed = json::read_from_text<RootRecord>(bytes);
    if (!parsed) return std::nullopt;
    parsed->version = 1;
    // save picks the file by the record's id. If the id in the text were kept, a record file
    // copied under another name would be written back to the wrong project.
    parsed->project_id = std::string(id);
    return std::move(*parsed);
}

}  // namespace

ReadRootStore::ReadRootStore(fs::path folder, AccessFolders folders)
    : folder_(std::move(folder)), folders_(std::move(folders)) {}

ReadRootStore ReadRootStore::for_application(const platform::PlatformPaths& paths) {
    return ReadRootStore(paths.app_data_dir() / "read-roots", AccessFolders::from(paths));
}

// Does not check the id itself; load, load_for_rewrite and save do so before they call it.
fs::path ReadRootStore::file_for(std::string_view id) const { return folder_ / fmt::format("{}.json", id); }

// An invalid id touches no file and comes back unchanged in the empty record, which save would
// then refuse.
RootRecord ReadRootStore::load(std::string_view id) const {
    if (!is_project_id(id)) return empty_record(std::string(id));
    const FileRead read = read_record_file(file_for(id));
    if (read.outcome != ReadOutcome::Read) return empty_record(std::string(id));
    auto record = parse_record(read.bytes, id);
    return record ? std::move(*record) : empty_record(std::string(id));
}

std::expected<RootRecord, RootError> ReadRootStore::load_for_rewrite(std::string_view id) const {
    if (!is_project_id(id)) return std::unexpected(RootError::storage(fmt::format("invalid project id: {}", id)));
    const fs::path file = file_for(id);
    const FileRead read = read_record_file(file);
    if (read.outcome == ReadOutcome::Missing) return empty_record(std::string(id));
    std::optional<RootRecord> record;
    if (read.outcome == ReadOutcome::Read) record = parse_record(read.bytes, id);
    // Reached without a record in two cases: the file could not be read, or its text did not
    // parse. Both give the same error, and nothing is written.
    if (!record) {
        return std::unexpected(RootError::storage(
            fmt::format("the granted-folder file is damaged and was left as it is: {}", path_guard::path_text(file))));
    }
    return std::move(*record);
}

std::expected<void, RootError> ReadRootStore::save(const RootRecord& record) const {
    if (record.project_id.empty()) return std::unexpected(RootError::storage("empty project id"));
    if (!is_project_id(record.project_id)) {
        return std::unexpected(RootError::storage(fmt::format("invalid project id: {}", record.project_id)));
    }
    // The folder has to exist before the file is written into it; on a first grant it may not.
    if (auto made = platform::ensure_private_dir(folder_); !made) {
        return std::unexpected(RootError::storage(path_guard::os_error_text(made.error().value())));
    }
    const std::string text = json::write_pretty(record);
    if (auto written = platform::fs::atomic_write_bytes(file_for(record.project_id), std::string_view(text));
        !written) {
        return std::unexpected(RootError::storage(storage::to_storage_error(written.error()).message()));
    }
    return {};
}

ReadRoots ReadRootStore::effective_roots(const RootRecord& record) const {
    ReadRoots roots(folders_);
    // Each entry passes the full checks again, so a folder that has since been deleted or become
    // protected yields no root. Such failures are dropped on purpose: one stale entry must not
    // block the others. The record itself is not changed.
    for (const GrantedRoot& entry : record.roots) (void)roots.grant(entry.path);
    return roots;
}

// The record is returned as loaded, so it can list entries for which the roots beside it hold
// nothing.
std::pair<RootRecord, ReadRoots> ReadRootStore::load_for_project(std::string_view project_id) const {
    RootRecord record = load(project_id);
    ReadRoots roots = effective_roots(record);
    return {std::move(record), std::move(roots)};
}

std::expected<RootRecord, RootError> ReadRootStore::grant_for_project(std::string_view project_id,
                                                                      std::string_view path, RootSource source) const {
    const std::string id(project_id);
    auto loaded = load_for_rewrite(id);
    if (!loaded) return std::unexpected(loaded.error());
    ReadRoots roots = effective_roots(*loaded);
    // A refused folder ends the call before anything is written, so the file keeps its earlier
    // content.
    if (auto granted = roots.grant(path); !granted) return std::unexpected(granted.error());

    // The list is rebuilt from the merged roots instead of appended to. If the file holds /music
    // and /photos/a, granting /photos writes /music with its old entry and /photos with the new
    // source and time; /photos/a is gone.
    RootRecord written = empty_record(id);
    written.prompted = loaded->prompted;
    const std::string now = now_iso();
    for (const fs::path& root : roots.roots()) {
        const std::string text = path_guard::path_text(root);
        const auto old = std::find_if(loaded->roots.begin(), loaded->roots.end(), [&](const GrantedRoot& entry) {
            return path_guard::paths_equal(std::string_view(entry.path), text);
        });
        // A root that was already listed keeps its first source and time, so granting a covered
        // folder again does not alter how it is recorded.
        if (old != loaded->roots.end()) {
            written.roots.push_back(*old);
        } else {
            written.roots.push_back(GrantedRoot{text, source, now});
        }
    }
    if (auto saved = save(written); !saved) return std::unexpected(saved.error());
    return written;
}

std::expected<void, RootError> ReadRootStore::grant_path_for_project(std::string_view project_id, std::string_view path,
                                                                     RootSource source) const {
    auto granted = grant_for_project(project_id, path, source);
    if (!granted) return std::unexpected(granted.error());
    return {};
}

// Replaces the target's record as a whole and does not merge. The entries keep their own source
// and time, and prompted is set whatever the source project had. An invalid target id comes back
// as the Storage error from save.
std::expected<void, RootError> ReadRootStore::copy(std::string_view source_project_id,
                                                   std::string_view target_project_id) const {
    const RootRecord source = load(source_project_id);
    RootRecord target = empty_record(std::string(target_project_id));
    target.prompted = true;
    target.roots = source.roots;
    return save(target);
}

}  // namespace folio_harbor::project_engine::read_roots
