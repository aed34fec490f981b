#pragma once

// The granted folders of the document open now, as shared state. While the document is
// unsaved its grants live in memory (session roots); while a saved project is open its
// file in the store is the truth: every grant and prompt answer is written there first and
// the state is reloaded from it. Photo readers take snapshot() once per job and resolve
// each path against the copy; the asset scheme asks is_allowed().
//
// One mutex guards the state. grant and mark_prompted on an open project and persist_as
// hold it across the file's read and write, which serialises every write made through this
// object; nothing else is locked while it is held.

#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/platform_paths.hpp"
#include "project_engine/read_roots.hpp"

namespace folio_harbor::project_engine::read_roots {

class ActiveReadRoots {
public:
    explicit ActiveReadRoots(ReadRootStore store);
    ActiveReadRoots(const ActiveReadRoots&) = delete;
    ActiveReadRoots& operator=(const ActiveReadRoots&) = delete;

    // Makes the checked project the open document, with its file's record and effective
    // roots; session roots are dropped. The project keeps the id of the path as checked.
    RootRecord open(const path_guard::GuardedPath& project);
    // An unsaved document that keeps exactly those of `folders` that the old roots covered.
    RootRecord begin_new_document(std::span<const std::string> folders);
    // Grants a folder for the open document (in memory when unsaved, in its file otherwise).
    [[nodiscard]] std::expected<RootRecord, RootError> grant(std::string_view path, RootSource source);
    // Grants every path or none: each is first tried on a copy of the roots, and the first
    // refusal leaves the grants as they were. (Writing an open project's file can still fail
    // part way; the error then says so.)
    [[nodiscard]] std::expected<RootRecord, RootError> grant_all(std::span<const std::string> paths, RootSource source);
    // Records that the folder-access prompt was answered.
    [[nodiscard]] std::expected<void, RootError> mark_prompted();
    // Writes the current roots into another project's file, prompted; the state is unchanged.
    [[nodiscard]] std::expected<void, RootError> persist_as(const path_guard::GuardedPath& other_project);
    // After a save: writes the roots into the saved project's file and opens it, unless it
    // is the project already open.
    [[nodiscard]] std::expected<void, RootError> persist_after_save(const path_guard::GuardedPath& saved_project);

    [[nodiscard]] RootRecord record() const;
    [[nodiscard]] ReadRoots snapshot() const;
    // The open project's path as the command received it, and its id.
    [[nodiscard]] std::optional<std::filesystem::path> project_path() const;
    [[nodiscard]] std::optional<std::string> project_id() const;
    // Whether the checked project is the open one.
    [[nodiscard]] bool is_open(const path_guard::GuardedPath& project) const;
    // True only when the path resolves Readable against a snapshot.
    [[nodiscard]] bool is_allowed(std::string_view path) const;

    [[nodiscard]] const ReadRootStore& store() const { return store_; }

private:
    [[nodiscard]] std::expected<void, RootError> persist_as_locked(const std::string& other_project_id) const;

    ReadRootStore store_;
    mutable std::mutex mutex_;
    RootRecord record_;
    ReadRoots roots_;
    std::optional<std::filesystem::path> project_path_;
    std::optional<std::string> project_id_;  // set exactly when project_path_ is
};

// The application's object, for start-up to register: empty, bound to "read-roots" in the
// data folder of `paths`.
[[nodiscard]] std::shared_ptr<ActiveReadRoots> make_active_read_roots(const platform::PlatformPaths& paths);

}  // namespace folio_harbor::project_engine::read_roots
