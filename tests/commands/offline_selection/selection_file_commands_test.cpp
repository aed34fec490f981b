// Offline selection files through corvane-invoke on a generated shoot: the size estimate, an
// export whose page carries its registered code and takes a client's reply, a RAW whose
// preview is too small left out, the refusals that come before any photo is read, a cancel
// or a store failure that leave every earlier file as it was, and a shoot folder swapped
// for another during the export.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include "culling_engine/support/mini_tiff.hpp"
#include "image_io/fixtures.hpp"

#include "json/parse.hpp"
#include "json/write.hpp"
#include "storage/delivery_packages.hpp"
#include "storage/selection_replies.hpp"
#include "support/invoke.hpp"

namespace folio_harbor::selection_file_commands_test {
namespace {

namespace fs = std::filesystem;
namespace fx = image_io::fixtures;
namespace ct = culling_engine::test;

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class SelectionFiles : public ::testing::Test {
protected:
    SelectionFiles() {
        fs::create_directories(shoot_);
        fs::create_directories(out_);
    }

    void add_jpegs(int count, std::uint32_t width = 400, std::uint32_t height = 300) {
        for (int i = 1; i <= count; ++i)
            fx::write_jpeg(shoot_ / ("IMG_" + std::to_string(1000 + i) + ".JPG"),
                           fx::split(width, height, {static_cast<std::uint8_t>(i * 7), 40, 40}, {30, 30, 200}));
    }

    // Each line's reply or channel message, in order.
    std::vector<std::string> run(const std::string& text) const {
        const fs::path file = home_.root() / "script.txt";
        std::ofstream(file) << "cull_open_folder {\"folder\":\"" + shoot_.string() + "\"}\n" << text;
        const auto result = home_.run({"--script", file.string()});
        std::vector<std::string> lines;
        std::istringstream in(result.out);
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        EXPECT_FALSE(lines.empty()) << result.err;
        if (!lines.empty()) lines.erase(lines.begin());
        return lines;
    }

    static std::string frames(int count) {
        std::string list;
        for (int i = 0; i < count; ++i) list += (i ? "," : "") + std::to_string(i);
        return "[" + list + "]";
    }

    std::string export_line(const std::string& request, const fs::path& path) const {
        return "cull_export_selection_file {\"request\":" + request + ",\"path\":\"" + path.string() +
               "\",\"onProgress\":\"__CHANNEL__:1\"}\n";
    }

    fs::path store() const { return home_.data_dir() / "culling" / "delivery.sqlite"; }

    test_support::InvokeHome home_;
    fs::path shoot_ = home_.root() / "Smith wedding";
    fs::path out_ = home_.root() / "out";
};

TEST_F(SelectionFiles, EstimateExportAndTheClientsReply) {
    add_jpegs(3);
    // A RAW whose only preview is 640 px long: too small for a 1024 px picture.
    ct::write_file(shoot_ / "IMG_1004.NEF", ct::camera_raw(ct::Shot{}, {160, 120}, {{640, 480}}));
    const fs::path path = out_ / "smith-selection.html";
    const std::string request =
        R"({"frames":[0,1,2,3],"recommended":[1],"options":{"title":"Smith <wedding>","limit":2,"note":"Hello"}})";
    const auto lines =
        run("cull_selection_estimate {\"request\":" + request + "}\n" +
            "cull_selection_estimate {\"request\":{\"frames\":[0,0,1],\"options\":{}}}\n" + export_line(request, path));
    ASSERT_EQ(lines.size(), 7U);
    auto estimate = json::parse(lines[0]);
    ASSERT_TRUE(estimate && estimate->find("ok")) << lines[0];
    const json::Value& e = *estimate->find("ok");
    const std::uint64_t per_frame = *e.find("bytesPerFrame")->as_number()->as_u64();
    // The RAW's sample is left out of the mean; the three JPEGs are about the same.
    EXPECT_GT(per_frame, 400U);
    EXPECT_EQ(json::write_compact(e), fmt::format(R"({{"frames":4,"bytesPerFrame":{},"totalBytes":{},"sections":1,)"
                                                  R"("onlineSuggested":false}})",
                                                  per_frame, 4 * per_frame + 160000));
    EXPECT_NE(lines[1].find(R"({"ok":{"frames":3,)"), std::string::npos) << lines[1];
    for (int i = 2; i < 6; ++i) EXPECT_NE(lines[i].find(R"("stage":"encoded")"), std::string::npos) << lines[i];

    auto reply = json::parse(lines[6]);
    ASSERT_TRUE(reply && reply->find("ok")) << lines[6];
    const json::Value& summary = *reply->find("ok");
    EXPECT_EQ(json::write_compact(*summary.find("skipped")),
              R"([{"name":"IMG_1004","why":{"reason":"smallPreview","longEdge":640}}])");
    EXPECT_EQ(summary.find("frames")->as_number()->as_u64(), 3U);
    EXPECT_EQ(*summary.find("watermarked")->as_bool(), false);
    const json::Value& file = (*summary.find("files")->as_array())[0];
    const std::string label = *file.find("label")->as_string();
    EXPECT_EQ(*file.find("path")->as_string(), path.string());
    EXPECT_EQ(json::write_compact(*file.find("first")) + json::write_compact(*file.find("last")), "13");
    // Only the page itself is in the folder: no temporary file stays.
    EXPECT_EQ(names_in(out_), std::vector<std::string>{"smith-selection.html"});
    // The page is handed on: 0666 less the umask, like other deliverables.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
    const std::string html = slurp(path);
    EXPECT_EQ(file.find("bytes")->as_number()->as_u64(), html.size());
    EXPECT_NE(html.find("Corvane selection \u00b7 Smith &lt;wedding&gt; \u00b7 " + label), std::string::npos);
    EXPECT_NE(
        html.find(
            R"("frames":[{"n":1,"name":"IMG_1001","w":400,"h":300},{"n":2,"name":"IMG_1002","w":400,"h":300,"rec":true},)"),
        std::string::npos);
    EXPECT_NE(html.find(R"("limit":2,"section":{"index":1,"count":1,"first":1,"last":3})"), std::string::npos);

    // The code is registered for this shoot: the section is known and a reply is taken.
    const std::string code = label.substr(3);
    const auto after = run("cull_selection_package {\"code\":\"" + code + "\"}\n" +
                           "cull_store_selection_reply {\"request\":{\"code\":\"" + code +
                           "\",\"parts\":1,\"received\":[{\"part\":1,\"names\":[\"IMG_1002\"],\"note\":null}]}}\n");
    ASSERT_EQ(after.size(), 2U);
    EXPECT_NE(after[0].find(R"("section":{"code":")" + code + R"(","setId":")"), std::string::npos) << after[0];
    EXPECT_NE(after[0].find(R"("section":1,"sections":1,"firstNumber":1,"lastNumber":3,"limit":2},"sameShoot":true)"),
              std::string::npos)
        << after[0];
    EXPECT_EQ(after[1], R"({"ok":"new"})");
}

TEST_F(SelectionFiles, RefusalsComeBeforeAnyPhotoIsRead) {
    add_jpegs(2);
    const fs::path path = out_ / "a.html";
    std::string many = "[";
    for (int i = 0; i < 5001; ++i) many += (i ? ",0" : "0");
    many += "]";
    const std::vector<std::pair<std::string, std::string>> cases{
        {R"({"frames":[0],"options":{"imageFormat":"png"}})", "options"},
        {R"({"frames":[0],"options":{"longEdgePx":1000}})",
         "invalid_proof_options: invalid proof package option: long edge 1000 px (allowed 800, 1024, 1280)"},
        {R"({"frames":[0],"options":{"limit":0,"pin":"12"}})",
         "invalid_proof_options: invalid proof package option: the code must be exactly 4 digits"},
        {R"({"frames":[],"options":{}})", "selection.no_frames: choose at least one frame"},
        {"{\"frames\":" + many + ",\"options\":{}}", "selection.too_many: at most 5000 frames"},
        {R"({"frames":[2],"options":{}})", "selection.bad_request: no such frame"},
        {R"({"frames":[0],"options":{"studioLogoPath":""}})", ""},
    };
    std::string script;
    for (const auto& [request, expected] : cases)
        script += export_line(request, path) + "cull_selection_estimate {\"request\":" + request + "}\n";
    script += export_line(R"({"frames":[0],"options":{}})", out_ / "a.txt");
    const auto lines = run(script);
    ASSERT_EQ(lines.size(), cases.size() * 2 + 1);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        for (std::size_t k = 0; k < 2; ++k) {
            const std::string& line = lines[i * 2 + k];
            EXPECT_EQ(line.rfind("{\"err\":", 0), 0U) << line;
            EXPECT_NE(line.find(cases[i].second), std::string::npos) << line << " / " << cases[i].second;
        }
    }
    EXPECT_EQ(lines.back().rfind("{\"err\":", 0), 0U) << lines.back();
    EXPECT_TRUE(fs::is_empty(out_));
    EXPECT_FALSE(fs::exists(store()));
    // Without a session.
    const fs::path file = home_.root() / "alone.txt";
    std::ofstream(file) << export_line(R"({"frames":[0],"options":{}})", path);
    const auto result = home_.run({"--script", file.string()});
    EXPECT_NE(result.out.find("selection.no_session: no culling session is open"), std::string::npos) << result.out;
}

TEST_F(SelectionFiles, ACancelOrAStoreFailureLeavesEarlierFilesAsTheyWere) {
    add_jpegs(40, 2400, 1600);
    const fs::path path = out_ / "wedding.html";
    std::ofstream(path) << "the earlier file";
    const std::string request = "{\"frames\":" + frames(40) + ",\"options\":{}}";
    const auto lines =
        run("--background " + export_line(request, path) + "await-message\ncull_cancel_selection_file\nwait\n");
    ASSERT_GE(lines.size(), 2U);
    EXPECT_EQ(lines.back(), R"({"err":"cancelled: export was cancelled"})");
    EXPECT_EQ(slurp(path), "the earlier file");
    EXPECT_EQ(names_in(out_), std::vector<std::string>{"wedding.html"});
    if (fs::exists(store())) {
        auto connection = storage::selection_replies::open_store_connection(store());
        ASSERT_TRUE(connection);
        auto count = connection->prepare("SELECT COUNT(*) FROM delivery_packages");
        ASSERT_TRUE(count);
        ASSERT_TRUE(count->step_single_row());
        EXPECT_EQ(*count->column_int64(0), 0);
    }

    // A store that cannot be opened: nothing is replaced either.
    fs::remove_all(store());
    fs::create_directories(store());
    const auto failed = run(export_line("{\"frames\":[0,1],\"options\":{}}", path));
    ASSERT_FALSE(failed.empty());
    EXPECT_EQ(failed.back().rfind("{\"err\":\"storage_error: ", 0), 0U) << failed.back();
    EXPECT_EQ(slurp(path), "the earlier file");
    EXPECT_EQ(names_in(out_), std::vector<std::string>{"wedding.html"});

    // A cancel sent before an export starts does not reach it.
    fs::remove_all(store());
    const auto done = run("cull_cancel_selection_file\n" + export_line("{\"frames\":[0,1],\"options\":{}}", path));
    ASSERT_FALSE(done.empty());
    EXPECT_EQ(done.front(), R"({"ok":null})");
    EXPECT_EQ(done.back().rfind("{\"ok\":{\"files\":", 0), 0U) << done.back();
    EXPECT_NE(slurp(path).find("corvane.selection"), std::string::npos);
}

// How many times `piece` occurs in `text`.
std::size_t count_of(const std::string& text, const std::string& piece) {
    std::size_t n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
    return n;
}

// The shoot folder renamed at the export's first progress message and a link to another
// shoot with the same names put in its place: every picture of the client's page is still
// one of the shoot that was opened (its frames are 400 x 300, the other shoot's 360 x 240),
// and what would start in the other shoot later (an export, a picture of the studio, the
// shot information, the measuring run) is refused naming the folder.
TEST_F(SelectionFiles, AShootSwappedDuringTheExportIsNeverReadThrough) {
    constexpr int kFrames = 40;
    add_jpegs(kFrames);
    const fs::path other = home_.root() / "other", kept = home_.root() / "shoot.real", gate = home_.root() / "gate";
    fs::create_directories(other);
    fs::create_directories(gate);
    for (int i = 1; i <= kFrames; ++i)
        fx::write_jpeg(other / ("IMG_" + std::to_string(1000 + i) + ".JPG"),
                       fx::split(360, 240, {20, 200, 20}, {200, 200, 20}));
    home_.set_env("CORVANE_HOLD_AT", "selection-export-progress:" + gate.string());
    const fs::path path = out_ / "swapped.html";
    const std::string request = "{\"frames\":" + frames(kFrames) + ",\"options\":{}}";

    std::vector<std::string> lines;
    // After the export, in the same process: the studio's pictures, the shot information and
    // the measuring run would read the other shoot too.
    const std::string after =
        "asset /cull/1-view-0\ncull_shot_info {\"generation\":1,\"index\":0}\n"
        "cull_analyze {\"settings\":{\"strictness\":\"balanced\",\"seriesDist\":0.2},"
        "\"onProgress\":\"__CHANNEL__:2\"}\n";
    std::thread exporter(
        [&] { lines = run(export_line(request, path) + export_line(request, out_ / "later.html") + after); });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (!fs::exists(gate / "selection-export-progress.held") && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const bool held = fs::exists(gate / "selection-export-progress.held");
    if (held) {
        fs::rename(shoot_, kept);
        fs::create_directory_symlink(other, shoot_);
    }
    std::ofstream(gate / "selection-export-progress.go") << "";
    exporter.join();
    ASSERT_TRUE(held) << "the export never reached its first progress message";

    std::vector<std::string> replies;
    for (const std::string& line : lines)
        if (line.rfind("{\"ok\"", 0) == 0 || line.rfind("{\"err\"", 0) == 0 || line.rfind("{\"status\"", 0) == 0)
            replies.push_back(line);
    ASSERT_EQ(replies.size(), 5U);
    auto reply = json::parse(replies[0]);
    ASSERT_TRUE(reply && reply->find("ok")) << replies[0];
    EXPECT_EQ(reply->find("ok")->find("frames")->as_number()->as_u64(), std::uint64_t(kFrames));
    EXPECT_EQ(json::write_compact(*reply->find("ok")->find("skipped")), "[]");
    const std::string html = slurp(path);
    EXPECT_EQ(count_of(html, R"("w":400,"h":300)"), std::size_t(kFrames));
    EXPECT_EQ(count_of(html, R"("w":360,"h":240)"), 0U);
    const std::string changed = shoot_.string() + " is no longer the folder this session opened";
    EXPECT_EQ(replies[1], "{\"err\":\"selection.folder: " + changed + "\"}");
    EXPECT_NE(replies[2].find("\"bytes\":0,"), std::string::npos) << replies[2];
    EXPECT_EQ(replies[3], "{\"err\":\"culling session folder: " + changed + "\"}");
    EXPECT_EQ(replies[4], "{\"err\":\"culling session folder: " + changed + "\"}");
    EXPECT_FALSE(fs::exists(out_ / "later.html"));
}

}  // namespace
}  // namespace folio_harbor::selection_file_commands_test
