/*
 * Registers two SQLite file layers built as altered copies of the default one. Both replace the
 * path resolution with full_pathname; the immutable one also replaces xOpen, which wraps the main
 * database file in a header with its own method table. Calls on that file arrive at the immutable_
 * functions, which answer themselves or pass the call to the base layer's file behind the header.
 * The first call of name() or immutable_name() builds and registers both through layers().
 */
#include "storage/file_layer.hpp"

#include <cstring>
#include <mutex>
#include <string_view>

#include <sqlite3.h>

namespace folio_harbor::storage::file_layer {

namespace {

constexpr std::string_view kDescriptorFolders = "/proc/self/fd/";

// "/proc/self/fd/" followed by digits and a slash.
bool names_a_held_folder(std::string_view name) {
    if (!name.starts_with(kDescriptorFolders)) return false;
    name.remove_prefix(kDescriptorFolders.size());
    // For "/proc/self/fd/7/a.db" the rest is "7/a.db": one digit, then a slash, so it matches.
    // "/proc/self/fd/7" has no slash after the digits and does not.
    std::size_t digits = 0;
    while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9') ++digits;
    return digits > 0 && digits < name.size() && name[digits] == '/';
}

// SQLite keeps pointers to the registered layers, so these objects must stay at one address for
// the life of the process.
struct Layers {
    sqlite3_vfs* base = nullptr;
    sqlite3_vfs plain{};
    sqlite3_vfs immutable{};
};

Layers& layers();

int full_pathname(sqlite3_vfs*, const char* name, int size, char* out) {
    sqlite3_vfs* base = layers().base;
    const std::string_view text(name);
    // The base layer is passed itself, not the copy SQLite called with.
    if (!names_a_held_folder(text)) return base->xFullPathname(base, name, size, out);
    // The terminating NUL needs room too: with a size of 512, a name of 511 bytes fits and one of
    // 512 is refused.
    if (text.size() >= static_cast<std::size_t>(size)) return SQLITE_CANTOPEN;
    std::memcpy(out, name, text.size() + 1);
    return SQLITE_OK;
}

// An immutable main database: the base layer's file, placed right after this header, whose
// device reports SQLITE_IOCAP_IMMUTABLE.
struct ImmutableFile {
    // Must stay the first member, because SQLite's file pointer is cast to this struct and back.
    sqlite3_file header;
};

// Adding 1 steps over one whole header; the room for what follows is reserved through szOsFile in
// layers().
sqlite3_file* inner(sqlite3_file* file) {
    return reinterpret_cast<sqlite3_file*>(reinterpret_cast<ImmutableFile*>(file) + 1);
}

const sqlite3_io_methods* methods_of(sqlite3_file* file) { return inner(file)->pMethods; }

int immutable_close(sqlite3_file* file) {
    const int rc = methods_of(file)->xClose(inner(file));
    // A null method table is SQLite's sign that the file is not open.
    file->pMethods = nullptr;
    return rc;
}
int immutable_read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
    return methods_of(file)->xRead(inner(file), buffer, amount, offset);
}
int immutable_write(sqlite3_file*, const void*, int, sqlite3_int64) { return SQLITE_READONLY; }
int immutable_truncate(sqlite3_file*, sqlite3_int64) { return SQLITE_READONLY; }
// Nothing is ever written through this file, so there is nothing to flush.
int immutable_sync(sqlite3_file*, int) { return SQLITE_OK; }
int immutable_file_size(sqlite3_file* file, sqlite3_int64* size) {
    return methods_of(file)->xFileSize(inner(file), size);
}
// Locks are granted without asking the base layer, so no lock is taken on the real file.
int immutable_lock(sqlite3_file*, int) { return SQLITE_OK; }
int immutable_unlock(sqlite3_file*, int) { return SQLITE_OK; }
int immutable_check_reserved(sqlite3_file*, int* reserved) {
    *reserved = 0;
    return SQLITE_OK;
}
int immutable_file_control(sqlite3_file* file, int op, void* argument) {
    return methods_of(file)->xFileControl(inner(file), op, argument);
}
int immutable_sector_size(sqlite3_file* file) { return methods_of(file)->xSectorSize(inner(file)); }
// The added flag tells SQLite that the file cannot change, so it skips locking and change checks.
int immutable_device(sqlite3_file* file) {
    return methods_of(file)->xDeviceCharacteristics(inner(file)) | SQLITE_IOCAP_IMMUTABLE;
}
int immutable_shm_map(sqlite3_file*, int, int, int, void volatile**) { return SQLITE_READONLY_CANTINIT; }
int immutable_shm_lock(sqlite3_file*, int, int, int) { return SQLITE_READONLY; }
void immutable_shm_barrier(sqlite3_file*) {}
int immutable_shm_unmap(sqlite3_file*, int) { return SQLITE_OK; }
int immutable_fetch(sqlite3_file* file, sqlite3_int64 offset, int amount, void** pages) {
    // Methods before version 3 have no xFetch. A null page with SQLITE_OK makes SQLite read
    // through xRead instead.
    if (methods_of(file)->iVersion < 3) {
        *pages = nullptr;
        return SQLITE_OK;
    }
    return methods_of(file)->xFetch(inner(file), offset, amount, pages);
}
int immutable_unfetch(sqlite3_file* file, sqlite3_int64 offset, void* pages) {
    if (methods_of(file)->iVersion < 3) return SQLITE_OK;
    return methods_of(file)->xUnfetch(inner(file), offset, pages);
}

// The entries are matched by position to sqlite3_io_methods. Version 3 is announced whatever the
// base file offers, which is why fetch and unfetch check the inner version themselves.
constexpr sqlite3_io_methods kImmutableMethods = {
    3,
    immutable_close,
    immutable_read,
    immutable_write,
    immutable_truncate,
    immutable_sync,
    immutable_file_size,
    immutable_lock,
    immutable_unlock,
    immutable_check_reserved,
    immutable_file_control,
    immutable_sector_size,
    immutable_device,
    immutable_shm_map,
    immutable_shm_lock,
    immutable_shm_barrier,
    immutable_shm_unmap,
    immutable_fetch,
    immutable_unfetch,
};

int immutable_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out_flags) {
    sqlite3_vfs* base = layers().base;
    // Journals and temporary files are opened by the base layer directly in SQLite's buffer and
    // keep its methods, so inner() must never be applied to them.
    if ((flags & SQLITE_OPEN_MAIN_DB) == 0) return base->xOpen(base, name, file, flags, out_flags);
    sqlite3_file* real = inner(file);
    const int rc = base->xOpen(base, name, real, flags, out_flags);
    // SQLite calls xClose after a failed open too if methods are set, so the table is set exactly
    // when the base file has one to close.
    file->pMethods = real->pMethods != nullptr ? &kImmutableMethods : nullptr;
    return rc;
}

Layers& layers() {
    static Layers made = [] {
        Layers built;
        // The default layer can be looked up only once SQLite is initialized.
        sqlite3_initialize();
        built.base = sqlite3_vfs_find(nullptr);
        // Copies of the base layer keep its private data, which its functions look up
        // through the layer they are called with.
        built.plain = *built.base;
        built.plain.pNext = nullptr;
        built.plain.zName = "corvane";
        built.plain.xFullPathname = full_pathname;
        built.immutable = built.plain;
        built.immutable.zName = "corvane-immutable";
        // SQLite allocates this many bytes per file: the header plus the base layer's own file.
        built.immutable.szOsFile = static_cast<int>(sizeof(ImmutableFile)) + built.base->szOsFile;
        built.immutable.xOpen = immutable_open;
        return built;
    }();
    // Registration is apart from the building because it needs the final addresses in the static
    // object, not those of the local one.
    static std::once_flag registered;
    std::call_once(registered, [] {
        // The 0 keeps SQLite's default layer the default; these two are used only when asked for
        // by name.
        sqlite3_vfs_register(&made.plain, 0);
        sqlite3_vfs_register(&made.immutable, 0);
    });
    return made;
}

}  // namespace

const char* name() { return layers().plain.zName; }

const char* immutable_name() { return layers().immutable.zName; }

}  // namespace folio_harbor::storage::file_layer
