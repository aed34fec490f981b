#include "project_engine/project_lock.hpp"

#include <array>
#include <cerrno>
#include <chrono>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "json/write.hpp"
#include "platform/fs/read.hpp"
#include "platform/fs/target_path.hpp"
#include "platform/fs/write.hpp"
#include "platform/rfc3339.hpp"
#include "text/utf8.hpp"

#ifndef CORVANE_APP_VERSION
#define CORVANE_APP_VERSION "0.0.0"
#endif

namespace folio_harbor::project_engine::project_lock {

namespace fs = std::filesystem;

const json::Fields<LockInfo>& json_record(json::Tag<LockInfo>) {
    static const json::Fields<LockInfo> fields{
        "LockInfo",
        json::field("machine", &LockInfo::machine),
        json::field("pid", &LockInfo::pid),
        json::field("openedAtIso", &LockInfo::opened_at_iso),
        json::field("appVersion", &LockInfo::app_version),
    };
    return fields;
}

const json::Fields<LockWarning>& json_record(json::Tag<LockWarning>) {
    static const json::Fields<LockWarning> fields{
        "LockWarning",
        json::field("path", &LockWarning::path),
        json::field("reason", &LockWarning::reason),
    };
    return fields;
}

LockError classify_io_error(const fs::path& lock_path, int error_number) {
    switch (error_number) {
        case EPERM:
        case EACCES:
        case EROFS:
        case ENOSYS:
        case EOPNOTSUPP:
        // Network and FUSE file systems report these when they cannot lock at all.
        case ENOLCK: return Unsupported{lock_path, path_guard::os_error_text(error_number)};
        default: return LockIo{lock_path, path_guard::os_error_text(error_number)};
    }
}

HolderFacts HolderFacts::of_this_process() {
    HolderFacts facts;
    std::array<char, 256> name{};
    if (::gethostname(name.data(), name.size()) == 0) {
        name.back() = '\0';
        facts.machine = text::utf8_lossy(std::string_view(name.data()));
    } else {
        facts.machine = "unknown";
    }
    facts.pid = static_cast<std::uint32_t>(::getpid());
    facts.app_version = CORVANE_APP_VERSION;
    return facts;
}

namespace {

// Writes the holder's record through a duplicate of the locked descriptor. Failures are
// ignored: the lock is held all the same.
void write_info(int fd, const LockInfo& info) {
    const platform::fs::UniqueFd copy(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (!copy) return;
    bool ok = ::lseek(copy.get(), 0, SEEK_SET) == 0;
    while (ok && ::ftruncate(copy.get(), 0) != 0) {
        if (errno != EINTR) ok = false;
    }
    ok = ok && platform::fs::write_all(copy.get(), json::write_compact(info)).has_value();
    if (ok) {
        while (::fsync(copy.get()) != 0 && errno == EINTR) {
        }
    }
}

// The holder's record, or none when it cannot be read, is not UTF-8 or does not parse.
std::optional<LockInfo> read_holder(const path_guard::GuardedPath& lock_file) {
    auto bytes = platform::fs::read_file_at(
        lock_file.dir_fd(), lock_file.name(),
        {.cap = kLockInfoReadLimit, .follow = platform::fs::FollowLinks::No, .past_cap = platform::fs::PastCap::Stop});
    if (!bytes) return std::nullopt;
    auto parsed = json::read_from_text<LockInfo>(*bytes);
    if (!parsed) return std::nullopt;
    return std::move(*parsed);
}

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Why a name that holds a link, a folder, a FIFO or another file's second name is refused.
constexpr std::string_view kNotOwnLockText =
    "the lock file's name holds something other than a lock file of its own (a link, a folder or a "
    "second name of another file); remove it to open the project";

// How often the lock is taken again when its file was replaced between open and flock.
constexpr int kReplacedFileRetries = 16;

}  // namespace

ProjectLock::ProjectLock(path_guard::GuardedPath lock_file, fs::path project_path, LockInfo info, int fd)
    : lock_file_(std::move(lock_file)),
      lock_path_(lock_file_->text()),
      project_path_(std::move(project_path)),
      info_(std::move(info)),
      fd_(fd) {}

ProjectLock::ProjectLock(ProjectLock&& other) noexcept
    : lock_file_(std::move(other.lock_file_)),
      lock_path_(std::move(other.lock_path_)),
      project_path_(std::move(other.project_path_)),
      info_(std::move(other.info_)),
      fd_(std::exchange(other.fd_, -1)) {}

ProjectLock& ProjectLock::operator=(ProjectLock&& other) noexcept {
    if (this != &other) {
        release();
        lock_file_ = std::move(other.lock_file_);
        lock_path_ = std::move(other.lock_path_);
        project_path_ = std::move(other.project_path_);
        info_ = std::move(other.info_);
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

ProjectLock::~ProjectLock() { release(); }

void ProjectLock::release() noexcept {
    if (fd_ < 0) return;
    // Delete the file first, then unlock: a copy waiting on this file then sees that its
    // descriptor no longer names the path and starts over on a fresh file. The path is
    // deleted only while it still names the file this lock holds.
    struct stat held {};
    if (lock_file_ && ::fstat(fd_, &held) == 0) {
        auto named = lock_file_->status();
        if (named && same_file(held, *named)) (void)::unlinkat(lock_file_->dir_fd(), lock_file_->name().c_str(), 0);
    }
    (void)::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
}

std::expected<ProjectLock, LockError> ProjectLock::acquire(const path_guard::GuardedPath& project) {
    return acquire(project, HolderFacts::of_this_process());
}

std::expected<ProjectLock, LockError> ProjectLock::acquire(const path_guard::GuardedPath& project,
                                                           const HolderFacts& facts) {
    // "<name>.lock", or for a name too long to take the suffix its cut form (see
    // name_within_limit), so every project that can be named can be locked.
    const fs::path resolved(project.resolved());
    const fs::path lock_path =
        resolved.parent_path() / platform::fs::name_within_limit(resolved.filename().native(), ".lock");
    auto lock_file = project.sibling(platform::fs::name_within_limit(project.name(), ".lock"));
    if (!lock_file) return std::unexpected(LockIo{lock_path, lock_file.error().message()});

    for (int attempt = 0;; ++attempt) {
        // Through the held folder, never through a link (a planted link would have its
        // target truncated) and never waiting on a FIFO. The name is made new (O_EXCL) or
        // must hold a regular file with no other name: a hard link to another file would
        // have that file's content replaced and its name removed at release.
        auto opened_fd = lock_file->open(O_RDWR | O_CREAT | O_EXCL | O_NONBLOCK | O_NOCTTY, 0666);
        const bool existed = !opened_fd && opened_fd.error().error_number() == EEXIST;
        if (existed) opened_fd = lock_file->open(O_RDWR | O_NONBLOCK | O_NOCTTY, 0);
        if (!opened_fd) {
            const int error = opened_fd.error().error_number();
            if (existed && error == ENOENT && attempt + 1 < kReplacedFileRetries) continue;  // removed meanwhile
            if (error == ELOOP || error == EISDIR || error == ENXIO)
                return std::unexpected(LockIo{lock_path, std::string(kNotOwnLockText)});
            return std::unexpected(classify_io_error(lock_path, error));
        }
        struct stat opened {};
        if (::fstat(opened_fd->get(), &opened) != 0) return std::unexpected(classify_io_error(lock_path, errno));
        if (auto own = platform::fs::check_own_file(opened_fd->get()); !own && opened.st_nlink != 0)
            return std::unexpected(LockIo{lock_path, std::string(kNotOwnLockText)});

        int rc = 0;
        while ((rc = ::flock(opened_fd->get(), LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
        }
        if (rc != 0) {
            const int error = errno;
            opened_fd->reset();
            if (error == EWOULDBLOCK) return std::unexpected(Locked{read_holder(*lock_file)});
            return std::unexpected(classify_io_error(lock_path, error));
        }

        // A holder that released meanwhile deleted the file we opened; the lock on that
        // orphan means nothing, so start again on whatever the name holds now.
        auto named = lock_file->status();
        if (!named || !same_file(opened, *named)) {
            ::flock(opened_fd->get(), LOCK_UN);
            if (attempt + 1 >= kReplacedFileRetries) {
                return std::unexpected(LockIo{lock_path, "the lock file kept being replaced"});
            }
            continue;
        }

        // Checked again under the lock, just before the content is replaced.
        if (auto own = platform::fs::check_own_file(opened_fd->get()); !own) {
            ::flock(opened_fd->get(), LOCK_UN);
            return std::unexpected(LockIo{lock_path, std::string(kNotOwnLockText)});
        }
        LockInfo info{facts.machine, facts.pid, platform::format_rfc3339_utc(std::chrono::system_clock::now()),
                      facts.app_version};
        const int fd = opened_fd->release();
        write_info(fd, info);
        return ProjectLock(std::move(*lock_file), fs::path(project.resolved()), std::move(info), fd);
    }
}

std::expected<LockAcquisition, LockError> acquisition_from(std::expected<ProjectLock, LockError> outcome,
                                                           std::string_view path_as_received) {
    if (outcome) return LockAcquisition(std::in_place_type<ProjectLock>, std::move(*outcome));
    if (const auto* unsupported = std::get_if<Unsupported>(&outcome.error())) {
        return LockAcquisition(
            LockWarning{std::string(path_as_received), "advisory lock unavailable: " + unsupported->text});
    }
    return std::unexpected(std::move(outcome.error()));
}

std::expected<LockAcquisition, LockError> acquire_for(const path_guard::GuardedPath& project) {
    return acquisition_from(ProjectLock::acquire(project), project.text());
}

std::optional<fs::path> ProjectLockState::current_path() {
    std::lock_guard lock(mutex_);
    if (!held_) return std::nullopt;
    return held_->canonical_path;
}

void ProjectLockState::release() {
    std::optional<HeldProject> dropped;
    std::lock_guard lock(mutex_);
    dropped = std::exchange(held_, std::nullopt);
}

std::optional<LockWarning> ProjectLockState::warning() {
    std::lock_guard lock(mutex_);
    if (!held_) return std::nullopt;
    return held_->warning;
}

bool ProjectLockState::is_owned(const path_guard::GuardedPath& project) {
    const fs::path canonical(project.resolved());
    std::lock_guard lock(mutex_);
    return held_ && path_guard::paths_equal(held_->canonical_path, canonical);
}

std::shared_ptr<ProjectLockState> make_project_lock_state() { return std::make_shared<ProjectLockState>(); }

}  // namespace folio_harbor::project_engine::project_lock
