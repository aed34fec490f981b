#pragma once

// Crash-safe file writing: after a crash or a power cut a rewritten file holds either its
// old content or its new content, never a mix.
//
// The target's folder is opened first and held: every later step works relative to it.
// A new content goes into a unique hidden temporary file in that folder (so the rename
// stays on one file system; see temporary_file.hpp), is flushed to stable storage, renamed
// over the target in one step, and then the folder is flushed so the new directory entry
// survives too. On any failure before the rename the temporary file is removed and the
// target is untouched.
//
// It knows nothing of what the file holds: the project database's own steps (its "-wal"
// and "-shm" files) are storage's.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include <sys/types.h>

#include "platform/fs/file_system.hpp"
#include "platform/fs/fs_error.hpp"

namespace folio_harbor::platform::fs {

struct AtomicWriteOptions {
    // Permission bits of the new file (less the umask). Personal data stays 0600; pass
    // 0644 for files meant to be shared, such as outputs beside the photos.
    mode_t mode = 0600;
    // The file system to use; null means the real one.
    FileSystem* file_system = nullptr;
};

// The text of the error when the target's folder is missing or is not a folder.
[[nodiscard]] FsError parent_missing(const std::filesystem::path& parent);

// Opens the folder, flushes it to stable storage, closes it.
[[nodiscard]] FsResult<void> sync_directory(const std::filesystem::path& dir,
                                            FileSystem& file_system = default_file_system());

// Opens the file for reading, flushes it to stable storage, closes it.
[[nodiscard]] FsResult<void> sync_file(const std::filesystem::path& file,
                                       FileSystem& file_system = default_file_system());

// Deletes a file; a file that is not there is success.
[[nodiscard]] FsResult<void> remove_if_exists(const std::filesystem::path& path,
                                              FileSystem& file_system = default_file_system());

// Replaces the target's content with the bytes, atomically.
[[nodiscard]] FsResult<void> atomic_write_bytes(const std::filesystem::path& target, std::span<const std::byte> bytes,
                                                const AtomicWriteOptions& options = {});
[[nodiscard]] FsResult<void> atomic_write_bytes(const std::filesystem::path& target,
                                                std::span<const std::uint8_t> bytes,
                                                const AtomicWriteOptions& options = {});
[[nodiscard]] FsResult<void> atomic_write_bytes(const std::filesystem::path& target, std::string_view bytes,
                                                const AtomicWriteOptions& options = {});
// The same for the entry `name` of a held folder.
[[nodiscard]] FsResult<void> atomic_write_bytes_at(int dir_fd, const std::filesystem::path& name,
                                                   std::string_view bytes, const AtomicWriteOptions& options = {});

// A streamed atomic write, for content too large to hold in memory or written by a
// library through a descriptor: create, write (or write to native_handle()), commit.
// Destroying or moving-over a writer that was not committed removes its temporary file.
class AtomicFileWriter {
public:
    [[nodiscard]] static FsResult<AtomicFileWriter> create(const std::filesystem::path& target,
                                                           const AtomicWriteOptions& options = {});
    // The target `name` (a plain name) inside the held folder `dir_fd`, which must stay
    // open until the writer is committed or abandoned.
    [[nodiscard]] static FsResult<AtomicFileWriter> create_at(int dir_fd, const std::filesystem::path& name,
                                                              const AtomicWriteOptions& options = {});

    AtomicFileWriter(AtomicFileWriter&& other) noexcept;
    AtomicFileWriter& operator=(AtomicFileWriter&& other) noexcept;
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;
    ~AtomicFileWriter();

    // Writes all the bytes (short writes and interrupted writes are continued). After a
    // failure the writer is abandoned: its temporary file is gone and commit fails.
    [[nodiscard]] FsResult<void> write(std::span<const std::byte> bytes);
    [[nodiscard]] FsResult<void> write(std::string_view bytes);

    // Flushes, closes, renames over the target and flushes the folder. A failure of the
    // final folder flush is reported although the target already holds the new content.
    [[nodiscard]] FsResult<void> commit();

    // Removes the temporary file; the target stays as it was.
    void abandon();

    // The open descriptor of the temporary file (-1 once committed or abandoned).
    [[nodiscard]] int native_handle() const { return fd_; }
    // The temporary file: the target's folder joined with its name (the name alone for a
    // writer made with create_at).
    [[nodiscard]] const std::filesystem::path& temp_path() const { return temp_path_; }
    [[nodiscard]] const std::filesystem::path& target() const { return target_; }

private:
    struct Parts;
    explicit AtomicFileWriter(Parts parts);
    void release_folder();

    FileSystem* file_system_ = nullptr;
    int dir_fd_ = -1;
    bool owns_dir_ = false;
    std::string temp_name_;
    // Where the rename puts the file: the folder and the final name, or AT_FDCWD and the
    // whole target when its last component is not a name.
    int rename_dir_fd_ = -1;
    std::filesystem::path rename_name_;
    std::filesystem::path target_;
    std::filesystem::path temp_path_;
    int fd_ = -1;
    bool temp_exists_ = false;
};

}  // namespace folio_harbor::platform::fs
