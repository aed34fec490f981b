#include "platform/fs/temporary_file.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "platform/fs/target_path.hpp"
#include "text/utf8.hpp"

namespace folio_harbor::platform::fs {

namespace {

// Attempts at a fresh unique temporary name before giving up (a name can only be taken
// by a stale leftover of an earlier process with the same id).
constexpr int kUniqueNameAttempts = 64;

std::atomic<std::uint64_t> g_temp_counter{0};

std::string temporary_name(std::string_view target_name, std::string_view suffix) {
    // Room is kept for the leading dot and for a library's companion files (a temporary
    // database's journal).
    return "." + name_within_limit(text::utf8_lossy(target_name), suffix, 1 + kCompanionSuffixRoom);
}

// The process id of a name that ends in ".tmp-<pid>-<n>", or 0.
pid_t temporary_pid(std::string_view name, std::string_view& suffix) {
    const auto at = name.rfind(".tmp-");
    if (at == std::string_view::npos) return 0;
    suffix = name.substr(at);
    return temporary_owner(suffix.substr(5));
}

}  // namespace

std::string unique_temporary_name(std::string_view target_name) {
    const std::uint64_t counter = g_temp_counter.fetch_add(1, std::memory_order_relaxed);
    return temporary_name(target_name, fmt::format(".tmp-{}-{}", ::getpid(), counter));
}

pid_t temporary_owner(std::string_view pid_and_counter) {
    const auto dash = pid_and_counter.find('-');
    if (dash == std::string_view::npos || dash == 0 || dash + 1 == pid_and_counter.size()) return 0;
    pid_t pid = 0;
    const char* const first = pid_and_counter.data();
    const auto [end, error] = std::from_chars(first, first + dash, pid);
    if (error != std::errc() || end != first + dash || pid <= 0) return 0;
    for (const char c : pid_and_counter.substr(dash + 1))
        if (c < '0' || c > '9') return 0;
    return pid;
}

std::size_t remove_stale_files_at(int dir_fd, const std::function<pid_t(std::string_view name)>& owner) {
    const int listing_fd = ::openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listing_fd < 0) return 0;
    DIR* listing = ::fdopendir(listing_fd);
    if (listing == nullptr) {
        ::close(listing_fd);
        return 0;
    }
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name(entry->d_name);
        if (!name.starts_with('.')) continue;
        const pid_t pid = owner(name);
        if (pid <= 0 || pid == ::getpid()) continue;
        // Only a process that is gone: one that runs (or that we may not signal) keeps its file.
        if (::kill(pid, 0) == 0 || errno != ESRCH) continue;
        stale.emplace_back(name);
    }
    ::closedir(listing);
    std::size_t removed = 0;
    for (const std::string& name : stale) {
        struct stat status {};
        if (::fstatat(dir_fd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(status.st_mode)) continue;
        if (::unlinkat(dir_fd, name.c_str(), 0) == 0) ++removed;
    }
    return removed;
}

std::size_t remove_stale_temporaries_at(int dir_fd, std::string_view target_name) {
    return remove_stale_files_at(dir_fd, [&](std::string_view name) -> pid_t {
        std::string_view suffix;
        const pid_t pid = temporary_pid(name, suffix);
        return pid != 0 && temporary_name(target_name, suffix) == name ? pid : 0;
    });
}

FsResult<CreatedTemporary> create_unique_temporary_at(int dir_fd, std::string_view target_name, mode_t mode,
                                                      FileSystem& file_system) {
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    for (int attempt = 0; attempt < kUniqueNameAttempts; ++attempt) {
        std::string name = unique_temporary_name(target_name);
        auto fd = file_system.open_at(dir_fd, name, flags, mode);
        if (fd) return CreatedTemporary{*fd, std::move(name)};
        if (fd.error() != std::errc::file_exists) return std::unexpected(FsError::system(fd.error()));
    }
    return std::unexpected(FsError::system(EEXIST));
}

}  // namespace folio_harbor::platform::fs
