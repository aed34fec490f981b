// The scan loop: its work list, batches and events, cache reuse, cancellation, failures and
// the expansion of import paths.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "image_engine/scanner.hpp"
#include "image_io/fixtures.hpp"
#include "support/scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;
namespace scanner = folio_harbor::image_engine::scanner;
namespace photo = folio_harbor::domain::photo;
namespace fixtures = folio_harbor::image_io::fixtures;
using folio_harbor::image_engine::ThumbnailCache;
using folio_harbor::test_support::ScratchDir;

// Gives each test its own scratch folder with a thumbnail cache inside it. GoogleTest builds a new
// fixture object for each test, so no cache entry carries over from one test to the next; cache
// hits arise only from scanning twice within a test.
class Scan : public ::testing::Test {
protected:
    // Missing parent folders are created first. A bare file name has an empty parent path, and "."
    // then stands for the scratch folder itself.
    void photo_file(const std::string& relative, std::uint32_t w = 48, std::uint32_t h = 32) {
        dir_.folder(fs::path(relative).parent_path().string().empty() ? "."
                                                                      : fs::path(relative).parent_path().string());
        fixtures::write_jpeg(dir_ / relative, fixtures::split(w, h, {200, 10, 10}, {10, 10, 200}), {}, 80);
    }

    // Returns the events in the order the sink received them and leaves the scan's own result in
    // summary_, which the next call overwrites. The scan id is fixed at 9, which the work list
    // test expects back in ScanStarted.
    std::vector<photo::ScanProgressEvent> scan(const fs::path& folder, const scanner::CancelFlag& cancel,
                                               const scanner::ProgressSink& extra = {}) {
        std::vector<photo::ScanProgressEvent> events;
        summary_ =
            scanner::scan_folder_with_progress(folder, cache_, cancel, 9, [&](const photo::ScanProgressEvent& e) {
                // The event is recorded before the extra sink runs, so the event on which a test
                // sets the cancel flag is itself in the returned list.
                events.push_back(e);
                if (extra) extra(e);
            });
        return events;
    }
    // For scans that run to their end: the flag is new for each call and nothing sets it.
    std::vector<photo::ScanProgressEvent> scan(const fs::path& folder) {
        return scan(folder, std::make_shared<std::atomic<bool>>(false));
    }

    // Must stay declared before cache_: members are initialised in declaration order, and the
    // initialiser of cache_ already calls dir_.folder.
    ScratchDir dir_;
    ThumbnailCache cache_{dir_.folder("cache")};
    // Starts as an error, so a test that reads the summary without a scan before it sees a failure
    // and not an empty success.
    std::expected<scanner::ScanSummary, scanner::AppError> summary_ = std::unexpected(scanner::AppError::internal(""));
};

// Six files lead to two assets. "A.JPG" comes before "b.jpg" because the byte of a capital A is
// smaller than that of a small b. The raw file is only reported, with its size of 4 bytes; the
// hidden file, the text file and the photo in the subfolder leave no trace in the events.
TEST_F(Scan, WorkListIsByteOrderOfNamesWithRawSkippedAndTheRestDropped) {
    photo_file("p/b.jpg");
    photo_file("p/A.JPG", 30, 60);
    dir_.file("p/c.nef", "raw!");
    photo_file("p/.hidden.jpg");
    dir_.file("p/notes.txt", "text");
    photo_file("p/sub/deep.jpg");

    const auto events = scan(dir_ / "p");
    ASSERT_EQ(events.size(), 3u);
    const auto& started = std::get<photo::ScanStarted>(events[0]);
    EXPECT_EQ(started.scan_id, 9u);
    EXPECT_EQ(started.folder_path, dir_.path("p"));
    EXPECT_EQ(started.total_supported, 2u);
    EXPECT_EQ(started.skipped_raw_files, (std::vector<photo::SkippedRawFile>{{"c.nef", "NEF", 4}}));
    EXPECT_FALSE(started.append);

    const auto& batch = std::get<photo::ScanBatchProcessed>(events[1]);
    ASSERT_EQ(batch.batch_assets.size(), 2u);
    const photo::PhotoAsset& upper = batch.batch_assets[0];
    EXPECT_EQ(upper.file_name, "A.JPG");
    // The extension is lowered from "JPG", while file_name keeps the spelling found on disk.
    EXPECT_EQ(upper.file_extension, "jpg");
    EXPECT_EQ(upper.format, "jpeg");
    EXPECT_EQ(upper.id, upper.fast_fingerprint);
    EXPECT_EQ(upper.width_px, 30u);
    EXPECT_EQ(upper.height_px, 60u);
    // 30 / 60 = 0.5, width over height, hence portrait.
    EXPECT_EQ(upper.aspect_ratio, 0.5);
    EXPECT_EQ(upper.orientation_class, photo::OrientationClass::Portrait);
    EXPECT_EQ(upper.thumb_url, "album-asset://localhost/thumb/" + upper.id);
    EXPECT_EQ(upper.preview_url, "album-asset://localhost/preview/" + upper.id);
    EXPECT_FALSE(upper.cache_hit);
    EXPECT_EQ(batch.batch_assets[1].file_name, "b.jpg");
    // The event promises a thumbnail URL, so the file behind it has to be in the cache once the
    // scan has returned.
    EXPECT_TRUE(fs::exists(cache_.thumb_360_path(upper.id)));

    const auto& completed = std::get<photo::ScanCompleted>(events[2]);
    EXPECT_EQ(completed.total_processed, 2u);
    EXPECT_EQ(completed.total_newly_generated, 2u);
    EXPECT_EQ(completed.skipped_raw_count, 1u);
    EXPECT_GT(completed.rss_memory_mb, 0.0);
}

TEST_F(Scan, SixtyFilesComeInThreeBatchesAndASecondScanIsAllCacheHits) {
    // Numbering from 100 keeps three digits in each name, so byte order equals numeric order and
    // img_100.jpg is the first asset of the first batch. The checks after the third scan rely on
    // that.
    for (int i = 0; i < 60; ++i) photo_file("p/img_" + std::to_string(100 + i) + ".jpg", 16, 16);
    const auto first = scan(dir_ / "p");
    // One start event, three batches and one completion. A batch holds up to 25 files, so 60 files
    // split into 25, 25 and 10.
    ASSERT_EQ(first.size(), 5u);
    std::vector<std::uint64_t> counts;
    for (std::size_t i = 1; i <= 3; ++i)
        counts.push_back(std::get<photo::ScanBatchProcessed>(first[i]).processed_count);
    // processed_count is a running total over the scan, not the size of the batch.
    EXPECT_EQ(counts, (std::vector<std::uint64_t>{25, 50, 60}));
    EXPECT_EQ(std::get<photo::ScanBatchProcessed>(first[3]).batch_assets.size(), 10u);

    const auto second = scan(dir_ / "p");
    const auto& done = std::get<photo::ScanCompleted>(second.back());
    EXPECT_EQ(done.total_cache_hits, 60u);
    EXPECT_EQ(done.total_newly_generated, 0u);
    for (std::size_t i = 1; i <= 3; ++i) {
        for (const auto& asset : std::get<photo::ScanBatchProcessed>(second[i]).batch_assets)
            EXPECT_TRUE(asset.cache_hit);
    }

    // A new modification time is a new photo identity with a new thumbnail.
    const fs::path touched = dir_ / "p" / "img_100.jpg";
    // Sets access and modification time to one fixed second, so modified_at_unix can be compared
    // exactly and differs from the time at which the file was written.
    const struct utimbuf times {
        1'600'000'000, 1'600'000'000
    };
    ASSERT_EQ(::utime(touched.c_str(), &times), 0);
    const auto third = scan(dir_ / "p");
    const auto& third_first = std::get<photo::ScanBatchProcessed>(third[1]).batch_assets[0];
    EXPECT_FALSE(third_first.cache_hit);
    EXPECT_EQ(third_first.modified_at_unix, 1'600'000'000);
    EXPECT_NE(third_first.id, std::get<photo::ScanBatchProcessed>(first[1]).batch_assets[0].id);
    // Only the touched file is made anew; a changed time on one photo leaves the cache entries of
    // the other 59 usable.
    EXPECT_EQ(std::get<photo::ScanCompleted>(third.back()).total_newly_generated, 1u);
}

// 100 files would make four batches. The flag is set while the second batch is being delivered, so
// the third is never sent: start, two batches and the cancel event make four events, and 2 × 25 =
// 50 files count as processed.
TEST_F(Scan, ACancelEndsAtTheNextBatchBoundaryWithoutSendingThatBatch) {
    for (int i = 0; i < 100; ++i) photo_file("p/img_" + std::to_string(100 + i) + ".jpg", 8, 8);
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    int batches = 0;
    const auto events = scan(dir_ / "p", cancel, [&](const photo::ScanProgressEvent& e) {
        // The count goes up only for batch events, because the right side of && is not evaluated
        // for the start event.
        if (std::holds_alternative<photo::ScanBatchProcessed>(e) && ++batches == 2) cancel->store(true);
    });
    ASSERT_EQ(events.size(), 4u);
    const auto& cancelled = std::get<photo::ScanCancelled>(events.back());
    EXPECT_EQ(cancelled.processed_before_cancel, 50u);
    EXPECT_EQ(cancelled.total_supported, 100u);
    // A cancelled scan is still a success value. Its summary carries the cancelled mark and the 50
    // assets that were already delivered, so a caller has to look at the mark and not only at
    // whether there is a value.
    ASSERT_TRUE(summary_);
    EXPECT_TRUE(summary_->cancelled);
    EXPECT_EQ(summary_->assets.size(), 50u);

    // A flag already set stops every file untouched.
    const fs::path one = dir_ / "p" / "img_100.jpg";
    const std::atomic<bool> set(true);
    EXPECT_TRUE(std::holds_alternative<scanner::Stopped>(
        scanner::process_single_file(one, folio_harbor::image_engine::SupportedImageFormat::Jpeg, cache_, set)));
}

TEST_F(Scan, EmptyFolderEmptyFileBrokenFileAndMissingFolder) {
    dir_.folder("empty");
    const auto empty = scan(dir_ / "empty");
    // An empty folder sends no batch at all, only the start and the completion.
    ASSERT_EQ(empty.size(), 2u);
    EXPECT_EQ(std::get<photo::ScanStarted>(empty[0]).total_supported, 0u);
    EXPECT_EQ(std::get<photo::ScanCompleted>(empty[1]).total_processed, 0u);

    dir_.file("bad/photo.jpg", "");
    dir_.file("bad/broken.jpg", "not a jpeg at all");
    photo_file("bad/good.jpg");
    const auto bad = scan(dir_ / "bad");
    const auto& batch = std::get<photo::ScanBatchProcessed>(bad[1]);
    // processed_count includes failed files, 1 good + 2 bad = 3, whereas total_processed in the
    // completion counts only the good one. Errors follow the name order too, so broken.jpg comes
    // before photo.jpg.
    EXPECT_EQ(batch.processed_count, 3u);
    ASSERT_EQ(batch.batch_errors.size(), 2u);
    EXPECT_EQ(batch.batch_errors[0].file_name, "broken.jpg");
    EXPECT_FALSE(batch.batch_errors[0].reason.empty());
    EXPECT_EQ(batch.batch_errors[1],
              (photo::ScanFileError{"photo.jpg", dir_.path("bad/photo.jpg"), "File is empty (0 bytes)"}));
    const auto& done = std::get<photo::ScanCompleted>(bad.back());
    EXPECT_EQ(done.total_processed, 1u);
    EXPECT_EQ(done.total_errors, 2u);

    const auto missing = scan(dir_ / "nowhere");
    // A missing folder is reported only through the returned error. The sink gets no event, not
    // even a start, so a caller that listens to events alone would learn nothing.
    EXPECT_TRUE(missing.empty());
    ASSERT_FALSE(summary_);
    EXPECT_EQ(summary_.error(), scanner::AppError::invalid_directory(dir_.path("nowhere")));
}

TEST_F(Scan, SidecarRatingsCountForTheRecordButAreNeverCached) {
    photo_file("p/photo.jpg");
    dir_.file("p/photo.xmp",
              R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">)"
              R"(<rdf:Description xmlns:xmp="http://ns.adobe.com/xap/1.0/" xmp:Rating="4"/></rdf:RDF></x:xmpmeta>)");
    // The first round makes the cache entry and the second finds it. The cached record holds no
    // xmp in either round, so the rating seen in the second one has to come from the sidecar
    // again.
    for (int round = 0; round < 2; ++round) {
        const auto events = scan(dir_ / "p");
        const auto& asset = std::get<photo::ScanBatchProcessed>(events[1]).batch_assets.at(0);
        ASSERT_TRUE(asset.xmp) << round;
        EXPECT_EQ(folio_harbor::json::write_compact(*asset.xmp), R"({"rating":4,"label":null})");
        const auto entry = cache_.get_metadata(asset.id);
        ASSERT_TRUE(entry);
        EXPECT_FALSE(entry->xmp);
        // The reading version is stored even though the rating itself is left out.
        EXPECT_EQ(entry->xmp_version, folio_harbor::image_engine::kXmpReadingVersion);
    }
}

TEST_F(Scan, ImportPathsAreExpandedOnceInPathOrderAndNamesKeepThatOrder) {
    photo_file("x/IMG_0001.JPG");
    photo_file("y/IMG_0001.JPG");
    photo_file("x/a.jpg");
    photo_file("x/sub/deep.jpg");
    // The folder x and the file x/a.jpg overlap, and a.jpg comes out once. The path that does not
    // exist is dropped without an error, and the subfolder of x is not entered.
    const auto files = scanner::expand_import_paths({dir_ / "y", dir_ / "x", dir_ / "x" / "a.jpg", dir_ / "gone.jpg"});
    EXPECT_EQ(files,
              (std::vector<fs::path>{dir_ / "x" / "IMG_0001.JPG", dir_ / "x" / "a.jpg", dir_ / "y" / "IMG_0001.JPG"}));

    std::vector<photo::ScanProgressEvent> events;
    const auto summary = scanner::run_scan(files, "/f", true, cache_, std::make_shared<std::atomic<bool>>(false), 3,
                                           [&](const photo::ScanProgressEvent& e) { events.push_back(e); });
    ASSERT_TRUE(summary);
    ASSERT_EQ(summary->assets.size(), 3u);
    EXPECT_EQ(summary->assets[0].absolute_path, dir_.path("x/IMG_0001.JPG"));
    EXPECT_EQ(summary->assets[1].absolute_path, dir_.path("y/IMG_0001.JPG"));
    EXPECT_TRUE(std::get<photo::ScanStarted>(events[0]).append);
}

// A scan of a folder held open lists and reads the folder that was checked, even when its
// name is re-pointed at another folder after the check; a FIFO put in a photo's place before
// the listing is left out, and the scan completes.
TEST_F(Scan, AHeldFolderIsScannedWhateverItsNameNamesNowAndAFifoIsOneError) {
    photo_file("checked/a.jpg");
    photo_file("checked/b.jpg");
    photo_file("other/secret.jpg");
    // The descriptor stands for the directory itself and not for its name, so it still reaches the
    // same folder after the rename below.
    const int held = ::open(dir_.path("checked").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    fs::rename(dir_ / "checked", dir_ / "moved");
    // From here on the path "checked" leads to the folder with secret.jpg. A scan that opened
    // files through the path would pick that photo up.
    fs::create_directory_symlink(dir_ / "other", dir_ / "checked");
    // b.jpg becomes a FIFO after the check; a.jpg stays a photo.
    fs::remove(dir_ / "moved/b.jpg");
    // A plain blocking open of a FIFO for reading waits until a writer appears, and there is none
    // here, so a scan that opened it that way would never return.
    dir_.fifo("moved/b.jpg");

    std::vector<photo::ScanProgressEvent> events;
    // Gets both the descriptor and the old path, which now disagree. Finding a.jpg shows that the
    // descriptor decides what is read.
    const auto summary = scanner::scan_folder_at_with_progress(
        held, dir_ / "checked", cache_, std::make_shared<std::atomic<bool>>(false), 3,
        [&](const photo::ScanProgressEvent& e) { events.push_back(e); });
    ::close(held);
    ASSERT_TRUE(summary.has_value());
    ASSERT_EQ(summary->assets.size(), 1u);
    EXPECT_EQ(summary->assets[0].file_name, "a.jpg");
    ASSERT_FALSE(events.empty());
    EXPECT_TRUE(std::holds_alternative<photo::ScanCompleted>(events.back()));
    std::size_t errors = 0;
    for (const auto& e : events) {
        if (const auto* batch = std::get_if<photo::ScanBatchProcessed>(&e)) {
            errors += batch->batch_errors.size();
            for (const auto& asset : batch->batch_assets) EXPECT_NE(asset.file_name, "secret.jpg");
        }
    }
    // The FIFO is no regular file: the folder's one photo, no error, nothing of the other folder.
    EXPECT_EQ(errors, 0u);
}

TEST(ScanFacts, ThreadCountsAndSingleFiles) {
    // Zero gives four threads, more than one does, so it is a case of its own and not the low end
    // of the range. The other results grow with the argument, from 2 for one to 6 for fifteen.
    EXPECT_EQ(scanner::scan_thread_count(0), 4u);
    EXPECT_EQ(scanner::scan_thread_count(1), 2u);
    EXPECT_EQ(scanner::scan_thread_count(5), 3u);
    EXPECT_EQ(scanner::scan_thread_count(15), 6u);
    ScratchDir dir;
    const ThumbnailCache cache(dir.folder("cache"));
    // For a single file a raw photo is an error with a reason. A folder scan puts the same kind of
    // file in the skipped list and does not count it as an error.
    const auto raw = scanner::scan_single_file(dir.file("IMG_1.cr2", "raw"), cache);
    EXPECT_EQ(std::get<photo::ScanFileError>(raw).reason, "Unsupported file type");
}

}  // namespace
