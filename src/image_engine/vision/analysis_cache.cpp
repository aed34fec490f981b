/*
 * Keeps photo analyses in a SQLite database and can copy them into a project's own database. An
 * analysis is split over two rows, the main payload and the detailed faces, which are written
 * separately and joined again on reading. Rows carry version numbers, and a main row of another
 * version reads as a miss. Calls on the open database are made under one mutex, while timestamps
 * and JSON to be written are prepared before it is taken.
 */
#include "image_engine/vision/analysis_cache.hpp"

#include <fmt/format.h>

#include <chrono>
#include <system_error>

#include "image_engine/vision/detail.hpp"
#include "image_engine/vision/provider.hpp"
#include "json/record.hpp"
#include "platform/platform_paths.hpp"
#include "platform/rfc3339.hpp"
#include "storage/connection.hpp"
#include "storage/sqlite_storage.hpp"

namespace folio_harbor::image_engine::vision {

using analysis::DetectedFace;
using analysis::PhotoAnalysis;

namespace {

std::string now_iso() { return platform::format_rfc3339_utc(std::chrono::system_clock::now()); }

AnalysisError storage_error(const storage::StorageError& error) { return AnalysisError::storage(error.message()); }

}  // namespace

std::filesystem::path AnalysisCache::file_in(const std::filesystem::path& caches_dir) {
    return caches_dir / "analysis.sqlite";
}

std::expected<AnalysisCache, AnalysisError> AnalysisCache::open(const std::filesystem::path& file) {
    // A bare file name has an empty parent, which create_directories would report as an error; a
    // folder that already exists is no error.
    if (file.has_parent_path()) {
        std::error_code error;
        std::filesystem::create_directories(file.parent_path(), error);
        if (error)
            return std::unexpected(AnalysisError::storage(fmt::format(
                "could not create analysis cache directory {}: {}", file.parent_path().string(), error.message())));
    }
    auto db = storage::analysis_cache::AnalysisCacheDb::open(file);
    if (!db) return std::unexpected(storage_error(db.error()));
    return AnalysisCache(std::move(*db));
}

std::expected<AnalysisCache, AnalysisError> AnalysisCache::open_default() {
    return open(file_in(platform::PlatformPaths::from_environment().caches_dir()));
}

// The caller must hold `mutex_`, which is not taken again here. `now` is passed in so that a whole
// batch shares one access time.
std::optional<PhotoAnalysis> AnalysisCache::get_locked(const std::string& id, std::uint32_t analysis_version,
                                                       std::uint32_t provider_version, const std::string& now) {
    auto row = db_.find(id);
    // The outer test catches a failed query, the inner one an id without a row; both read as a
    // miss.
    if (!row || !*row) return std::nullopt;
    // The versions must be equal, so a row newer than the one asked for is a miss as well.
    if ((*row)->analysis_version != analysis_version || (*row)->provider_version != provider_version)
        return std::nullopt;
    if (!db_.mark_access(id, now)) return std::nullopt;
    auto record = json::read_from_text<PhotoAnalysis>((*row)->payload_json);
    if (!record) return std::nullopt;
    auto detail_row = db_.find_detail(id);
    if (!detail_row) return std::nullopt;
    // Detail of another version is passed over and the record is returned without it. A failed
    // detail query or faces that do not parse drop the whole record instead.
    if (*detail_row && (*detail_row)->detail_version == detail::DETAIL_VERSION &&
        (*detail_row)->provider_version == provider_version) {
        auto faces = json::read_from_text<std::vector<DetectedFace>>((*detail_row)->faces_json);
        if (!faces) return std::nullopt;
        record->detailed_faces = std::move(*faces);
        // Set even when the list is empty, which tells a photo scanned without finding faces from
        // one that was never scanned in detail.
        record->detail_scan_version = detail::DETAIL_VERSION;
    }
    return std::move(*record);
}

std::optional<PhotoAnalysis> AnalysisCache::get(const std::string& id, std::uint32_t analysis_version,
                                                std::uint32_t provider_version) {
    const std::string now = now_iso();
    const std::lock_guard lock(mutex_);
    return get_locked(id, analysis_version, provider_version, now);
}

analysis::AnalysisIndex AnalysisCache::get_many(const std::set<std::string>& ids, std::uint32_t analysis_version,
                                                std::uint32_t provider_version) {
    analysis::AnalysisIndex index;
    const std::string now = now_iso();
    const std::lock_guard lock(mutex_);
    // One transaction for every access mark; a failed commit only loses the marks.
    const bool in_transaction = storage::begin_immediate(db_.connection()).has_value();
    // Runs even if the transaction could not begin; the marks are then made outside it. Ids that
    // miss are left out of the index, so it can be smaller than `ids`.
    for (const std::string& id : ids)
        if (auto record = get_locked(id, analysis_version, provider_version, now))
            index.insert_or_assign(id, std::move(*record));
    if (in_transaction) (void)storage::commit_or_rollback(db_.connection());
    return index;
}

std::expected<void, AnalysisError> AnalysisCache::put(const PhotoAnalysis& record, std::uint32_t provider_version) {
    std::string payload;
    // The faces belong to the detail row, so the payload is stored without them. Left in, they
    // would come back from get_locked even when the detail row is absent or of another version.
    // The copy is made only when there is something to strip.
    if (!record.detailed_faces.empty() || record.detail_scan_version) {
        PhotoAnalysis copy = record;
        copy.detailed_faces.clear();
        copy.detail_scan_version.reset();
        payload = json::write_compact(copy);
    } else {
        payload = json::write_compact(record);
    }
    const std::string now = now_iso();
    const std::lock_guard lock(mutex_);
    if (auto r = db_.put(record.photo_id, record.analysis_version, provider_version, payload, now); !r)
        return std::unexpected(storage_error(r.error()));
    return {};
}

std::expected<std::vector<std::string>, AnalysisError> AnalysisCache::cached_ids(std::span<const std::string> ids,
                                                                                 std::uint32_t analysis_version,
                                                                                 std::uint32_t provider_version) {
    const std::lock_guard lock(mutex_);
    auto r = db_.cached_ids(ids, analysis_version, provider_version);
    if (!r) return std::unexpected(storage_error(r.error()));
    return std::move(*r);
}

std::expected<void, AnalysisError> AnalysisCache::put_detail(const std::string& id,
                                                             const std::vector<DetectedFace>& faces,
                                                             std::uint32_t provider_version) {
    // An empty list is stored too, and get_locked then reports the detail scan as done.
    const std::string text = json::write_compact(faces);
    const std::string now = now_iso();
    const std::lock_guard lock(mutex_);
    if (auto r = db_.put_detail(id, detail::DETAIL_VERSION, provider_version, text, now); !r)
        return std::unexpected(storage_error(r.error()));
    return {};
}

std::expected<std::vector<std::pair<std::string, bool>>, AnalysisError> AnalysisCache::detail_status(
    std::span<const std::string> ids, std::uint32_t provider_version) {
    const std::lock_guard lock(mutex_);
    // Unlike cached_ids, this takes the analysis version from the constant and not from the
    // caller, so raising either constant changes the answer for rows already stored.
    auto r = db_.detail_status(ids, analysis::ANALYSIS_VERSION, detail::DETAIL_VERSION, provider_version);
    if (!r) return std::unexpected(storage_error(r.error()));
    return std::move(*r);
}

std::expected<std::uint64_t, AnalysisError> AnalysisCache::delete_stale_versions(std::uint32_t analysis_version,
                                                                                 std::uint32_t provider_version) {
    const std::lock_guard lock(mutex_);
    // The detail version is added here because callers pass only the other two.
    auto r = db_.delete_stale_versions(analysis_version, detail::DETAIL_VERSION, provider_version);
    if (!r) return std::unexpected(storage_error(r.error()));
    return *r;
}

std::expected<EvictionReport, AnalysisError> AnalysisCache::enforce_limit(std::uint32_t limit_mb) {
    const std::lock_guard lock(mutex_);
    // The limit goes down in megabytes as given, unlike ThumbnailCache::prune, which converts it
    // to bytes first.
    auto r = db_.enforce_limit(limit_mb);
    if (!r) return std::unexpected(storage_error(r.error()));
    return *r;
}

std::expected<std::uint64_t, AnalysisError> AnalysisCache::clear() {
    const std::lock_guard lock(mutex_);
    auto r = db_.clear();
    if (!r) return std::unexpected(storage_error(r.error()));
    return *r;
}

std::expected<CacheStats, AnalysisError> AnalysisCache::stats() {
    // Even a plain read waits its turn, since every call shares the one `db_`.
    const std::lock_guard lock(mutex_);
    auto r = db_.stats();
    if (!r) return std::unexpected(storage_error(r.error()));
    return *r;
}

std::expected<std::size_t, AnalysisError> mirror_to_project(const std::filesystem::path& project,
                                                            const std::vector<PhotoAnalysis>& records) {
    // Nothing to copy is a success with 0, and the project is not touched.
    if (records.empty()) return 0;
    std::error_code error;
    // A path that is missing or is not a regular file also gives 0 and no error, so the open below
    // is never tried on it. The error_code form keeps a failed check from throwing.
    if (!std::filesystem::is_regular_file(project, error) || error) return 0;
    std::vector<storage::PhotoAnalysisEntry> entries;
    entries.reserve(records.size());
    // Each record is written whole, detailed faces included, unlike the payload that put stores. A
    // project therefore holds in one entry what the cache splits over two rows.
    for (const PhotoAnalysis& record : records)
        entries.push_back({record.photo_id, record.analysis_version, json::write_compact(record)});
    auto db = storage::SqliteStorage::open(project);
    if (!db) return std::unexpected(storage_error(db.error()));
    if (auto r = db->upsert_photo_analyses(entries); !r) return std::unexpected(storage_error(r.error()));
    return entries.size();
}

analysis::AnalysisIndex load_default_for_album(const std::set<std::string>& photo_ids) {
    // Without a cache file no photo has an analysis; the vision backend is not loaded then.
    std::error_code error;
    // The path is built here instead of calling open_default, because open would create the
    // missing folder before the file could be checked for.
    const auto file = AnalysisCache::file_in(platform::PlatformPaths::from_environment().caches_dir());
    if (photo_ids.empty() || !std::filesystem::exists(file, error)) return {};
    auto cache = AnalysisCache::open(file);
    // A cache that cannot be opened looks the same to the caller as one without matching rows: an
    // empty index.
    if (!cache) return {};
    return cache->get_many(photo_ids, analysis::ANALYSIS_VERSION, provider_version());
}

}  // namespace folio_harbor::image_engine::vision
