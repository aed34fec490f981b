/*
 * Replaces a file's content in one step: bytes go to a temporary file in the target's folder, and
 * a rename then gives that file the target's name. AtomicFileWriter holds the descriptors of both
 * and a flag that the temporary still exists; create or create_at sets them up, write adds bytes,
 * and commit finishes the job. A failure before the rename, or destruction without a commit, goes
 * through abandon, which cleans up from those same fields. The atomic_write_bytes functions run
 * the whole sequence in one call. System calls go through a FileSystem object, which the options
 * can replace.
 */
#include "platform/fs/atomic_write.hpp"

#include <utility>

#include "platform/fs/target_path.hpp"
#include "platform/fs/temporary_file.hpp"
#include "platform/fs/write.hpp"

namespace folio_harbor::platform::fs {

namespace {

// O_DIRECTORY makes opening a plain file fail with ENOTDIR, which open_folder relies on. O_CLOEXEC
// keeps the descriptor out of programs started meanwhile.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

bool is_interrupted(const std::error_code& error) { return error == std::errc::interrupted; }

// A flush interrupted by a signal has not finished, so it is repeated until it succeeds or fails
// for another reason.
FsResult<void> sync_fd(int fd, FileSystem& file_system) {
    std::error_code error;
    do {
        error = file_system.sync(fd);
    } while (is_interrupted(error));
    if (error) return std::unexpected(FsError::system(error));
    return {};
}

FsResult<void> close_fd(int fd, FileSystem& file_system) {
    // On Linux the descriptor is released even when close reports EINTR; never retry.
    std::error_code error = file_system.close(fd);
    if (error && !is_interrupted(error)) return std::unexpected(FsError::system(error));
    return {};
}

// Flushes and closes; the flush's failure wins over the close's.
FsResult<void> sync_and_close(int fd, FileSystem& file_system) {
    // Both steps run before either result is looked at, so a failed flush does not leak the
    // descriptor.
    FsResult<void> synced = sync_fd(fd, file_system);
    FsResult<void> closed = close_fd(fd, file_system);
    if (!synced) return synced;
    return closed;
}

// Opens the folder that is to hold a target; a missing one (or a file in its place) is
// InvalidPath.
FsResult<int> open_folder(const std::filesystem::path& parent, FileSystem& file_system) {
    // On success the caller owns the descriptor and must close it.
    auto fd = file_system.open(parent, kFolderFlags, 0);
    if (fd) return *fd;
    if (fd.error() == std::errc::no_such_file_or_directory || fd.error() == std::errc::not_a_directory) {
        return std::unexpected(parent_missing(parent));
    }
    return std::unexpected(FsError::system(fd.error()));
}

}  // namespace

FsError parent_missing(const std::filesystem::path& parent) {
    return FsError::invalid_path("parent directory does not exist: " + parent.string());
}

// Flushing a folder makes the entries in it durable, such as a name just created, renamed or
// removed; flushing a file alone does not promise that on Linux.
FsResult<void> sync_directory(const std::filesystem::path& dir, FileSystem& file_system) {
    auto fd = file_system.open(dir, kFolderFlags, 0);
    if (!fd) return std::unexpected(FsError::system(fd.error()));
    return sync_and_close(*fd, file_system);
}

FsResult<void> sync_file(const std::filesystem::path& file, FileSystem& file_system) {
    // Linux accepts a read-only descriptor for a flush, so the file need not be writable.
    auto fd = file_system.open(file, O_RDONLY | O_CLOEXEC, 0);
    if (!fd) return std::unexpected(FsError::system(fd.error()));
    return sync_and_close(*fd, file_system);
}

// Succeeds when the name is already gone, so calling it twice is fine. Other failures, such as a
// missing permission, are reported.
FsResult<void> remove_if_exists(const std::filesystem::path& path, FileSystem& file_system) {
    std::error_code error = file_system.unlink(path);
    // A name too long for the file system cannot be there either.
    if (error && error != std::errc::no_such_file_or_directory && error != std::errc::filename_too_long) {
        return std::unexpected(FsError::system(error));
    }
    return {};
}

// Carries what create and create_at have gathered into the private constructor. The temporary's
// descriptor passes to the writer, dir_fd does so only when owns_dir is true, and rename_dir_fd is
// never closed on its own account.
struct AtomicFileWriter::Parts {
    FileSystem* file_system;
    int dir_fd;
    bool owns_dir;
    CreatedTemporary temporary;
    int rename_dir_fd;
    std::filesystem::path rename_name;
    std::filesystem::path target;
    std::filesystem::path temp_path;
};

FsResult<AtomicFileWriter> AtomicFileWriter::create(const std::filesystem::path& target,
                                                    const AtomicWriteOptions& options) {
    FileSystem& file_system = options.file_system ? *options.file_system : default_file_system();
    // A target whose last component is not a name ("", "/", ".", "..") gets its temporary
    // file inside itself and the rename fails there, leaving nothing behind.
    const std::optional<std::string> name = final_name_of(target);
    const std::filesystem::path trimmed = strip_trailing_separators(target);
    // An empty path cannot be opened, so it is replaced by ".", the current folder.
    const std::filesystem::path folder = name ? parent_dir_of(target) : trimmed.empty() ? "." : trimmed;
    auto dir_fd = open_folder(folder, file_system);
    if (!dir_fd) return std::unexpected(std::move(dir_fd.error()));

    auto temporary = create_unique_temporary_at(*dir_fd, name.value_or("project"), options.mode, file_system);
    // No writer exists yet to own the folder, so it has to be closed by hand here.
    if (!temporary) {
        (void)file_system.close(*dir_fd);
        return std::unexpected(std::move(temporary.error()));
    }
    // Follows the caller's spelling of the target, so "out/b.json" gives "out/" plus the
    // temporary's name. It is built before the temporary is moved from below.
    std::filesystem::path temp_path = (name ? trimmed.parent_path() : trimmed) / temporary->name;
    // With a proper name, both ends of the rename go through the same open folder, so moving or
    // replacing that folder's path in between cannot redirect it. Without one, the whole target
    // path is used, relative to the current folder if it is not absolute.
    const int rename_dir_fd = name ? *dir_fd : AT_FDCWD;
    std::filesystem::path rename_name = name ? std::filesystem::path(*name) : target;
    return AtomicFileWriter(Parts{&file_system, *dir_fd, true, std::move(*temporary), rename_dir_fd,
                                  std::move(rename_name), target, std::move(temp_path)});
}

// The folder is borrowed: the caller must keep dir_fd open until the writer has committed or been
// destroyed, and closes it afterwards.
FsResult<AtomicFileWriter> AtomicFileWriter::create_at(int dir_fd, const std::filesystem::path& name,
                                                       const AtomicWriteOptions& options) {
    FileSystem& file_system = options.file_system ? *options.file_system : default_file_system();
    auto temporary = create_unique_temporary_at(dir_fd, name.native(), options.mode, file_system);
    if (!temporary) return std::unexpected(std::move(temporary.error()));
    std::filesystem::path temp_path(temporary->name);
    return AtomicFileWriter(
        Parts{&file_system, dir_fd, false, std::move(*temporary), dir_fd, name, name, std::move(temp_path)});
}

AtomicFileWriter::AtomicFileWriter(Parts parts)
    : file_system_(parts.file_system),
      dir_fd_(parts.dir_fd),
      owns_dir_(parts.owns_dir),
      temp_name_(std::move(parts.temporary.name)),
      rename_dir_fd_(parts.rename_dir_fd),
      rename_name_(std::move(parts.rename_name)),
      target_(std::move(parts.target)),
      temp_path_(std::move(parts.temp_path)),
      fd_(parts.temporary.fd),
      temp_exists_(true) {}

// The source is left with descriptors of -1 and no temporary to remove, so its destructor does
// nothing. rename_dir_fd_ can be copied as it stands because it is never closed through that
// field.
AtomicFileWriter::AtomicFileWriter(AtomicFileWriter&& other) noexcept
    : file_system_(other.file_system_),
      dir_fd_(std::exchange(other.dir_fd_, -1)),
      owns_dir_(std::exchange(other.owns_dir_, false)),
      temp_name_(std::move(other.temp_name_)),
      rename_dir_fd_(other.rename_dir_fd_),
      rename_name_(std::move(other.rename_name_)),
      target_(std::move(other.target_)),
      temp_path_(std::move(other.temp_path_)),
      fd_(std::exchange(other.fd_, -1)),
      temp_exists_(std::exchange(other.temp_exists_, false)) {}

AtomicFileWriter& AtomicFileWriter::operator=(AtomicFileWriter&& other) noexcept {
    // Without this test a self-move would abandon the write in progress.
    if (this != &other) {
        // Must run before any field is overwritten: it needs this writer's own folder, file system
        // and temporary name to clean up.
        abandon();
        file_system_ = other.file_system_;
        dir_fd_ = std::exchange(other.dir_fd_, -1);
        owns_dir_ = std::exchange(other.owns_dir_, false);
        temp_name_ = std::move(other.temp_name_);
        rename_dir_fd_ = other.rename_dir_fd_;
        rename_name_ = std::move(other.rename_name_);
        target_ = std::move(other.target_);
        temp_path_ = std::move(other.temp_path_);
        fd_ = std::exchange(other.fd_, -1);
        temp_exists_ = std::exchange(other.temp_exists_, false);
    }
    return *this;
}

// Does nothing after a finished commit, which leaves no descriptor and no temporary behind in the
// fields.
AtomicFileWriter::~AtomicFileWriter() { abandon(); }

void AtomicFileWriter::release_folder() {
    // A folder from create_at is only forgotten, not closed.
    if (owns_dir_ && dir_fd_ >= 0) (void)file_system_->close(dir_fd_);
    dir_fd_ = -1;
    owns_dir_ = false;
}

// Can be called at any point and more than once, since each step clears its field. The folder is
// released last because the unlink goes through its descriptor. Errors are dropped so that callers
// can report the failure that led here.
void AtomicFileWriter::abandon() {
    if (fd_ >= 0) {
        (void)file_system_->close(fd_);
        fd_ = -1;
    }
    if (temp_exists_) {
        (void)file_system_->unlink_at(dir_fd_, temp_name_);
        temp_exists_ = false;
    }
    release_folder();
}

FsResult<void> AtomicFileWriter::write(std::span<const std::byte> bytes) {
    if (fd_ < 0) return std::unexpected(FsError::system(EBADF));
    FsResult<void> written = write_all(fd_, bytes, *file_system_);
    // After a failed write fd_ is -1, so a later write or commit returns EBADF and a partly
    // written file cannot be renamed into place.
    if (!written) abandon();
    return written;
}

FsResult<void> AtomicFileWriter::write(std::string_view bytes) { return write(std::as_bytes(std::span(bytes))); }

// Order matters: the content is flushed and the descriptor closed before the rename, so
// the name never points at a file whose data is not yet on disk; the temporary file is
// removed on every failure up to the rename, so the old target stays and nothing is left;
// the folder held since create is flushed last, so the new entry itself is durable.
FsResult<void> AtomicFileWriter::commit() {
    if (fd_ < 0) return std::unexpected(FsError::system(EBADF));
    if (FsResult<void> synced = sync_fd(fd_, *file_system_); !synced) {
        abandon();
        return synced;
    }
    // fd_ is cleared before the close, so abandon cannot close the same number again after another
    // thread may have been given it.
    if (FsResult<void> closed = close_fd(std::exchange(fd_, -1), *file_system_); !closed) {
        abandon();
        return closed;
    }
    if (std::error_code error =
            file_system_->rename_at(dir_fd_, temp_name_, rename_dir_fd_, rename_name_, RenameMode::Replace)) {
        abandon();
        return std::unexpected(FsError::system(error));
    }
    // The temporary's name is gone once the rename succeeds, so abandon must no longer unlink it.
    // From here on an error means that the new content is in place but may not survive a crash.
    temp_exists_ = false;
    FsResult<void> synced = sync_fd(dir_fd_, *file_system_);
    const bool owned = owns_dir_;
    const int dir_fd = dir_fd_;
    // The fields are cleared before the close, so the destructor finds nothing left to release
    // even if the close reports an error.
    dir_fd_ = -1;
    owns_dir_ = false;
    // A borrowed folder is flushed too, but stays open for its owner.
    if (!owned) return synced;
    FsResult<void> closed = close_fd(dir_fd, *file_system_);
    if (!synced) return synced;
    return closed;
}

FsResult<void> atomic_write_bytes(const std::filesystem::path& target, std::span<const std::byte> bytes,
                                  const AtomicWriteOptions& options) {
    auto writer = AtomicFileWriter::create(target, options);
    if (!writer) return std::unexpected(std::move(writer.error()));
    // An early return destroys the writer, and the target keeps its old content.
    if (auto written = writer->write(bytes); !written) return written;
    return writer->commit();
}

FsResult<void> atomic_write_bytes(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                                  const AtomicWriteOptions& options) {
    return atomic_write_bytes(target, std::as_bytes(bytes), options);
}

FsResult<void> atomic_write_bytes(const std::filesystem::path& target, std::string_view bytes,
                                  const AtomicWriteOptions& options) {
    return atomic_write_bytes(target, std::as_bytes(std::span(bytes)), options);
}

FsResult<void> atomic_write_bytes_at(int dir_fd, const std::filesystem::path& name, std::string_view bytes,
                                     const AtomicWriteOptions& options) {
    // The name is resolved against dir_fd, so no folder path is looked up again.
    auto writer = AtomicFileWriter::create_at(dir_fd, name, options);
    if (!writer) return std::unexpected(std::move(writer.error()));
    if (auto written = writer->write(bytes); !written) return written;
    return writer->commit();
}

}  // namespace folio_harbor::platform::fs
