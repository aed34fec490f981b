#pragma once

// The project lock: one copy of the application at a time may have a project open. The
// lock file beside the project (its resolved path + ".lock", a name cut and marked by its
// hash when the project's own name is too long to take it; opened through the folder the
// path guard held, never through a link) carries an exclusive,
// non-blocking flock for as long as the project is open, and names the holder. Where the
// file system cannot lock at all (read-only, no permission, unsupported) the project is
// used without a lock and a warning is kept for the interface.
//
// The process keeps the open document's lock in ProjectLockState. with_project_lock runs an
// operation on a project path under that state's mutex, reusing the held lock when the
// path is the held project's, so one process never asks flock twice for the same file.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "json/record.hpp"
#include "path_guard/guarded_path.hpp"
#include "path_guard/path_facts.hpp"

namespace folio_harbor::project_engine::project_lock {

// The lock file's content: who holds the lock.
struct LockInfo {
    std::string machine;
    std::uint32_t pid = 0;
    std::string opened_at_iso;
    std::string app_version;
    friend bool operator==(const LockInfo&, const LockInfo&) = default;
};
const json::Fields<LockInfo>& json_record(json::Tag<LockInfo>);

// The lock file is read at most this far when another copy holds it.
inline constexpr std::size_t kLockInfoReadLimit = 8192;

// Why a lock could not be taken.
struct Locked {
    std::optional<LockInfo> holder;  // none when the holder's file could not be read
    friend bool operator==(const Locked&, const Locked&) = default;
};
struct Unsupported {
    std::filesystem::path lock_path;
    std::string text;  // "<description> (os error N)"
    friend bool operator==(const Unsupported&, const Unsupported&) = default;
};
struct LockIo {
    std::filesystem::path lock_path;
    std::string text;
    friend bool operator==(const LockIo&, const LockIo&) = default;
};
using LockError = std::variant<Locked, Unsupported, LockIo>;

// Permission, read-only file system and unsupported operations are Unsupported; the rest Io.
[[nodiscard]] LockError classify_io_error(const std::filesystem::path& lock_path, int error_number);

struct LockWarning {
    std::string path;    // the project path as the command received it
    std::string reason;  // "advisory lock unavailable: <text>"
    friend bool operator==(const LockWarning&, const LockWarning&) = default;
};
const json::Fields<LockWarning>& json_record(json::Tag<LockWarning>);

// What the lock writes into its file; tests and tools may pass their own.
struct HolderFacts {
    std::string machine;
    std::uint32_t pid = 0;
    std::string app_version;
    [[nodiscard]] static HolderFacts of_this_process();
};

// A held lock. Dropping it deletes the lock file (when it is still this lock's file),
// unlocks and closes.
class ProjectLock {
public:
    [[nodiscard]] static std::expected<ProjectLock, LockError> acquire(const path_guard::GuardedPath& project);
    [[nodiscard]] static std::expected<ProjectLock, LockError> acquire(const path_guard::GuardedPath& project,
                                                                       const HolderFacts& facts);

    ProjectLock(ProjectLock&& other) noexcept;
    ProjectLock& operator=(ProjectLock&& other) noexcept;
    ProjectLock(const ProjectLock&) = delete;
    ProjectLock& operator=(const ProjectLock&) = delete;
    ~ProjectLock();

    [[nodiscard]] const std::filesystem::path& lock_path() const { return lock_path_; }
    [[nodiscard]] const std::filesystem::path& project_path() const { return project_path_; }
    [[nodiscard]] const LockInfo& info() const { return info_; }

private:
    ProjectLock(path_guard::GuardedPath lock_file, std::filesystem::path project_path, LockInfo info, int fd);
    void release() noexcept;

    std::optional<path_guard::GuardedPath> lock_file_;  // the lock file's name in the held folder
    std::filesystem::path lock_path_;
    std::filesystem::path project_path_;
    LockInfo info_;
    int fd_ = -1;
};

// Acquired (a lock) or Unlocked (used without a lock, with the warning).
using LockAcquisition = std::variant<ProjectLock, LockWarning>;

// ProjectLock::acquire for a command: Unsupported becomes Unlocked; Locked and Io stay errors.
[[nodiscard]] std::expected<LockAcquisition, LockError> acquire_for(const path_guard::GuardedPath& project);
// The mapping itself, for a given outcome of acquire.
[[nodiscard]] std::expected<LockAcquisition, LockError> acquisition_from(std::expected<ProjectLock, LockError> outcome,
                                                                         std::string_view path_as_received);

// The entry kept for the open document.
struct HeldProject {
    std::filesystem::path canonical_path;  // the guarded path's resolved()
    std::optional<ProjectLock> lock;       // absent when opened without a lock
    std::optional<LockWarning> warning;    // present exactly then
};

class ProjectLockState {
public:
    // Exclusive access to the held entry until the slot is destroyed.
    class Slot {
    public:
        explicit Slot(ProjectLockState& state) : lock_(state.mutex_), held_(state.held_) {}
        [[nodiscard]] std::optional<HeldProject>& held() { return held_; }

    private:
        std::unique_lock<std::mutex> lock_;
        std::optional<HeldProject>& held_;
    };

    ProjectLockState() = default;
    ProjectLockState(const ProjectLockState&) = delete;
    ProjectLockState& operator=(const ProjectLockState&) = delete;

    [[nodiscard]] Slot lock_slot() { return Slot(*this); }
    [[nodiscard]] std::optional<std::filesystem::path> current_path();
    // Empties the state; the held lock (if any) is dropped.
    void release();
    [[nodiscard]] std::optional<LockWarning> warning();
    [[nodiscard]] bool is_owned(const path_guard::GuardedPath& project);

private:
    std::mutex mutex_;
    std::optional<HeldProject> held_;
};

// The application's object, for start-up to register: nothing held.
[[nodiscard]] std::shared_ptr<ProjectLockState> make_project_lock_state();

// Keep: the target stays locked as the open document after success (open, save, save-as,
// replace). Transient: the target is locked only while the operation runs (save copy,
// duplicate's destination).
enum class LockMode { Keep, Transient };

// Runs `operation` (returning std::expected<T, E>, E constructible from a LockError) on
// `project` under the lock:
//   1. takes the state's slot for the whole run;
//   2. when the held project is this one (same resolved path), runs at once (the held entry
//      stays);
//   3. otherwise acquires (a lock error is returned, the operation does not run);
//   4. Keep: on success the new entry replaces the held one, which is dropped after the
//      replacement; on failure the new lock is dropped and the old entry stays.
//      Transient: the new lock is dropped when the operation returns.
template <class Operation>
auto with_project_lock(ProjectLockState& state, const path_guard::GuardedPath& project, LockMode mode,
                       Operation&& operation) -> std::invoke_result_t<Operation&> {
    using Result = std::invoke_result_t<Operation&>;
    auto slot = state.lock_slot();
    const std::filesystem::path canonical(project.resolved());
    std::optional<HeldProject>& held = slot.held();
    if (held && path_guard::paths_equal(held->canonical_path, canonical)) return operation();

    auto acquired = acquire_for(project);
    if (!acquired) return Result(std::unexpect, std::move(acquired.error()));
    Result result = operation();
    if (mode == LockMode::Keep && result) {
        HeldProject next{canonical, std::nullopt, std::nullopt};
        if (auto* lock = std::get_if<ProjectLock>(&*acquired)) {
            next.lock.emplace(std::move(*lock));
        } else {
            next.warning = std::get<LockWarning>(std::move(*acquired));
        }
        std::optional<HeldProject> previous = std::exchange(held, std::move(next));
        previous.reset();
    }
    return result;
}

}  // namespace folio_harbor::project_engine::project_lock
