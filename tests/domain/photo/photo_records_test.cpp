// The photo library's records as the interface receives them, and its error replies.

#include <gtest/gtest.h>

#include <cerrno>
#include <system_error>

#include "domain/error/app_error.hpp"
#include "domain/photo/photo.hpp"
#include "json/record.hpp"
#include "json/write.hpp"

namespace {

namespace photo = folio_harbor::domain::photo;
using folio_harbor::domain::error::AppError;
using photo::OrientationClass;

TEST(OrientationRule, RatiosAtTheClassBoundaries) {
    struct Case {
        std::uint32_t w, h;
        double ratio;
        OrientationClass kind;
    };
    // The ratio is width over height, kept to four places: 3000 / 2778 gives 1.0799 and 1000 /
    // 3000 gives 0.3333. Square includes both of its bounds, 0.92 and 1.08, and Panorama begins at
    // 2.0, as 1.999 is still Landscape. A height of 0 gives ratio 1.0 and Square instead of a
    // division by zero.
    const Case cases[] = {
        {3000, 1500, 2.0, OrientationClass::Panorama},    {3000, 2778, 1.0799, OrientationClass::Square},
        {1080, 1000, 1.08, OrientationClass::Square},     {1081, 1000, 1.081, OrientationClass::Landscape},
        {920, 1000, 0.92, OrientationClass::Square},      {919, 1000, 0.919, OrientationClass::Portrait},
        {1000, 3000, 0.3333, OrientationClass::Portrait}, {1999, 1000, 1.999, OrientationClass::Landscape},
        {500, 0, 1.0, OrientationClass::Square},
    };
    for (const Case& c : cases) {
        const auto facts = photo::orientation_facts(c.w, c.h);
        // This macro tolerates only a few units in the last binary place, so an unrounded 0.33333
        // would not pass for 0.3333.
        EXPECT_DOUBLE_EQ(facts.aspect_ratio, c.ratio) << c.w << "x" << c.h;
        EXPECT_EQ(facts.orientation_class, c.kind) << c.w << "x" << c.h;
    }
    EXPECT_EQ(photo::debug_name(OrientationClass::Panorama), "Panorama");
}

// Sets the facts a photo needs and leaves the optional ones unset. The EXIF orientation and the
// cache flag are not touched either, so the values 1 and false in the expected JSON are the
// defaults of the type.
photo::PhotoAsset bare_photo() {
    photo::PhotoAsset p;
    p.id = p.fast_fingerprint = std::string(64, 'a');
    p.absolute_path = "/p/a.jpg";
    p.file_name = "a.jpg";
    p.file_extension = "jpg";
    p.format = "jpeg";
    p.file_size_bytes = 10;
    // A negative value stands for a moment before 1970 and has to be written with its sign.
    p.modified_at_unix = -5;
    p.width_px = 3000;
    p.height_px = 1500;
    // Ratio and class are filled in by hand to match 3000 x 1500, since nothing computes them when
    // the struct is built directly.
    p.aspect_ratio = 2.0;
    p.orientation_class = OrientationClass::Panorama;
    p.thumb_url = "album-asset://localhost/thumb/x";
    p.preview_url = "album-asset://localhost/preview/x";
    return p;
}

TEST(PhotoAssetJson, AbsentFactsAreNullAndAbsentXmpLeavesTheKeyOut) {
    const std::string a(64, 'a');
    // The whole text is compared, so a field that is added, renamed or moved shows up here. An
    // unset fact such as capturedAtIso is written as null, but an unset xmp leaves no key at all.
    EXPECT_EQ(folio_harbor::json::write_compact(bare_photo()),
              "{\"id\":\"" + a + "\",\"fastFingerprint\":\"" + a +
                  "\",\"absolutePath\":\"/p/a.jpg\",\"fileName\":\"a.jpg\",\"fileExtension\":\"jpg\",\"format\":"
                  "\"jpeg\",\"fileSizeBytes\":10,\"modifiedAtUnix\":-5,\"widthPx\":3000,\"heightPx\":1500,"
                  "\"exifOrientation\":1,\"aspectRatio\":2.0,\"orientationClass\":\"panorama\",\"capturedAtIso\":null,"
                  "\"capturedAtSubsec\":null,\"capturedAtOffset\":null,\"cameraMake\":null,\"cameraModel\":null,"
                  "\"colorSpace\":null,\"thumbUrl\":\"album-asset://localhost/thumb/x\",\"previewUrl\":\"album-asset:"
                  "//localhost/preview/x\",\"cacheHit\":false}");
    photo::PhotoAsset rated = bare_photo();
    // The null label inside xmp is kept as null: only a missing xmp object as a whole is left out.
    // When present, it comes last, after cacheHit.
    rated.xmp = folio_harbor::json::Object{{"rating", 4}, {"label", nullptr}};
    const std::string text = folio_harbor::json::write_compact(rated);
    EXPECT_TRUE(text.ends_with(",\"cacheHit\":false,\"xmp\":{\"rating\":4,\"label\":null}}")) << text;
}

TEST(ScanProgressEventJson, EachKindIsTaggedFirstWithItsKeysInOrder) {
    using folio_harbor::json::write_compact;
    // The structs are filled by position, so their member order matters here as well as the order
    // of the JSON keys. Wrapping them in ScanProgressEvent is what these cases test, with the
    // event key written first.
    EXPECT_EQ(
        write_compact(photo::ScanProgressEvent(photo::ScanStarted{7, "/p", 3, {{"c.nef", "NEF", 12}}, true})),
        R"({"event":"started","scanId":7,"folderPath":"/p","totalSupported":3,"skippedRawFiles":[{"fileName":"c.nef","extension":"NEF","fileSizeBytes":12}],"append":true})");
    photo::ScanBatchProcessed batch{7, 2, 3, 1, 1, {}, {{"b.jpg", "/p/b.jpg", "File is empty (0 bytes)"}}, 12.5};
    // The raw string needs the delimiter j because the reason text contains a closing bracket
    // followed by a quote, which would end a plain raw string early.
    EXPECT_EQ(
        write_compact(photo::ScanProgressEvent(batch)),
        R"j({"event":"batchProcessed","scanId":7,"processedCount":2,"totalSupported":3,"cacheHits":1,"newlyGenerated":1,"batchAssets":[],"batchErrors":[{"fileName":"b.jpg","absolutePath":"/p/b.jpg","reason":"File is empty (0 bytes)"}],"rssMemoryMb":12.5})j");
    EXPECT_EQ(
        write_compact(photo::ScanProgressEvent(photo::ScanCompleted{7, 2, 1, 1, 1, 1, 40, 12.0})),
        R"({"event":"completed","scanId":7,"totalProcessed":2,"totalCacheHits":1,"totalNewlyGenerated":1,"totalErrors":1,"skippedRawCount":1,"elapsedMs":40,"rssMemoryMb":12.0})");
    EXPECT_EQ(write_compact(photo::ScanProgressEvent(photo::ScanCancelled{7, 50, 250})),
              R"({"event":"cancelled","scanId":7,"processedBeforeCancel":50,"totalSupported":250})");
}

TEST(RuntimeDiagnosticsJson, KeysInOrderAndRounding) {
    // The numbers are passed in already rounded, and the writer only has to print them, with 0.0
    // keeping its fraction. Rounding itself is tested separately below.
    EXPECT_EQ(
        folio_harbor::json::write_compact(photo::RuntimeDiagnostics{20.3, "/c/thumbnails", 1, 30, 0.0, true}),
        R"({"rssMemoryMb":20.3,"cacheDirectory":"/c/thumbnails","cachedThumbnailsCount":1,"cachedBytes":30,"cacheSizeMb":0.0,"isScanActive":true})");
    EXPECT_DOUBLE_EQ(photo::round_to_places(1'572'864 / 1'048'576.0, 2), 1.5);
    // The quotient is about 1.1000004, so two places bring it down to 1.1.
    EXPECT_DOUBLE_EQ(photo::round_to_places(1'153'434 / 1'048'576.0, 2), 1.1);
    // 0.25 is exact in binary and therefore a true tie. It goes up to 0.3, where rounding half to
    // even would give 0.2.
    EXPECT_DOUBLE_EQ(photo::round_to_places(0.25, 1), 0.3);
}

TEST(AppErrorReply, CodesMessagesAndDisplayTexts) {
    using folio_harbor::json::write_compact;
    struct Case {
        AppError error;
        std::string reply;
        std::string display;
    };
    // The reply carries a code and the bare argument, while the display text adds a sentence
    // around it. Two kinds differ in shape: a decode error has an object with file_name and reason
    // as its message, and a cancelled scan has no message key.
    const Case cases[] = {
        {AppError::invalid_directory("/x"), R"({"code":"invalid_directory","message":"/x"})",
         "Folder does not exist or is not a directory: /x"},
        {AppError::permission_denied("/x"), R"({"code":"permission_denied","message":"/x"})",
         "Permission denied reading path: /x"},
        {AppError::unsupported_format("/x.nef"), R"({"code":"unsupported_format","message":"/x.nef"})",
         "Unsupported or RAW file format: /x.nef"},
        {AppError::image_decode("a.jpg", "truncated"),
         R"({"code":"image_decode_error","message":{"file_name":"a.jpg","reason":"truncated"}})",
         "Corrupted or unreadable image file (a.jpg): truncated"},
        {AppError::cache("disk full"), R"({"code":"cache_error","message":"disk full"})",
         "Thumbnail cache error: disk full"},
        {AppError::scan_cancelled(), R"({"code":"scan_cancelled"})", "Scan operation was cancelled by the user"},
        {AppError::internal("boom"), R"({"code":"internal","message":"boom"})", "Internal system error: boom"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(write_compact(c.error.reply_value()), c.reply);
        EXPECT_EQ(c.error.display(), c.display);
    }
}

TEST(AppErrorReply, SystemErrorsCarryTheSystemTextNotThePath) {
    // Only an error code goes in, so no path can appear in the text. The system's message is
    // followed by the error number, which is 2 for ENOENT.
    const auto not_found = AppError::from_io(std::error_code(ENOENT, std::generic_category()));
    EXPECT_EQ(not_found.kind, AppError::Kind::InvalidDirectory);
    EXPECT_EQ(not_found.text, "No such file or directory (os error 2)");
    EXPECT_EQ(AppError::from_io(std::error_code(EACCES, std::generic_category())).kind,
              AppError::Kind::PermissionDenied);
    // EIO has no kind of its own here and ends up as Internal, unlike the missing path and the
    // denied access above.
    EXPECT_EQ(AppError::from_io(std::error_code(EIO, std::generic_category())).kind, AppError::Kind::Internal);
}

}  // namespace
