// The thumbnail cache folder and its pruning: which files go, which stay, what a record read
// gives for missing and malformed files, and the untagged Adobe RGB rule.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <utime.h>

#include <filesystem>
#include <stop_token>
#include <string>
#include <vector>

#include "image_engine/cache_gc.hpp"
#include "image_engine/thumbnail_cache.hpp"
#include "image_io/fixtures.hpp"
#include "json/record.hpp"
#include "support/scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;
namespace gc = folio_harbor::image_engine::cache_gc;
using folio_harbor::image_engine::CachedPhotoEntry;
using folio_harbor::image_engine::ThumbnailCache;
using folio_harbor::test_support::ScratchDir;
namespace fixtures = folio_harbor::image_io::fixtures;

TEST(SelectEvictions, OldestUnprotectedPicturesUntilTheTotalFits) {
    // Each entry is name, size and time, and a smaller time means older. The sizes add up to 1150.
    // The record and the text file count towards that total but are never chosen, although they
    // are the oldest entries.
    const std::vector<gc::CacheEntry> entries = {
        {"k1_360.jpg", 100, 50}, {"k1_meta.json", 10, 1}, {"k2_1600.jpg", 300, 20}, {"k2_360.jpg", 100, 20},
        {"k3_3200.jpg", 500, 5}, {"notes.txt", 40, 0},    {"k4_360.jpg", 100, 60},
    };
    // The limit is in bytes, and keep holds bare keys such as "k3", not file names. The expected
    // names are in the order of eviction.
    struct Case {
        std::uint64_t limit;
        gc::KeySet keep;
        std::vector<std::string> names;
    };
    // With a limit of 600, dropping k3_3200.jpg leaves 650, still too much, and dropping
    // k2_1600.jpg leaves 350, so k2_360.jpg stays. With a limit of 0 the 50 bytes that are no
    // pictures remain, and the result is simply the full list of pictures.
    const Case cases[] = {
        {1150, {}, {}},                             // exactly the total: nothing goes
        {1149, {}, {"k3_3200.jpg"}},                // oldest first
        {600, {}, {"k3_3200.jpg", "k2_1600.jpg"}},  // ties by name: k2_1600 before k2_360
        {0, {}, {"k3_3200.jpg", "k2_1600.jpg", "k2_360.jpg", "k1_360.jpg", "k4_360.jpg"}},
        {0, {"k3", "k2"}, {"k1_360.jpg", "k4_360.jpg"}},  // a protected key keeps every size
    };
    for (const Case& c : cases) EXPECT_EQ(gc::select_evictions(entries, c.limit, c.keep), c.names) << c.limit;
}

TEST(SelectEvictions, PictureNamesAndTheirKeys) {
    // The last three names have time 0, so they would head the list if they were taken for
    // pictures. They fail on the ending, on the missing underscore and on being a record.
    const std::vector<gc::CacheEntry> entries = {
        {"_360.jpg", 1, 1}, {"_1600.jpg", 1, 2}, {"x_1600.jpgz", 1, 0}, {"a360.jpg", 1, 0}, {"_meta.json", 1, 0},
    };
    // "_1600.jpg" is longer than 8 bytes, so it is a picture with the empty key, like "_360.jpg".
    EXPECT_EQ(gc::select_evictions(entries, 0, {}), (std::vector<std::string>{"_360.jpg", "_1600.jpg"}));
    EXPECT_EQ(gc::select_evictions(entries, 0, {""}), std::vector<std::string>{});
}

// Sets the age by which pruning orders files. The assertion is fatal only for this helper: on
// failure it returns from here, and the calling test goes on.
void set_times(const fs::path& file, time_t seconds) {
    const struct utimbuf times {
        seconds, seconds
    };
    ASSERT_EQ(::utime(file.c_str(), &times), 0);
}

TEST(PruneDirectory, DeletesOldPicturesKeepsRecordsLinksAndFolders) {
    ScratchDir dir;
    const fs::path folder = dir.folder("thumbs");
    dir.file("thumbs/old_360.jpg", std::string(100, 'a'));
    dir.file("thumbs/new_360.jpg", std::string(100, 'b'));
    dir.file("thumbs/old_meta.json", std::string(10, 'c'));
    dir.file("thumbs/sub/deep_360.jpg", std::string(1000, 'd'));
    dir.link("thumbs/link_360.jpg", (folder / "new_360.jpg").string());
    set_times(folder / "old_360.jpg", 1000);
    set_times(folder / "new_360.jpg", 2000);

    // 100 + 100 + 10 = 210. The 1000 bytes in the subfolder and the link are not counted, so a
    // limit of 210 is just met. The report gives files removed, bytes removed and bytes left.
    const auto under_limit = gc::prune_directory(folder, 210, {});
    ASSERT_TRUE(under_limit);
    EXPECT_EQ(*under_limit, (gc::PruneReport{0, 0, 210}));

    // Removing the older picture brings 210 down to 110, below 150, so the newer one stays.
    const auto pruned = gc::prune_directory(folder, 150, {});
    ASSERT_TRUE(pruned);
    EXPECT_EQ(*pruned, (gc::PruneReport{1, 100, 110}));
    EXPECT_EQ(fixtures::names_in(folder),
              (std::vector<std::string>{"link_360.jpg", "new_360.jpg", "old_meta.json", "sub"}));

    const auto all = gc::prune_directory(folder, 0, {});
    ASSERT_TRUE(all);
    EXPECT_EQ(*all, (gc::PruneReport{1, 100, 10}));
    EXPECT_TRUE(fs::exists(folder / "sub" / "deep_360.jpg"));
    // The picture behind the link was deleted by the last prune, so the link now dangles.
    // is_symlink looks at the link itself, where exists would follow it and answer false.
    EXPECT_TRUE(fs::is_symlink(folder / "link_360.jpg"));

    EXPECT_FALSE(gc::prune_directory(dir / "missing", 0, {}));
}

// The prune started with the program is stopped when the program ends: once stopped it
// deletes no further file and its report says what is still there.
TEST(PruneDirectory, AStoppedPruneDeletesNothingMore) {
    ScratchDir dir;
    const fs::path folder = dir.folder("thumbs");
    dir.file("thumbs/a_360.jpg", std::string(100, 'a'));
    dir.file("thumbs/b_1600.jpg", std::string(100, 'b'));
    std::stop_source stop;
    stop.request_stop();
    // The stop is requested before the call. The result is still a success value, and its 200
    // bytes left are over the limit of 0, so a value alone does not mean that the limit was
    // reached.
    const auto pruned = gc::prune_directory(folder, 0, {}, stop.get_token());
    ASSERT_TRUE(pruned);
    EXPECT_EQ(*pruned, (gc::PruneReport{0, 0, 200}));
    EXPECT_EQ(fixtures::names_in(folder), (std::vector<std::string>{"a_360.jpg", "b_1600.jpg"}));
}

// Shared by the record and colour rule tests. A file name in the cache is this key followed by
// "_meta.json" or by a picture suffix.
const std::string kKey(64, 'f');

// Both rule versions are 1, so the entry counts as up to date. The colour rule test sets its
// version back to 0 to make the rule run.
CachedPhotoEntry sample_entry(std::string source) {
    CachedPhotoEntry entry;
    entry.metadata.oriented_width_px = 4000;
    entry.metadata.oriented_height_px = 3000;
    entry.metadata.exif_orientation = 6;
    entry.metadata.camera_make = "Canon";
    entry.last_known_source_path = std::move(source);
    entry.xmp_version = 1;
    entry.color_rule_version = 1;
    return entry;
}

TEST(ThumbnailCacheRecords, RecordsRoundTripAndBadRecordsAreMisses) {
    ScratchDir dir;
    const ThumbnailCache cache(dir.folder("thumbs"));
    // get_metadata needs only the record, while get_cached also needs the 360 thumbnail. The first
    // two lookups that succeed differ in just that.
    EXPECT_FALSE(cache.get_metadata(kKey));
    ASSERT_TRUE(cache.store_metadata(kKey, sample_entry("/p/a.jpg")));
    EXPECT_EQ(cache.get_metadata(kKey), sample_entry("/p/a.jpg"));
    // Without the thumbnail the entry is no scan hit, but its facts still read.
    EXPECT_FALSE(cache.get_cached(kKey));
    // The content is no real JPEG. The lookup still hits, so it goes by the presence of the file
    // and does not decode it.
    dir.file("thumbs/" + kKey + "_360.jpg", "jpeg");
    EXPECT_EQ(cache.get_cached(kKey), sample_entry("/p/a.jpg"));
    // Only the record itself is in the folder: its temporary file is gone.
    EXPECT_EQ(fixtures::names_in(cache.folder()), (std::vector<std::string>{kKey + "_360.jpg", kKey + "_meta.json"}));

    const std::string meta = "thumbs/" + kKey + "_meta.json";
    const std::string facts = R"("metadata":{"orientedWidthPx":10,"orientedHeightPx":20,"exifOrientation":1})";
    // A record without the two version fields reads as version 0, and the unknown key is ignored.
    // Records with fewer or more fields than expected therefore stay readable.
    dir.file(meta, "{" + facts + R"(,"lastKnownSourcePath":"/p/b.jpg","future":1})");
    const auto old_record = cache.get_cached(kKey);
    ASSERT_TRUE(old_record);
    EXPECT_EQ(old_record->xmp_version, 0);
    EXPECT_EQ(old_record->color_rule_version, 0);
    EXPECT_EQ(old_record->metadata.oriented_height_px, 20u);
    // In turn: no source path, no width, cut-off JSON and an empty file. The thumbnail is still in
    // place, so each miss is due to the record alone.
    for (const std::string& bad :
         {"{" + facts + "}",
          std::string(R"({"metadata":{"orientedHeightPx":20,"exifOrientation":1},"lastKnownSourcePath":"/p"})"),
          std::string("{\"metadata\":"), std::string("")}) {
        dir.file(meta, bad);
        EXPECT_FALSE(cache.get_cached(kKey)) << bad;
    }
}

TEST(ThumbnailCacheFolder, StatsAndClearLeaveSubfoldersAlone) {
    ScratchDir dir;
    const ThumbnailCache cache(dir.folder("thumbs"));
    dir.file("thumbs/a.jpg", std::string(10, 'a'));
    dir.file("thumbs/K_360.jpg", std::string(20, 'b'));
    dir.file("thumbs/proof/p.png", std::string(500, 'c'));
    dir.file("thumbs/share/s.png", std::string(500, 'c'));
    const auto stats = cache.stats();
    // Only K_360.jpg has a picture suffix and counts as a thumbnail, but the bytes of a.jpg are in
    // the total: 10 + 20 = 30. Clearing then removes both files.
    EXPECT_EQ(stats.thumbnails, 1u);
    EXPECT_EQ(stats.total_bytes, 30u);
    cache.clear();
    EXPECT_EQ(fixtures::names_in(cache.folder()), (std::vector<std::string>{"proof", "share"}));
    EXPECT_TRUE(fs::exists(cache.folder() / "proof" / "p.png"));
    EXPECT_EQ(cache.stats().total_bytes, 0u);
    const ThumbnailCache missing(dir / "none");
    EXPECT_EQ(missing.stats().thumbnails, 0u);
    // Clearing a folder that does not exist has to return quietly; an exception here would fail
    // the test.
    missing.clear();
}

TEST(ThumbnailCacheColorRule, AppliedOnceAndOnlyUntaggedAdobeRgbLosesItsPictures) {
    ScratchDir dir;
    const ThumbnailCache cache(dir.folder("thumbs"));
    const fs::path srgb = dir / "srgb.jpg";
    const fs::path adobe = dir / "adobe.jpg";
    fixtures::write_jpeg(srgb, fixtures::split(16, 16, {200, 0, 0}, {0, 0, 200}));
    fixtures::write_jpeg(adobe, fixtures::split(16, 16, {200, 0, 0}, {0, 0, 200}));
    fixtures::mark_untagged_adobe_rgb(adobe);
    // Puts one picture of each size in the cache, so the file listings below show whether the rule
    // removed them all.
    const auto pictures = [&] {
        for (const char* name : {"_360.jpg", "_1600.jpg", "_3200.jpg"}) dir.file("thumbs/" + kKey + name, "jpeg");
    };

    // Already applied: nothing is read or written.
    CachedPhotoEntry done = sample_entry(adobe.string());
    pictures();
    EXPECT_FALSE(cache.refresh_color_rule(kKey, done, adobe));
    EXPECT_FALSE(cache.get_metadata(kKey));

    CachedPhotoEntry plain = sample_entry(srgb.string());
    plain.color_rule_version = 0;
    // False means that no pictures were dropped, not that nothing happened: the record is now
    // stored with version 1, so the source need not be examined again. Three pictures and one
    // record make four files.
    EXPECT_FALSE(cache.refresh_color_rule(kKey, plain, srgb));
    EXPECT_EQ(cache.get_metadata(kKey)->color_rule_version, 1);
    EXPECT_EQ(fixtures::names_in(cache.folder()).size(), 4u);

    CachedPhotoEntry tagged = sample_entry(adobe.string());
    tagged.color_rule_version = 0;
    // With the source missing the rule cannot decide. The version stays 0, so a later call can
    // still apply it, as the next one does.
    EXPECT_FALSE(cache.refresh_color_rule(kKey, tagged, dir / "missing.jpg"));
    EXPECT_EQ(tagged.color_rule_version, 0);
    // True tells the caller that the pictures are gone and have to be made again. The record
    // survives and now names the colour space.
    EXPECT_TRUE(cache.refresh_color_rule(kKey, tagged, adobe));
    EXPECT_EQ(fixtures::names_in(cache.folder()), std::vector<std::string>{kKey + "_meta.json"});
    const auto stored = cache.get_metadata(kKey);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->metadata.color_space, "Adobe RGB (1998)");
    EXPECT_EQ(stored->color_rule_version, 1);
}

TEST(ThumbnailCachePrune, LimitInMebibytesAndTheListingError) {
    ScratchDir dir;
    const ThumbnailCache cache(dir.folder("thumbs"));
    // One byte more than a mebibyte, 1,048,576 + 1, so a limit of 1 is exceeded by the least
    // possible amount. Protecting the key keeps the file even though the cache then stays over its
    // limit.
    dir.file("thumbs/a_360.jpg", std::string(1'048'577, 'a'));
    const auto kept = cache.prune(1, {"a"});
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->removed_files, 0u);
    const auto pruned = cache.prune(1, {});
    ASSERT_TRUE(pruned);
    EXPECT_EQ(*pruned, (gc::PruneReport{1, 1'048'577, 0}));
    const ThumbnailCache missing(dir / "none");
    // An unreadable folder gives the system's message with its error number, and callers receive
    // it as text.
    EXPECT_EQ(missing.prune(1, {}).error(), "No such file or directory (os error 2)");
}

}  // namespace
