// The culling commands through the real dispatcher (corvane-invoke): opening a generated
// shoot, its pictures, saving marks, reopening it in a new process, the key checks and
// deleting a shoot's record.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "culling_session/files.hpp"
#include "culling_session/t1_package.hpp"
#include "image_io/fixtures.hpp"
#include "json/parse.hpp"
#include "json/value.hpp"
#include "json/write.hpp"
#include "support/invoke.hpp"
#include "support/json_lines.hpp"

namespace {

namespace fs = std::filesystem;
namespace json = folio_harbor::json;
namespace fixtures = folio_harbor::image_io::fixtures;
using folio_harbor::test_support::InvokeHome, folio_harbor::test_support::member, folio_harbor::test_support::text_of;

// Every test gets a home of its own, and each script() call is a new process in that home. What
// one call leaves for the next is therefore only what reached the disk, which is how these tests
// check storing and reopening. Tests look at the files themselves through culling_files() and
// read().
class CullCommands : public ::testing::Test {
protected:
    // Writes IMG_1001.JPG onwards. The red of the first colour, 40 * i, tells the pictures apart
    // (0, 40, 80); it fits a byte up to i = 6, and 280 would wrap to 24.
    fs::path shoot(int count) {
        const fs::path folder = home_.root() / "shoot";
        fs::create_directories(folder);
        for (int i = 0; i < count; ++i)
            fixtures::write_jpeg(folder / ("IMG_" + std::to_string(1001 + i) + ".JPG"),
                                 fixtures::split(1200, 800, {static_cast<std::uint8_t>(40 * i), 90, 30}, {20, 20, 200}),
                                 {}, 85);
        return folder;
    }

    // Gives the output lines in order. A script without cull_analyze has one line for each
    // command, so out[i] answers command i; the measuring run adds progress lines with a
    // "message", which tests must skip or step around.
    std::vector<json::Value> script(const std::string& text) {
        return folio_harbor::test_support::run_script(home_, text);
    }

    fs::path culling() const { return home_.data_dir() / "culling"; }

    // With the error code a missing culling folder gives an empty set instead of an exception.
    // Comparing the whole set also catches files that should not be there.
    std::set<std::string> culling_files() const {
        std::set<std::string> names;
        std::error_code error;
        for (const auto& e : fs::directory_iterator(culling(), error)) names.insert(e.path().filename().string());
        return names;
    }

    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    InvokeHome home_;
};

constexpr const char* kSettings = R"({"strictness":"balanced","seriesDist":0.2})";

// The inspector gives the frame's own size, not the size of the studio's preview, which is
// cut to 1616 pixels on the long edge.
TEST_F(CullCommands, ShotInformationCarriesTheFramesOwnPixelSize) {
    const fs::path folder = home_.root() / "shoot";
    fs::create_directories(folder);
    // 2400 is over the preview's limit, so a size taken from the preview would read 1616 by 1077.
    // The second frame is upright and under the limit, which would show width and height swapped.
    fixtures::write_jpeg(folder / "IMG_2001.JPG", fixtures::split(2400, 1600, {90, 90, 30}, {20, 20, 200}), {}, 85);
    fixtures::write_jpeg(folder / "IMG_2002.JPG", fixtures::split(800, 1200, {30, 90, 90}, {200, 20, 20}), {}, 85);
    const auto out =
        script("cull_open_folder {\"folder\":\"" + folder.string() + "\"}\n" +
               "cull_shot_info {\"generation\":1,\"index\":0}\n" + "cull_shot_info {\"generation\":1,\"index\":1}\n");
    ASSERT_EQ(out.size(), 3u);
    // The fields a picture has no value for are sent as null and not left out.
    const std::string nulls =
        R"("focalMm":null,"fNumber":null,"exposureSeconds":null,"iso":null,"camera":null,"lens":null)";
    EXPECT_EQ(text_of(member(out[1], "ok")), "{" + nulls + R"(,"widthPx":2400,"heightPx":1600})");
    EXPECT_EQ(text_of(member(out[2], "ok")), "{" + nulls + R"(,"widthPx":800,"heightPx":1200})");
}

// Two photos whose names differ only in the extension's letter case are two frames, each
// showing its own picture.
TEST_F(CullCommands, NamesThatDifferOnlyInTheExtensionsCaseAreTwoFrames) {
    const fs::path folder = home_.root() / "shoot";
    fs::create_directories(folder);
    // The two pictures differ in size, so the size in each reply tells which file it was read
    // from. This needs a file system that tells letter case apart; on another the second write
    // would replace the first file.
    fixtures::write_jpeg(folder / "DSC_0950.JPG", fixtures::split(2400, 1600, {90, 90, 30}, {20, 20, 200}), {}, 85);
    fixtures::write_jpeg(folder / "DSC_0950.jpg", fixtures::split(800, 1200, {30, 90, 90}, {200, 20, 20}), {}, 85);
    const auto out =
        script("cull_open_folder {\"folder\":\"" + folder.string() + "\"}\n" +
               "cull_shot_info {\"generation\":1,\"index\":0}\n" + "cull_shot_info {\"generation\":1,\"index\":1}\n");
    ASSERT_EQ(out.size(), 3u);
    // Neither file may be taken as a partner of the other: both are plain JPEG frames, with the
    // capital extension first.
    EXPECT_EQ(text_of(member(*member(out[0], "ok"), "frames")),
              R"([{"index":0,"name":"DSC_0950.JPG","hasRaw":false,"hasJpeg":true},)"
              R"({"index":1,"name":"DSC_0950.jpg","hasRaw":false,"hasJpeg":true}])")
        << text_of(&out[0]);
    EXPECT_NE(text_of(member(out[1], "ok")).find(R"("widthPx":2400,"heightPx":1600)"), std::string::npos);
    EXPECT_NE(text_of(member(out[2], "ok")).find(R"("widthPx":800,"heightPx":1200)"), std::string::npos);
}

TEST_F(CullCommands, AShootOpensShowsItsPicturesKeepsItsMarksAndReopensInANewProcess) {
    const fs::path folder = shoot(3);
    const std::string open = "cull_open_folder {\"folder\":\"" + folder.string() + "\"}\n";
    // Sent out of name order and with an empty mark for IMG_1003, to show below that the stored
    // file is sorted and leaves the empty one out.
    const std::string marks =
        R"({"IMG_1002.JPG":{"level":"keep","edit":true},"IMG_1001.JPG":{"level":"reject"},"IMG_1003.JPG":{}})";
    // Thirteen commands: the opening is out[0], the seven pictures are out[1] to out[7], the
    // verdicts out[8], the three saves out[9] to out[11] and the shot's information out[12]. A
    // picture's name holds the generation, the kind and the frame's index, and for a face one
    // number more.
    const auto out = script(
        open +
        "asset /cull/1-thumb-0\nasset /cull/1-view-1\nasset /cull/1-full-2\nasset /cull/1-face-0-0\n"
        "asset /cull/2-view-0\nasset /cull/1-view-3\nasset /cull/1-views-0\n" +
        "cull_decide {\"settings\":" + kSettings + "}\n" + "cull_save_marks {\"settings\":" + kSettings +
        ",\"marks\":" + marks +
        R"(,"reviewed":["IMG_1001.JPG","IMG_1002.JPG"],"reviewSeconds":12,"generation":1,"events":[{"atMs":5,"action":"keep","frames":[{"name":"IMG_1002.JPG"},{"name":"ghost.jpg"}]}]})"
        "\n" +
        "cull_save_marks {\"settings\":" + kSettings + ",\"marks\":{},\"generation\":2}\n" +
        "cull_save_marks {\"settings\":" + kSettings + ",\"marks\":{\"IMG_1001.JPG\":{\"rating\":300}}}\n" +
        "cull_shot_info {\"generation\":1,\"index\":3}\n");
    ASSERT_EQ(out.size(), 13u);
    const json::Value* opened = member(out[0], "ok");
    ASSERT_TRUE(opened) << json::write_compact(out[0]);
    std::vector<std::string> keys;
    for (const auto& m : *opened->as_object()) keys.push_back(m.key);
    // A vector and not a set: the order of the fields in the reply is checked as well.
    EXPECT_EQ(keys, (std::vector<std::string>{"generation", "key", "folderName", "frames", "measured", "settings",
                                              "marks", "reviewed", "reviewSeconds", "rawFolder", "remeasuring"}));
    EXPECT_EQ(text_of(member(*opened, "frames")),
              R"([{"index":0,"name":"IMG_1001.JPG","hasRaw":false,"hasJpeg":true},)"
              R"({"index":1,"name":"IMG_1002.JPG","hasRaw":false,"hasJpeg":true},)"
              R"({"index":2,"name":"IMG_1003.JPG","hasRaw":false,"hasJpeg":true}])");
    const std::string key = member(*opened, "key")->as_string()->c_str();
    // The length matters because the commands that take a key refuse other forms, and because the
    // files below are named by it.
    ASSERT_EQ(key.size(), 24u);
    const std::string jpeg = R"({"Content-Type":"image/jpeg","Cache-Control":"max-age=3600"})";
    // The thumb, the view and the full picture, each of another frame.
    for (int i = 1; i <= 3; ++i) {
        EXPECT_EQ(text_of(member(out[i], "status")), "200") << i;
        EXPECT_EQ(text_of(member(out[i], "headers")), jpeg) << i;
    }
    // An unmeasured frame has no faces; another generation and a frame past the end are not
    // found; a name of another form is refused.
    EXPECT_EQ(text_of(member(out[4], "status")), "404");
    EXPECT_EQ(text_of(member(out[5], "status")), "404");
    EXPECT_EQ(text_of(member(out[6], "status")), "404");
    EXPECT_EQ(text_of(member(out[7], "status")), "400");
    // Before any measuring there are no verdicts; the reply is an empty list and not an error.
    EXPECT_EQ(text_of(member(out[8], "ok")), "[]");
    // The unknown ghost.jpg among the events does not make the save fail or give a warning.
    EXPECT_EQ(text_of(&out[9]), R"({"ok":null})");
    // Generation 2 is not the open one. This save carried empty marks, so if it had gone through,
    // the marks checked below would be gone.
    EXPECT_EQ(text_of(&out[10]), R"({"err":"culling session changed"})");
    // The rating of 300 is refused while the arguments are read, before the command runs. This
    // save names no generation, so the rating is the only thing that can stop it.
    EXPECT_NE(text_of(member(out[11], "err")).find("invalid args `marks` for command `cull_save_marks`"),
              std::string::npos);
    // Three frames have the indexes 0 to 2, so 3 is the first one past the end.
    EXPECT_EQ(text_of(&out[12]), R"({"err":"no such frame"})");

    // The marks file holds the non-empty marks, the log one line for the one known frame.
    EXPECT_EQ(culling_files(), (std::set<std::string>{key + ".marks.json", key + ".decisions.jsonl", key + ".cover.jpg",
                                                      key + ".cover.txt", "recent.json"}));
    const std::string marks_file = read(culling() / (key + ".marks.json"));
    // Missing fields are filled in (rating 0, label null), but "edit" is written only for the
    // frame that has it.
    EXPECT_NE(marks_file.find(R"("marks":{"IMG_1001.JPG":{"level":"reject","rating":0,"label":null},)"
                              R"("IMG_1002.JPG":{"level":"keep","rating":0,"label":null,"edit":true}})"),
              std::string::npos)
        << marks_file;
    EXPECT_NE(marks_file.find(R"("reviewSeconds":12)"), std::string::npos);
    const std::string log = read(culling() / (key + ".decisions.jsonl"));
    // The event named two frames; ghost.jpg is not in the shoot and gets no line.
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
    // The cover is the kept frame, not the first of the shoot, which was rejected.
    EXPECT_EQ(read(culling() / (key + ".cover.txt")), "IMG_1002.JPG");
    // FF D8 are the two bytes every JPEG starts with.
    EXPECT_EQ(read(culling() / (key + ".cover.jpg")).substr(0, 2), "\xFF\xD8");

    // A new process lists the shoot and reopens it with its marks.
    const auto again = script("cull_recent\ncull_open_recent {\"key\":\"" + key + "\"}\n");
    ASSERT_EQ(again.size(), 2u);
    const json::Value* listed = member(again[0], "ok");
    ASSERT_TRUE(listed && listed->as_array() && listed->as_array()->size() == 1);
    const json::Value& entry = (*listed->as_array())[0];
    // The numbers follow from the marks saved above: IMG_1002 is picked and to be edited, IMG_1001
    // is rejected, and both were named as reviewed.
    EXPECT_EQ(text_of(member(entry, "frames")), "3");
    EXPECT_EQ(text_of(member(entry, "picked")), "1");
    EXPECT_EQ(text_of(member(entry, "rejected")), "1");
    EXPECT_EQ(text_of(member(entry, "edit")), "1");
    EXPECT_EQ(text_of(member(entry, "reviewed")), "2");
    EXPECT_EQ(text_of(member(entry, "available")), "true");
    // Base64 of a JPEG starts with "/", since the top six bits of FF are 63. The 25 characters are
    // the opening quote, the 23 of the prefix and that slash.
    EXPECT_EQ(text_of(member(entry, "cover")).substr(0, 25), "\"data:image/jpeg;base64,/");
    const json::Value* reopened = member(again[1], "ok");
    ASSERT_TRUE(reopened) << json::write_compact(again[1]);
    // Generations are counted within a process and not stored, so the new process begins at 1
    // again.
    EXPECT_EQ(text_of(member(*reopened, "generation")), "1");
    EXPECT_EQ(text_of(member(*reopened, "marks")),
              R"({"IMG_1001.JPG":{"level":"reject","rating":0,"label":null},)"
              R"("IMG_1002.JPG":{"level":"keep","rating":0,"label":null,"edit":true}})");
    EXPECT_EQ(text_of(member(*reopened, "reviewed")), R"(["IMG_1001.JPG","IMG_1002.JPG"])");
    // Saving marks measures nothing, so the reopened shoot still has all its frames to measure.
    EXPECT_EQ(text_of(member(*reopened, "measured")), "0");

    // The measuring run reports its progress and answers one result per frame; the next
    // process finds every frame measured.
    const auto measured = script("cull_open_recent {\"key\":\"" + key + "\"}\n" +
                                 "cull_analyze {\"settings\":" + kSettings + ",\"onProgress\":\"__CHANNEL__:1\"}\n");
    std::vector<std::string> progress;
    // Progress lines are the ones with a "message"; the opening and the final result have none and
    // are passed over.
    for (const auto& line : measured)
        if (const json::Value* message = member(line, "message")) progress.push_back(json::write_compact(*message));
    // The list is compared whole: in so short a run just the start and the end are reported, with
    // nothing between them.
    EXPECT_EQ(progress, (std::vector<std::string>{R"({"done":0,"total":3,"shown":false})",
                                                  R"({"done":3,"total":3,"shown":false})"}));
    // The result is the last line, after the progress lines, so it is taken from the back and not
    // by a fixed index.
    const json::Value* results = member(measured.back(), "ok");
    ASSERT_TRUE(results && results->as_array()) << json::write_compact(measured.back());
    ASSERT_EQ(results->as_array()->size(), 3u);
    EXPECT_EQ(text_of(member((*results->as_array())[2], "index")), "2");
    EXPECT_EQ(text_of(member((*results->as_array())[2], "width")), "1200");
    EXPECT_TRUE(fs::exists(culling() / (key + ".signals.json")));
    const auto third = script("cull_open_recent {\"key\":\"" + key + "\"}\n" +
                              "cull_analyze {\"settings\":" + kSettings + ",\"onProgress\":\"__CHANNEL__:1\"}\n");
    // Two lines, the opening and the result: with every frame already measured the run sends no
    // progress at all.
    ASSERT_EQ(third.size(), 2u);
    EXPECT_EQ(text_of(member(*member(third[0], "ok"), "measured")), "3");
    // The results still cover the whole shoot, including frames whose signals were only read from
    // the file.
    EXPECT_EQ(member(third[1], "ok")->as_array()->size(), 3u);
}

// The recent list carries the numbers of the verdicts a measuring run gives, not those of the
// moment the shoot opened: the same numbers a save of the marks then counts.
TEST_F(CullCommands, AMeasuringRunLeavesTheShootsCurrentNumbersInTheRecentList) {
    const fs::path folder = shoot(4);
    const std::string open = "cull_open_folder {\"folder\":\"" + folder.string() + "\"}\n";
    const std::string analyze =
        "cull_analyze {\"settings\":" + std::string(kSettings) + ",\"onProgress\":\"__CHANNEL__:1\"}\n";
    const std::string save = "cull_save_marks {\"settings\":" + std::string(kSettings) + ",\"marks\":{}}\n";
    std::vector<json::Value> out;
    // Without the progress lines five replies remain: open, analyze, the list, save, the list. The
    // two lists are therefore out[2] and out[4], before and after the save.
    for (auto& line : script(open + analyze + "cull_recent\n" + save + "cull_recent\n"))
        if (!member(line, "message")) out.push_back(std::move(line));
    ASSERT_EQ(out.size(), 5u);
    const auto numbers = [](const json::Value& reply) {
        const json::Value& entry = (*member(reply, "ok")->as_array())[0];
        std::string text;
        // Each number is followed by a space, so that a search for "measured=4 " does not match
        // 40.
        for (const char* key : {"frames", "measured", "picked", "rejected", "edit", "remaining"})
            text += std::string(key) + "=" + text_of(member(entry, key)) + " ";
        return text;
    };
    ASSERT_TRUE(member(out[1], "ok")) << text_of(&out[1]);
    const std::string measured = numbers(out[2]);
    // The save sent no marks, so both lists must count the same verdicts; a difference would mean
    // the first one was out of date.
    EXPECT_EQ(measured, numbers(out[4]));
    EXPECT_NE(measured.find("measured=4 "), std::string::npos) << measured;
    // This text is what the list would say of a shoot with nothing decided. It must be absent, so
    // the run has to have settled at least one of the four frames.
    EXPECT_EQ(measured.find("picked=0 rejected=0 edit=0 remaining=4"), std::string::npos) << measured;
}

// Signals an older build stored were measured on another scale: reopening the shoot measures
// every frame again instead of reading them, and the new run stores them at the current version.
TEST_F(CullCommands, SignalsStoredByAnOlderBuildAreMeasuredAgainNotReused) {
    namespace session = folio_harbor::culling_session;
    const fs::path folder = shoot(2);
    const std::string open = "cull_open_folder {\"folder\":\"" + folder.string() + "\"}\n";
    const std::string analyze =
        "cull_analyze {\"settings\":" + std::string(kSettings) + ",\"onProgress\":\"__CHANNEL__:1\"}\n";
    const auto first = script(open + analyze);
    ASSERT_TRUE(member(first.front(), "ok")) << text_of(&first.front());
    const std::string key = *member(*member(first.front(), "ok"), "key")->as_string();
    const fs::path stored = culling() / (key + ".signals.json");
    // Reads the file anew at each call, as the processes in between rewrite it. A file that does
    // not parse or has no version gives "none", which fails the comparison instead of crashing the
    // test.
    const auto version_of = [&] {
        const auto file = json::parse(read(stored));
        const json::Value* v = file ? member(*file, "version") : nullptr;
        return v ? text_of(v) : std::string("none");
    };
    ASSERT_EQ(version_of(), std::to_string(session::kSignalsVersion));

    // Returns "measured remeasuring" from the reply to the opening, which comes before the
    // commands in `more` run. So reopened(analyze) tells the state the run started from, not the
    // one it left.
    const auto reopened = [&](const std::string& more) {
        const auto out = script(open + more);
        const json::Value* ok = member(out.front(), "ok");
        EXPECT_TRUE(ok) << text_of(&out.front());
        return ok ? text_of(member(*ok, "measured")) + " " + text_of(member(*ok, "remeasuring")) : std::string();
    };
    // The state to compare with: at the current version both frames are reused and nothing is to
    // be measured again.
    EXPECT_EQ(reopened(""), "2 false");

    // The same frames' signals, as the build before the current scale wrote them.
    std::string older = read(stored);
    // The comma belongs to the searched text, so that a longer number starting with the same
    // digits cannot match.
    const std::string current = "\"version\":" + std::to_string(session::kSignalsVersion) + ",";
    const auto at = older.find(current);
    // Must stop the test here, because replace() at npos would throw.
    ASSERT_NE(at, std::string::npos) << older.substr(0, 80);
    older.replace(at, current.size(), "\"version\":" + std::to_string(session::kSignalsVersion - 1) + ",");
    // The stream closes at the end of the statement, so the next process reads the complete file.
    std::ofstream(stored, std::ios::binary | std::ios::trunc) << older;
    // The old signals count as not measured, and the second field tells the window why the shoot
    // is to be measured again.
    EXPECT_EQ(reopened(analyze), "0 true");
    EXPECT_EQ(version_of(), std::to_string(session::kSignalsVersion));
    // Opened once more without a run: the signals stored at the current version are reused, so the
    // measuring does not repeat at every opening.
    EXPECT_EQ(reopened(""), "2 false");
}

TEST_F(CullCommands, KeysOfAnotherFormTouchNothingAndDeletingRemovesExactlyTheShootsFiles) {
    const fs::path folder = shoot(1);
    const auto first = script("cull_open_folder {\"folder\":\"" + folder.string() + "\"}\n" +
                              "cull_save_marks {\"settings\":" + kSettings + ",\"marks\":{}}\n");
    ASSERT_EQ(first.size(), 2u);
    const std::string key = member(*member(first[0], "ok"), "key")->as_string()->c_str();
    // Neighbours a deletion must leave alone: learned data, an unrelated file and, below, the
    // marks of another shoot whose key has the right form.
    std::ofstream(culling() / "learned.json") << R"({"version":1,"votes":{}})";
    std::ofstream(culling() / "other.txt") << "x";
    const std::string other(24, 'b');
    std::ofstream(culling() / (other + ".marks.json")) << "{}";
    std::string lines;
    // Four commands with four bad keys give the first 16 replies. "learned" and "recent" would
    // name real files of this folder, the empty key would leave only an ending, and the last one
    // has the right length but capital letters.
    for (const char* command : {"cull_open_recent", "cull_forget_recent", "cull_reveal_recent", "cull_delete_record"})
        for (const char* bad : {"learned", "", "recent", "ABCDEFABCDEFABCDEFABCDEF"})
            lines += std::string(command) + " {\"key\":\"" + bad + "\"}\n";
    // The replies go on from 16: the opening, a deletion while the shoot is open (17), the close
    // (18), the deletion (19), the list (20) and an attempt to reopen (21).
    lines += "cull_open_folder {\"folder\":\"" + folder.string() + "\"}\n";
    lines += "cull_delete_record {\"key\":\"" + key + "\"}\n";
    lines += "cull_close\ncull_delete_record {\"key\":\"" + key + "\"}\ncull_recent\n";
    lines += "cull_open_recent {\"key\":\"" + key + "\"}\n";
    const auto out = script(lines);
    ASSERT_EQ(out.size(), 22u);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(text_of(&out[i]), R"({"err":"unknown culling session"})") << i;
    // An open shoot's record is not deleted; the same command succeeds once the shoot is closed.
    EXPECT_EQ(text_of(&out[17]), R"({"err":"culling session open"})");
    EXPECT_EQ(text_of(&out[18]), R"({"ok":null})");
    EXPECT_EQ(text_of(&out[19]), R"({"ok":null})");
    EXPECT_EQ(text_of(&out[20]), R"({"ok":[]})");
    // A key of the right form gets the same answer as a malformed one once its shoot is gone from
    // the list.
    EXPECT_EQ(text_of(&out[21]), R"({"err":"unknown culling session"})");
    // recent.json stays, now with an empty list; every file that began with the deleted key is
    // gone.
    EXPECT_EQ(culling_files(),
              (std::set<std::string>{"learned.json", "other.txt", other + ".marks.json", "recent.json"}));
}

// What culling learned is shown with what is kept (examples from how many shoots), and a
// reset forgets all of it.
TEST_F(CullCommands, LearnedDataShowsWhatIsKeptAndAResetForgetsIt) {
    // No shoot is opened in this test, so nothing else has made the folder before the file is
    // written by hand.
    fs::create_directories(culling());
    // Shoot a has votes and examples, b only examples and c only votes, so the count of shoots
    // must join the two tables without counting a twice.
    const std::string a(24, 'a'), b(24, 'b'), c(24, 'c');
    const std::string example = "[[0.5,0.25,1,0,0,0.125,0,1],false]";
    std::ofstream(culling() / "learned.json")
        << R"({"version":1,"votes":{")" << a << R"(":{"blur":1,"eyes":0,"exposure":-1},")" << c
        << R"(":{"blur":1,"eyes":0,"exposure":0}},"examples":{")" << a << R"(":[)" << example << "," << example
        << R"(],")" << b << R"(":[)" << example << "]}}";
    const auto out = script("cull_learned\ncull_reset_learned\ncull_learned\n");
    ASSERT_EQ(out.size(), 3u);
    // The votes are added up, blur 1 + 1 = 2 and exposure -1 + 0 = -1. The examples are two of a
    // and one of b, and the shoots are a, b and c.
    EXPECT_EQ(text_of(&out[0]), R"({"ok":{"blur":2,"eyes":0,"exposure":-1,"examples":3,"shoots":3}})");
    EXPECT_EQ(text_of(&out[1]), R"({"ok":null})");
    // Asked in the same process as the reset, so nothing may be left in memory either.
    EXPECT_EQ(text_of(&out[2]), R"({"ok":{"blur":0,"eyes":0,"exposure":0,"examples":0,"shoots":0}})");
}

// A save whose learned data cannot be written still saves the marks and says so apart; the
// unreadable learned file stays as it was. A marks file of a newer version is neither read
// nor replaced.
TEST_F(CullCommands, SavesTellWhatWasSavedAndKeepFilesTheyCannotRead) {
    const fs::path folder = shoot(2);
    const std::string open = "cull_open_folder {\"folder\":\"" + folder.string() + "\"}\n";
    const auto save = [](const char* marks) {
        return "cull_save_marks {\"settings\":" + std::string(kSettings) + ",\"marks\":" + marks + "}\n";
    };
    const auto first = script(open + save("{}"));
    ASSERT_EQ(first.size(), 2u);
    const std::string key = *member(*member(first[0], "ok"), "key")->as_string();
    const fs::path learned = culling() / "learned.json";
    const fs::path marks = culling() / (key + ".marks.json");
    // Cut off in the middle of another shoot's votes. Writing a new file over it would lose
    // whatever could still be recovered from it.
    const std::string broken = R"({"version":1,"votes":{"other shoot":)";
    std::ofstream(learned) << broken;

    const auto second = script(open + save(R"({"IMG_1001.JPG":{"rating":4}})"));
    ASSERT_EQ(second.size(), 2u);
    // The reply is an "ok" with a warning and not an "err", because the marks themselves were
    // saved, as the next check shows.
    EXPECT_EQ(text_of(&second[1]),
              R"({"ok":{"warnings":["learned culling data: the stored file cannot be read; nothing was written"]}})");
    // A mark with only a rating is stored with its level as null.
    EXPECT_NE(read(marks).find(R"("IMG_1001.JPG":{"level":null,"rating":4)"), std::string::npos) << read(marks);
    EXPECT_EQ(read(learned), broken);

    // Besides its higher version this file has a "layers" field that a rewrite from the known
    // fields would drop.
    const std::string newer = R"({"version":99,"marks":{"IMG_1002.JPG":{"rating":5}},"layers":{"x":1}})";
    std::ofstream(marks, std::ios::trunc) << newer;
    const auto third = script(open + save(R"({"IMG_1001.JPG":{"rating":1}})"));
    ASSERT_EQ(third.size(), 2u);
    // Read as no marks at all, not half-applied.
    EXPECT_EQ(text_of(member(*member(third[0], "ok"), "marks")), "{}") << text_of(&third[0]);
    // Here the save as a whole fails: unlike the learned data, the marks are what the command is
    // for, so this is an "err" and names the file.
    EXPECT_EQ(text_of(&third[1]), "{\"err\":\"culling marks: " + marks.string() +
                                      " was saved by a newer version of Corvane; nothing was written\"}");
    EXPECT_EQ(read(marks), newer);
}

// A name that is not UTF-8 is keyed one to one everywhere: its measured signals are found
// again by the next process, and the culling-data package carries the frame's mark.
TEST_F(CullCommands, ANameThatIsNotUtf8KeepsItsSignalsAndItsMarkReachesThePackage) {
    const fs::path folder = shoot(1);
    // The name is split into two literals because a hex escape takes every hex digit after it:
    // "\xff1" would be read as one escape.
    fixtures::write_jpeg(folder /
                             "IMG_\xff"
                             "1.JPG",
                         fixtures::split(1200, 800, {200, 90, 30}, {20, 200, 20}), {}, 85);
    // The form in which the name travels as text: the byte FF becomes U+FFFD (the bytes EF BF BD)
    // followed by its hex digits "ff". Keeping the digits keeps names apart that differ only in
    // their invalid byte. The literal is split for the same reason as above.
    const std::string keyed =
        "IMG_\xEF\xBF\xBD"
        "ff1.JPG";
    const std::string open = "cull_open_folder {\"folder\":\"" + folder.string() + "\"}\n";
    const auto first =
        script(open + "cull_analyze {\"settings\":" + kSettings + ",\"onProgress\":\"__CHANNEL__:1\"}\n" +
               "cull_save_marks {\"settings\":" + kSettings + R"(,"marks":{"IMG_1001.JPG":{"level":"reject"},")" +
               keyed + R"(":{"level":"keep","rating":4}}})" + "\n");
    // The number of progress lines is not fixed here, so the first reply is read from the front
    // and the save's from the back.
    ASSERT_GE(first.size(), 3u);
    const json::Value* opened = member(first[0], "ok");
    ASSERT_TRUE(opened) << text_of(&first[0]);
    EXPECT_NE(text_of(member(*opened, "frames")).find("\"name\":\"" + keyed + "\""), std::string::npos)
        << text_of(member(*opened, "frames"));
    EXPECT_EQ(text_of(&first.back()), R"({"ok":null})");
    const std::string key = *member(*opened, "key")->as_string();

    const auto again = script(open);
    ASSERT_EQ(again.size(), 1u);
    // Both frames are found again. If the signals were stored under another spelling of the name,
    // only IMG_1001.JPG would count.
    EXPECT_EQ(text_of(member(*member(again[0], "ok"), "measured")), "2") << text_of(&again[0]);

    namespace package = folio_harbor::culling_session::t1_package;
    // The package is built in the test's own process from the files the commands left, so the mark
    // has to be found under the name as it was stored.
    const auto parts = package::build(package::Shoot::read(culling(), key), std::string(64, '5'), false);
    ASSERT_EQ(parts.size(), 1u);
    const auto part = json::parse(parts[0]);
    ASSERT_TRUE(part);
    // The order of the frames in the package is left open, but a mark that is missing or there
    // twice would still show.
    std::multiset<std::string> marks;
    for (const json::Value& frame : *part->find("frames")->as_array())
        marks.insert(json::write_compact(*frame.find("mark")));
    // In the package every field is written out: "edit" is null where it was not set, while the
    // marks file leaves it out.
    EXPECT_EQ(marks, (std::multiset<std::string>{
                         R"({"level":"keep","rating":4,"label":null,"edit":null,"surplus":false})",
                         R"({"level":"reject","rating":0,"label":null,"edit":null,"surplus":false})"}));
}

}  // namespace
