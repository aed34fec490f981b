/*
 * Keeps the record, the effective roots and the open project's path and id in step under one
 * mutex. open and begin_new_document replace them all together, while grant and mark_prompted let
 * project_id_ decide between memory and the store. The queries that lock hand out copies, so no
 * caller holds a reference into the guarded state. The mutex is not recursive: a method holding it
 * must not call another that takes it, which is why persist_as_locked exists.
 */
#include "project_engine/active_read_roots.hpp"

#include <sys/stat.h>

#include "path_guard/path_facts.hpp"

namespace folio_harbor::project_engine::read_roots {

namespace fs = std::filesystem;

// `store` has been moved from once store_ is built, so roots_ reads store_ instead. That relies on
// store_ being declared before roots_.
ActiveReadRoots::ActiveReadRoots(ReadRootStore store)
    : store_(std::move(store)), record_(empty_record({})), roots_(store_.access_folders()) {}

std::shared_ptr<ActiveReadRoots> make_active_read_roots(const platform::PlatformPaths& paths) {
    return std::make_shared<ActiveReadRoots>(ReadRootStore::for_application(paths));
}

RootRecord ActiveReadRoots::open(const path_guard::GuardedPath& project) {
    std::string id = read_roots::project_id(project);
    // The store is read before the lock is taken. The fields are then replaced in one locked step,
    // so a reader sees the old document or the new one, never a mix.
    auto [record, roots] = store_.load_for_project(id);
    std::lock_guard lock(mutex_);
    project_path_ = fs::path(project.text());
    project_id_ = std::move(id);
    roots_ = std::move(roots);
    record_ = record;
    return record;
}

RootRecord ActiveReadRoots::begin_new_document(std::span<const std::string> folders) {
    std::lock_guard lock(mutex_);
    // The roots held so far decide what may be carried over. The new set starts without them, and
    // a folder they do not resolve as Readable is dropped, so this call cannot widen access.
    const ReadRoots old_roots = roots_;
    ReadRoots next(store_.access_folders());
    for (const std::string& folder : folders) {
        // Tested on the text before the file system is touched; empty() has to come first because
        // front() needs a character. A folder that fails any of these tests is skipped without an
        // error.
        if (folder.empty() || folder.front() != '/' || path_guard::has_parent_reference(folder)) continue;
        auto canonical = path_guard::canonicalize(folder);
        if (!canonical) continue;
        struct stat info {};
        if (::stat(canonical->c_str(), &info) != 0) continue;
        fs::path candidate(*canonical);
        // A file stands for the folder it lies in: "/photos/trip/a.jpg" becomes "/photos/trip".
        // The tests below then apply to that folder.
        if (S_ISREG(info.st_mode)) {
            candidate = candidate.parent_path();
        } else if (!S_ISDIR(info.st_mode)) {
            continue;
        }
        if (is_app_owned_path(candidate, store_.access_folders())) continue;
        if (!std::holds_alternative<Readable>(old_roots.resolve(candidate.native()))) continue;
        (void)next.grant(candidate.native());
    }
    // With the id gone, later grants and prompt answers stay in memory until a project is opened.
    project_path_.reset();
    project_id_.reset();
    RootRecord record = empty_record({});
    const std::string now = now_iso();
    for (const fs::path& root : next.roots())
        record.roots.push_back(GrantedRoot{path_guard::path_text(root), RootSource::Dialog, now});
    roots_ = std::move(next);
    record_ = record;
    return record;
}

std::expected<RootRecord, RootError> ActiveReadRoots::grant(std::string_view path, RootSource source) {
    std::lock_guard lock(mutex_);
    if (!project_id_) {
        // Grown on a copy, so a refused path leaves roots_ as it was.
        ReadRoots grown = roots_;
        if (auto granted = grown.grant(path); !granted) return std::unexpected(granted.error());
        roots_ = std::move(grown);
        const std::string now = now_iso();
        // The list is rebuilt from the roots now held, so entries already there also take this
        // call's source and time. The other fields of the record, such as `prompted`, stay.
        record_.roots.clear();
        for (const fs::path& root : roots_.roots())
            record_.roots.push_back(GrantedRoot{path_guard::path_text(root), source, now});
        return record_;
    }
    // If the write fails, the function returns before the state in memory has changed.
    if (auto written = store_.grant_for_project(*project_id_, path, source); !written)
        return std::unexpected(written.error());
    auto [record, roots] = store_.load_for_project(*project_id_);
    record_ = std::move(record);
    roots_ = std::move(roots);
    return record_;
}

std::expected<RootRecord, RootError> ActiveReadRoots::grant_all(std::span<const std::string> paths, RootSource source) {
    {
        // The inner block ends the lock before grant() below takes the same mutex; holding on to
        // it would deadlock.
        std::lock_guard lock(mutex_);
        ReadRoots trial = roots_;
        for (const std::string& path : paths) {
            if (auto granted = trial.grant(path); !granted) return std::unexpected(granted.error());
        }
    }
    // This is the result when `paths` is empty: the current record, unchanged.
    RootRecord record = this->record();
    for (const std::string& path : paths) {
        auto granted = grant(path, source);
        if (!granted) return std::unexpected(granted.error());
        record = std::move(*granted);
    }
    return record;
}

std::expected<void, RootError> ActiveReadRoots::mark_prompted() {
    std::lock_guard lock(mutex_);
    if (!project_id_) {
        record_.prompted = true;
        return {};
    }
    const std::string id = *project_id_;
    auto loaded = store_.load_for_rewrite(id);
    if (!loaded) return std::unexpected(loaded.error());
    RootRecord record = std::move(*loaded);
    record.prompted = true;
    record.project_id = id;
    record.version = 1;
    if (auto saved = store_.save(record); !saved) return std::unexpected(saved.error());
    // Replaced only after the save succeeded, so a failed save leaves the prompt unanswered in
    // memory too.
    record_ = std::move(record);
    return {};
}

// The caller must hold mutex_. The list follows roots_, not the record: a root whose path text
// matches a recorded entry keeps that entry's source and time, and one without a match is written
// as Dialog with the current time.
std::expected<void, RootError> ActiveReadRoots::persist_as_locked(const std::string& other_project_id) const {
    RootRecord record = empty_record(other_project_id);
    record.prompted = true;
    const std::string now = now_iso();
    for (const fs::path& root : roots_.roots()) {
        const std::string text = path_guard::path_text(root);
        GrantedRoot entry{text, RootSource::Dialog, now};
        for (const GrantedRoot& held : record_.roots) {
            if (held.path == text) {
                entry.source = held.source;
                entry.granted_at_iso = held.granted_at_iso;
                break;
            }
        }
        record.roots.push_back(std::move(entry));
    }
    return store_.save(record);
}

std::expected<void, RootError> ActiveReadRoots::persist_as(const path_guard::GuardedPath& other_project) {
    const std::string id = read_roots::project_id(other_project);
    std::lock_guard lock(mutex_);
    return persist_as_locked(id);
}

// Takes no lock itself, since each step locks on its own. The roots must be written before open(),
// because open() replaces the roots in memory with what the store gives for that project; the
// other way round, session grants would be lost.
std::expected<void, RootError> ActiveReadRoots::persist_after_save(const path_guard::GuardedPath& saved_project) {
    if (is_open(saved_project)) return {};
    if (auto persisted = persist_as(saved_project); !persisted) return persisted;
    open(saved_project);
    return {};
}

RootRecord ActiveReadRoots::record() const {
    std::lock_guard lock(mutex_);
    return record_;
}

ReadRoots ActiveReadRoots::snapshot() const {
    std::lock_guard lock(mutex_);
    return roots_;
}

std::optional<fs::path> ActiveReadRoots::project_path() const {
    std::lock_guard lock(mutex_);
    return project_path_;
}

std::optional<std::string> ActiveReadRoots::project_id() const {
    std::lock_guard lock(mutex_);
    return project_id_;
}

bool ActiveReadRoots::is_open(const path_guard::GuardedPath& project) const {
    const std::string id = read_roots::project_id(project);
    std::lock_guard lock(mutex_);
    // An empty optional never equals a string, so an unsaved document gives false for any project.
    return project_id_ == id;
}

bool ActiveReadRoots::is_allowed(std::string_view path) const {
    // Resolving against a copy leaves the mutex free meanwhile.
    const ReadRoots roots = snapshot();
    return std::holds_alternative<Readable>(roots.resolve(path));
}

}  // namespace folio_harbor::project_engine::read_roots
