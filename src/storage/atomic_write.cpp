/*
 * Replaces files by putting the full content in a temporary file, flushing it, renaming it over
 * the target and flushing the folder. There are two ways in: AtomicFileWriter creates its own
 * temporary file and goes through create, write and commit, while atomic_replace_file takes one
 * that was prepared elsewhere. Both remove the target's SQLite sidecar files just before the
 * rename. File operations go through a FileSystem object, and failures come back as StorageError
 * values. A writer owns its descriptor and temporary file until commit succeeds in renaming it,
 * and cleans both up if it is dropped earlier.
 */
#include "storage/atomic_write.hpp"

#include <atomic>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <utility>

#include <fmt/format.h>

namespace folio_harbor::storage {

namespace {

// Attempts at a fresh unique temporary name before giving up (a name can only be taken
// by a stale leftover of an earlier process with the same id).
constexpr int kUniqueNameAttempts = 64;

// Shared by all writers in the process, so two threads writing the same target get different
// temporary names. Only the uniqueness of each number matters, not its order relative to other
// memory, so relaxed increments are enough.
std::atomic<std::uint64_t> g_temp_counter{0};

// Comparing with std::errc matches by portable condition, so a system-category EINTR is recognised
// too.
bool is_interrupted(const std::error_code& error) { return error == std::errc::interrupted; }

bool is_not_found(const std::error_code& error) { return error == std::errc::no_such_file_or_directory; }

// The target without trailing separators, so "dir/name/" names "name" like "dir/name".
std::filesystem::path without_trailing_separators(const std::filesystem::path& target) {
    // Each pass drops one trailing separator part: "dir/name/" becomes "dir/name". The
    // has_relative_path() test ends the loop for "/", whose parent is itself and which would
    // otherwise loop forever.
    std::filesystem::path trimmed = target;
    while (!trimmed.has_filename() && trimmed.has_relative_path()) trimmed = trimmed.parent_path();
    return trimmed;
}

// The text form of a name: valid UTF-8 is kept, each maximal ill-formed subsequence
// becomes one U+FFFD.
std::string utf8_lossy(std::string_view bytes) {
    static constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
    std::string text;
    text.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte < 0x80) {
            text.push_back(static_cast<char>(byte));
            ++i;
            continue;
        }
        // A length of 0 marks a byte that cannot start a sequence: 80 to C1 and F5 to FF. low and
        // high bound the second byte only, where UTF-8 has special cases: E0 and F0 exclude
        // overlong forms, ED excludes surrogates, and F4 stops at U+10FFFF.
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (byte >= 0xC2 && byte <= 0xDF) {
            length = 2;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            length = 3;
            if (byte == 0xE0) low = 0xA0;
            if (byte == 0xED) high = 0x9F;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            length = 4;
            if (byte == 0xF0) low = 0x90;
            if (byte == 0xF4) high = 0x8F;
        }
        if (length == 0) {
            text.append(kReplacement);
            ++i;
            continue;
        }
        // Counts how many bytes form a valid start. For E2 82 41 the count stops at 2, so one
        // replacement is written for both bytes and the 41 is then read as an ordinary letter. For
        // ED A0 80 it stops at 1, and the other two bytes are each replaced in turn.
        std::size_t good = 1;
        while (good < length && i + good < bytes.size()) {
            auto next = static_cast<unsigned char>(bytes[i + good]);
            unsigned char lo = good == 1 ? low : 0x80;
            unsigned char hi = good == 1 ? high : 0xBF;
            if (next < lo || next > hi) break;
            ++good;
        }
        if (good == length) {
            text.append(bytes.substr(i, length));
        } else {
            text.append(kReplacement);
        }
        // good is at least 1, so the scan always advances, and the byte that broke the sequence is
        // looked at again as a possible start.
        i += good;
    }
    return text;
}

// The last component as a name, or none when it is empty, a root, "." or "..".
std::optional<std::string> final_name(const std::filesystem::path& trimmed) {
    if (!trimmed.has_filename()) return std::nullopt;
    std::string name = trimmed.filename().native();
    if (name == "." || name == "..") return std::nullopt;
    return utf8_lossy(name);
}

// Builds a sibling of the target, which keeps the later rename within one folder. For "/a/x.db"
// with prefix "." and suffix ".tmp-12-0" the result is "/a/.x.db.tmp-12-0". When the path has no
// usable final name, such as "/" or "..", the file is named "project" inside that path. The name
// passes through utf8_lossy, so it can differ from the target's raw bytes; the target path itself
// is never altered.
std::filesystem::path replace_final_name(const std::filesystem::path& target, const std::string& suffix,
                                         const std::string& prefix = {}) {
    std::filesystem::path trimmed = without_trailing_separators(target);
    if (auto name = final_name(trimmed)) return trimmed.parent_path() / (prefix + *name + suffix);
    return trimmed / (prefix + "project" + suffix);
}

StorageError parent_missing(const std::filesystem::path& parent) {
    return StorageError::invalid_path("parent directory does not exist: " + parent.string());
}

// Links are followed, so a symlink to a directory is accepted. Any failure to read the status
// gives the same error as a missing folder.
StorageResult require_directory(const std::filesystem::path& dir, FileSystem& file_system) {
    auto status = file_system.status(dir, FollowLinks::Yes);
    if (!status || status->type != FileType::Directory) return std::unexpected(parent_missing(dir));
    return {};
}

// A flush interrupted by a signal has not confirmed anything, so it is repeated until it succeeds
// or fails for another reason.
StorageResult sync_fd(int fd, FileSystem& file_system) {
    std::error_code error;
    do {
        error = file_system.sync(fd);
    } while (is_interrupted(error));
    if (error) return std::unexpected(StorageError::io(error));
    return {};
}

StorageResult close_fd(int fd, FileSystem& file_system) {
    // On Linux the descriptor is released even when close reports EINTR; never retry.
    std::error_code error = file_system.close(fd);
    // An interrupted close counts as success, because the descriptor is already gone.
    if (error && !is_interrupted(error)) return std::unexpected(StorageError::io(error));
    return {};
}

// One write call may take only part of the buffer. With 10 bytes of which the first call takes 4,
// the next starts 4 bytes further on with 6 left. An empty buffer succeeds without any call.
StorageResult write_all(int fd, const std::byte* data, std::size_t size, FileSystem& file_system) {
    while (size > 0) {
        auto written = file_system.write(fd, data, size);
        if (!written) {
            if (is_interrupted(written.error())) continue;
            return std::unexpected(StorageError::io(written.error()));
        }
        // Zero bytes written for a non-empty buffer means no progress, and without this check the
        // loop could run forever.
        if (*written == 0) return std::unexpected(StorageError::io(std::string("failed to write whole buffer")));
        data += *written;
        size -= *written;
    }
    return {};
}

// The final three steps shared by every replacement, in this order: the target's SQLite
// sidecars go first (a log left beside the old file would be replayed into the new one),
// then the rename swaps the flushed file in, then the folder is flushed so the new entry
// itself is durable. The temporary file must already be on stable storage.
StorageResult swap_into_place(const std::filesystem::path& temp_path, const std::filesystem::path& target,
                              const std::filesystem::path& parent, FileSystem& file_system) {
    if (auto removed = remove_sqlite_sidecars(target, file_system); !removed) return removed;
    if (std::error_code error = file_system.rename(temp_path, target)) {
        return std::unexpected(StorageError::io(error));
    }
    // An error from here comes after the rename: the target already has the new content, but its
    // folder entry is not confirmed as durable.
    return fsync_directory(parent, file_system);
}

}  // namespace

// The name is fixed for a given target, "x.db" giving "x.db.tmp", unlike the numbered names that
// AtomicFileWriter::create makes.
std::filesystem::path temp_path_for(const std::filesystem::path& target) { return replace_final_name(target, ".tmp"); }

// Appends to the text of the path, since SQLite names these files "x.db-wal" and "x.db-shm". The
// path operator / would make a child, "x.db/-wal".
std::filesystem::path sqlite_sidecar(const std::filesystem::path& database, std::string_view suffix) {
    std::string text = database.native();
    text.append(suffix);
    return std::filesystem::path(std::move(text));
}

std::filesystem::path parent_dir_of(const std::filesystem::path& target) {
    std::filesystem::path parent = without_trailing_separators(target).parent_path();
    // A bare file name has an empty parent, which cannot be opened or checked as a folder, so the
    // current directory stands in for it.
    if (parent.empty()) return std::filesystem::path(".");
    return parent;
}

// Flushing a folder makes a rename inside it durable. The descriptor is closed even when the flush
// failed, and the flush error is the one returned, being the more important of the two.
StorageResult fsync_directory(const std::filesystem::path& dir, FileSystem& file_system) {
    auto fd = file_system.open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (!fd) return std::unexpected(StorageError::io(fd.error()));
    StorageResult synced = sync_fd(*fd, file_system);
    StorageResult closed = close_fd(*fd, file_system);
    if (!synced) return synced;
    return closed;
}

// A missing file counts as success, so callers need no existence check and can repeat the call.
StorageResult remove_if_exists(const std::filesystem::path& path, FileSystem& file_system) {
    std::error_code error = file_system.unlink(path);
    if (error && !is_not_found(error)) return std::unexpected(StorageError::io(error));
    return {};
}

StorageResult remove_sqlite_sidecars(const std::filesystem::path& database, FileSystem& file_system) {
    if (auto removed = remove_if_exists(sqlite_sidecar(database, "-wal"), file_system); !removed) return removed;
    return remove_if_exists(sqlite_sidecar(database, "-shm"), file_system);
}

// Checks that a temporary database is complete in its main file before it is moved. A non-empty
// WAL may hold changes that are not yet in that file and would be lost by renaming it alone, so it
// is an error and the WAL is kept. An empty WAL holds nothing and is removed; a missing one is
// fine.
StorageResult ensure_no_pending_wal(const std::filesystem::path& database, FileSystem& file_system) {
    const std::filesystem::path wal = sqlite_sidecar(database, "-wal");
    auto status = file_system.status(wal, FollowLinks::Yes);
    if (!status) {
        if (is_not_found(status.error())) return {};
        return std::unexpected(StorageError::io(status.error()));
    }
    if (status->size > 0) {
        return std::unexpected(StorageError::invalid_database("temporary database still has a pending WAL: " + wal.string()));
    }
    return remove_if_exists(wal, file_system);
}

// Installs a temporary file that the caller has finished writing. It must be on the same file
// system as the target, since rename cannot cross that border. On failure the temporary file is
// not deleted here; that remains up to the caller.
StorageResult atomic_replace_file(const std::filesystem::path& temp_path, const std::filesystem::path& target,
                                  FileSystem& file_system) {
    auto status = file_system.status(temp_path, FollowLinks::Yes);
    if (!status || status->type != FileType::Regular) {
        return std::unexpected(StorageError::invalid_path("temporary file does not exist: " + temp_path.string()));
    }
    // Read access is enough, because fsync flushes the file's data whichever descriptor wrote it.
    auto fd = file_system.open(temp_path, O_RDONLY | O_CLOEXEC, 0);
    if (!fd) return std::unexpected(StorageError::io(fd.error()));
    StorageResult synced = sync_fd(*fd, file_system);
    StorageResult closed = close_fd(*fd, file_system);
    if (!synced) return synced;
    if (!closed) return closed;

    const std::filesystem::path parent = parent_dir_of(target);
    if (auto checked = require_directory(parent, file_system); !checked) return checked;
    return swap_into_place(temp_path, target, parent, file_system);
}

// Checks the folder first, so a bad target fails before a temporary file exists. The writer keeps
// a pointer to the FileSystem, so one passed in the options must outlive the writer.
std::expected<AtomicFileWriter, StorageError> AtomicFileWriter::create(const std::filesystem::path& target,
                                                                      const AtomicWriteOptions& options) {
    FileSystem& file_system = options.file_system ? *options.file_system : default_file_system();
    const std::filesystem::path parent = parent_dir_of(target);
    if (auto checked = require_directory(parent, file_system); !checked) return std::unexpected(checked.error());

    // O_EXCL makes open fail if the name is taken, even by a symlink, so the writer never writes
    // into a file it did not create.
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    for (int attempt = 0; attempt < kUniqueNameAttempts; ++attempt) {
        const std::uint64_t counter = g_temp_counter.fetch_add(1, std::memory_order_relaxed);
        std::filesystem::path temp_path =
            replace_final_name(target, fmt::format(".tmp-{}-{}", ::getpid(), counter), ".");
        auto fd = file_system.open(temp_path, flags, options.mode);
        if (fd) return AtomicFileWriter(file_system, target, std::move(temp_path), *fd);
        // Only a taken name is worth another try, with the next counter value; an error such as a
        // full disk or missing permission would just repeat.
        if (fd.error() != std::errc::file_exists) return std::unexpected(StorageError::io(fd.error()));
    }
    return std::unexpected(StorageError::io(std::make_error_code(std::errc::file_exists)));
}

AtomicFileWriter::AtomicFileWriter(FileSystem& file_system, std::filesystem::path target,
                                   std::filesystem::path temp_path, int fd)
    : file_system_(&file_system),
      target_(std::move(target)),
      temp_path_(std::move(temp_path)),
      fd_(fd),
      temp_exists_(true) {}

// The source is left with descriptor -1 and no temporary file, so its destructor does nothing and
// the file has one owner.
AtomicFileWriter::AtomicFileWriter(AtomicFileWriter&& other) noexcept
    : file_system_(other.file_system_),
      target_(std::move(other.target_)),
      temp_path_(std::move(other.temp_path_)),
      fd_(std::exchange(other.fd_, -1)),
      temp_exists_(std::exchange(other.temp_exists_, false)) {}

AtomicFileWriter& AtomicFileWriter::operator=(AtomicFileWriter&& other) noexcept {
    if (this != &other) {
        // The writer's own unfinished file has to go before its fields are overwritten, or the
        // descriptor and the temporary file would leak. The self-assignment test above keeps this
        // from destroying the very file being moved.
        abandon();
        file_system_ = other.file_system_;
        target_ = std::move(other.target_);
        temp_path_ = std::move(other.temp_path_);
        fd_ = std::exchange(other.fd_, -1);
        temp_exists_ = std::exchange(other.temp_exists_, false);
    }
    return *this;
}

AtomicFileWriter::~AtomicFileWriter() { abandon(); }

// Closes and deletes whatever is still owned. Each part is marked as released, so repeated calls,
// including the one from the destructor, do nothing more. Errors are ignored, as there is no way
// to report them from a destructor.
void AtomicFileWriter::abandon() {
    if (fd_ >= 0) {
        (void)file_system_->close(fd_);
        fd_ = -1;
    }
    if (temp_exists_) {
        (void)file_system_->unlink(temp_path_);
        temp_exists_ = false;
    }
}

StorageResult AtomicFileWriter::write(std::span<const std::byte> bytes) {
    if (fd_ < 0) return std::unexpected(StorageError::io(std::make_error_code(std::errc::bad_file_descriptor)));
    StorageResult written = write_all(fd_, bytes.data(), bytes.size(), *file_system_);
    // After a failed write the content may be incomplete, so the writer is ended at once. Later
    // calls to write() or commit() then report a bad descriptor instead of installing a partial
    // file.
    if (!written) abandon();
    return written;
}

StorageResult AtomicFileWriter::write(std::string_view bytes) { return write(std::as_bytes(std::span(bytes))); }

// Order matters: the content is flushed and the descriptor closed before the rename, so
// the name never points at a file whose data is not yet on disk; the temporary file is
// removed on every failure up to the rename, so the old target stays and nothing is left.
StorageResult AtomicFileWriter::commit() {
    // Also catches a second commit, since the first one leaves fd_ at -1.
    if (fd_ < 0) return std::unexpected(StorageError::io(std::make_error_code(std::errc::bad_file_descriptor)));
    StorageResult synced = sync_fd(fd_, *file_system_);
    if (!synced) {
        abandon();
        return synced;
    }
    // fd_ is cleared before the close, so abandon() cannot close the same number again after the
    // system may have given it to another file.
    StorageResult closed = close_fd(std::exchange(fd_, -1), *file_system_);
    if (!closed) {
        abandon();
        return closed;
    }
    const std::filesystem::path parent = parent_dir_of(target_);
    if (auto removed = remove_sqlite_sidecars(target_, *file_system_); !removed) {
        abandon();
        return removed;
    }
    if (std::error_code error = file_system_->rename(temp_path_, target_)) {
        abandon();
        return std::unexpected(StorageError::io(error));
    }
    // The temporary name no longer exists after the rename, so the flag is cleared before the
    // folder flush. If that flush fails, the caller gets an error although the new content is
    // already in place.
    temp_exists_ = false;
    return fsync_directory(parent, *file_system_);
}

// Runs the whole sequence for content held in memory. Empty input gives an empty target file. On
// an early return the writer has already removed its temporary file.
StorageResult atomic_write_bytes(const std::filesystem::path& target, std::span<const std::byte> bytes,
                                 const AtomicWriteOptions& options) {
    auto writer = AtomicFileWriter::create(target, options);
    if (!writer) return std::unexpected(writer.error());
    if (auto written = writer->write(bytes); !written) return written;
    return writer->commit();
}

StorageResult atomic_write_bytes(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                                 const AtomicWriteOptions& options) {
    return atomic_write_bytes(target, std::as_bytes(bytes), options);
}

StorageResult atomic_write_bytes(const std::filesystem::path& target, std::string_view bytes,
                                 const AtomicWriteOptions& options) {
    return atomic_write_bytes(target, std::as_bytes(std::span(bytes)), options);
}

}  // namespace folio_harbor::storage
