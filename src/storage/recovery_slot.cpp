#include "storage/recovery_slot.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "domain/album/album.hpp"
#include "platform/fs/atomic_write.hpp"
#include "platform/fs/copy.hpp"
#include "platform/fs/target_path.hpp"
#include "storage/database_file.hpp"
#include "storage/migration.hpp"
#include "storage/parallel_work.hpp"
#include "storage/project_save.hpp"
#include "storage/serialization.hpp"
#include "storage/sql_scripts.hpp"
#include "storage/storage_try.hpp"

namespace folio_harbor::storage {

namespace fs = std::filesystem;

const json::Fields<RecoveryContext>& json_record(json::Tag<RecoveryContext>) {
    static const json::Fields<RecoveryContext> fields{
        "RecoveryContext",
        json::field("projectPath", &RecoveryContext::project_path),
        json::field("projectName", &RecoveryContext::project_name),
        json::field("projectSaveGeneration", &RecoveryContext::project_save_generation),
    };
    return fields;
}

namespace {

constexpr std::string_view kUpsertContext =
    "INSERT INTO recovery_context (id, project_path, project_name, project_save_generation) "
    "VALUES (1, ?1, ?2, ?3) ON CONFLICT(id) DO UPDATE SET project_path = excluded.project_path, "
    "project_name = excluded.project_name, project_save_generation = excluded.project_save_generation";

// Nobody else sees the file under its temporary name, and a crash while it is built leaves
// only that temporary file: no journal on disk and no flushes while it is built. Flushes go
// off first: leaving the write-ahead log of a copied slot checkpoints it, which would
// otherwise flush the whole copy here as well as once at the end.
constexpr std::string_view kUnjournaledBuild = "PRAGMA synchronous = OFF; PRAGMA journal_mode = MEMORY;";
// Back to the write-ahead log every project file and slot is kept in.
constexpr std::string_view kJournaledAgain = "PRAGMA journal_mode = WAL; PRAGMA synchronous = NORMAL;";

StorageError io_error(int error_number) {
    return StorageError::io(std::error_code(error_number, std::generic_category()));
}

bool exists_no_follow(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

// Moves the temporary file to a name that must still be free. Falls back to link + unlink
// on file systems without renameat2.
StorageResult move_to_free_name(const fs::path& temp, const fs::path& target) {
    CORVANE_STORAGE_TRY(ensure_no_pending_wal(temp));
    CORVANE_STORAGE_TRY(remove_if_exists(sqlite_sidecar(temp, "-shm")));
    CORVANE_STORAGE_TRY(to_storage_result(platform::fs::sync_file(temp)));
    if (exists_no_follow(target)) return std::unexpected(io_error(EEXIST));
    // Journal files of an earlier slot of the same name must not be replayed into this one.
    CORVANE_STORAGE_TRY(remove_sqlite_sidecars(target));
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
        const int error_number = errno;
        if (error_number != EINVAL && error_number != ENOSYS && error_number != ENOTSUP) {
            return std::unexpected(io_error(error_number));
        }
        if (::link(temp.c_str(), target.c_str()) != 0) return std::unexpected(io_error(errno));
        (void)::unlink(temp.c_str());
    }
    return to_storage_result(platform::fs::sync_directory(platform::fs::parent_dir_of(target)));
}

StorageResult write_context(Connection& connection, const RecoveryContext& context) {
    CORVANE_STORAGE_TRY(connection.execute_batch(sql_scripts::recovery_context()));
    CORVANE_STORAGE_TRY_ASSIGN(Statement statement, connection.prepare(kUpsertContext));
    CORVANE_STORAGE_TRY(statement.bind_optional_text(1, context.project_path));
    CORVANE_STORAGE_TRY(statement.bind_optional_text(2, context.project_name));
    if (context.project_save_generation) {
        CORVANE_STORAGE_TRY(statement.bind_int64(3, *context.project_save_generation));
    } else {
        CORVANE_STORAGE_TRY(statement.bind_null(3));
    }
    return statement.execute();
}

// The columns the photo rows are compared on, after the id: every stored column.
constexpr std::string_view kStoredPhotos =
    "SELECT id, source_folder_id, absolute_path, relative_path, file_name, file_extension, file_size_bytes, "
    "modified_at_unix, fast_fingerprint, width_px, height_px, exif_orientation, aspect_ratio, orientation_class, "
    "captured_at_iso, camera_make, camera_model, color_space_name, is_missing FROM photo_assets";

// Whether the current row of kStoredPhotos holds exactly the row's values.
bool holds_photo(const Statement& stored, const PhotoAssetRow& row) {
    return stored.column_holds_text(1, row.source_folder_id) && stored.column_holds_text(2, row.absolute_path) &&
           stored.column_holds_optional_text(3, row.relative_path) && stored.column_holds_text(4, row.file_name) &&
           stored.column_holds_text(5, row.file_extension) && stored.column_holds_int64(6, row.file_size_bytes) &&
           stored.column_holds_int64(7, row.modified_at_unix) && stored.column_holds_text(8, row.fast_fingerprint) &&
           stored.column_holds_int64(9, row.width_px) && stored.column_holds_int64(10, row.height_px) &&
           stored.column_holds_int64(11, row.exif_orientation) && stored.column_holds_double(12, row.aspect_ratio) &&
           stored.column_holds_text(13, row.orientation_class) &&
           stored.column_holds_optional_text(14, row.captured_at_iso) &&
           stored.column_holds_optional_text(15, row.camera_make) &&
           stored.column_holds_optional_text(16, row.camera_model) &&
           stored.column_holds_optional_text(17, row.color_space_name) &&
           stored.column_holds_int64(18, row.is_missing ? 1 : 0);
}

struct PhotoDifferences {
    std::vector<std::string> removed;
    std::vector<PhotoAssetRow> changed;
};

// The rows by id, with their place in the list; nullopt when an id repeats.
std::optional<std::unordered_map<std::string_view, std::size_t>> rows_by_id(std::span<const PhotoAssetRow> rows) {
    std::unordered_map<std::string_view, std::size_t> wanted;
    wanted.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!wanted.emplace(rows[i].id, i).second) return std::nullopt;
    }
    return wanted;
}

bool repeats_path(std::span<const PhotoAssetRow> rows) {
    std::unordered_set<std::string_view> paths;
    paths.reserve(rows.size());
    for (const PhotoAssetRow& row : rows) {
        if (!paths.insert(row.absolute_path).second) return true;
    }
    return false;
}

// The stored photos of one range of rowids held against the rows: those no row names, and
// the places of the rows stored exactly as they are.
struct PhotoRange {
    std::vector<std::string> removed;
    std::vector<std::size_t> same;
};

StorageResult compare_photo_range(Connection& connection, std::int64_t first, std::int64_t last,
                                  const std::unordered_map<std::string_view, std::size_t>& wanted,
                                  std::span<const PhotoAssetRow> rows, PhotoRange& range) {
    CORVANE_STORAGE_TRY_ASSIGN(Statement stored,
                               connection.prepare(std::string(kStoredPhotos) + " WHERE rowid BETWEEN ?1 AND ?2"));
    CORVANE_STORAGE_TRY(stored.bind_int64(1, first));
    CORVANE_STORAGE_TRY(stored.bind_int64(2, last));
    for (;;) {
        CORVANE_STORAGE_TRY_ASSIGN(bool row, stored.step());
        if (!row) return {};
        CORVANE_STORAGE_TRY_ASSIGN(std::string_view id, stored.column_text_view(0));
        const auto found = wanted.find(id);
        if (found == wanted.end()) {
            range.removed.emplace_back(id);
        } else if (holds_photo(stored, rows[found->second])) {
            range.same.push_back(found->second);
        }
    }
}

// The rowids of the stored photos, first and last; nullopt for an empty table.
std::expected<std::optional<std::pair<std::int64_t, std::int64_t>>, StorageError> photo_rowids(Connection& connection) {
    CORVANE_STORAGE_TRY_ASSIGN(Statement bounds, connection.prepare("SELECT min(rowid), max(rowid) FROM photo_assets"));
    CORVANE_STORAGE_TRY(bounds.step_single_row());
    if (bounds.column_is_null(0)) return std::optional<std::pair<std::int64_t, std::int64_t>>{};
    CORVANE_STORAGE_TRY_ASSIGN(std::int64_t first, bounds.column_int64(0));
    CORVANE_STORAGE_TRY_ASSIGN(std::int64_t last, bounds.column_int64(1));
    return std::optional<std::pair<std::int64_t, std::int64_t>>(std::pair{first, last});
}

// Work started on a thread of its own, or run by wait() when no thread can be had. wait()
// is called by one thread only.
template <class T>
class Started {
public:
    explicit Started(std::function<T()> work) : work_(std::move(work)) {
        try {
            thread_ = std::jthread([this] { value_ = work_(); });
        } catch (const std::system_error&) {
        }
    }
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;

    T& wait() {
        if (thread_.joinable()) {
            thread_.join();
        } else if (!value_) {
            value_ = work_();
        }
        return *value_;
    }

private:
    std::function<T()> work_;
    std::optional<T> value_;
    std::jthread thread_;  // last, so that it ends before the value goes
};

// What the copy of an earlier slot holds against the new slot's content, read before the
// copy is opened for writing. The copy is this write's own complete file, so it is read on
// connections of its own, side by side: the stored album rows, the stored photos in a few
// ranges of rowids, the stored marks.
struct BaseReading {
    serialization::AlbumRows album;
    StoredAlbumRows stored_album;
    // The library is written afresh: no rows, or an id or a path given twice.
    bool fresh_photos = false;
    PhotoDifferences photos;
    std::vector<culling::CullingEntry> stored_marks;
};

constexpr std::size_t kPhotoReaders = 4;

// Read-only connections on a file without journal files read it as it stands. A copy of
// another schema is migrated when it is opened: only one of this schema is compared.
std::expected<Connection, StorageError> open_base_reader(const fs::path& copy) {
    CORVANE_STORAGE_TRY_ASSIGN(Connection reader, open_read_only_connection(copy));
    CORVANE_STORAGE_TRY_ASSIGN(Statement version, reader.prepare("PRAGMA user_version"));
    CORVANE_STORAGE_TRY(version.step_single_row());
    CORVANE_STORAGE_TRY_ASSIGN(std::int64_t found, version.column_int64(0));
    if (found != kProjectSchemaVersion) {
        return std::unexpected(StorageError::invalid_database("the earlier slot has another schema"));
    }
    return reader;
}

using AlbumRowsResult = std::expected<serialization::AlbumRows, StorageError>;
using RowsById = std::optional<std::unordered_map<std::string_view, std::size_t>>;

// What is built from the content alone, started before the copy is made and used after.
struct ContentWork {
    explicit ContentWork(const SlotContent& content)
        : album([&content] { return serialization::album_to_sql(content.album); }),
          wanted([&content] { return content.photo_assets.empty() ? RowsById() : rows_by_id(content.photo_assets); }),
          repeated_path([&content] { return repeats_path(content.photo_assets); }) {}

    Started<AlbumRowsResult> album;
    Started<RowsById> wanted;  // nullopt for no rows or an id given twice
    Started<bool> repeated_path;
};

std::expected<BaseReading, StorageError> read_base(const fs::path& copy, const SlotContent& content,
                                                   ContentWork& work) {
    const std::span<const PhotoAssetRow> rows = content.photo_assets;
    BaseReading reading;
    const RowsById& wanted = work.wanted.wait();
    reading.fresh_photos = !wanted;

    // Task 0 compares the album's rows, 1 reads the marks, the rest read one range of photos
    // each; each on a connection of its own, opened and closed there.
    constexpr std::size_t kTasks = 2 + kPhotoReaders;
    std::array<PhotoRange, kPhotoReaders> ranges;
    std::array<StorageResult, kTasks> results;
    const auto run = [&](std::size_t task) -> StorageResult {
        if (task == 0) {
            CORVANE_STORAGE_TRY_ASSIGN(Connection reader, open_base_reader(copy));
            AlbumRowsResult& built = work.album.wait();
            if (!built) return std::unexpected(built.error());
            CORVANE_STORAGE_TRY_ASSIGN(reading.stored_album, compare_album_rows(reader, *built));
            return {};
        }
        if (task == 1) {
            CORVANE_STORAGE_TRY_ASSIGN(Connection reader, open_base_reader(copy));
            CORVANE_STORAGE_TRY_ASSIGN(reading.stored_marks, culling::list_culling(reader));
            return {};
        }
        if (reading.fresh_photos) return {};
        CORVANE_STORAGE_TRY_ASSIGN(Connection reader, open_base_reader(copy));
        CORVANE_STORAGE_TRY_ASSIGN(auto rowids, photo_rowids(reader));
        if (!rowids) return {};
        const std::size_t part = task - 2;
        const auto [first, last] = *rowids;
        const std::int64_t span = last - first + 1;
        const std::int64_t from = first + span * static_cast<std::int64_t>(part) / std::int64_t{kPhotoReaders};
        const std::int64_t to = first + span * static_cast<std::int64_t>(part + 1) / std::int64_t{kPhotoReaders} - 1;
        if (from > to) return {};
        return compare_photo_range(reader, from, to, *wanted, rows, ranges[part]);
    };
    parallel_ranges(kTasks, 1, [&](std::size_t begin, std::size_t end) {
        for (std::size_t task = begin; task < end; ++task) results[task] = run(task);
    });
    for (StorageResult& result : results) {
        if (!result) return std::unexpected(std::move(result.error()));
    }
    reading.album = std::move(*work.album.wait());
    if (work.repeated_path.wait()) reading.fresh_photos = true;
    if (reading.fresh_photos) return reading;

    std::vector<char> same(rows.size(), 0);
    for (PhotoRange& range : ranges) {
        for (const std::size_t index : range.same) same[index] = 1;
        std::move(range.removed.begin(), range.removed.end(), std::back_inserter(reading.photos.removed));
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!same[i]) reading.photos.changed.push_back(rows[i]);
    }
    return reading;
}

// The folders of the rows, the first path given for each, as a fresh fill stores them; any
// other folder is removed (its photos are gone by then).
StorageResult keep_only_folders_of(Connection& connection, std::span<const PhotoAssetRow> rows) {
    std::map<std::string_view, std::string_view> folders;
    for (const PhotoAssetRow& row : rows) folders.try_emplace(row.source_folder_id, row.source_folder_absolute_path);
    std::vector<std::string> stale;
    {
        CORVANE_STORAGE_TRY_ASSIGN(Statement query, connection.prepare("SELECT id FROM source_folders"));
        for (;;) {
            CORVANE_STORAGE_TRY_ASSIGN(bool row, query.step());
            if (!row) break;
            CORVANE_STORAGE_TRY_ASSIGN(std::string id, query.column_text(0));
            if (!folders.contains(id)) stale.push_back(std::move(id));
        }
    }
    CORVANE_STORAGE_TRY_ASSIGN(Statement remove, connection.prepare("DELETE FROM source_folders WHERE id = ?1"));
    for (const std::string& id : stale) {
        CORVANE_STORAGE_TRY(remove.bind_text(1, id));
        CORVANE_STORAGE_TRY(remove.execute());
    }
    CORVANE_STORAGE_TRY_ASSIGN(
        Statement path,
        connection.prepare("UPDATE source_folders SET absolute_path = ?2 WHERE id = ?1 AND absolute_path IS NOT ?2"));
    for (const auto& [id, folder_path] : folders) {
        CORVANE_STORAGE_TRY(path.bind_text(1, id));
        CORVANE_STORAGE_TRY(path.bind_text(2, folder_path));
        CORVANE_STORAGE_TRY(path.execute());
    }
    return {};
}

// Makes the library of a copied slot hold exactly the rows, as a fill of an empty library
// would, writing only the photos that differ from those stored.
StorageResult bring_photos_to(const SqliteStorage& database, std::span<const PhotoAssetRow> rows,
                              const BaseReading& reading) {
    if (reading.fresh_photos) {
        CORVANE_STORAGE_TRY(database.with_connection([](Connection& connection) {
            return in_immediate_transaction(connection, [&]() -> StorageResult {
                return connection.execute_batch("DELETE FROM photo_assets; DELETE FROM source_folders;");
            });
        }));
        if (rows.empty()) return {};
        CORVANE_STORAGE_TRY(database.fill_empty_photo_assets(rows));
        return {};
    }
    const PhotoDifferences& differences = reading.photos;
    if (!differences.removed.empty()) CORVANE_STORAGE_TRY(database.remove_photo_assets(differences.removed));
    if (!differences.changed.empty()) CORVANE_STORAGE_TRY(database.sync_photo_assets(differences.changed));
    return database.with_connection([&](Connection& connection) {
        return in_immediate_transaction(connection, [&]() { return keep_only_folders_of(connection, rows); });
    });
}

// Makes the marks of a copied slot exactly those given (the last of a photo's marks wins, as
// in a fresh write), writing only the marks that differ. The marks of photos removed from
// the library went with them.
StorageResult bring_marks_to(const SqliteStorage& database, std::span<const culling::CullingEntry> entries,
                             const BaseReading& reading) {
    std::unordered_map<std::string_view, const culling::CullingEntry*> wanted;
    wanted.reserve(entries.size());
    for (const culling::CullingEntry& entry : entries) wanted.insert_or_assign(entry.photo_id, &entry);
    std::unordered_set<std::string_view> gone;
    if (!reading.fresh_photos) gone.insert(reading.photos.removed.begin(), reading.photos.removed.end());
    std::vector<std::string> removed;
    std::unordered_set<std::string_view> same;
    for (const culling::CullingEntry& mark : reading.stored_marks) {
        if (gone.contains(mark.photo_id)) continue;
        const auto found = wanted.find(mark.photo_id);
        if (found == wanted.end()) {
            removed.push_back(mark.photo_id);
        } else if (*found->second == mark) {
            same.insert(found->first);
        }
    }
    std::vector<culling::CullingEntry> changed;
    for (const auto& [id, entry] : wanted) {
        if (!same.contains(id)) changed.push_back(*entry);
    }
    if (removed.empty() && changed.empty()) return {};
    return database.with_connection([&](Connection& connection) {
        return in_immediate_transaction(connection, [&]() -> StorageResult {
            CORVANE_STORAGE_TRY(culling::delete_culling(connection, removed));
            return culling::upsert_culling(connection, changed);
        });
    });
}

// Whether an earlier slot can be copied as it stands: a regular file with no write-ahead
// log beside it that holds anything.
bool copyable_base(const fs::path& base) {
    struct stat info {};
    if (::stat(base.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    const fs::path wal = sqlite_sidecar(base, "-wal");
    return ::lstat(wal.c_str(), &info) != 0 || info.st_size == 0;
}

// The slot's content written into the database at `temp`: from scratch into an empty file,
// or over the copy of an earlier slot (`reading` holds what it stores), where only what
// differs is written.
StorageResult write_content(const fs::path& temp, const SlotContent& content,
                            const std::optional<BaseReading>& reading) {
    CORVANE_STORAGE_TRY_ASSIGN(SqliteStorage database, SqliteStorage::open(temp));
    CORVANE_STORAGE_TRY(
        database.with_connection([](Connection& connection) { return connection.execute_batch(kUnjournaledBuild); }));
    if (reading) {
        CORVANE_STORAGE_TRY(database.save_album_rows(reading->album, &reading->stored_album));
        CORVANE_STORAGE_TRY(bring_photos_to(database, content.photo_assets, *reading));
        CORVANE_STORAGE_TRY(bring_marks_to(database, content.culling, *reading));
    } else {
        CORVANE_STORAGE_TRY(database.save_album(content.album));
        if (!content.photo_assets.empty()) CORVANE_STORAGE_TRY(database.fill_empty_photo_assets(content.photo_assets));
        if (!content.culling.empty()) CORVANE_STORAGE_TRY(database.upsert_culling(content.culling));
    }
    CORVANE_STORAGE_TRY(database.with_connection([&](Connection& connection) -> StorageResult {
        CORVANE_STORAGE_TRY(write_context(connection, content.context));
        return connection.execute_batch(kJournaledAgain);
    }));
    return database.checkpoint();
}

StorageResult write_steps(const fs::path& slot_path, const fs::path& temp, const SlotContent& content,
                          ExistingSlot existing, const std::optional<fs::path>& base) {
    bool written = false;
    if (base && copyable_base(*base)) {
        // A slot of the same document differs from the one before in a few rows: the copy of
        // that slot with only the differences written is the same slot at a fraction of the
        // writes. Any failure on that way leaves the fresh build.
        written = [&] {
            ContentWork work(content);
            if (!platform::fs::copy_file(*base, temp)) return false;
            auto reading = read_base(temp, content, work);
            return reading && write_content(temp, content, std::move(*reading)).has_value();
        }();
        if (!written) {
            CORVANE_STORAGE_TRY(remove_sqlite_sidecars(temp));
            if (::truncate(temp.c_str(), 0) != 0) return std::unexpected(io_error(errno));
        }
    }
    if (!written) CORVANE_STORAGE_TRY(write_content(temp, content, std::nullopt));
    if (existing == ExistingSlot::NoReplace) return move_to_free_name(temp, slot_path);
    return move_database_into_place(temp, slot_path);
}

}  // namespace

StorageResult write_slot(const fs::path& slot_path, const SlotContent& content, ExistingSlot existing,
                         const std::optional<fs::path>& base) {
    // Slots are written without the project lock, by every copy of the program at once:
    // each write builds its own file under a name no other write uses. A slot holds the
    // photographer's unsaved work: private to the user.
    CORVANE_STORAGE_TRY_ASSIGN(const fs::path temp, create_unique_temporary_database(slot_path, 0600));
    auto written = write_steps(slot_path, temp, content, existing, base);
    if (!written) (void)remove_temporary_database(temp);
    return written;
}

bool is_slot_taken(const StorageError& error) {
    return error.kind() == StorageError::Kind::Io && error.error_code() &&
           *error.error_code() == std::error_code(EEXIST, std::generic_category());
}

std::expected<RecoveryContext, StorageError> read_recovery_context(const SqliteStorage& database) {
    return database.with_connection([&](Connection& connection) -> std::expected<RecoveryContext, StorageError> {
        {
            CORVANE_STORAGE_TRY_ASSIGN(Statement count,
                                       connection.prepare("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' "
                                                          "AND name = 'recovery_context'"));
            CORVANE_STORAGE_TRY(count.step_single_row());
            CORVANE_STORAGE_TRY_ASSIGN(std::int64_t tables, count.column_int64(0));
            if (tables == 0) return RecoveryContext{};
        }
        CORVANE_STORAGE_TRY_ASSIGN(bool has_generation,
                                   column_exists(connection, "recovery_context", "project_save_generation"));
        const std::string select = std::string("SELECT project_path, project_name, ") +
                                   (has_generation ? "project_save_generation" : "NULL") +
                                   " FROM recovery_context WHERE id = 1";
        CORVANE_STORAGE_TRY_ASSIGN(Statement query, connection.prepare(select));
        CORVANE_STORAGE_TRY_ASSIGN(bool row, query.step());
        if (!row) return RecoveryContext{};
        RecoveryContext context;
        CORVANE_STORAGE_TRY_ASSIGN(context.project_path, query.column_optional_text(0));
        CORVANE_STORAGE_TRY_ASSIGN(context.project_name, query.column_optional_text(1));
        CORVANE_STORAGE_TRY_ASSIGN(context.project_save_generation, query.column_optional_int64(2));
        return context;
    });
}

std::expected<std::uint32_t, StorageError> read_spread_count(const SqliteStorage& database) {
    return database.with_connection([](Connection& connection) -> std::expected<std::uint32_t, StorageError> {
        CORVANE_STORAGE_TRY_ASSIGN(
            Statement query,
            connection.prepare("SELECT (SELECT COUNT(*) FROM project_meta WHERE id = 1), COUNT(*) FROM spreads"));
        CORVANE_STORAGE_TRY(query.step_single_row());
        CORVANE_STORAGE_TRY_ASSIGN(std::int64_t project_rows, query.column_int64(0));
        if (project_rows != 1) return std::unexpected(StorageError::invalid_database("the project row is missing"));
        CORVANE_STORAGE_TRY_ASSIGN(std::int64_t spreads, query.column_int64(1));
        return static_cast<std::uint32_t>(spreads);
    });
}

std::expected<std::string, StorageError> read_project_uuid(const SqliteStorage& database) {
    return database.with_connection([](Connection& connection) -> std::expected<std::string, StorageError> {
        CORVANE_STORAGE_TRY_ASSIGN(Statement query,
                                   connection.prepare("SELECT project_uuid FROM project_meta WHERE id = 1"));
        CORVANE_STORAGE_TRY(query.step_single_row());
        return query.column_text(0);
    });
}

}  // namespace folio_harbor::storage
