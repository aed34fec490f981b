// The scan, import and cache commands answered through the real dispatcher (corvane-invoke),
// their replies and the events that follow them.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "color/digest.hpp"
#include "image_engine/fast_fingerprint.hpp"
#include "image_io/fixtures.hpp"
#include "image_io/probe.hpp"
#include "json/parse.hpp"
#include "json/value.hpp"
#include "json/write.hpp"
#include "support/invoke.hpp"
#include "support/json_lines.hpp"
#include "support/process.hpp"

namespace {

namespace fs = std::filesystem;
namespace json = folio_harbor::json;
namespace fixtures = folio_harbor::image_io::fixtures;
using folio_harbor::test_support::InvokeHome, folio_harbor::test_support::InvokeReply,
    folio_harbor::test_support::member, folio_harbor::test_support::text_of;

// gtest builds a new fixture for each test, so home_ is not shared between tests. Within one test
// all runs use the same home_, which is how a later run finds the thumbnails an earlier one left.
class PhotoCommands : public ::testing::Test {
protected:
    // Writes img_100.jpg, img_101.jpg and so on. The casts wrap at 256, so picture 5 gets 5 * 53 =
    // 265, stored as 9; as 53 is odd, that first value repeats only after 256 pictures, and the
    // pictures of one folder differ in colour as well as in name.
    fs::path photos(const std::string& name, int count, std::vector<std::string> raws = {}) {
        const fs::path folder = home_.root() / name;
        fs::create_directories(folder);
        for (int i = 0; i < count; ++i) {
            fixtures::write_jpeg(
                folder / ("img_" + std::to_string(100 + i) + ".jpg"),
                fixtures::split(40, 30, {static_cast<std::uint8_t>(i * 53), static_cast<std::uint8_t>(i * 7), 20},
                                {20, 20, 200}),
                {}, 80);
        }
        // Three bytes of text are enough, since the scan is expected to list these files as
        // skipped. The length shows up later as fileSizeBytes 3.
        for (const std::string& raw : raws) std::ofstream(folder / raw) << "raw";
        return folder;
    }

    // Every line the tool printed, parsed.
    std::vector<json::Value> lines(const std::vector<std::string>& args) {
        return folio_harbor::test_support::run_lines(home_, args);
    }
    // The events of the follow lines, in order.
    static std::vector<json::Value> events(const std::vector<json::Value>& lines) {
        // Lines without a message, such as the command's own reply, are dropped, so indexes into
        // the result count events and not output lines.
        std::vector<json::Value> found;
        for (const json::Value& line : lines) {
            if (const json::Value* message = member(line, "message")) found.push_back(*message);
        }
        return found;
    }
    // Runs all the lines in one go, so state such as the scan ids carries over from one command to
    // the next. A second call in the same test overwrites the script file.
    std::vector<json::Value> script(const std::string& text) {
        const fs::path file = home_.root() / "script.txt";
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the tool opens it.
        std::ofstream(file) << text;
        return lines({"--script", file.string()});
    }
    // For folder /x/shoot and channel 2 this gives
    // {"folderPath":"/x/shoot","onEvent":"__CHANNEL__:2"}. The path goes in unescaped, so folder
    // names used here must not contain quotes or backslashes.
    static std::string scan_args(const fs::path& folder, int channel = 1) {
        return R"({"folderPath":")" + folder.string() + R"(","onEvent":"__CHANNEL__:)" + std::to_string(channel) +
               "\"}";
    }

    InvokeHome home_;
};

TEST_F(PhotoCommands, FollowedFolderScanSendsItsEventsAndTheSecondScanIsAllCacheHits) {
    const fs::path folder = photos("shoot", 3, {"a.nef", "b.cr3"});
    const auto first = lines({"--follow", "start_folder_scan", scan_args(folder)});
    // One reply plus three events: started, batchProcessed and completed. Three photos fit in a
    // single batch; more batches would shift the indexes used below.
    ASSERT_EQ(first.size(), 4u);
    EXPECT_EQ(json::write_compact(first[0]), R"({"ok":1})");
    const auto kinds = events(first);
    ASSERT_EQ(kinds.size(), 3u);
    // text_of gives the value as JSON text, so strings keep their quotes while numbers and
    // booleans have none.
    EXPECT_EQ(text_of(member(kinds[0], "event")), "\"started\"");
    EXPECT_EQ(text_of(member(kinds[0], "totalSupported")), "3");
    EXPECT_EQ(
        text_of(member(kinds[0], "skippedRawFiles")),
        R"([{"fileName":"a.nef","extension":"NEF","fileSizeBytes":3},{"fileName":"b.cr3","extension":"CR3","fileSizeBytes":3}])");
    EXPECT_EQ(text_of(member(kinds[1], "event")), "\"batchProcessed\"");
    const json::Value* assets = member(kinds[1], "batchAssets");
    // Stops here if the list is missing, because the loop and the id lookup below dereference it.
    ASSERT_TRUE(assets && assets->as_array());
    ASSERT_EQ(assets->as_array()->size(), 3u);
    EXPECT_EQ(text_of(member(kinds[2], "event")), "\"completed\"");
    EXPECT_EQ(text_of(member(kinds[2], "totalProcessed")), "3");
    EXPECT_EQ(text_of(member(kinds[2], "skippedRawCount")), "2");
    for (const json::Value& asset : *assets->as_array()) EXPECT_EQ(text_of(member(asset, "cacheHit")), "false");
    // The thumbnail the record names is in the cache folder.
    const std::string id = std::string(*member((*assets->as_array())[0], "id")->as_str());
    EXPECT_TRUE(fs::exists(home_.cache_dir() / "thumbnails" / (id + "_360.jpg")));

    // This is a separate run of the tool, so its cache hits come from what the first run left
    // under home_ and not from memory.
    const auto second = events(lines({"--follow", "start_folder_scan", scan_args(folder)}));
    ASSERT_EQ(second.size(), 3u);
    for (const json::Value& asset : *member(second[1], "batchAssets")->as_array()) {
        EXPECT_EQ(text_of(member(asset, "cacheHit")), "true");
    }
    EXPECT_EQ(text_of(member(second[2], "totalNewlyGenerated")), "0");
}

TEST_F(PhotoCommands, OverlappingScansTakeConsecutiveIdsAndTheStateSeesThem) {
    // Eighty pictures keep the first scan busy while the script moves on. With only a few, it
    // could end before the second get_runtime_diagnostics, and isScanActive would read false.
    const fs::path big = photos("big", 80);
    const fs::path small = photos("small", 2);
    // The first scan is started without --follow, so the script goes on to the next line while it
    // runs. Cancelling before any scan answers false; the same command at the end answers true.
    const auto out = script(
        "cancel_active_scan\n"
        "get_runtime_diagnostics\n"
        "start_folder_scan " +
        scan_args(big, 1) +
        "\n"
        "get_runtime_diagnostics\n"
        "--follow start_folder_scan " +
        scan_args(small, 2) +
        "\n"
        "cancel_active_scan\n");
    std::vector<std::string> replies;
    for (const json::Value& line : out) {
        // The pointer is tested and not the value, so a reply of false still counts. Event lines
        // have no "ok" and are passed over.
        if (const json::Value* ok = member(line, "ok")) replies.push_back(json::write_compact(*ok));
    }
    // One successful reply for each of the six script lines, so replies[i] answers line i. A
    // refused command would leave the list short and end the test here.
    ASSERT_EQ(replies.size(), 6u);
    EXPECT_EQ(replies[0], "false");
    EXPECT_NE(replies[1].find(R"("isScanActive":false)"), std::string::npos) << replies[1];
    EXPECT_EQ(replies[2], "1");
    EXPECT_NE(replies[3].find(R"("isScanActive":true)"), std::string::npos) << replies[3];
    EXPECT_EQ(replies[4], "2");
    EXPECT_EQ(replies[5], "true");
    const auto followed = events(out);
    ASSERT_FALSE(followed.empty());
    EXPECT_EQ(text_of(member(followed.back(), "event")), "\"completed\"");
    EXPECT_EQ(text_of(member(followed.back(), "scanId")), "2");
}

TEST_F(PhotoCommands, RefusedFoldersAndImports) {
    const fs::path folder = photos("p", 1);
    std::ofstream(folder / "notes.txt") << "text";
    struct Case {
        std::string command;
        std::string args;
        std::string reply;
    };
    const std::string channel = R"(,"onEvent":"__CHANNEL__:1")";
    // In the second case img_100.jpg alone would be importable; the text file beside it refuses
    // the whole import. The last reply is cut off after "read_root_error: " because the loop
    // compares only the start of the line.
    const Case cases[] = {
        {"start_paths_import", R"({"paths":[])" + channel + "}", R"({"code":"invalid_directory","message":""})"},
        {"start_paths_import",
         R"({"paths":[")" + (folder / "img_100.jpg").string() + R"(",")" + (folder / "notes.txt").string() + R"("])" +
             channel + "}",
         R"({"code":"invalid_directory","message":"path_not_allowed: expected a supported image file"})"},
        {"start_folder_scan", R"({"folderPath":"relative/x")" + channel + "}",
         R"({"code":"invalid_directory","message":"path_not_allowed: path must be absolute"})"},
        {"start_folder_scan", R"({"folderPath":"/usr")" + channel + "}",
         R"({"code":"invalid_directory","message":"read_root_error: )"},
    };
    for (const Case& c : cases) {
        const InvokeReply r = home_.invoke(c.command, c.args);
        EXPECT_FALSE(r.ok) << c.args;
        EXPECT_TRUE(r.line.starts_with(R"({"err":)" + c.reply)) << r.line;
    }
    // The reply names the missing key and says nothing of the folder.
    const InvokeReply missing = home_.invoke("start_folder_scan", R"({"folderPath":"/x"})");
    EXPECT_EQ(missing.error_text(),
              "invalid args `onEvent` for command `start_folder_scan`: command start_folder_scan missing required key "
              "onEvent");
}

TEST_F(PhotoCommands, ImportOfOneFileStartsFromItsFolderAndAppends) {
    // Two photos in the folder but one path in the request: totalSupported must be 1, which shows
    // that the neighbouring file is not picked up although folderPath names their common folder.
    const fs::path folder = photos("one", 2);
    const auto out = lines({"--follow", "start_paths_import",
                            R"({"paths":[")" + (folder / "img_101.jpg").string() + R"("],"onEvent":"__CHANNEL__:4"})"});
    const auto found = events(out);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(text_of(member(found[0], "folderPath")), "\"" + folder.string() + "\"");
    EXPECT_EQ(text_of(member(found[0], "append")), "true");
    EXPECT_EQ(text_of(member(found[0], "totalSupported")), "1");
    // The messages come on the argument's channel; the reply may stand between them.
    for (const json::Value& line : out) {
        // The channel is reported by the name of the argument, onEvent, and not by the number 4
        // given in the request.
        if (member(line, "message")) EXPECT_EQ(text_of(member(line, "channel")), "\"onEvent\"");
    }
}

TEST_F(PhotoCommands, CacheFiguresClearingAndPruning) {
    // Clearing before any scan must succeed and still report the cache folder, with all figures at
    // zero.
    const InvokeReply empty = home_.invoke("clear_thumbnail_cache");
    ASSERT_TRUE(empty.ok) << empty.line;
    EXPECT_EQ(text_of(member(empty.value, "cacheDirectory")),
              "\"" + (home_.cache_dir() / "thumbnails").string() + "\"");
    EXPECT_EQ(text_of(member(empty.value, "cachedThumbnailsCount")), "0");
    EXPECT_EQ(text_of(member(empty.value, "cachedBytes")), "0");
    EXPECT_EQ(text_of(member(empty.value, "cacheSizeMb")), "0.0");

    const fs::path folder = photos("p", 3);
    const auto scanned = events(lines({"--follow", "start_folder_scan", scan_args(folder)}));
    // The id of the first scanned photo serves as its fingerprint in the pinned list below and as
    // the start of its thumbnail's file name.
    const std::string kept = std::string(*member((*member(scanned[1], "batchAssets")->as_array())[0], "id")->as_str());

    const InvokeReply figures = home_.invoke("get_runtime_diagnostics");
    EXPECT_EQ(text_of(member(figures.value, "cachedThumbnailsCount")), "3");
    EXPECT_EQ(text_of(member(figures.value, "isScanActive")), "false");

    // Under the settings' limit (5120 MiB when there are no settings) nothing goes.
    const InvokeReply setting = home_.invoke("prune_thumbnail_cache", R"({"pinnedFingerprints":[],"limitMb":null})");
    ASSERT_TRUE(setting.ok) << setting.line;
    EXPECT_EQ(text_of(member(setting.value, "removedFiles")), "0");
    // A limit of 0 leaves no room for anything unpinned: of three thumbnails two go and the pinned
    // one stays, even though that is over the limit. The entry "x" belongs to no scanned photo and
    // does not make the call fail.
    const InvokeReply pruned =
        home_.invoke("prune_thumbnail_cache", R"({"pinnedFingerprints":[")" + kept + R"(","x"],"limitMb":0})");
    ASSERT_TRUE(pruned.ok) << pruned.line;
    EXPECT_EQ(text_of(member(pruned.value, "removedFiles")), "2");
    EXPECT_TRUE(fs::exists(home_.cache_dir() / "thumbnails" / (kept + "_360.jpg")));
    EXPECT_EQ(text_of(member(home_.invoke("get_runtime_diagnostics").value, "cachedThumbnailsCount")), "1");

    // The pinned list has to be given, even if empty, whereas limitMb may be null. Zero is a valid
    // limit but a negative one is refused.
    EXPECT_EQ(home_.invoke("prune_thumbnail_cache", "{}").error_text(),
              "invalid args `pinnedFingerprints` for command `prune_thumbnail_cache`: command prune_thumbnail_cache "
              "missing required key pinnedFingerprints");
    EXPECT_FALSE(home_.invoke("prune_thumbnail_cache", R"({"pinnedFingerprints":[],"limitMb":-1})").ok);

    const InvokeReply cleared = home_.invoke("clear_thumbnail_cache");
    EXPECT_EQ(text_of(member(cleared.value, "cachedBytes")), "0");
}

TEST_F(PhotoCommands, AScriptServesTheScannedPhotosPicturesThroughTheRouter) {
    const fs::path folder = home_.root() / "big";
    fs::create_directories(folder);
    const fs::path source = folder / "wide.jpg";
    fixtures::write_jpeg(source, fixtures::split(2000, 1000, {220, 30, 30}, {30, 30, 220}), {}, 80);
    // The script is written as a whole before the scan runs, so the id can't be taken from the
    // scan's events. It is computed here, and the requests work only if the scan arrives at the
    // same one.
    const auto fingerprint = folio_harbor::image_engine::compute_fast_fingerprint(source);
    ASSERT_TRUE(fingerprint);
    const std::string id = fingerprint->fingerprint;
    // The scan comes first and is followed, so the photo is known by the time its pictures are
    // requested. The eight asset lines after it are checked by position, so a new request belongs
    // at the end or the indexes below must change.
    const auto out =
        script("--follow start_folder_scan " + scan_args(folder) + "\n" + "asset /thumb/" + id + "\n" +
               "asset /preview/" + id + "?ignored=1\n" + "asset /hires/" + id + "\n" + "asset /thumb/zz\n" +
               "asset /proof/abc_MASK\n" + "asset /cull/1-thumb-1\n" + "asset /turned/" + id +
               "?c=0.1,0,0.8,1&d=3&s=200,100&m=10&k=frame\n" + "asset /turned/" + id + "?c=0,0,1,1&d=0&s=0,100\n");
    std::vector<json::Value> answers;
    for (const json::Value& line : out) {
        // Answers to asset lines are told apart from the scan's reply and events by their
        // "status".
        if (member(line, "status")) answers.push_back(line);
    }
    ASSERT_EQ(answers.size(), 8u);
    const std::string picture_headers =
        R"({"Content-Type":"image/jpeg","Cache-Control":"public, max-age=31536000, immutable"})";
    const fs::path thumbnails = home_.cache_dir() / "thumbnails";
    // In the order of the first three requests: thumb, preview, hires.
    const std::string sizes[] = {"_360.jpg", "_1600.jpg", "_3200.jpg"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(text_of(member(answers[i], "status")), "200") << i;
        EXPECT_EQ(text_of(member(answers[i], "headers")), picture_headers) << i;
        // The answer holds a length and a digest instead of the picture, so both are compared with
        // the file in the cache folder. The preview was requested with a query string and must
        // still match its file.
        const auto bytes = fixtures::read_bytes(thumbnails / (id + sizes[i]));
        EXPECT_EQ(text_of(member(answers[i], "bytes")), std::to_string(bytes.size())) << i;
        EXPECT_EQ(text_of(member(answers[i], "sha256")), "\"" + folio_harbor::color::sha256_hex(bytes) + "\"") << i;
    }
    // Refused requests carry no headers, so nothing tells a client to cache them for a year as it
    // may the pictures.
    EXPECT_EQ(text_of(member(answers[3], "status")), "400");
    EXPECT_EQ(text_of(member(answers[3], "headers")), "{}");
    EXPECT_EQ(text_of(member(answers[4], "status")), "400");
    // The cull address gets 404 and not 400; no culling folder was opened in this script.
    EXPECT_EQ(text_of(member(answers[5], "status")), "404");
    EXPECT_EQ(text_of(member(answers[6], "status")), "200");
    // Turned pictures come back as PNG, unlike the JPEG sizes above, but with the same caching
    // header.
    EXPECT_EQ(text_of(member(answers[6], "headers")),
              R"({"Content-Type":"image/png","Cache-Control":"public, max-age=31536000, immutable"})");
    EXPECT_EQ(text_of(member(answers[7], "status")), "400");
    // The source is 2000 pixels wide, so a width of 1600 shows that the preview was really scaled
    // down and not copied.
    const auto preview = folio_harbor::image_io::read_metadata_properties(thumbnails / (id + "_1600.jpg"));
    ASSERT_TRUE(preview && preview->pixel_size);
    EXPECT_EQ(preview->pixel_size->first, 1600);
}

}  // namespace
