#pragma once

// The program's handle on one project file. Opening it is the gate every project file
// passes: a newer or foreign file is refused untouched, an older one is copied beside
// itself and migrated, a new or empty one receives the schema.
//
// A handle may be used from several threads at once. Every operation borrows a connection
// of its own: the idle one given back last, or a newly opened one. After success the
// connection goes back to the idle list when fewer than four are idle (else it is closed);
// after a failure it is always closed, so a connection that saw a failure is never reused.
// The mutex guards only the idle list and is never held while SQL runs or a connection
// opens. Writers are serialised by SQLite's write lock ("BEGIN IMMEDIATE", waited for up to
// the 5-second busy timeout).

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "storage/connection.hpp"
#include "storage/culling.hpp"
#include "storage/photo_asset.hpp"
#include "storage/snapshot.hpp"
#include "storage/storage_error.hpp"

namespace folio_harbor::domain::album {
struct Album;
}

namespace folio_harbor::storage {

namespace serialization {
struct AlbumRows;
}

// The most connections a handle keeps idle.
inline constexpr std::size_t kMaxIdleConnections = 4;

using StorageClock = std::function<std::chrono::system_clock::time_point()>;

struct PhotoAssetSyncCounts {
    std::uint64_t rows = 0;
    std::uint64_t folders = 0;
    friend bool operator==(const PhotoAssetSyncCounts&, const PhotoAssetSyncCounts&) = default;
};

struct PhotoAssetStatus {
    std::uint64_t total = 0;
    std::uint64_t missing = 0;
    friend bool operator==(const PhotoAssetStatus&, const PhotoAssetStatus&) = default;
};

// One analysis to keep in the project: the photo key (its fast fingerprint), the version
// of the analysis and its payload as compact JSON, stored unchanged.
struct PhotoAnalysisEntry {
    std::string key;
    std::uint32_t analysis_version = 0;
    std::string payload_json;
};

// How the album rows stored in a database stand against rows about to be saved over them:
// per table, the longest prefix of the rows already at rowids 1, 2, 3, ... under the right
// ids, and the rows of that prefix whose other values differ; and how many spreads are
// stored.
struct StoredAlbumRows {
    struct Table {
        std::size_t kept = 0;
        std::vector<std::size_t> changed;
    };
    Table spreads;
    Table elements;
    std::size_t stored_spreads = 0;
};

// Read on any connection of the database, for save_album_rows of the same rows into it.
[[nodiscard]] std::expected<StoredAlbumRows, StorageError> compare_album_rows(Connection& connection,
                                                                              const serialization::AlbumRows& rows);

class SqliteStorage {
    struct Pool;

public:
    // A borrowed connection. It is closed when the lease ends, unless the operation marked
    // its success with release_after_success(). The handle must outlive its leases.
    class Lease {
    public:
        Lease(Lease&& other) noexcept;
        Lease& operator=(Lease&&) = delete;
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease();

        [[nodiscard]] Connection& connection() { return connection_; }
        // The operation succeeded: the connection may serve the next one.
        void release_after_success() { succeeded_ = true; }

    private:
        friend class SqliteStorage;
        Lease(Pool* pool, Connection connection) : pool_(pool), connection_(std::move(connection)) {}
        Pool* pool_;
        Connection connection_;
        bool succeeded_ = false;
    };

    // Refuses a folder (InvalidPath "project path is a directory: ..."), a newer or
    // foreign file and a schema this program did not write (check_schema), backs up a
    // version-2 or version-3 file, configures the first connection and runs the
    // migrations on it.
    [[nodiscard]] static std::expected<SqliteStorage, StorageError> open(const std::filesystem::path& path);
    // A project on a volume that cannot be written (a read-only file system): every
    // connection is read-only and nothing is created beside the file. The same refusals and
    // the schema check as open; a file that would need migrating is refused
    // (InvalidDatabase), since it cannot be changed. Writes fail with SQLite's error.
    [[nodiscard]] static std::expected<SqliteStorage, StorageError> open_read_only(const std::filesystem::path& path);

    SqliteStorage(SqliteStorage&&) noexcept;
    SqliteStorage& operator=(SqliteStorage&&) noexcept;
    ~SqliteStorage();

    [[nodiscard]] const std::filesystem::path& path() const;

    // ---- connections ----
    [[nodiscard]] std::expected<Lease, StorageError> borrow_connection() const;
    // Runs `operation(Connection&)` (returning std::expected<T, StorageError>) on a
    // borrowed connection, with the pool's rules for success and failure.
    template <class Operation>
    auto with_connection(Operation&& operation) const -> decltype(operation(std::declval<Connection&>()));
    [[nodiscard]] std::size_t idle_connection_count() const;
    // How many connections this handle has opened so far.
    [[nodiscard]] std::uint64_t opened_connection_count() const;
    // The clock of snapshot, folder and analysis times (the system clock unless set).
    void set_clock(StorageClock clock);

    // ---- the album ----
    // Reads the album of the database; nothing partial on failure.
    [[nodiscard]] std::expected<domain::album::Album, StorageError> load_album() const;
    // Replaces the stored album as a whole in one transaction; on failure the album stored
    // before stays whole. Other tables are not touched; no time is set.
    [[nodiscard]] StorageResult save_album(const domain::album::Album& album) const;
    // The same with the album's rows built beforehand (album_to_sql), and, when given, what
    // compare_album_rows found in this database for them: valid only while nothing wrote the
    // database since.
    [[nodiscard]] StorageResult save_album_rows(const serialization::AlbumRows& rows,
                                                const StoredAlbumRows* compared = nullptr) const;
    // "PRAGMA wal_checkpoint(TRUNCATE)". Success means the pragma ran, not that the log is
    // empty (a reader elsewhere may keep frames in it).
    [[nodiscard]] StorageResult checkpoint() const;
    // Writes a compacted copy of the whole database to a new (or empty) file.
    [[nodiscard]] StorageResult vacuum_into(const std::filesystem::path& destination) const;

    // ---- save generation ----
    [[nodiscard]] std::expected<std::int64_t, StorageError> save_generation() const;
    // Stores the generation in the project row (autocommit; no row means nothing stored).
    [[nodiscard]] StorageResult set_save_generation(std::int64_t generation) const;

    // ---- snapshots ----
    // Stores a copy of the album under the trimmed label ("Snapshot" when empty). Ids are
    // "snap_" + nanoseconds and never collide: a taken id moves on to the next nanosecond.
    [[nodiscard]] std::expected<SnapshotMeta, StorageError> create_snapshot_of(const domain::album::Album& album,
                                                                               std::string_view label) const;
    // Every snapshot, newest first (ties: the later insert first). A stored document that
    // is not valid JSON lists with no spread count instead of hiding every snapshot.
    [[nodiscard]] std::expected<std::vector<SnapshotMeta>, StorageError> list_snapshots() const;
    [[nodiscard]] std::expected<domain::album::Album, StorageError> read_snapshot(std::string_view id) const;
    [[nodiscard]] StorageResult delete_snapshot(std::string_view id) const;

    // ---- culling marks ----
    [[nodiscard]] std::expected<std::vector<culling::CullingEntry>, StorageError> list_culling() const;
    // Stores the batch in one transaction: all of it or none.
    [[nodiscard]] StorageResult upsert_culling(std::span<const culling::CullingEntry> entries) const;

    // ---- photo library ----
    // Writes the folders (first path given per folder id wins; an existing folder keeps its
    // added time) and then the photos, each replacing any other photo stored at its path,
    // in one transaction. Culling marks are never dropped here. Into a library that holds
    // no photo yet, rows that repeat no id and no path go in through one plain INSERT.
    [[nodiscard]] std::expected<PhotoAssetSyncCounts, StorageError> sync_photo_assets(
        std::span<const PhotoAssetRow> rows) const;
    // The same as sync_photo_assets (the name of the empty-library fill callers ask for).
    [[nodiscard]] std::expected<PhotoAssetSyncCounts, StorageError> fill_empty_photo_assets(
        std::span<const PhotoAssetRow> rows) const;
    // Every stored photo, by absolute path in byte order.
    [[nodiscard]] std::expected<std::vector<PhotoAssetRecord>, StorageError> list_photo_assets() const;
    // The ids and paths of the same list, in the same order.
    [[nodiscard]] std::expected<std::vector<PhotoAssetPath>, StorageError> list_photo_asset_paths() const;
    // The same list as write_photo_asset_records writes it, written straight from the rows.
    [[nodiscard]] std::expected<std::string, StorageError> list_photo_assets_json() const;
    // Deletes the photos and their culling marks in one transaction; returns photos deleted.
    [[nodiscard]] std::expected<std::uint64_t, StorageError> remove_photo_assets(
        std::span<const std::string> photo_ids) const;
    [[nodiscard]] std::expected<PhotoAssetStatus, StorageError> project_photo_asset_status() const;
    // Looks at every stored photo's file (following links; only a regular file is
    // present), corrects the flags that changed, returns the missing paths in byte order.
    [[nodiscard]] std::expected<std::vector<std::string>, StorageError> check_missing_files() const;
    // Writes new locations in one transaction; unknown ids change nothing.
    [[nodiscard]] StorageResult apply_asset_relinks(std::span<const AssetRelinkUpdate> updates) const;

    // ---- photo analyses ----
    // Inserts or replaces each entry with the time of its own write, in one transaction.
    [[nodiscard]] StorageResult upsert_photo_analyses(std::span<const PhotoAnalysisEntry> entries) const;

private:
    explicit SqliteStorage(std::unique_ptr<Pool> pool);
    [[nodiscard]] std::chrono::system_clock::time_point now() const;

    std::unique_ptr<Pool> pool_;
};

template <class Operation>
auto SqliteStorage::with_connection(Operation&& operation) const -> decltype(operation(std::declval<Connection&>())) {
    auto lease = borrow_connection();
    if (!lease) return std::unexpected(std::move(lease.error()));
    auto result = operation(lease->connection());
    if (result) lease->release_after_success();
    return result;
}

}  // namespace folio_harbor::storage
