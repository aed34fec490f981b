#pragma once

// The project database's own file steps, over the file layer: the "<name>.tmp" a save
// prepares under the project lock, the "-wal" and "-shm" files SQLite keeps beside a
// database, and the replacement of a database file by a prepared one. File-layer errors
// become StorageError (see to_storage_error), so their texts are those of every other
// storage failure.

#include <expected>
#include <filesystem>
#include <string_view>

#include <sys/types.h>

#include "platform/fs/file_system.hpp"
#include "storage/storage_error.hpp"

namespace folio_harbor::storage {

// "<name>.tmp" beside the target, or "project.tmp" when the last component is not a name
// (empty path, root, "." or ".."). Bytes of the name that are not UTF-8 become U+FFFD. A
// name too long to take the suffix and SQLite's own is cut and marked by its hash
// (name_within_limit), so every name gets a temporary name that fits.
[[nodiscard]] std::filesystem::path temp_path_for(const std::filesystem::path& target);

// Creates an empty file under a unique hidden temporary name beside the target (see
// platform/fs/temporary_file.hpp), with the permission bits `mode` less the umask, and
// returns its path: the temporary database of a writer that holds no project lock. Two
// such writers of one target never share, or remove, each other's file.
[[nodiscard]] std::expected<std::filesystem::path, StorageError> create_unique_temporary_database(
    const std::filesystem::path& target, mode_t mode);

// Creates the empty file `path` (never through a link; it must not exist yet) with the
// permission bits of a document the user saves, 0666 less the umask, and returns the bits
// it got, so that a file copied into it afterwards can be given them again.
[[nodiscard]] std::expected<mode_t, StorageError> create_document_file(const std::filesystem::path& path);

// Refuses (InvalidPath "project file name is too long: ...") a database whose name leaves no
// room for SQLite's "-wal" and "-shm" beside it (names of 252 to 255 bytes): SQLite derives
// those names itself, so such a file could be written once but never opened again. `shown`
// is the path as the user gave it, for the message.
[[nodiscard]] StorageResult check_database_name_fits(const std::filesystem::path& database, std::string_view shown);

// The database path with the suffix appended directly ("-wal", "-shm").
[[nodiscard]] std::filesystem::path sqlite_sidecar(const std::filesystem::path& database, std::string_view suffix);

// Deletes a file; a file that is not there is success.
[[nodiscard]] StorageResult remove_if_exists(
    const std::filesystem::path& path, platform::fs::FileSystem& file_system = platform::fs::default_file_system());

// Deletes the database's "-wal" and then "-shm" file where they exist; stops at the first
// real failure.
[[nodiscard]] StorageResult remove_sqlite_sidecars(
    const std::filesystem::path& database, platform::fs::FileSystem& file_system = platform::fs::default_file_system());

// Succeeds when the database has no write-ahead log or an empty one (which it deletes);
// a non-empty log is an InvalidDatabase error and nothing is deleted.
[[nodiscard]] StorageResult ensure_no_pending_wal(
    const std::filesystem::path& database, platform::fs::FileSystem& file_system = platform::fs::default_file_system());

// Moves a prepared database file into the target's place: flushes it, removes the
// target's sidecars (a log left beside the old file would be replayed into the new one),
// renames, flushes the folder. A failure of the final folder flush is reported although
// the target already holds the new content.
[[nodiscard]] StorageResult replace_database_file(
    const std::filesystem::path& temp_path, const std::filesystem::path& target,
    platform::fs::FileSystem& file_system = platform::fs::default_file_system());

}  // namespace folio_harbor::storage
