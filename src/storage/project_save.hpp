#pragma once

// Whole project files written anew: the atomic save, the exact copy, and the steps they
// share with recovery slots. Each file is built complete under a temporary name beside its
// target ("<name>.tmp", see temp_path_for), flushed, and renamed over the target, so a
// crash leaves the old or the new file, never a mix; on failure the temporary files go and
// the target is untouched.
//
// The temporary name is fixed: callers run the saves of one target under its project lock
// (the project engine's with_project_lock). Where the target may be, and whether its folder
// exists, is the caller's policy; these functions only write.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>

#include "storage/connection.hpp"
#include "storage/storage_error.hpp"

namespace folio_harbor::domain::album {
struct Album;
}

namespace folio_harbor::storage {

// Whether a save starts from the file already at the target (keeping every other table).
enum class FromExisting { No, Yes };

// The atomic save. With FromExisting::Yes and a regular file at the target (a link there is
// not followed but replaced), the target is copied whole (as a file when its log is empty,
// else page by page: backup_into) and only its album is replaced; otherwise the file is
// written from scratch with the album alone.
// Returns the new generation: the target's + 1, or the source generation + 1 (1 without
// one) for a fresh file.
[[nodiscard]] std::expected<std::int64_t, StorageError> save_replacing(const std::filesystem::path& target,
                                                                       const domain::album::Album& album,
                                                                       FromExisting from_existing,
                                                                       std::optional<std::int64_t> source_generation);

// An exact copy of the project at `source` (every table, the save generation) put in place
// at `destination` the same way.
[[nodiscard]] StorageResult copy_replacing(const std::filesystem::path& source,
                                           const std::filesystem::path& destination);

// Copies the whole database behind `source` into `destination`, a file that is new or
// empty, page by page inside one read transaction of the source (so writers elsewhere
// never tear the copy). Much faster than VACUUM INTO on large projects, whose time goes
// into rebuilding every table and index. The copy is written without a journal on disk
// and without flushes: until it is moved into place it is only a temporary file.
[[nodiscard]] StorageResult backup_into(Connection& source, const std::filesystem::path& destination);

// Removes a temporary database and its "-wal", "-shm" and "-journal" files where they exist.
[[nodiscard]] StorageResult remove_temporary_database(const std::filesystem::path& temp);

// Moves a complete temporary database (closed, its log checkpointed) over the target:
// refuses a log that still holds frames, drops the temporary's shared-memory file, then
// replaces the target atomically (its own sidecars removed first).
[[nodiscard]] StorageResult move_database_into_place(const std::filesystem::path& temp,
                                                     const std::filesystem::path& target);

}  // namespace folio_harbor::storage
