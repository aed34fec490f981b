/*
 * Exercises the SQLite store of photo analyses through its public calls, with a second raw
 * connection that edits rows to set up ages, sizes and damage the calls cannot produce directly.
 * An analysis and its detailed faces are stored by separate calls and joined again on reading.
 * Rows are found by photo id, analysis version and provider version together. Each test works on
 * its own scratch directory, so the file and its access numbers start afresh.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>

#include "image_engine/vision/analysis_cache.hpp"
#include "image_engine/vision/detail.hpp"
#include "support/scratch_dir.hpp"

namespace folio_harbor::image_engine::vision {
namespace {

using analysis::PhotoAnalysis;
using test_support::ScratchDir;

// The analysis version is left at its default, which the lookups below expect to be 2.
PhotoAnalysis record(const std::string& id) {
    PhotoAnalysis r;
    r.photo_id = id;
    r.faces = {{"face_0", {0.1, 0.1, 0.2, 0.2}, 0.9f}};
    return r;
}

std::size_t payload_size(const std::string& id) { return json::write_compact(record(id)).size(); }

// Runs one or more statements on a connection of its own, creating the file if there is none. It
// returns void because a failing ASSERT leaves only the function it stands in, so a test goes on
// after a failed open.
void sql(const std::filesystem::path& file, const char* statement) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, statement, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}

TEST(AnalysisCache, StoresReadsAndKeysByBothVersions) {
    const ScratchDir dir;
    // The directory "nested" does not exist yet, so opening has to create it.
    auto cache = AnalysisCache::open(dir / "nested" / "analysis.sqlite");
    ASSERT_TRUE(cache) << cache.error().display();
    EXPECT_EQ(cache->stats()->entries, 0u);
    PhotoAnalysis stored = record("a");
    stored.detailed_faces = {{"detail_0", {0.5, 0.5, 0.1, 0.1}, 0.7f}};
    stored.detail_scan_version = 1;
    ASSERT_TRUE(cache->put(stored, 7));
    const auto back = cache->get("a", 2, 7);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, record("a")) << "stored without its detailed faces";
    EXPECT_FALSE(cache->get("a", 2, 9)) << "another provider version";
    EXPECT_FALSE(cache->get("a", 3, 7)) << "another analysis version";
    EXPECT_FALSE(cache->get("missing", 2, 7));

    // Detailed faces have their own call because put leaves them out. Storing them also sets the
    // scan version to 1 on later reads.
    ASSERT_TRUE(cache->put_detail("a", stored.detailed_faces, 7));
    const auto with_detail = cache->get("a", 2, 7);
    ASSERT_TRUE(with_detail);
    EXPECT_EQ(with_detail->detailed_faces, stored.detailed_faces);
    EXPECT_EQ(with_detail->detail_scan_version, 1u);
    EXPECT_FALSE(cache->get("a", 2, 9));

    const std::vector<std::string> ids = {"a", "b", "a"};
    // The answer follows the request, repeats included: "b" is not stored yet and drops out, while
    // "a" is listed twice.
    EXPECT_EQ(*cache->cached_ids(ids, 2, 7), (std::vector<std::string>{"a", "a"}));
    ASSERT_TRUE(cache->put(record("b"), 7));
    const auto status = cache->detail_status(std::vector<std::string>{"b", "x", "a"}, 7);
    ASSERT_TRUE(status);
    // A stored photo without a scan is reported as false, but an unknown one such as "x" is left
    // out altogether.
    EXPECT_EQ(*status, (std::vector<std::pair<std::string, bool>>{{"b", false}, {"a", true}}));

    ASSERT_TRUE(cache->put(record("old"), 5));
    // Only "old" differs from the pair 2 and 7, by its provider version 5, so "a" and "b" remain.
    EXPECT_EQ(*cache->delete_stale_versions(2, 7), 1u);
    EXPECT_EQ(cache->stats()->entries, 2u);
    EXPECT_EQ(*cache->clear(), 2u);
    EXPECT_EQ(cache->stats()->bytes, 0u);
    EXPECT_FALSE(cache->get("a", 2, 7));
}

TEST(AnalysisCache, EvictsLeastRecentFirstUntilTheLimitAndNoFurther) {
    const ScratchDir dir;
    const auto file = dir / "analysis.sqlite";
    auto cache = AnalysisCache::open(file);
    ASSERT_TRUE(cache);
    for (const char* id : {"c", "a", "b"}) ASSERT_TRUE(cache->put(record(id), 1));
    // An empty list still counts as a finished scan, which the last check of this test relies on.
    ASSERT_TRUE(cache->put_detail("c", {}, 1));
    EXPECT_TRUE(cache->get("c", 2, 1)) << "a read makes c the most recent";
    // Equal access numbers: the smaller id goes first.
    sql(file, "UPDATE photo_analysis_cache SET access_seq = 1 WHERE fast_fingerprint IN ('a', 'b')");
    // Sizes of 1 MiB + 1 byte, 1 MiB and 1 MiB - 1: a total one byte above 3 MiB - 1 byte...
    sql(file,
        "UPDATE photo_analysis_cache SET size_bytes = CASE fast_fingerprint WHEN 'a' THEN 1048577 WHEN 'b' THEN "
        "1048576 ELSE 1048575 END");
    // 1048577 + 1048576 + 1048575 is 3145728, exactly 3 MiB.
    const auto at_limit = cache->enforce_limit(3);
    ASSERT_TRUE(at_limit);
    EXPECT_EQ(at_limit->evicted, 0u) << "a total equal to the limit stays";
    EXPECT_EQ(at_limit->limit_bytes, 3u * 1048576u);
    EXPECT_EQ(cache->enforce_limit(0)->evicted, 0u) << "0 means no limit";
    const auto trimmed = cache->enforce_limit(2);
    ASSERT_TRUE(trimmed);
    // The fields are evicted rows, rows left, bytes left and the limit in bytes. Removing "a"
    // leaves 2097151, one byte under 2 MiB. Had "b" gone instead, 2097152 would be left, so the
    // byte count also proves which of the two equal rows was taken.
    EXPECT_EQ(*trimmed, (EvictionReport{1, 2, 2097151, 2097152})) << "only a, the least recent, goes";
    EXPECT_FALSE(cache->get("a", 2, 1));
    // The 2097151 bytes left are above 1 MiB. Without "b" they shrink to 1048575, which fits, so
    // "c" stays.
    const auto to_one = cache->enforce_limit(1);
    EXPECT_EQ(to_one->evicted, 1u);
    EXPECT_EQ(*cache->cached_ids(std::vector<std::string>{"b", "c"}, 2, 1), (std::vector<std::string>{"c"}));
    EXPECT_EQ(cache->detail_status(std::vector<std::string>{"c"}, 1)->front().second, true);
}

TEST(AnalysisCache, AnOlderFileGainsItsColumnsInInsertionOrder) {
    const ScratchDir dir;
    const auto file = dir / "analysis.sqlite";
    const std::string old_row = json::write_compact(record("old"));
    // This table has no size_bytes and no access_seq column. The row "older" is inserted second
    // but carries the earlier date, so the eviction below can tell insertion order from date
    // order.
    sql(file, ("CREATE TABLE photo_analysis_cache (fast_fingerprint TEXT PRIMARY KEY, analysis_version INTEGER NOT "
               "NULL, provider_version INTEGER NOT NULL, payload_json TEXT NOT NULL, computed_at_iso TEXT NOT NULL);"
               "INSERT INTO photo_analysis_cache VALUES ('old', 2, 1, '" +
               old_row + "', '2024-01-01T00:00:00Z'), ('older', 2, 1, '" + old_row + "', '2023-01-01T00:00:00Z');")
                  .c_str());
    auto cache = AnalysisCache::open(file);
    ASSERT_TRUE(cache) << cache.error().display();
    // Opening the file has filled in the sizes from the stored payloads, and both rows hold the
    // same one.
    EXPECT_EQ(cache->stats()->bytes, 2 * old_row.size());
    ASSERT_TRUE(cache->put(record("new"), 1));
    // The limit lets two rows stay: the first inserted old row goes first.
    sql(file, "UPDATE photo_analysis_cache SET size_bytes = 1048576");
    EXPECT_EQ(cache->enforce_limit(2)->evicted, 1u);
    EXPECT_EQ(*cache->cached_ids(std::vector<std::string>{"old", "older", "new"}, 2, 1),
              (std::vector<std::string>{"older", "new"}));
}

TEST(AnalysisCache, ADamagedFileIsAStorageErrorAndStays) {
    const ScratchDir dir;
    const auto file = dir / "analysis.sqlite";
    // The stream is a temporary that closes at the end of the statement, so the bytes are on disk
    // before the cache opens the file.
    std::ofstream(file) << std::string(4096, 'x');
    auto cache = AnalysisCache::open(file);
    ASSERT_FALSE(cache);
    EXPECT_EQ(cache.error().code(), "analysis_storage_error");
    EXPECT_TRUE(cache.error().display().starts_with("analysis storage error: ")) << cache.error().display();
    EXPECT_EQ(std::filesystem::file_size(file), 4096u);

    // A plain file stands where the parent directory should be, so the failure comes before SQLite
    // is reached.
    std::ofstream(dir / "file") << "x";
    auto blocked = AnalysisCache::open(dir / "file" / "analysis.sqlite");
    ASSERT_FALSE(blocked);
    EXPECT_TRUE(blocked.error().text().starts_with("could not create analysis cache directory "))
        << blocked.error().text();
}

TEST(AnalysisCache, UnreadableStoredJsonIsAMiss) {
    const ScratchDir dir;
    const auto file = dir / "analysis.sqlite";
    auto cache = AnalysisCache::open(file);
    ASSERT_TRUE(cache->put(record("a"), 1));
    ASSERT_TRUE(cache->put(record("b"), 1));
    ASSERT_TRUE(cache->put_detail("b", {}, 1));
    // '{' is broken JSON, while '[1]' parses but holds no face. Both kinds of damage have to end
    // as a miss.
    sql(file,
        "UPDATE photo_analysis_cache SET payload_json = '{' WHERE fast_fingerprint = 'a';"
        "UPDATE photo_detail_faces SET faces_json = '[1]' WHERE fast_fingerprint = 'b'");
    EXPECT_FALSE(cache->get("a", 2, 1));
    EXPECT_FALSE(cache->get("b", 2, 1)) << "a damaged detail row hides the photo";
    const auto index = cache->get_many({"a", "b", "c"}, 2, 1);
    EXPECT_TRUE(index.empty());
}

}  // namespace
}  // namespace folio_harbor::image_engine::vision
