#pragma once

// Granted photo folders: the list of folders a document may read photos from (ReadRoots),
// the fixed tables of protected system folders and application-owned folders, the project
// id that names a project's file, and the per-project files of granted folders
// (ReadRootStore, "read-roots/<project id>.json" in the data folder).

#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "json/record.hpp"
#include "path_guard/guarded_path.hpp"
#include "platform/platform_paths.hpp"

namespace folio_harbor::project_engine::read_roots {

// How a folder came to be granted; written in lower case.
enum class RootSource { Dialog, DragDrop, FinderOpen, Approval, Relink, Collect };
const json::EnumNames<RootSource>& json_enum(json::Tag<RootSource>);

struct GrantedRoot {
    std::string path;
    RootSource source = RootSource::Approval;
    std::string granted_at_iso;
    friend bool operator==(const GrantedRoot&, const GrantedRoot&) = default;
};
const json::Fields<GrantedRoot>& json_record(json::Tag<GrantedRoot>);

struct RootRecord {
    std::uint32_t version = 1;
    std::string project_id;
    bool prompted = false;
    std::vector<GrantedRoot> roots;
    friend bool operator==(const RootRecord&, const RootRecord&) = default;
};
const json::Fields<RootRecord>& json_record(json::Tag<RootRecord>);

// The empty record of a project (version 1, no roots, not prompted).
[[nodiscard]] RootRecord empty_record(std::string project_id);

class RootError {
public:
    enum class Kind { NotAbsolute, Protected, NotAFolder, Storage };

    [[nodiscard]] static RootError not_absolute() { return RootError(Kind::NotAbsolute, {}); }
    [[nodiscard]] static RootError protected_root() { return RootError(Kind::Protected, {}); }
    [[nodiscard]] static RootError not_a_folder() { return RootError(Kind::NotAFolder, {}); }
    [[nodiscard]] static RootError storage(std::string text) { return RootError(Kind::Storage, std::move(text)); }

    [[nodiscard]] Kind kind() const { return kind_; }
    [[nodiscard]] const std::string& detail() const { return detail_; }
    // "a read root must be an absolute path", ..., "read root storage error: <text>".
    [[nodiscard]] std::string message() const;

    friend bool operator==(const RootError&, const RootError&) = default;

private:
    RootError(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}
    Kind kind_;
    std::string detail_;
};

// The folders that decide ownership and protection: the application's data, caches and
// configuration folders and the user's home folder, taken from the platform paths when made.
struct AccessFolders {
    std::filesystem::path data;
    std::filesystem::path caches;
    std::filesystem::path config;
    std::optional<std::filesystem::path> home;

    [[nodiscard]] static AccessFolders from(const platform::PlatformPaths& paths);
    [[nodiscard]] static AccessFolders from_environment();
};

// Whether the path (canonicalized when it can be) lies under one of the application's
// folders. Such paths are always readable and never stored as roots.
[[nodiscard]] bool is_app_owned_path(const std::filesystem::path& path, const AccessFolders& folders);

// Whether the folder (canonicalized when it can be) may never be granted: the system's
// folders, the volume folders themselves, the home folder and its top-level dot folders.
[[nodiscard]] bool is_protected_root(const std::filesystem::path& path, const AccessFolders& folders);

// The 32 lower-case hexadecimal digits that name a project's file: the first half of the
// BLAKE3 digest of the canonical project path's text.
[[nodiscard]] std::string project_id(const std::filesystem::path& project_path);
// The same for a checked project: its path as the guard resolved it, not resolved again.
[[nodiscard]] std::string project_id(const path_guard::GuardedPath& project);
// Whether the text has the form of a project id.
[[nodiscard]] bool is_project_id(std::string_view text);

struct Readable {
    std::filesystem::path path;  // canonical (or, for application-owned paths, as given)
    friend bool operator==(const Readable&, const Readable&) = default;
};
struct MissingUnderRoot {
    friend bool operator==(const MissingUnderRoot&, const MissingUnderRoot&) = default;
};
struct Denied {
    friend bool operator==(const Denied&, const Denied&) = default;
};
using ResolveOutcome = std::variant<Readable, MissingUnderRoot, Denied>;

// Canonical folders, none under another, in path order. A plain value: background jobs
// work on a copy. It carries the access folders it was made with, so a copy resolves alone.
class ReadRoots {
public:
    // No roots; access folders from the process environment.
    ReadRoots();
    explicit ReadRoots(AccessFolders folders);

    // Grants a folder (a regular file grants its parent folder) and returns the folder that
    // now counts as granted. Application-owned folders and folders already covered leave
    // the list unchanged; a new folder replaces every root that lies under it.
    [[nodiscard]] std::expected<std::filesystem::path, RootError> grant(std::string_view path);

    // Readable (the canonical path to read), MissingUnderRoot (a missing path under a root)
    // or Denied. Only Readable may be read; only Denied means "waiting for permission".
    [[nodiscard]] ResolveOutcome resolve(std::string_view path) const;

    [[nodiscard]] const std::vector<std::filesystem::path>& roots() const { return roots_; }
    [[nodiscard]] const AccessFolders& folders() const { return folders_; }
    [[nodiscard]] bool empty() const { return roots_.empty(); }

private:
    [[nodiscard]] bool covered(const std::filesystem::path& path) const;

    AccessFolders folders_;
    std::vector<std::filesystem::path> roots_;
};

// The current time as a record writes it.
[[nodiscard]] std::string now_iso();

// The per-project files of one folder ("read-roots" in the data folder).
class ReadRootStore {
public:
    ReadRootStore(std::filesystem::path folder, AccessFolders folders);
    // The store of the application: "read-roots" in the data folder of `paths`.
    [[nodiscard]] static ReadRootStore for_application(const platform::PlatformPaths& paths);

    [[nodiscard]] const std::filesystem::path& folder() const { return folder_; }
    [[nodiscard]] std::filesystem::path file_for(std::string_view project_id) const;

    // The stored record; any failure (no file, unreadable, damaged) reads as the empty
    // record. The stored version and id are not used.
    [[nodiscard]] RootRecord load(std::string_view project_id) const;
    // As load, but a file that exists and cannot be read or parsed is a Storage error, so
    // that a rewrite never drops the roots a damaged file may still hold.
    [[nodiscard]] std::expected<RootRecord, RootError> load_for_rewrite(std::string_view project_id) const;
    // Writes the record atomically (0600) under its project id.
    [[nodiscard]] std::expected<void, RootError> save(const RootRecord& record) const;

    // The project's record and the roots that its entries grant now.
    [[nodiscard]] std::pair<RootRecord, ReadRoots> load_for_project(std::string_view project_id) const;
    // Grants a folder into the project's file and returns the rewritten record.
    [[nodiscard]] std::expected<RootRecord, RootError> grant_for_project(std::string_view project_id,
                                                                         std::string_view path,
                                                                         RootSource source) const;
    [[nodiscard]] std::expected<void, RootError> grant_path_for_project(std::string_view project_id,
                                                                        std::string_view path, RootSource source) const;
    // Gives the target project a copy of the source project's roots, marked prompted.
    [[nodiscard]] std::expected<void, RootError> copy(std::string_view source_project_id,
                                                      std::string_view target_project_id) const;

    // The effective roots of a record's entries.
    [[nodiscard]] ReadRoots effective_roots(const RootRecord& record) const;
    [[nodiscard]] const AccessFolders& access_folders() const { return folders_; }

private:
    std::filesystem::path folder_;
    AccessFolders folders_;
};

}  // namespace folio_harbor::project_engine::read_roots
