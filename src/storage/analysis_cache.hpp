#pragma once

// The tables of the analysis cache ("analysis.sqlite" in the caches folder): one row per
// analysed photo with its payload as JSON text, versions, size and recency, and one row per
// photo that went through the detailed face scan. Rows are text and numbers; the callers
// read and write the payloads. One connection, used by one operation at a time (the owner
// holds a lock around it).

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "json/record.hpp"
#include "storage/connection.hpp"
#include "storage/storage_error.hpp"

namespace folio_harbor::storage::analysis_cache {

struct BaseRow {
    std::int64_t analysis_version = 0;
    std::int64_t provider_version = 0;
    std::string payload_json;
};

struct DetailRow {
    std::int64_t detail_version = 0;
    std::int64_t provider_version = 0;
    std::string faces_json;
};

struct EvictionReport {
    std::uint64_t evicted = 0;
    std::uint64_t remaining_entries = 0;
    std::uint64_t remaining_bytes = 0;
    std::uint64_t limit_bytes = 0;
    friend bool operator==(const EvictionReport&, const EvictionReport&) = default;
};

// Keys evicted, remainingEntries, remainingBytes, limitBytes.
const json::Fields<EvictionReport>& json_record(json::Tag<EvictionReport>);

struct CacheStats {
    std::uint64_t entries = 0;
    std::uint64_t bytes = 0;
};

class AnalysisCacheDb {
public:
    // Opens or creates the file (write-ahead log, synchronous NORMAL,
    // 5 s busy timeout), makes the tables and adds the columns an older file lacks.
    [[nodiscard]] static std::expected<AnalysisCacheDb, StorageError> open(const std::filesystem::path& path);

    [[nodiscard]] std::expected<std::optional<BaseRow>, StorageError> find(const std::string& id);
    // Gives the row the next access number and `now_iso` as its last access.
    [[nodiscard]] StorageResult mark_access(const std::string& id, const std::string& now_iso);
    // Inserts or replaces the row whole, as the most recent.
    [[nodiscard]] StorageResult put(const std::string& id, std::int64_t analysis_version, std::int64_t provider_version,
                                    const std::string& payload_json, const std::string& now_iso);
    [[nodiscard]] std::expected<std::optional<DetailRow>, StorageError> find_detail(const std::string& id);
    [[nodiscard]] StorageResult put_detail(const std::string& id, std::int64_t detail_version,
                                           std::int64_t provider_version, const std::string& faces_json,
                                           const std::string& now_iso);
    // The ids with a base row of both versions, in the given order (repeats kept).
    [[nodiscard]] std::expected<std::vector<std::string>, StorageError> cached_ids(std::span<const std::string> ids,
                                                                                   std::int64_t analysis_version,
                                                                                   std::int64_t provider_version);
    // For each id with a usable base row, whether it has a usable detail row.
    [[nodiscard]] std::expected<std::vector<std::pair<std::string, bool>>, StorageError> detail_status(
        std::span<const std::string> ids, std::int64_t analysis_version, std::int64_t detail_version,
        std::int64_t provider_version);
    // Removes rows of other versions; the number of base rows removed.
    [[nodiscard]] std::expected<std::uint64_t, StorageError> delete_stale_versions(std::int64_t analysis_version,
                                                                                   std::int64_t detail_version,
                                                                                   std::int64_t provider_version);
    // Evicts least recent rows (then smaller ids) until the total size is at most the limit
    // (0 MiB: no limit). Each deletion stands on its own.
    [[nodiscard]] std::expected<EvictionReport, StorageError> enforce_limit(std::uint32_t limit_mb);
    [[nodiscard]] std::expected<std::uint64_t, StorageError> clear();
    [[nodiscard]] std::expected<CacheStats, StorageError> stats();
    [[nodiscard]] std::expected<std::int64_t, StorageError> next_access_seq();

    [[nodiscard]] Connection& connection() { return connection_; }

private:
    explicit AnalysisCacheDb(Connection connection) : connection_(std::move(connection)) {}
    [[nodiscard]] StorageResult ensure_columns();

    Connection connection_;
};

}  // namespace folio_harbor::storage::analysis_cache
