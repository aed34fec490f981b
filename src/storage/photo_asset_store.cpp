// The photo library operations of SqliteStorage: sync, listing, removal, counts, the
// missing-file check and relinking.

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "json/write.hpp"
#include "platform/rfc3339.hpp"
#include "storage/rows.hpp"
#include "storage/sqlite_storage.hpp"
#include "storage/storage_try.hpp"

namespace folio_harbor::storage {

namespace {

constexpr std::string_view kUpsertPhoto =
    "INSERT INTO photo_assets (id, source_folder_id, absolute_path, relative_path, file_name, file_extension, "
    "file_size_bytes, modified_at_unix, fast_fingerprint, width_px, height_px, exif_orientation, aspect_ratio, "
    "orientation_class, captured_at_iso, camera_make, camera_model, color_space_name, is_missing) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19) "
    "ON CONFLICT(id) DO UPDATE SET source_folder_id = excluded.source_folder_id, "
    "absolute_path = excluded.absolute_path, relative_path = excluded.relative_path, "
    "file_name = excluded.file_name, file_extension = excluded.file_extension, "
    "file_size_bytes = excluded.file_size_bytes, modified_at_unix = excluded.modified_at_unix, "
    "fast_fingerprint = excluded.fast_fingerprint, width_px = excluded.width_px, height_px = excluded.height_px, "
    "exif_orientation = excluded.exif_orientation, aspect_ratio = excluded.aspect_ratio, "
    "orientation_class = excluded.orientation_class, captured_at_iso = excluded.captured_at_iso, "
    "camera_make = excluded.camera_make, camera_model = excluded.camera_model, "
    "color_space_name = excluded.color_space_name, is_missing = excluded.is_missing"
    // A row stored with exactly these values is left as it is: rewriting it would store the
    // same record while deleting and reinserting its entries in every index.
    " WHERE source_folder_id IS NOT excluded.source_folder_id OR absolute_path IS NOT excluded.absolute_path OR "
    "relative_path IS NOT excluded.relative_path OR file_name IS NOT excluded.file_name OR "
    "file_extension IS NOT excluded.file_extension OR file_size_bytes IS NOT excluded.file_size_bytes OR "
    "modified_at_unix IS NOT excluded.modified_at_unix OR fast_fingerprint IS NOT excluded.fast_fingerprint OR "
    "width_px IS NOT excluded.width_px OR height_px IS NOT excluded.height_px OR "
    "exif_orientation IS NOT excluded.exif_orientation OR aspect_ratio IS NOT excluded.aspect_ratio OR "
    "orientation_class IS NOT excluded.orientation_class OR captured_at_iso IS NOT excluded.captured_at_iso OR "
    "camera_make IS NOT excluded.camera_make OR camera_model IS NOT excluded.camera_model OR "
    "color_space_name IS NOT excluded.color_space_name OR is_missing IS NOT excluded.is_missing";

constexpr std::string_view kListPhotos =
    "SELECT id, source_folder_id, absolute_path, relative_path, file_name, file_extension, "
    "file_size_bytes, modified_at_unix, fast_fingerprint, width_px, height_px, "
    "exif_orientation, aspect_ratio, orientation_class, captured_at_iso, camera_make, "
    "camera_model, color_space_name, is_missing FROM photo_assets ORDER BY absolute_path";

constexpr std::string_view kInsertPhoto =
    "INSERT INTO photo_assets (id, source_folder_id, absolute_path, relative_path, file_name, file_extension, "
    "file_size_bytes, modified_at_unix, fast_fingerprint, width_px, height_px, exif_orientation, aspect_ratio, "
    "orientation_class, captured_at_iso, camera_make, camera_model, color_space_name, is_missing) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19)";

// The row's strings are bound without copying: the rows outlive the statement.
StorageResult bind_photo(Statement& statement, const PhotoAssetRow& row) {
    CORVANE_STORAGE_TRY(statement.bind_text_unowned(1, row.id));
    CORVANE_STORAGE_TRY(statement.bind_text_unowned(2, row.source_folder_id));
    CORVANE_STORAGE_TRY(statement.bind_text_unowned(3, row.absolute_path));
    CORVANE_STORAGE_TRY(statement.bind_optional_text_unowned(4, row.relative_path));
    CORVANE_STORAGE_TRY(statement.bind_text_unowned(5, row.file_name));
    CORVANE_STORAGE_TRY(statement.bind_text_unowned(6, row.file_extension));
    CORVANE_STORAGE_TRY(statement.bind_int64(7, row.file_size_bytes));
    CORVANE_STORAGE_TRY(statement.bind_int64(8, row.modified_at_unix));
    CORVANE_STORAGE_TRY(statement.bind_text_unowned(9, row.fast_fingerprint));
    CORVANE_STORAGE_TRY(statement.bind_int64(10, row.width_px));
    CORVANE_STORAGE_TRY(statement.bind_int64(11, row.height_px));
    CORVANE_STORAGE_TRY(statement.bind_int64(12, row.exif_orientation));
    CORVANE_STORAGE_TRY(statement.bind_double(13, row.aspect_ratio));
    CORVANE_STORAGE_TRY(statement.bind_text_unowned(14, row.orientation_class));
    CORVANE_STORAGE_TRY(statement.bind_optional_text_unowned(15, row.captured_at_iso));
    CORVANE_STORAGE_TRY(statement.bind_optional_text_unowned(16, row.camera_make));
    CORVANE_STORAGE_TRY(statement.bind_optional_text_unowned(17, row.camera_model));
    CORVANE_STORAGE_TRY(statement.bind_optional_text_unowned(18, row.color_space_name));
    return statement.bind_bool(19, row.is_missing);
}

std::expected<PhotoAssetRecord, StorageError> read_photo(const Statement& statement) {
    PhotoAssetRecord record;
    std::int64_t width = 0, height = 0, orientation = 0, missing = 0;
    CORVANE_STORAGE_TRY(read_columns(
        statement, record.id, record.source_folder_id, record.absolute_path, record.relative_path, record.file_name,
        record.file_extension, record.file_size_bytes, record.modified_at_unix, record.fast_fingerprint, width, height,
        orientation, record.aspect_ratio, record.orientation_class, record.captured_at_iso, record.camera_make,
        record.camera_model, record.color_space_name, missing));
    record.width_px = static_cast<std::uint32_t>(width);
    record.height_px = static_cast<std::uint32_t>(height);
    record.exif_orientation = static_cast<std::uint16_t>(orientation);
    record.is_missing = missing != 0;
    return record;
}

// One listed row as its JSON object, in the keys and forms of the PhotoAssetRecord fields
// (the integers cast as read_photo casts them).
StorageResult write_photo(json::TextBuilder& out, const Statement& statement) {
    const auto text = [&](std::string_view key, int column) -> StorageResult {
        CORVANE_STORAGE_TRY_ASSIGN(std::string_view value, statement.column_text_view(column));
        out.write_key(key);
        out.write_string(value);
        return {};
    };
    const auto optional_text = [&](std::string_view key, int column) -> StorageResult {
        if (statement.column_is_null(column)) {
            out.write_key(key);
            out.write_null();
            return {};
        }
        return text(key, column);
    };
    const auto integer = [&](std::string_view key, int column) -> std::expected<std::int64_t, StorageError> {
        CORVANE_STORAGE_TRY_ASSIGN(std::int64_t value, statement.column_int64(column));
        out.write_key(key);
        return value;
    };
    out.begin_object();
    CORVANE_STORAGE_TRY(text("id", 0));
    CORVANE_STORAGE_TRY(text("sourceFolderId", 1));
    CORVANE_STORAGE_TRY(text("absolutePath", 2));
    CORVANE_STORAGE_TRY(optional_text("relativePath", 3));
    CORVANE_STORAGE_TRY(text("fileName", 4));
    CORVANE_STORAGE_TRY(text("fileExtension", 5));
    CORVANE_STORAGE_TRY_ASSIGN(std::int64_t size, integer("fileSizeBytes", 6));
    out.write_i64(size);
    CORVANE_STORAGE_TRY_ASSIGN(std::int64_t modified, integer("modifiedAtUnix", 7));
    out.write_i64(modified);
    CORVANE_STORAGE_TRY(text("fastFingerprint", 8));
    CORVANE_STORAGE_TRY_ASSIGN(std::int64_t width, integer("widthPx", 9));
    out.write_u64(static_cast<std::uint32_t>(width));
    CORVANE_STORAGE_TRY_ASSIGN(std::int64_t height, integer("heightPx", 10));
    out.write_u64(static_cast<std::uint32_t>(height));
    CORVANE_STORAGE_TRY_ASSIGN(std::int64_t orientation, integer("exifOrientation", 11));
    out.write_u64(static_cast<std::uint16_t>(orientation));
    CORVANE_STORAGE_TRY_ASSIGN(double aspect_ratio, statement.column_double(12));
    out.write_key("aspectRatio");
    out.write_f64(aspect_ratio);
    CORVANE_STORAGE_TRY(text("orientationClass", 13));
    CORVANE_STORAGE_TRY(optional_text("capturedAtIso", 14));
    CORVANE_STORAGE_TRY(optional_text("cameraMake", 15));
    CORVANE_STORAGE_TRY(optional_text("cameraModel", 16));
    CORVANE_STORAGE_TRY(optional_text("colorSpaceName", 17));
    CORVANE_STORAGE_TRY_ASSIGN(std::int64_t missing, integer("isMissing", 18));
    out.write_bool(missing != 0);
    out.end_object();
    return {};
}

// The ids of the stored photos by path, and the path of each id, as the sync changes them.
// Keys and values view the strings read from the table (kept here) or those of the rows
// being synced, which outlive the sync.
class StoredPaths {
public:
    static std::expected<StoredPaths, StorageError> read(Connection& connection, std::size_t incoming) {
        StoredPaths paths;
        CORVANE_STORAGE_TRY_ASSIGN(auto statement, connection.prepare("SELECT id, absolute_path FROM photo_assets"));
        CORVANE_STORAGE_TRY(for_each_row(statement, [&](const Statement& current) {
            auto& [id, path] = paths.stored_.emplace_back();
            return read_columns(current, id, path);
        }));
        paths.ids_by_path_.reserve(paths.stored_.size() + incoming);
        paths.path_by_id_.reserve(paths.stored_.size() + incoming);
        for (const auto& [id, path] : paths.stored_) paths.place(id, path);
        return paths;
    }

    [[nodiscard]] bool holds_other_than(std::string_view path, std::string_view id) const {
        auto found = ids_by_path_.find(path);
        if (found == ids_by_path_.end()) return false;
        return std::any_of(found->second.begin(), found->second.end(),
                           [&](std::string_view other) { return other != id; });
    }

    // After the other photos at the path were deleted.
    void keep_only(std::string_view path, std::string_view id) {
        auto& ids = ids_by_path_[path];
        for (std::string_view other : ids) {
            if (other != id) path_by_id_.erase(other);
        }
        std::erase_if(ids, [&](std::string_view other) { return other != id; });
    }

    // After the photo was written at the path (moving it off its old path).
    void place(std::string_view id, std::string_view path) {
        auto [entry, inserted] = path_by_id_.try_emplace(id, path);
        if (!inserted) {
            if (entry->second == path) return;
            std::erase(ids_by_path_[entry->second], id);
            entry->second = path;
        }
        ids_by_path_[path].push_back(id);
    }

private:
    std::vector<std::pair<std::string, std::string>> stored_;
    std::unordered_map<std::string_view, std::vector<std::string_view>> ids_by_path_;
    std::unordered_map<std::string_view, std::string_view> path_by_id_;
};

std::expected<bool, StorageError> library_is_empty(Connection& connection) {
    CORVANE_STORAGE_TRY_ASSIGN(auto any, connection.prepare("SELECT EXISTS (SELECT 1 FROM photo_assets)"));
    CORVANE_STORAGE_TRY(any.step_single_row());
    CORVANE_STORAGE_TRY_ASSIGN(std::int64_t found, any.column_int64(0));
    return found == 0;
}

// Whether two rows share an id or an absolute path (the sync then replaces one by the other).
bool repeats_id_or_path(std::span<const PhotoAssetRow> rows) {
    std::unordered_set<std::string_view> ids;
    std::unordered_set<std::string_view> paths;
    ids.reserve(rows.size());
    paths.reserve(rows.size());
    for (const PhotoAssetRow& row : rows) {
        if (!ids.insert(row.id).second || !paths.insert(row.absolute_path).second) return true;
    }
    return false;
}

// A regular file, following symbolic links; anything that cannot be examined is missing.
bool file_is_present(const std::string& path) {
    if (path.find('\0') != std::string::npos) return false;
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string quoted_name(std::string_view name) {
    std::string quoted = "\"";
    for (char c : name) {
        quoted.push_back(c);
        if (c == '"') quoted.push_back('"');
    }
    quoted.push_back('"');
    return quoted;
}

// The indexes of the photo table that enforce nothing (made by CREATE INDEX, not unique),
// dropped while the empty table takes its rows and made again from their own statements
// afterwards: SQLite then builds each one from a sorted pass over the stored rows, where
// keeping it up to date costs a tree search and insertion for every row. The unique ones
// stay, so a row breaking one fails as it would otherwise. Inside the caller's transaction,
// whose rollback brings the dropped ones back.
class DeferredIndexes {
public:
    static std::expected<DeferredIndexes, StorageError> drop(Connection& connection) {
        DeferredIndexes deferred;
        {
            CORVANE_STORAGE_TRY_ASSIGN(
                auto statement,
                connection.prepare("SELECT s.name, s.sql FROM pragma_index_list('photo_assets') AS l "
                                   "JOIN sqlite_master AS s ON s.type = 'index' AND s.name = l.name "
                                   "WHERE l.\"unique\" = 0 AND l.origin = 'c' AND s.sql IS NOT NULL ORDER BY l.seq"));
            CORVANE_STORAGE_TRY(for_each_row(statement, [&](const Statement& current) {
                auto& [name, sql] = deferred.indexes_.emplace_back();
                return read_columns(current, name, sql);
            }));
        }
        for (const auto& [name, sql] : deferred.indexes_) {
            CORVANE_STORAGE_TRY(connection.execute_batch("DROP INDEX " + quoted_name(name)));
        }
        return deferred;
    }

    // Their statements as read from the file, whose schema was checked against this
    // program's own when the connection opened.
    StorageResult rebuild(Connection& connection) const {
        for (const auto& index : indexes_) CORVANE_STORAGE_TRY(connection.execute_batch(index.second));
        return {};
    }

private:
    std::vector<std::pair<std::string, std::string>> indexes_;  // name, statement
};

// Stores the rows into the empty library with one plain INSERT while another thread checks
// that no id and no path repeats; when one does, the library is emptied again and false
// returned (the rows then need the sync that replaces). Inside the caller's transaction.
std::expected<bool, StorageError> insert_unless_repeated(Connection& connection, std::span<const PhotoAssetRow> rows) {
    bool repeated = false;  // read only after the check has ended
    std::jthread check;
    try {
        check = std::jthread([&] { repeated = repeats_id_or_path(rows); });
    } catch (const std::system_error&) {
        if (repeats_id_or_path(rows)) return false;
    }
    std::expected<DeferredIndexes, StorageError> deferred = DeferredIndexes::drop(connection);
    const StorageResult inserted = [&]() -> StorageResult {
        if (!deferred) return std::unexpected(deferred.error());
        CORVANE_STORAGE_TRY_ASSIGN(auto insert, connection.prepare(kInsertPhoto));
        for (const PhotoAssetRow& row : rows) {
            CORVANE_STORAGE_TRY(bind_photo(insert, row));
            CORVANE_STORAGE_TRY(insert.execute());
        }
        return {};
    }();
    if (check.joinable()) check.join();
    if (!repeated) {
        if (!inserted) return std::unexpected(inserted.error());
        CORVANE_STORAGE_TRY(deferred->rebuild(connection));
        return true;
    }
    if (!deferred) return std::unexpected(deferred.error());
    // A repeated id stops the plain INSERT at its primary key, a repeated path does not:
    // either way what it stored goes (the library held nothing before), and the indexes
    // come back over the empty table for the sync that replaces.
    CORVANE_STORAGE_TRY(connection.execute_batch("DELETE FROM photo_assets"));
    CORVANE_STORAGE_TRY(deferred->rebuild(connection));
    return false;
}

std::expected<PhotoAssetSyncCounts, StorageError> write_photo_rows(
    Connection& connection, std::span<const PhotoAssetRow> rows,
    const std::map<std::string_view, std::string_view>& folders, const std::string& added_at) {
    return in_immediate_transaction(connection, [&]() -> std::expected<PhotoAssetSyncCounts, StorageError> {
        CORVANE_STORAGE_TRY_ASSIGN(
            auto folder,
            connection.prepare("INSERT INTO source_folders (id, absolute_path, security_bookmark_b64, added_at_iso) "
                               "VALUES (?1, ?2, NULL, ?3) "
                               "ON CONFLICT(id) DO UPDATE SET absolute_path = excluded.absolute_path"));
        for (const auto& [id, path] : folders) {
            CORVANE_STORAGE_TRY(folder.bind_text(1, id));
            CORVANE_STORAGE_TRY(folder.bind_text(2, path));
            CORVANE_STORAGE_TRY(folder.bind_text(3, added_at));
            CORVANE_STORAGE_TRY(folder.execute());
        }
        const PhotoAssetSyncCounts counts{rows.size(), folders.size()};
        // A library that holds no photo yet takes rows that repeat no id and no path as
        // they come: nothing can be replaced, so one plain INSERT is reused for every row,
        // with no lookups and no conflict clause.
        CORVANE_STORAGE_TRY_ASSIGN(bool empty, library_is_empty(connection));
        if (empty) {
            CORVANE_STORAGE_TRY_ASSIGN(bool inserted, insert_unless_repeated(connection, rows));
            if (inserted) return counts;
        }
        // Which ids stand at which path, kept up to date through the loop, so the
        // statement that removes another photo stored at a row's path runs only when
        // there is one.
        CORVANE_STORAGE_TRY_ASSIGN(StoredPaths stored, StoredPaths::read(connection, rows.size()));
        CORVANE_STORAGE_TRY_ASSIGN(
            auto displaced, connection.prepare("DELETE FROM photo_assets WHERE absolute_path = ?1 AND id <> ?2"));
        CORVANE_STORAGE_TRY_ASSIGN(auto upsert, connection.prepare(kUpsertPhoto));
        for (const PhotoAssetRow& row : rows) {
            if (stored.holds_other_than(row.absolute_path, row.id)) {
                CORVANE_STORAGE_TRY(displaced.bind_text_unowned(1, row.absolute_path));
                CORVANE_STORAGE_TRY(displaced.bind_text_unowned(2, row.id));
                CORVANE_STORAGE_TRY(displaced.execute());
                stored.keep_only(row.absolute_path, row.id);
            }
            CORVANE_STORAGE_TRY(bind_photo(upsert, row));
            CORVANE_STORAGE_TRY(upsert.execute());
            stored.place(row.id, row.absolute_path);
        }
        return counts;
    });
}

}  // namespace

std::expected<PhotoAssetSyncCounts, StorageError> SqliteStorage::sync_photo_assets(
    std::span<const PhotoAssetRow> rows) const {
    if (rows.empty()) return PhotoAssetSyncCounts{};
    const std::string added_at = platform::format_rfc3339_utc(now());

    // The first path given for each folder id, folders in byte order of their ids.
    std::map<std::string_view, std::string_view> folders;
    for (const PhotoAssetRow& row : rows) folders.try_emplace(row.source_folder_id, row.source_folder_absolute_path);

    return with_connection([&](Connection& connection) -> std::expected<PhotoAssetSyncCounts, StorageError> {
        // Every row's folder is written first in the same transaction and no folder is
        // removed, so no row can break the folder reference: the per-row check of it is
        // left out (the setting only changes outside a transaction; it is back on before
        // the connection serves anything else).
        CORVANE_STORAGE_TRY(connection.execute_batch("PRAGMA foreign_keys = OFF"));
        auto synced = write_photo_rows(connection, rows, folders, added_at);
        CORVANE_STORAGE_TRY(connection.execute_batch("PRAGMA foreign_keys = ON"));
        return synced;
    });
}

std::expected<PhotoAssetSyncCounts, StorageError> SqliteStorage::fill_empty_photo_assets(
    std::span<const PhotoAssetRow> rows) const {
    return sync_photo_assets(rows);
}

std::expected<std::vector<PhotoAssetRecord>, StorageError> SqliteStorage::list_photo_assets() const {
    return with_connection([](Connection& connection) -> std::expected<std::vector<PhotoAssetRecord>, StorageError> {
        CORVANE_STORAGE_TRY_ASSIGN(auto statement, connection.prepare(kListPhotos));
        return collect_rows<PhotoAssetRecord>(statement,
                                              [](const Statement& current, PhotoAssetRecord& record) -> StorageResult {
                                                  CORVANE_STORAGE_TRY_ASSIGN(record, read_photo(current));
                                                  return {};
                                              });
    });
}

std::expected<std::vector<PhotoAssetPath>, StorageError> SqliteStorage::list_photo_asset_paths() const {
    return with_connection([](Connection& connection) -> std::expected<std::vector<PhotoAssetPath>, StorageError> {
        CORVANE_STORAGE_TRY_ASSIGN(
            auto statement, connection.prepare("SELECT id, absolute_path FROM photo_assets ORDER BY absolute_path"));
        return collect_rows<PhotoAssetPath>(statement, [](const Statement& current, PhotoAssetPath& photo) {
            return read_columns(current, photo.id, photo.absolute_path);
        });
    });
}

std::expected<std::string, StorageError> SqliteStorage::list_photo_assets_json() const {
    return with_connection([](Connection& connection) -> std::expected<std::string, StorageError> {
        CORVANE_STORAGE_TRY_ASSIGN(auto statement, connection.prepare(kListPhotos));
        json::TextBuilder out;
        out.begin_array();
        CORVANE_STORAGE_TRY(
            for_each_row(statement, [&](const Statement& current) { return write_photo(out, current); }));
        out.end_array();
        return out.take();
    });
}

std::expected<std::uint64_t, StorageError> SqliteStorage::remove_photo_assets(
    std::span<const std::string> photo_ids) const {
    if (photo_ids.empty()) return 0;
    return with_connection([&](Connection& connection) {
        return in_immediate_transaction(connection, [&]() -> std::expected<std::uint64_t, StorageError> {
            CORVANE_STORAGE_TRY_ASSIGN(auto statement, connection.prepare("DELETE FROM photo_assets WHERE id = ?1"));
            std::uint64_t removed = 0;
            for (const std::string& id : photo_ids) {
                CORVANE_STORAGE_TRY(statement.bind_text(1, id));
                CORVANE_STORAGE_TRY(statement.execute());
                removed += static_cast<std::uint64_t>(connection.changes());
            }
            CORVANE_STORAGE_TRY(culling::delete_culling(connection, photo_ids));
            return removed;
        });
    });
}

std::expected<PhotoAssetStatus, StorageError> SqliteStorage::project_photo_asset_status() const {
    return with_connection([](Connection& connection) -> std::expected<PhotoAssetStatus, StorageError> {
        CORVANE_STORAGE_TRY_ASSIGN(
            auto statement, connection.prepare("SELECT COUNT(*), COALESCE(SUM(is_missing), 0) FROM photo_assets"));
        CORVANE_STORAGE_TRY(statement.step_single_row());
        CORVANE_STORAGE_TRY_ASSIGN(std::int64_t total, statement.column_int64(0));
        CORVANE_STORAGE_TRY_ASSIGN(std::int64_t missing, statement.column_int64(1));
        return PhotoAssetStatus{static_cast<std::uint64_t>(std::max<std::int64_t>(total, 0)),
                                static_cast<std::uint64_t>(std::max<std::int64_t>(missing, 0))};
    });
}

std::expected<std::vector<std::string>, StorageError> SqliteStorage::check_missing_files() const {
    CORVANE_STORAGE_TRY_ASSIGN(auto photos, list_photo_assets());
    std::vector<std::string> missing;
    std::vector<std::pair<const std::string*, bool>> changed;
    for (const PhotoAssetRecord& photo : photos) {
        const bool is_missing = !file_is_present(photo.absolute_path);
        if (is_missing) missing.push_back(photo.absolute_path);
        if (is_missing != photo.is_missing) changed.emplace_back(&photo.id, is_missing);
    }
    if (!changed.empty()) {
        CORVANE_STORAGE_TRY(with_connection([&](Connection& connection) {
            return in_immediate_transaction(connection, [&]() -> StorageResult {
                CORVANE_STORAGE_TRY_ASSIGN(auto statement,
                                           connection.prepare("UPDATE photo_assets SET is_missing = ?1 WHERE id = ?2"));
                for (const auto& [id, flag] : changed) {
                    CORVANE_STORAGE_TRY(statement.bind_bool(1, flag));
                    CORVANE_STORAGE_TRY(statement.bind_text(2, *id));
                    CORVANE_STORAGE_TRY(statement.execute());
                }
                return {};
            });
        }));
    }
    std::sort(missing.begin(), missing.end());
    return missing;
}

StorageResult SqliteStorage::apply_asset_relinks(std::span<const AssetRelinkUpdate> updates) const {
    if (updates.empty()) return {};
    return with_connection([&](Connection& connection) {
        return in_immediate_transaction(connection, [&]() -> StorageResult {
            CORVANE_STORAGE_TRY_ASSIGN(
                auto statement,
                connection.prepare("UPDATE photo_assets SET absolute_path = ?1, relative_path = ?2, is_missing = ?3 "
                                   "WHERE id = ?4"));
            for (const AssetRelinkUpdate& update : updates) {
                CORVANE_STORAGE_TRY(statement.bind_text(1, update.absolute_path));
                CORVANE_STORAGE_TRY(statement.bind_optional_text(2, update.relative_path));
                CORVANE_STORAGE_TRY(statement.bind_bool(3, update.is_missing));
                CORVANE_STORAGE_TRY(statement.bind_text(4, update.id));
                CORVANE_STORAGE_TRY(statement.execute());
            }
            return {};
        });
    });
}

}  // namespace folio_harbor::storage
