#pragma once

// Crash-safe file writing: after a crash or a power cut a rewritten file holds either its
// old content or its new content, never a mix.
//
// A new content goes into a temporary file beside the target (so the rename stays on one
// file system), is flushed to stable storage, renamed over the target in one step, and then
// the folder is flushed so the new directory entry survives too. Writers take a unique
// hidden temporary name (".<name>.tmp-<pid>-<counter>", created exclusively, never through
// a symbolic link), so two writers of one target never share a temporary file; on any
// failure before the rename the temporary file is removed and the target is untouched.
//
// The project save, which runs under the project lock, prepares "<name>.tmp" itself
// (temp_path_for) and swaps it in with atomic_replace_file.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string_view>

#include <sys/types.h>

#include "storage/fs_seam.hpp"
#include "storage/storage_error.hpp"

namespace folio_harbor::storage {

using StorageResult = std::expected<void, StorageError>;

struct AtomicWriteOptions {
    // Permission bits of the new file (less the umask). Personal data stays 0600; pass
    // 0644 for files meant to be shared, such as outputs beside the photos.
    mode_t mode = 0600;
    // The file system to use; null means the real one.
    FileSystem* file_system = nullptr;
};

// "<name>.tmp" beside the target, or "project.tmp" when the last component is not a name
// (empty path, root, "." or ".."). Bytes of the name that are not UTF-8 become U+FFFD.
[[nodiscard]] std::filesystem::path temp_path_for(const std::filesystem::path& target);

// The database path with the suffix appended directly ("-wal", "-shm").
[[nodiscard]] std::filesystem::path sqlite_sidecar(const std::filesystem::path& database, std::string_view suffix);

// The folder holding a target: its path without the last component, "." for a bare name.
[[nodiscard]] std::filesystem::path parent_dir_of(const std::filesystem::path& target);

// Opens the folder, flushes it to stable storage, closes it.
[[nodiscard]] StorageResult fsync_directory(const std::filesystem::path& dir,
                                            FileSystem& file_system = default_file_system());

// Deletes a file; a file that is not there is success.
[[nodiscard]] StorageResult remove_if_exists(const std::filesystem::path& path,
                                             FileSystem& file_system = default_file_system());

// Deletes the database's "-wal" and then "-shm" file where they exist; stops at the first
// real failure.
[[nodiscard]] StorageResult remove_sqlite_sidecars(const std::filesystem::path& database,
                                                   FileSystem& file_system = default_file_system());

// Succeeds when the database has no write-ahead log or an empty one (which it deletes);
// a non-empty log is an InvalidDatabase error and nothing is deleted.
[[nodiscard]] StorageResult ensure_no_pending_wal(const std::filesystem::path& database,
                                                  FileSystem& file_system = default_file_system());

// Moves a prepared file into the target's place: flushes it, removes the target's SQLite
// sidecars, renames, flushes the folder. A failure of the final folder flush is reported
// although the target already holds the new content.
[[nodiscard]] StorageResult atomic_replace_file(const std::filesystem::path& temp_path,
                                                const std::filesystem::path& target,
                                                FileSystem& file_system = default_file_system());

// Replaces the target's content with the bytes, atomically.
[[nodiscard]] StorageResult atomic_write_bytes(const std::filesystem::path& target, std::span<const std::byte> bytes,
                                               const AtomicWriteOptions& options = {});
[[nodiscard]] StorageResult atomic_write_bytes(const std::filesystem::path& target,
                                               std::span<const std::uint8_t> bytes,
                                               const AtomicWriteOptions& options = {});
[[nodiscard]] StorageResult atomic_write_bytes(const std::filesystem::path& target, std::string_view bytes,
                                               const AtomicWriteOptions& options = {});

// A streamed atomic write, for content too large to hold in memory or written by a
// library through a descriptor: create, write (or write to native_handle()), commit.
// Destroying or moving-over a writer that was not committed removes its temporary file.
class AtomicFileWriter {
public:
    [[nodiscard]] static std::expected<AtomicFileWriter, StorageError> create(const std::filesystem::path& target,
                                                                              const AtomicWriteOptions& options = {});

    AtomicFileWriter(AtomicFileWriter&& other) noexcept;
    AtomicFileWriter& operator=(AtomicFileWriter&& other) noexcept;
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
    ~AtomicFileWriter();

    // Writes all the bytes (short writes and interrupted writes are continued). After a
    // failure the writer is abandoned: its temporary file is gone and commit fails.
    [[nodiscard]] StorageResult write(std::span<const std::byte> bytes);
    [[nodiscard]] StorageResult write(std::string_view bytes);

    // Flushes, closes, renames over the target and flushes the folder.
    [[nodiscard]] StorageResult commit();

    // Removes the temporary file; the target stays as it was.
    void abandon();

    // The open descriptor of the temporary file (-1 once committed or abandoned).
    [[nodiscard]] int native_handle() const { return fd_; }
    [[nodiscard]] const std::filesystem::path& temp_path() const { return temp_path_; }
    [[nodiscard]] const std::filesystem::path& target() const { return target_; }

private:
    AtomicFileWriter(FileSystem& file_system, std::filesystem::path target, std::filesystem::path temp_path, int fd);

    FileSystem* file_system_;
    std::filesystem::path target_;
    std::filesystem::path temp_path_;
    int fd_ = -1;
    bool temp_exists_ = false;
};

}  // namespace folio_harbor::storage
