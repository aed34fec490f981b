#include "platform/fs/temporary_file.hpp"

#include <unistd.h>
#include <atomic>
#include <cstdint>

#include <fmt/format.h>

#include "platform/fs/target_path.hpp"
#include "text/utf8.hpp"

namespace folio_harbor::platform::fs {

namespace {

// Attempts at a fresh unique temporary name before giving up (a name can only be taken
// by a stale leftover of an earlier process with the same id).
constexpr int kUniqueNameAttempts = 64;

std::atomic<std::uint64_t> g_temp_counter{0};

}  // namespace

std::string unique_temporary_name(std::string_view target_name) {
    const std::uint64_t counter = g_temp_counter.fetch_add(1, std::memory_order_relaxed);
    // Room is kept for the leading dot and for a library's companion files (a temporary
    // database's journal).
    return "." + name_within_limit(text::utf8_lossy(target_name), fmt::format(".tmp-{}-{}", ::getpid(), counter),
                                   1 + kCompanionSuffixRoom);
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
