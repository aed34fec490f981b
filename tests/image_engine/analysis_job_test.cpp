/*
 * Runs whole analysis and detail scan jobs over small JPEG files, with a scripted backend in place
 * of a real one. A job resolves each photo id to a preview, analyses it or finds it in the cache,
 * and reports progress on the way. The tests then compare the summary, the recorded progress and
 * what a newly opened cache holds. The backend is shared by the process, so the fixture installs
 * it before each test and removes it afterwards.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fstream>

#include "image_engine/vision/analysis_job.hpp"
#include "image_engine/vision/fake_backend.hpp"
#include "image_engine/vision/provider.hpp"
#include "image_io/jpeg_encode.hpp"
#include "support/scratch_dir.hpp"

namespace folio_harbor::image_engine::vision {
namespace {

using test_support::ScratchDir;

// The second face has a confidence of 0.3 and is meant to be dropped. There is no aesthetics
// score, so the stored record must not have one either.
constexpr const char* kScript = R"({
  "faces": [{"box": [0.1, 0.1, 0.2, 0.3], "confidence": 0.9},
            {"box": [0.6, 0.6, 0.1, 0.1], "confidence": 0.3}],
  "print": [0.5, 0.25],
  "saliency": [0.2, 0.2, 0.5, 0.5]
})";

// Writes a 64 by 48 picture of a single colour. One flat colour is what makes the palette come out
// with a single entry, and red sets the photos apart.
void write_jpeg(const std::filesystem::path& path, std::uint8_t red) {
    std::vector<std::uint8_t> rgb(64 * 48 * 3);
    for (std::size_t i = 0; i < rgb.size(); i += 3) {
        rgb[i] = red;
        rgb[i + 1] = 40;
        rgb[i + 2] = 90;
    }
    const auto bytes = image_io::encode_jpeg_rgb(rgb, 64, 48, {});
    ASSERT_TRUE(bytes);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), std::streamsize(bytes->size()));
}

class AnalysisJob : public ::testing::Test {
protected:
    void SetUp() override {
        auto fake = make_fake_backend(kScript);
        ASSERT_TRUE(fake) << fake.error();
        replace_backend(*fake);
        write_jpeg(dir / "p1.jpg", 200);
        write_jpeg(dir / "p2.jpg", 20);
    }
    // Without this the scripted backend would stay installed for tests that run later in the same
    // process.
    void TearDown() override { replace_backend(nullptr); }

    // The callbacks capture the fixture and the cancel pointer refers to its member, so the result
    // must not outlive the test. Tests replace single members, mostly progress or cache_file,
    // before they start a job.
    JobInputs inputs(std::vector<std::string> ids) {
        JobInputs in;
        in.photo_ids = std::move(ids);
        in.resolve_preview = [this](const std::string& id) -> std::expected<std::filesystem::path, std::string> {
            const auto path = dir / (id + ".jpg");
            // An id without a file is an error for that photo only; the job counts it as failed
            // and goes on.
            if (!std::filesystem::exists(path)) return std::unexpected("no preview for " + id);
            return path;
        };
        in.progress = [this](const AnalysisProgress& p) { records.push_back(json::write_compact(p)); };
        in.cancel = &cancel;
        in.cache_file = dir / "cache" / "analysis.sqlite";
        in.cache_limit_mb = [] { return 500u; };
        return in;
    }

    ScratchDir dir;
    std::atomic<bool> cancel{false};
    std::vector<std::string> records;
};

TEST_F(AnalysisJob, AnalysesStoresAndReportsEveryPhotoInOrder) {
    const auto summary = run_analysis(inputs({"p1", "p2"}));
    ASSERT_TRUE(summary) << summary.error().coded();
    EXPECT_EQ(
        json::write_compact(*summary),
        R"({"total":2,"analyzed":2,"cached":0,"failed":0,"cancelled":false,"analysisVersion":2,"providerVersion":)" +
            std::to_string(provider_version()) + "}");
    // Each photo is reported twice, before its work with the old count and after it with the new
    // one. The first and last records name no photo.
    EXPECT_EQ(records, (std::vector<std::string>{
                           R"({"completed":0,"total":2,"stage":"preparing"})",
                           R"({"completed":0,"total":2,"photoId":"p1","stage":"analyzing"})",
                           R"({"completed":1,"total":2,"photoId":"p1","stage":"analyzing"})",
                           R"({"completed":1,"total":2,"photoId":"p2","stage":"analyzing"})",
                           R"({"completed":2,"total":2,"photoId":"p2","stage":"analyzing"})",
                           R"({"completed":2,"total":2,"stage":"complete"})",
                       }));
    auto cache = AnalysisCache::open(dir / "cache" / "analysis.sqlite");
    const auto stored = cache->get("p1", 2, provider_version());
    ASSERT_TRUE(stored);
    ASSERT_EQ(stored->faces.size(), 1u) << "the unconfident face is dropped";
    EXPECT_EQ(stored->faces[0].id, "face_0");
    EXPECT_EQ(stored->saliency_rect, (analysis::NormRect{0.2, 0.2, 0.5, 0.5}));
    // The two numbers of the scripted print take four bytes each.
    EXPECT_EQ(stored->feature_print->bytes.size(), 8u);
    EXPECT_FALSE(stored->aesthetics_score);
    EXPECT_EQ(stored->palette.size(), 1u) << "the colour enrichment ran";
    EXPECT_EQ(stored->face_embeddings.size(), 1u);
}

TEST_F(AnalysisJob, RepeatsHitTheCacheAndFailuresAreOnlyCounted) {
    // The first "p1" is analysed and stored, so the second finds it in the cache within the same
    // run. The other two ids fail without ending the job.
    const auto summary = run_analysis(inputs({"p1", "p1", "missing", "../p1"}));
    ASSERT_TRUE(summary);
    EXPECT_EQ(summary->analyzed, 1u);
    EXPECT_EQ(summary->cached, 1u);
    EXPECT_EQ(summary->failed, 2u);
    const auto empty = run_analysis(inputs({}));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->total, 0u);
    // An empty list is no error and still ends with a complete record.
    EXPECT_EQ(records.back(), R"({"completed":0,"total":0,"stage":"complete"})");
}

TEST_F(AnalysisJob, ACancelStopsBeforeTheNextPhotoButNotAfterTheLast) {
    JobInputs in = inputs({"p1", "p2", "p1"});
    in.progress = [this](const AnalysisProgress& p) {
        records.push_back(json::write_compact(p));
        // The count first reaches 1 in the record that closes "p1", so the flag is up before "p2"
        // begins.
        if (p.completed == 1) cancel = true;
    };
    const auto stopped = run_analysis(in);
    ASSERT_TRUE(stopped);
    EXPECT_TRUE(stopped->cancelled);
    EXPECT_EQ(stopped->analyzed + stopped->cached + stopped->failed, 1u);
    EXPECT_EQ(records.back(), R"({"completed":1,"total":3,"stage":"complete"})");

    // The jobs share this flag, so it has to be lowered or the next run would begin cancelled.
    // "p2" was not reached above and still needs its analysis.
    cancel = false;
    JobInputs last = inputs({"p2"});
    last.progress = [this](const AnalysisProgress& p) {
        if (p.stage == "analyzing") cancel = true;
    };
    const auto finished = run_analysis(last);
    ASSERT_TRUE(finished);
    EXPECT_FALSE(finished->cancelled) << "a cancel during the last photo changes nothing";
}

TEST_F(AnalysisJob, HelperThreadsChangeNothingTheRunReportsOrStores) {
    // The red values run from 60 to 180 and so fit in a byte.
    for (int i = 3; i <= 9; ++i) write_jpeg(dir / ("p" + std::to_string(i) + ".jpg"), std::uint8_t(i * 20));
    // Of 13 ids, "p1" and p3 to p9 are analysed, which makes 8. The repeats of "p1" and "p3" and
    // the stored "p2" make 3 cache hits, and "missing" and "../p2" fail.
    const std::vector<std::string> ids{"p1",    "p3", "missing", "p4", "p1", "p5", "p6",
                                       "../p2", "p7", "p8",      "p3", "p9", "p2"};
    // The same run on one thread and on four, each on a cache already holding p2.
    std::vector<std::string> reports[2];
    for (int k = 0; k < 2; ++k) {
        JobInputs in = inputs({"p2"});
        in.cache_file = dir / fmt::format("cache-{}", k) / "analysis.sqlite";
        ASSERT_TRUE(run_analysis(in));
        // Drops the records of the run that only stored "p2", so the reports compare the main run
        // alone.
        records.clear();
        in.photo_ids = ids;
        in.threads = k == 0 ? 1 : 4;
        const auto summary = run_analysis(in);
        ASSERT_TRUE(summary);
        reports[k] = records;
        reports[k].push_back(json::write_compact(*summary));
        auto cache = AnalysisCache::open(in.cache_file);
        for (const std::string& id : {"p1", "p5", "p9"}) {
            const auto stored = cache->get(id, 2, provider_version());
            ASSERT_TRUE(stored) << id;
            reports[k].push_back(id + " " + json::write_compact(stored->faces));
        }
    }
    EXPECT_EQ(reports[1], reports[0]);
    // Three lines of stored faces follow the summary, which puts it fourth from the end.
    EXPECT_EQ(reports[0][reports[0].size() - 4],
              R"({"total":13,"analyzed":8,"cached":3,"failed":2,"cancelled":false,"analysisVersion":2,)"
              R"("providerVersion":)" +
                  std::to_string(provider_version()) + "}");

    // A cancel with photos computed ahead: the photo under way is finished, no other is stored.
    JobInputs in = inputs(ids);
    in.cache_file = dir / "cache-cancel" / "analysis.sqlite";
    in.threads = 4;
    in.progress = [this](const AnalysisProgress& p) {
        // The second photo in the list is "p3", so the flag goes up in its closing record, while
        // other threads may already have worked on later photos.
        if (p.completed == 2 && p.photo_id) cancel = true;
    };
    const auto stopped = run_analysis(in);
    ASSERT_TRUE(stopped);
    EXPECT_TRUE(stopped->cancelled);
    EXPECT_EQ(stopped->analyzed, 2u);
    auto cache = AnalysisCache::open(in.cache_file);
    // Both stored ids occur twice in the request and are therefore listed twice. "p4" and the
    // photos after it must not appear, even if their results were ready.
    EXPECT_EQ(*cache->cached_ids(ids, 2, provider_version()), (std::vector<std::string>{"p1", "p3", "p1", "p3"}));
}

TEST_F(AnalysisJob, ThePreparationRefusesWhenTheCacheCannotBeOpened) {
    std::ofstream(dir / "blocker") << "x";
    JobInputs in = inputs({"p1"});
    in.cache_file = dir / "blocker" / "analysis.sqlite";
    const auto refused = run_analysis(in);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code(), "analysis_storage_error");
    // The cache is opened before the first progress record, so a refused job reports nothing.
    EXPECT_TRUE(records.empty());
}

// Stands in for the face search on tiles, with a fixed answer that depends only on the file name.
// The faces carry no id, because the scan hands out its own.
class FixedTiles final : public detail::DetailedFaceProvider {
public:
    std::expected<std::vector<analysis::DetectedFace>, AnalysisError> detect_tile_faces(
        const std::filesystem::path& path) const override {
        if (path.filename() == "p2.jpg") return std::unexpected(AnalysisError::request_failed("tile"));
        // One repeat of the analysis face and one new face found by two tiles.
        return std::vector<analysis::DetectedFace>{
            {"", {0.1, 0.1, 0.2, 0.3}, 0.9f}, {"", {0.7, 0.7, 0.05, 0.05}, 0.8f}, {"", {0.7, 0.7, 0.05, 0.05}, 0.9f}};
    }
};

TEST_F(AnalysisJob, TheDetailedScanStoresNewFacesAndPassesOverCurrentOnes) {
    ASSERT_TRUE(run_analysis(inputs({"p1", "p2"})));
    records.clear();
    std::vector<std::chrono::milliseconds> pauses;
    const FixedTiles tiles;
    // Notes the requested pauses instead of sleeping, which keeps the test quick and lets it check
    // their number and length.
    const auto pause = [&](std::chrono::milliseconds ms) { pauses.push_back(ms); };
    const auto first = run_detail_scan(inputs({"p1", "p2", "none"}), tiles, pause);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->total, 2u) << "a photo without an analysis takes no part";
    EXPECT_EQ(first->scanned_ids, std::vector<std::string>{"p1"});
    EXPECT_EQ(first->failed, 1u);
    // The failed "p2" is followed by a pause too, so failures do not make the scan run faster.
    EXPECT_EQ(pauses.size(), 2u);
    for (const auto ms : pauses) EXPECT_LE(ms.count(), detail::SCAN_PAUSE_CAP_MS);
    auto cache = AnalysisCache::open(dir / "cache" / "analysis.sqlite");
    const auto stored = cache->get("p1", 2, provider_version());
    // Three tile faces shrink to one: the first lies on the face already found by the analysis,
    // and the last two share a box. The earlier one is kept although the later has the higher
    // confidence of 0.9.
    ASSERT_EQ(stored->detailed_faces.size(), 1u);
    EXPECT_EQ(stored->detailed_faces[0].id, "detail_0");
    EXPECT_EQ(stored->detailed_faces[0].confidence, 0.8f) << "the earlier of two repeats wins";

    records.clear();
    const auto again = run_detail_scan(inputs({"p1"}), tiles, pause);
    ASSERT_TRUE(again);
    // The scan of "p1" is still current, so the tiles are not searched again, yet the photo counts
    // as completed in the progress.
    EXPECT_EQ(again->already_scanned, 1u);
    EXPECT_EQ(again->scanned, 0u);
    EXPECT_EQ(records, (std::vector<std::string>{R"({"completed":1,"total":1,"stage":"scanning"})",
                                                 R"({"completed":1,"total":1,"stage":"complete"})"}));
}

TEST(PhotoIds, OnlyFingerprintsAndPlainNamesBecomeFileNames) {
    EXPECT_TRUE(is_joinable_photo_id(std::string(64, 'a')));
    EXPECT_TRUE(is_joinable_photo_id("IMG_0001-x"));
    EXPECT_TRUE(is_joinable_photo_id(std::string(128, 'Z')));
    // Accepted ids have 1 to 128 characters, and the cases show letters, digits, underscore and
    // hyphen passing. A dot or slash is refused because the id becomes part of a path. The
    // explicit length 3 keeps the zero byte inside the string, which would otherwise end after "a"
    // and be accepted.
    for (const std::string& bad :
         std::vector<std::string>{"", "../a", "a/b", "a.b", std::string(129, 'a'), std::string("a\0b", 3), "é"})
        EXPECT_FALSE(is_joinable_photo_id(bad)) << bad;
}

}  // namespace
}  // namespace folio_harbor::image_engine::vision
