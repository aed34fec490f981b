/*
 * Pins down the exact values and formats that analysis records depend on: version hashes, JSON
 * text, base64, face order and box conversion. No picture is analysed here; hand-made boxes and
 * floats go through the rules that turn raw findings into a record. Several expectations sit right
 * at a limit, so a small change to a threshold or a rounding step shows up as a failure. A changed
 * hash or JSON form also affects records that are already stored.
 */
#include <gtest/gtest.h>

#include "image_engine/photo_analysis.hpp"
#include "image_engine/vision/detail.hpp"
#include "image_engine/vision/feature_print_base64.hpp"
#include "image_engine/vision/provider.hpp"

namespace folio_harbor::image_engine {
namespace {

using analysis::DetectedFace;
using analysis::PhotoAnalysis;
namespace b64 = vision::feature_print_base64;

// Leaves the id empty, because the ordering and merging functions under test assign it. The
// default confidence of 0.9 passes their filter, while the 0.49 used further down does not.
DetectedFace face(double x, double y, double w, double h, float confidence = 0.9f) {
    return {"", {x, y, w, h}, confidence};
}

TEST(ProviderVersion, HashesItsTextWithFnv1aAndSetsTheLowestBit) {
    EXPECT_EQ(vision::fnv1a32("vision-v1|14.5|23F79"), 0x1D3EBC1Cu);
    // The hash is even, 490650652, and setting the lowest bit makes it 490650653. With that bit
    // set a version can never be 0.
    EXPECT_EQ(vision::fnv1a32("vision-v1|14.5|23F79") | 1u, 490650653u);
    EXPECT_EQ(vision::fnv1a32("vision-v1|unknown|unknown") | 1u, 0xEB4D8721u);
    // The backend and its versions are part of the key, so a change of either drops the cache.
    EXPECT_EQ(vision::provider_version_of("14.5", "23F79"), 490650653u);
    // The two version texts differ only in their last character, and that alone has to give
    // another key.
    EXPECT_NE(vision::provider_version_of("opencv-dlib", "4.6.0 19.24.0|1"),
              vision::provider_version_of("opencv-dlib", "4.6.0 19.24.0|2"));
}

TEST(PhotoAnalysisJson, AMinimalRecordReadsWithDefaultsAndWritesAllTwelveKeys) {
    // Only the id and the version are given. The unknown key is accepted but not kept, and fields
    // that are absent are written out as null or as an empty list instead of being left out.
    auto record = json::read_from_text<PhotoAnalysis>(R"({"photoId":"p","analysisVersion":2,"extra":1})");
    ASSERT_TRUE(record) << record.error().message();
    EXPECT_TRUE(record->faces.empty());
    EXPECT_FALSE(record->feature_print);
    EXPECT_EQ(json::write_compact(*record),
              R"({"photoId":"p","analysisVersion":2,"faces":[],"saliencyRect":null,"featurePrint":null,)"
              R"("aestheticsScore":null,"isUtility":null,"palette":[],"isMonochrome":null,"faceEmbeddings":[],)"
              R"("detailedFaces":[],"detailScanVersion":null})");
}

TEST(PhotoAnalysisJson, RoundTripsEveryFieldAndRefusesBadRecords) {
    PhotoAnalysis record;
    record.photo_id = "abc";
    record.faces = {{"face_0", {0.1, 0.2, 0.3, 0.4}, 0.8f}};
    record.saliency_rect = analysis::NormRect{0, 0, 1, 0.5};
    record.feature_print = analysis::FeaturePrint{{1, 2, 3, 4, 5}};
    // This is 0.35 as a 32-bit float widened to a double. It has to come back with all its digits,
    // unlike the confidence, which is written as a float and so appears as 0.8.
    record.aesthetics_score = 0.3499999940395355;
    record.palette = {{0.5f, 0.01f, -0.02f, 1}};
    record.is_monochrome = false;
    record.face_embeddings = {{0.25f, 0.5f}};
    record.detailed_faces = {{"detail_0", {0.5, 0.5, 0.1, 0.1}, 0.6f}};
    record.detail_scan_version = 1;
    const std::string text = json::write_compact(record);
    EXPECT_NE(text.find(R"("confidence":0.8})"), std::string::npos) << "32-bit floats in their shortest form";
    EXPECT_NE(text.find(R"("featurePrint":"AQIDBAU=")"), std::string::npos);
    auto back = json::read_from_text<PhotoAnalysis>(text);
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(*back, record);

    // In turn: a missing version, a repeated key, base64 of a wrong length, an object where a list
    // belongs, and a root that is no object.
    for (const char* bad : {R"({"photoId":"p"})", R"({"photoId":"p","analysisVersion":2,"photoId":"q"})",
                            R"({"photoId":"p","analysisVersion":2,"featurePrint":"abc"})",
                            R"({"photoId":"p","analysisVersion":2,"faces":{}})", R"([1])"})
        EXPECT_FALSE(json::read_from_text<PhotoAnalysis>(bad)) << bad;
}

TEST(FeaturePrintBase64, DecodesWhatItEncodesAndNamesEachFault) {
    // Lengths 0 to 7 cover each remainder of three, and so each amount of padding. Four bytes, for
    // example, give (4 + 2) / 3 × 4 = 8 characters.
    for (std::size_t n = 0; n < 8; ++n) {
        std::vector<std::uint8_t> bytes;
        for (std::size_t i = 0; i < n; ++i) bytes.push_back(std::uint8_t(250 - 37 * i));
        const std::string text = b64::encode(bytes);
        EXPECT_EQ(text.size(), (n + 2) / 3 * 4);
        EXPECT_EQ(b64::decode(text), bytes);
    }
    EXPECT_EQ(b64::decode("QUI=")->size(), 2u);
    EXPECT_EQ(b64::decode("QQ==")->size(), 1u);
    // One byte takes the six bits of Q and the top two of R. The four bits left over differ from
    // those in "QQ==" and are ignored, so both texts decode to the same byte.
    EXPECT_EQ(b64::decode("QR==")->size(), 1u) << "unused low bits are not checked";
    const struct {
        const char* text;
        const char* error;
    } faults[] = {
        {"abc", "base64 length is not a multiple of 4"},
        {"a=bc", "invalid base64 padding"},
        {"QQ==QUJD", "invalid base64 padding"},
        {"ab*c", "invalid base64 character"},
        {"QUJD QUJD", "base64 length is not a multiple of 4"},
    };
    for (const auto& fault : faults) EXPECT_EQ(b64::decode(fault.text).error(), fault.error) << fault.text;
}

TEST(FaceRules, SortAndIdentifyDropsInvalidFacesAndOrdersByAreaThenPosition) {
    // Two of the six are dropped: one for its confidence of 0.49, one because 0.9 + 0.10001 runs
    // past the right edge. The largest of the rest comes first; the three of equal area go by x
    // and then by y, so (0.1, 0.2) precedes (0.1, 0.3) and (0.5, 0.1).
    const auto sorted = analysis::sort_and_identify_faces({face(0.5, 0.1, 0.2, 0.2), face(0.1, 0.3, 0.2, 0.2),
                                                           face(0.1, 0.2, 0.2, 0.2), face(0, 0, 0.5, 0.5, 0.49f),
                                                           face(0.9, 0, 0.10001, 0.1), face(0.3, 0.3, 0.3, 0.3)});
    ASSERT_EQ(sorted.size(), 4u);
    EXPECT_EQ(sorted[0].rect.width, 0.3);
    EXPECT_EQ(sorted[1].rect.y, 0.2);
    EXPECT_EQ(sorted[2].rect.y, 0.3);
    EXPECT_EQ(sorted[3].rect.x, 0.5);
    for (std::size_t i = 0; i < sorted.size(); ++i) EXPECT_EQ(sorted[i].id, "face_" + std::to_string(i));
    // Sorting a sorted list changes nothing, ids included, so the function may be applied again to
    // its own result.
    EXPECT_EQ(analysis::sort_and_identify_faces(sorted), sorted);
}

TEST(FaceRules, MainFacesKeepLargeFacesAndPreferTwoWellInside) {
    PhotoAnalysis small_second{{face(0.35, 0.1, 0.3, 0.30), face(0.4, 0.5, 0.17, 0.17)}, {}};
    EXPECT_EQ(small_second.main_faces().size(), 1u) << "0.17 is below 0.6 × 0.30";
    // Both large; only the first has side margins of a quarter of its width: both are kept.
    PhotoAnalysis one_inside{{face(0.35, 0.1, 0.3, 0.30), face(0.0, 0.5, 0.2, 0.20)}, {}};
    EXPECT_EQ(one_inside.main_faces().size(), 2u);
    // Two well inside and one at the edge: the two.
    PhotoAnalysis two_inside{{face(0.1, 0.1, 0.2, 0.3), face(0.6, 0.1, 0.2, 0.3)}, {face(0.0, 0.5, 0.2, 0.3)}};
    EXPECT_EQ(two_inside.main_faces().size(), 2u);
}

TEST(DetailMerge, TilesOverlapAndTheFirstRepeatWins) {
    const auto tiles = vision::detail::tile_rects();
    EXPECT_EQ(tiles[4].x, 0.25);
    EXPECT_EQ(tiles[4].y, 0.25);
    EXPECT_EQ(tiles[8].x + tiles[8].width, 1.0);
    // A tile face of 0.6 × 0.5 inside an analysis face of the whole photo repeats it with an
    // IoU of exactly 0.3 and is dropped; at 0.29 it stays.
    const std::vector<DetectedFace> analysed = {face(0, 0, 1, 1)};
    // 0.58 × 0.5 = 0.29 stays. The third box lies within it and shares 0.285 / 0.29, about 0.98,
    // so it is a repeat. The fourth fails on confidence. The last is small enough to overlap
    // little with either larger box and stays.
    const auto merged = vision::detail::merge_tile_faces(
        analysed, {face(0, 0, 0.6, 0.5), face(0, 0, 0.58, 0.5), face(0.005, 0, 0.57, 0.5),
                   face(0.7, 0.1, 0.1, 0.1, 0.49f), face(0.1, 0.1, 0.1, 0.1)});
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(merged[0].rect.width, 0.58) << "the later repeat of it is dropped";
    EXPECT_EQ(merged[0].id, "detail_0");
    EXPECT_EQ(merged[1].rect.x, 0.1);
    EXPECT_EQ(merged[1].id, "detail_1");
}

TEST(BoxConversion, ClampsRoundsAndSkipsBoxesWithoutArea) {
    // 0.9 + 0.2 passes the right edge, so the width is cut to 0.1. Coordinates are rounded to six
    // decimals, and a box that starts outside the photo or has no width gives no value.
    const auto cut = vision::to_norm_rect({0.9, 0.6, 0.2, 0.3});
    ASSERT_TRUE(cut);
    EXPECT_DOUBLE_EQ(cut->width, 0.1);
    EXPECT_EQ(vision::to_norm_rect({0.1234564, 0, 0.5, 0.5})->x, 0.123456);
    EXPECT_FALSE(vision::to_norm_rect({1.2, 0.1, 0.2, 0.2}));
    EXPECT_FALSE(vision::to_norm_rect({0.1, 0.1, 0, 0.2}));
    // 1.0 is 0x3F800000 and -2.0 is 0xC0000000, each stored lowest byte first. An empty print and
    // one of 262,145 values are both refused.
    const auto bytes = vision::print_bytes({1.0f, -2.0f});
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, (std::vector<std::uint8_t>{0, 0, 0x80, 0x3f, 0, 0, 0, 0xc0})) << "little-endian float32";
    EXPECT_FALSE(vision::print_bytes({}));
    EXPECT_FALSE(vision::print_bytes(std::vector<float>((1u << 18) + 1)));
}

}  // namespace
}  // namespace folio_harbor::image_engine
