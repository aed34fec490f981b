// The live-sync commands through the real dispatcher (corvane-invoke scripts): the events
// an outside program's changes send, the replacement and stop of sessions, and the checks
// of the assets' paths.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "image_io/fixtures.hpp"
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
using folio_harbor::test_support::InvokeHome, folio_harbor::test_support::member, folio_harbor::test_support::text_of;

class LiveSyncCommands : public ::testing::Test {
protected:
    LiveSyncCommands() { fs::create_directories(shoot_); }

    fs::path photo(const std::string& name, std::uint8_t shade, std::uint32_t width = 40) {
        fixtures::write_jpeg(shoot_ / name, fixtures::split(width, 30, {shade, 20, 20}, {20, 20, shade}));
        return shoot_ / name;
    }
    // The asset as the library last knew the file.
    static std::string asset(const std::string& id, const fs::path& path) {
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                                 std::chrono::file_clock::to_sys(fs::last_write_time(path)).time_since_epoch())
                                 .count();
        return R"({"photoId":")" + id + R"(","absolutePath":")" + path.string() +
               R"(","fastFingerprint":"before","fileSizeBytes":)" + std::to_string(fs::file_size(path)) +
               R"(,"modifiedAtUnix":)" + std::to_string(seconds) + "}";
    }
    std::string grant_line() const {
        return R"(--follow start_folder_scan {"folderPath":")" + shoot_.string() + R"(","onEvent":"__CHANNEL__:9"})";
    }
    static std::vector<json::Value> parse(const std::string& out) {
        return folio_harbor::test_support::json_lines(out);
    }
    folio_harbor::test_support::ProcessOutput run_script(const std::string& text) {
        const fs::path file = home_.root() / "script.txt";
        std::ofstream(file) << text;
        return home_.run({"--script", file.string()});
    }
    // The live-sync messages of one channel key, as compact texts.
    static std::vector<std::string> messages(const std::vector<json::Value>& lines, const std::string& key) {
        std::vector<std::string> found;
        for (const json::Value& line : lines) {
            if (text_of(member(line, "channel")) != "\"" + key + "\"") continue;
            const json::Value* message = member(line, "message");
            if (message && member(*message, "kind")) found.push_back(json::write_compact(*message));
        }
        return found;
    }

    InvokeHome home_;
    fs::path shoot_ = home_.root() / "shoot";
};

TEST_F(LiveSyncCommands, OutsideChangesArriveAsPendingRevisionMissingAndDecodeFailed) {
    const fs::path replaced = photo("replaced.jpg", 200);
    const fs::path deleted = photo("deleted.jpg", 120);
    const fs::path truncated = photo("truncated.jpg", 60);
    const std::string assets = fmt::format("[{},{},{}]", asset("p-replaced", replaced), asset("p-deleted", deleted),
                                           asset("p-truncated", truncated));
    // The first session is replaced by the second; stopping the first id changes nothing.
    // The mark says both sessions have started (start_live_sync replies once it watches).
    const fs::path started = home_.root() / "sessions-started";
    const std::string script =
        grant_line() + "\n" + R"(--background --follow start_live_sync {"assets":)" + assets +
        R"(,"onEvent":"__CHANNEL__:1"})" + "\n" + R"(--background --follow start_live_sync {"assets":)" + assets +
        R"(,"onEvent":"__CHANNEL__:2"})" + "\n" + "await-message\n" + R"(stop_live_sync {"sessionId":1})" + "\n" +
        "mark " + started.string() + "\n" + "sleep 6000\n" + R"(reconcile_assets {"assets":)" + assets + "}\n" +
        R"(stop_live_sync {"sessionId":2})" + "\n";
    folio_harbor::test_support::ProcessOutput result;
    std::thread runner([&] { result = run_script(script); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(started) && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!fs::exists(started)) {
        runner.join();
        FAIL() << "the script never started its sessions: " << result.out << result.err;
    }
    // An editor's save: a new file renamed over the photo.
    fixtures::write_jpeg(shoot_ / ".new.jpg", fixtures::split(64, 30, {10, 200, 10}, {10, 10, 10}));
    fs::rename(shoot_ / ".new.jpg", replaced);
    fs::remove(deleted);
    fs::resize_file(truncated, fs::file_size(truncated) / 2);
    runner.join();
    ASSERT_EQ(result.exit_status, 0) << result.out << result.err;
    const auto lines = parse(result.out);

    const auto events = messages(lines, "onEvent");
    // Both sessions print under "onEvent": the replaced one sends nothing, and stopping its
    // id leaves the second running.
    const auto has = [&](const std::string& needle) {
        for (const std::string& e : events) {
            if (e.find(needle) != std::string::npos) return true;
        }
        return false;
    };
    EXPECT_TRUE(has(R"({"kind":"pending","photoId":"p-replaced"})")) << result.out;
    EXPECT_TRUE(has(R"({"kind":"revision","revision":{"photoId":"p-replaced","previousFingerprint":"before")"));
    EXPECT_TRUE(has(R"("widthPx":64)"));
    EXPECT_TRUE(has(R"({"kind":"missing","photoId":"p-deleted","absolutePath":")" + deleted.string() + "\"}"));
    EXPECT_TRUE(has(R"({"kind":"error","photoId":"p-truncated","code":"decode_failed"})"));
    // Two pendings (the replaced and the truncated photo), the revision, missing and
    // decode_failed, and nothing else.
    EXPECT_EQ(events.size(), 5u) << result.out;

    // reconcile_assets answers the replaced photo's revision alone (the deleted one is gone,
    // the truncated one does not scan).
    std::vector<std::string> replies;
    for (const json::Value& line : lines) {
        if (const json::Value* ok = member(line, "ok")) replies.push_back(json::write_compact(*ok));
    }
    ASSERT_EQ(replies.size(), 6u) << result.out;
    EXPECT_EQ(replies[1], "null");  // stop of the replaced session
    EXPECT_EQ(replies[2].rfind(R"([{"photoId":"p-replaced","previousFingerprint":"before")", 0), 0u) << replies[2];
    EXPECT_EQ(replies[2].find("p-deleted"), std::string::npos);
    EXPECT_EQ(replies[4], R"({"sessionId":1})");
    EXPECT_EQ(replies[5], R"({"sessionId":2})");
}

TEST_F(LiveSyncCommands, BadAssetsFailTheWholeCallAndUnknownIdsAreNoError) {
    const fs::path a = photo("a.jpg", 100);
    const std::string good = asset("a", a);
    std::string relative = good;
    relative.replace(relative.find(shoot_.string()), shoot_.string().size(), "shoot");
    std::string without_time = good.substr(0, good.find(R"(,"modifiedAtUnix")")) + "}";
    const std::string script =
        std::string(R"(start_live_sync {"assets":[)") + good + "," + relative + R"(],"onEvent":"__CHANNEL__:1"})" +
        "\n" + R"(start_live_sync {"assets":[)" + without_time + R"(],"onEvent":"__CHANNEL__:1"})" + "\n" +
        R"(reconcile_assets {"assets":[]})" + "\n" +
        // Outside every granted folder: watched not at all, and not reconciled.
        R"(start_live_sync {"assets":[)" + good + R"(],"onEvent":"__CHANNEL__:1"})" + "\n" +
        R"(reconcile_assets {"assets":[)" + good.substr(0, good.find(R"(,"fileSizeBytes")")) +
        R"(,"fileSizeBytes":1,"modifiedAtUnix":1}]})" + "\n" +
        R"(update_live_sync_assets {"sessionId":7,"assets":[]})" + "\n" + R"(stop_live_sync {"sessionId":7})" + "\n" +
        R"(stop_live_sync {"sessionId":1})" + "\n" + R"(update_live_sync_assets {"sessionId":1,"assets":[]})" + "\n";
    const auto result = run_script(script);
    const auto lines = parse(result.out);
    std::vector<std::string> texts;
    for (const json::Value& line : lines) texts.push_back(json::write_compact(line));
    ASSERT_EQ(texts.size(), 9u) << result.out;
    EXPECT_EQ(texts[0].rfind(R"({"err":"path_not_allowed: )", 0), 0u) << texts[0];
    EXPECT_NE(texts[1].find("modifiedAtUnix"), std::string::npos) << texts[1];
    EXPECT_EQ(texts[1].rfind(R"({"err":)", 0), 0u);
    EXPECT_EQ(texts[2], R"({"ok":[]})");
    // The failed starts took no id.
    EXPECT_EQ(texts[3], R"({"ok":{"sessionId":1}})");
    EXPECT_EQ(texts[4], R"({"ok":[]})");
    for (std::size_t i = 5; i < 9; ++i) EXPECT_EQ(texts[i], R"({"ok":null})") << i;
}

}  // namespace
