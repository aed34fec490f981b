/*
 * Prepares the files a project database is written to and swaps a finished one into place. A
 * target with a file name gets its temporary file in its own folder, so the closing rename can
 * stay within one file system. The side files are found by name alone, through sqlite_sidecar,
 * both when a pending log is looked for and when old ones are deleted. Failures of system calls
 * and of the file layer are handed back as StorageError, and no state is kept between calls.
 */
#include "storage/database_file.hpp"

#include <fmt/format.h>
#include <cerrno>
#include <optional>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs/atomic_write.hpp"
#include "platform/fs/target_path.hpp"
#include "platform/fs/temporary_file.hpp"
#include "platform/fs/unique_fd.hpp"
#include "text/utf8.hpp"

namespace folio_harbor::storage {

namespace fs = platform::fs;

// Only computes a path and touches no disk, so the same target gives the same name each time;
// writers that may overlap need create_unique_temporary_database instead.
std::filesystem::path temp_path_for(const std::filesystem::path& target) {
    const std::filesystem::path trimmed = fs::strip_trailing_separators(target);
    if (auto name = fs::final_name_of(trimmed)) {
        // Room is kept for the temporary database's own "-journal", "-wal" and "-shm".
        return trimmed.parent_path() / fs::name_within_limit(text::utf8_lossy(*name), ".tmp", fs::kCompanionSuffixRoom);
    }
    // Without a usable name the whole path is taken as the folder: ".." gives "../project.tmp".
    return trimmed / "project.tmp";
}

std::expected<std::filesystem::path, StorageError> create_unique_temporary_database(const std::filesystem::path& target,
                                                                                    mode_t mode) {
    const std::filesystem::path trimmed = fs::strip_trailing_separators(target);
    const std::optional<std::string> name = fs::final_name_of(trimmed);
    // Unlike temp_path_for there is no fallback name here: a target without a file name is
    // refused.
    if (!name) return std::unexpected(StorageError::invalid_path("not a file name: " + target.string()));
    const std::filesystem::path parent = fs::parent_dir_of(trimmed);
    // The folder is held open while the file is made, so the creation works relative to this
    // descriptor and not to a path looked up a second time.
    const fs::UniqueFd folder(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) return std::unexpected(StorageError::io(std::error_code(errno, std::generic_category())));
    auto created = fs::create_unique_temporary_at(folder.get(), *name, mode);
    if (!created) return std::unexpected(to_storage_error(std::move(created.error())));
    ::close(created->fd);
    // The created name is relative to the folder, so it is joined to the parent again; the
    // descriptor is already closed and the caller reopens the file by path.
    return parent / created->name;
}

std::expected<mode_t, StorageError> create_document_file(const std::filesystem::path& path) {
    // O_EXCL turns an existing name into an error instead of opening it, so a file already there
    // is never overwritten.
    const fs::UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!file) return std::unexpected(StorageError::io(std::error_code(errno, std::generic_category())));
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) {
        return std::unexpected(StorageError::io(std::error_code(errno, std::generic_category())));
    }
    // Reading the mode back shows what the umask left, without having to change the umask to learn
    // it. The mask drops the file type: 0100644 becomes 0644.
    return static_cast<mode_t>(info.st_mode & 07777);
}

StorageResult check_database_name_fits(const std::filesystem::path& database, std::string_view shown) {
    // "-shm" is as long as "-wal", so one limit serves both: 255 - 4 = 251 bytes.
    constexpr std::size_t kLongestName = 255 - std::string_view("-wal").size();
    const auto name = fs::final_name_of(fs::strip_trailing_separators(database));
    // The size is in bytes, not characters. A path without a file name passes here.
    if (name && name->size() > kLongestName)
        return std::unexpected(StorageError::invalid_path(
            fmt::format("project file name is too long: at most {} bytes: {}", kLongestName, shown)));
    return {};
}

std::filesystem::path sqlite_sidecar(const std::filesystem::path& database, std::string_view suffix) {
    std::string text = database.native();
    // Appended as text because the path operator "/" would add a separator: "a/b.db" must give
    // "a/b.db-wal", not "a/b.db/-wal".
    text.append(suffix);
    return std::filesystem::path(std::move(text));
}

StorageResult remove_if_exists(const std::filesystem::path& path, fs::FileSystem& file_system) {
    return to_storage_result(fs::remove_if_exists(path, file_system));
}

StorageResult remove_sqlite_sidecars(const std::filesystem::path& database, fs::FileSystem& file_system) {
    // The qualifier is needed: the argument types would also bring in the file layer's function of
    // the same name.
    if (auto removed = storage::remove_if_exists(sqlite_sidecar(database, "-wal"), file_system); !removed)
        return removed;
    return storage::remove_if_exists(sqlite_sidecar(database, "-shm"), file_system);
}

StorageResult ensure_no_pending_wal(const std::filesystem::path& database, fs::FileSystem& file_system) {
    const std::filesystem::path wal = sqlite_sidecar(database, "-wal");
    auto status = file_system.status(wal, fs::FollowLinks::Yes);
    if (!status) {
        // Only a missing log proves there is nothing pending; any other status error is reported,
        // since the log may still exist.
        if (status.error() == std::errc::no_such_file_or_directory) return {};
        return std::unexpected(StorageError::io(status.error()));
    }
    if (status->size > 0) {
        return std::unexpected(
            StorageError::invalid_database("temporary database still has a pending WAL: " + wal.string()));
    }
    return storage::remove_if_exists(wal, file_system);
}

// The order is the one every replacement keeps: the prepared file reaches stable storage
// first, the target's sidecars go next, then the rename swaps the file in, then the folder
// is flushed so the new entry itself is durable.
StorageResult replace_database_file(const std::filesystem::path& temp_path, const std::filesystem::path& target,
                                    fs::FileSystem& file_system) {
    auto status = file_system.status(temp_path, fs::FollowLinks::Yes);
    if (!status || status->type != fs::FileType::Regular) {
        return std::unexpected(StorageError::invalid_path("temporary file does not exist: " + temp_path.string()));
    }
    if (auto synced = fs::sync_file(temp_path, file_system); !synced) return to_storage_result(std::move(synced));

    const std::filesystem::path parent = fs::parent_dir_of(target);
    auto folder = file_system.status(parent, fs::FollowLinks::Yes);
    if (!folder || folder->type != fs::FileType::Directory) {
        return std::unexpected(to_storage_error(fs::parent_missing(parent)));
    }
    // The first step that changes anything of the target's, so the checks of the temporary file
    // and the folder come before it.
    if (auto removed = remove_sqlite_sidecars(target, file_system); !removed) return removed;
    if (std::error_code error = file_system.rename(temp_path, target)) {
        return std::unexpected(StorageError::io(error));
    }
    return to_storage_result(fs::sync_directory(parent, file_system));
}

}  // namespace folio_harbor::storage
