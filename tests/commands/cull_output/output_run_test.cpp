// A cull output run through corvane-invoke on a generated shoot: sidecars, colour tags,
// selection, delivery and edit copies, the notes file and the output record; a second run
// writes nothing; a run killed between a RAW and its sidecar is completed by the next.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "culling_engine/support/mini_tiff.hpp"
#include "image_engine/finder_tags.hpp"
#include "image_io/fixtures.hpp"
#include "json/parse.hpp"
#include "json/write.hpp"
#include "support/invoke.hpp"
#include "support/json_lines.hpp"

namespace folio_harbor::output_run_test {
namespace {

namespace fs = std::filesystem;
namespace fx = image_io::fixtures;
namespace ct = culling_engine::test;
using test_support::InvokeHome, test_support::member, test_support::text_of;

std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class CullOutput : public ::testing::Test {
protected:
    CullOutput() {
        shoot_ = home_.root() / "shoot";
        fs::create_directories(shoot_);
        // A RAW-only frame with a full-size preview, a JPEG-only frame carrying a location,
        // and a RAW + JPEG pair whose sidecar another program wrote.
        ct::write_file(shoot_ / "A.NEF", ct::camera_raw(ct::Shot{}, {160, 120}, {{2400, 1600}}));
        fx::write_jpeg(shoot_ / "B.JPG", fx::split(3000, 2000, {200, 30, 30}, {30, 30, 200}), {}, 90);
        fx::exiftool(shoot_ / "B.JPG",
                     {"-GPSLatitude=48.85", "-GPSLatitudeRef=N", "-GPSLongitude=2.35", "-GPSLongitudeRef=E"});
        ct::write_file(shoot_ / "C.NEF", ct::camera_raw(ct::Shot{}, {160, 120}, {{1620, 1080}}));
        fx::write_jpeg(shoot_ / "C.JPG", fx::split(1600, 1067, {30, 200, 30}, {30, 30, 30}), {}, 90);
        std::ofstream(shoot_ / "C.xmp") << kForeignSidecar;
        for (const char* folder : {"out/selection", "out/delivery", "out/edit"})
            fs::create_directories(home_.root() / folder);
    }

    static constexpr const char* kForeignSidecar =
        "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
        "  <rdf:Description rdf:about=\"\" xmlns:xap=\"http://ns.adobe.com/xap/1.0/\" xmlns:crs=\"c\" "
        "crs:Exposure=\"+0.5\" xap:Rating=\"1\"/>\n </rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";

    std::vector<json::Value> script(const std::string& text) { return test_support::run_script(home_, text); }

    std::string open() const { return "cull_open_folder {\"folder\":\"" + shoot_.string() + "\"}\n"; }
    std::string folder(const char* name) const { return (home_.root() / "out" / name).string(); }

    // Frame indices by name, from the opening's reply.
    static std::map<std::string, int> indices(const json::Value& opened) {
        std::map<std::string, int> out;
        for (const auto& f : *member(*member(opened, "ok"), "frames")->as_array())
            out[*member(f, "name")->as_string()] = static_cast<int>(*member(f, "index")->as_i64());
        return out;
    }

    std::string request(const std::map<std::string, int>& at, const std::string& record = R"({"run":1})") const {
        const auto one = [&](const char* name, const char* marks) {
            return "{\"index\":" + std::to_string(at.at(name)) + ",\"name\":\"" + name + "\"," + marks + "}";
        };
        return "{\"request\":{\"frames\":[" +
               one("A.NEF", R"("metadata":true,"rating":7,"label":"blue","deliver":true,"edit":true)") + "," +
               one("B.JPG", R"("metadata":true,"rating":2,"deliver":true,"edit":true)") + "," +
               one("C.NEF", R"("metadata":true,"rating":4,"label":"red","deliver":true,"edit":true)") +
               R"(,{"index":9,"deliver":true}],"xmp":true,"finderTags":true,"selectionFolder":")" +
               folder("selection") + R"(","deliveryFolder":")" + folder("delivery") + R"(","editFolder":")" +
               folder("edit") + R"(","editNotes":"  Retouch A first\n","editNotesName":"notes.txt",)" +
               R"("client":{"keyword":"Smith wedding","notes":{")" + std::to_string(at.at("A.NEF")) +
               R"(":"Brighter"}},"record":)" + record + R"(},"onProgress":"__CHANNEL__:1"})";
    }

    InvokeHome home_;
    fs::path shoot_;
};

TEST_F(CullOutput, ARunWritesEveryStepAndASecondRunWritesNothing) {
    const auto opened = script(open());
    ASSERT_EQ(opened.size(), 1u);
    const auto at = indices(opened[0]);
    ASSERT_EQ(at.size(), 3u) << text_of(&opened[0]);

    const auto first = script(open() + "cull_write_output " + request(at) + "\ncull_output_written\n");
    ASSERT_GE(first.size(), 3u);
    const json::Value& report = *member(first[first.size() - 2], "ok");
    EXPECT_EQ(text_of(&report),
              R"({"xmpWritten":1,"xmpMerged":1,"xmpNoRaw":1,"tagged":3,"delivered":3,"deliveredFromRaw":1,)"
              R"("deliveryMissing":[],"developed":0,"rawCopied":0,"selected":3,"selectionMissing":[],"editCopied":3,)"
              R"("editJpegOnly":["B.JPG"],"editLeftOut":[],"editOtherFile":[],"editOtherShot":[],)"
              R"("editFromRawFolder":0,"clientXmp":2,"skippedExisting":0,"renamed":[],"jpegFromRaw":["A.NEF"],)"
              R"("notInShoot":["#10"],"failed":[],"stopped":false,"diskFull":false,"notesWritten":true})");
    EXPECT_EQ(text_of(member(first.back(), "ok")), R"({"run":1})");
    std::vector<std::string> progress;
    for (const auto& line : first)
        if (const auto* message = member(line, "message"))
            progress.push_back(text_of(member(*message, "step")) + text_of(member(*message, "done")));
    EXPECT_EQ(progress, (std::vector<std::string>{R"("xmp"0)", R"("xmp"3)", R"("finder"0)", R"("finder"3)",
                                                  R"("selection"0)", R"("selection"3)", R"("delivery"0)",
                                                  R"("delivery"3)", R"("edit"0)", R"("edit"3)"}));

    // Sidecars: a new one for A, C's own one brought up to date with its prefix and bytes kept.
    EXPECT_EQ(fx::exiftool_read(shoot_ / "A.xmp", {"-s3", "-XMP:Rating", "-XMP:Label"}), "5\nBlue\n");
    EXPECT_EQ(fx::exiftool_read(shoot_ / "C.xmp", {"-s3", "-XMP:Rating", "-XMP:Label"}), "4\nRed\n");
    std::string expected_c = kForeignSidecar;
    expected_c.replace(expected_c.find("xap:Rating=\"1\""), 14, "xap:Rating=\"4\" xap:Label=\"Red\"");
    EXPECT_EQ(read(shoot_ / "C.xmp"), expected_c);
    EXPECT_FALSE(fs::exists(shoot_ / "B.xmp"));
    // Colour tags on the shoot's files and on the copies.
    for (const fs::path& file : {shoot_ / "A.NEF", shoot_ / "C.JPG", fs::path(folder("selection")) / "C.JPG",
                                 fs::path(folder("edit")) / "A.NEF"}) {
        const auto tags = image_engine::finder_tags::read_tags(file);
        ASSERT_TRUE(tags) << file;
        ASSERT_EQ(tags->size(), 1u) << file;
        EXPECT_TRUE(image_engine::finder_tags::is_color_tag(tags->front()));
    }
    EXPECT_TRUE(image_engine::finder_tags::read_tags(shoot_ / "B.JPG")->empty());

    // Copies: JPEGs that decode, at most 2048 px in the selection, without a location.
    const fs::path selection = folder("selection");
    EXPECT_EQ(fx::names_in(selection), (std::vector<std::string>{"A.jpg", "B.JPG", "C.JPG"}));
    EXPECT_EQ(fx::names_in(folder("delivery")), (std::vector<std::string>{"A.jpg", "B.JPG", "C.JPG"}));
    for (const auto& name : fx::names_in(selection))
        EXPECT_EQ(std::system(("djpeg -outfile /dev/null '" + (selection / name).string() + "'").c_str()), 0) << name;
    EXPECT_EQ(fx::exiftool_read(selection / "B.JPG", {"-s3", "-ImageWidth"}), "2048\n");
    EXPECT_EQ(fx::exiftool_read(selection / "B.JPG", {"-gps:all"}), "");
    EXPECT_EQ(fx::exiftool_read(fs::path(folder("delivery")) / "B.JPG", {"-gps:all"}), "");
    EXPECT_EQ(fx::exiftool_read(fs::path(folder("delivery")) / "B.JPG", {"-s3", "-ImageWidth"}), "3000\n");
    // Edit copies: the RAWs with sidecars carrying the client's keyword (and A's note), the
    // JPEG of the JPEG-only frame, and the notes file as sent.
    const fs::path edit = folder("edit");
    EXPECT_EQ(fx::names_in(edit), (std::vector<std::string>{"A.NEF", "A.xmp", "B.JPG", "C.NEF", "C.xmp", "notes.txt"}));
    EXPECT_EQ(fx::exiftool_read(edit / "A.xmp", {"-s3", "-XMP:Subject", "-XMP:Instructions"}),
              "Smith wedding\nBrighter\n");
    EXPECT_EQ(fx::exiftool_read(edit / "C.xmp", {"-s3", "-XMP:Subject", "-XMP:Rating"}), "Smith wedding\n4\n");
    EXPECT_EQ(read(edit / "notes.txt"), "  Retouch A first\n");

    // A second run finds every copy there and leaves the files as they are.
    const auto sidecar_before = read(edit / "C.xmp");
    const auto second = script(open() + "cull_write_output " + request(at, R"({"run":2})") + "\n");
    const json::Value& again = *member(second.back(), "ok");
    EXPECT_EQ(text_of(member(again, "skippedExisting")), "9");
    EXPECT_EQ(text_of(member(again, "xmpWritten")), "0");
    EXPECT_EQ(text_of(member(again, "xmpMerged")), "2");
    EXPECT_EQ(text_of(member(again, "selected")), "0");
    EXPECT_EQ(text_of(member(again, "editCopied")), "0");
    EXPECT_EQ(text_of(member(again, "clientXmp")), "2");
    EXPECT_EQ(read(edit / "C.xmp"), sidecar_before);
    EXPECT_EQ(fx::names_in(edit), (std::vector<std::string>{"A.NEF", "A.xmp", "B.JPG", "C.NEF", "C.xmp", "notes.txt"}));
}

mode_t mode_of(const fs::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

// The id of a process that ran and is gone.
pid_t dead_pid() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// The photographer's own upper-case sidecar is the one edited, its rating found past a decoy
// comment; files beside the photos follow the umask and a foreign sidecar keeps its bits; a
// killed run's temporaries and half-written copies go, another program's stay.
TEST_F(CullOutput, TheOwnSidecarInAnyCaseKeepsItsBitsAndStaleTemporariesGo) {
    ct::write_file(shoot_ / "D.NEF", ct::camera_raw(ct::Shot{}, {160, 120}, {{1620, 1080}}));
    const std::string foreign =
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><!-- xmp:Rating=\"1\" -->\n"
        " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
        "  <rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:Rating=\"1\"/>\n"
        " </rdf:RDF>\n</x:xmpmeta>\n";
    std::ofstream(shoot_ / "D.XMP") << foreign;
    fs::permissions(shoot_ / "D.XMP", static_cast<fs::perms>(0604));
    const pid_t gone = dead_pid();
    const std::string stale_d = ".D.XMP.tmp-" + std::to_string(gone) + "-0";
    const std::string stale_a = ".A.xmp.tmp-" + std::to_string(gone) + "-7";
    const std::string stale_notes = ".notes.txt.tmp-" + std::to_string(gone) + "-1";
    for (const fs::path& f : {shoot_ / stale_d, shoot_ / stale_a, fs::path(folder("edit")) / stale_notes})
        std::ofstream(f) << "half a sidecar";
    // Not this writer's: another program's name, and a temporary of a running process (init).
    for (const char* kept : {".D.XMP.tmp-other", ".D.XMP.tmp-1-0", ".D.XMP.swp"})
        std::ofstream(shoot_ / kept) << "theirs";
    // Copies a killed run left half-written in the edit folder, and what is not such a copy:
    // a running process's, names of another form, and a folder of the copies' form.
    const fs::path edit = folder("edit");
    const std::string gone_text = std::to_string(gone);
    const std::vector<std::string> stale_copies{".D.NEF." + gone_text + "-0.partial",
                                                ".A.xmp." + gone_text + "-12.partial"};
    const std::vector<std::string> kept_copies{
        ".D.NEF.1-0.partial", ".D.NEF." + gone_text + "-x.partial", ".D.NEF." + gone_text + ".partial",
        ".D.NEF." + gone_text + "-0.partial~", ".XD.NEF." + gone_text + "-0.partial"};
    for (const std::string& name : stale_copies) std::ofstream(edit / name) << "half a copy";
    for (const std::string& name : kept_copies) std::ofstream(edit / name) << "theirs";
    fs::create_directory(edit / (".A.NEF." + gone_text + "-1.partial"));

    const auto opened = script(open());
    const auto at = indices(opened[0]);
    ASSERT_TRUE(at.contains("D.NEF")) << text_of(&opened[0]);
    const std::string request =
        R"({"request":{"frames":[{"index":)" + std::to_string(at.at("D.NEF")) +
        R"(,"name":"D.NEF","metadata":true,"rating":4,"edit":true},{"index":)" + std::to_string(at.at("A.NEF")) +
        R"(,"name":"A.NEF","metadata":true,"rating":2,"edit":true}],"xmp":true,"finderTags":false,"editFolder":")" +
        folder("edit") + R"(","editNotes":"Retouch","editNotesName":"notes.txt","record":{"run":1}},)" +
        R"("onProgress":"__CHANNEL__:1"})";
    const mode_t before = ::umask(027);
    const auto out = script(open() + "cull_write_output " + request + "\n");
    ::umask(before);
    ASSERT_GE(out.size(), 2u);
    const json::Value& report = *member(out.back(), "ok");
    EXPECT_EQ(text_of(member(report, "xmpWritten")), "1") << text_of(&out.back());
    EXPECT_EQ(text_of(member(report, "xmpMerged")), "1");
    EXPECT_EQ(text_of(member(report, "failed")), "[]");

    // One sidecar for D, the photographer's own, edited in place: the comment's text kept.
    EXPECT_FALSE(fs::exists(shoot_ / "D.xmp"));
    std::string expected = foreign;
    expected.replace(expected.rfind("xmp:Rating=\"1\""), 14, "xmp:Rating=\"4\" xmp:Label=\"\"");
    EXPECT_EQ(read(shoot_ / "D.XMP"), expected);
    EXPECT_EQ(fx::exiftool_read(shoot_ / "D.XMP", {"-s3", "-XMP:Rating"}), "4\n");
    // Permission bits: the foreign sidecar's stay; new files and copies are 0666 less the umask.
    EXPECT_EQ(mode_of(shoot_ / "D.XMP"), 0604u);
    EXPECT_EQ(mode_of(shoot_ / "A.xmp"), 0640u);
    for (const char* name : {"notes.txt", "A.NEF", "A.xmp", "D.NEF", "D.XMP"})
        EXPECT_EQ(mode_of(edit / name), 0640u) << name;
    // The killed run's temporaries are gone; another program's files are there.
    for (const fs::path& f : {shoot_ / stale_d, shoot_ / stale_a, edit / stale_notes}) EXPECT_FALSE(fs::exists(f)) << f;
    for (const char* kept : {".D.XMP.tmp-other", ".D.XMP.tmp-1-0", ".D.XMP.swp"})
        EXPECT_EQ(read(shoot_ / kept), "theirs") << kept;
    for (const std::string& name : stale_copies) EXPECT_FALSE(fs::exists(edit / name)) << name;
    for (const std::string& name : kept_copies) EXPECT_EQ(read(edit / name), "theirs") << name;
    EXPECT_TRUE(fs::is_directory(edit / (".A.NEF." + gone_text + "-1.partial")));
}

TEST_F(CullOutput, RefusalsComeBeforeAnyFileIsWritten) {
    const auto opened = script(open());
    const auto at = indices(opened[0]);
    // The request with one key's value replaced (or the key added before "xmp").
    const auto run = [&](const std::string& key, const std::string& value) {
        std::string r = request(at);
        const std::size_t at_key = r.find("\"" + key + "\":");
        if (at_key == std::string::npos) {
            r.insert(r.find("\"xmp\":true"), "\"" + key + "\":" + value + ",");
        } else {
            const std::size_t start = at_key + key.size() + 3;
            r.replace(start, r.find('"', start + 1) + 1 - start, value);
        }
        return "cull_write_output " + r + "\n";
    };
    const std::string missing = (home_.root() / "out/none").string();
    const auto out =
        script("cull_write_output " + request(at) + "\n" + open() + run("editNotesName", R"("a/b.txt")") +
               run("selectionFolder", "\"" + shoot_.string() + "\"") +
               run("editFolder", "\"" + folder("delivery") + "\"") + run("deliveryFolder", "\"" + missing + "\"") +
               run("quality", R"({"source":"tiff"})") + "cull_stop_output\ncull_output_written\n");
    std::vector<std::string> replies;
    for (const auto& line : out)
        if (!member(line, "message")) replies.push_back(text_of(member(line, "err")));
    ASSERT_EQ(replies.size(), 9u);
    EXPECT_EQ(replies[0], R"("no culling session")");
    EXPECT_EQ(replies[2], R"("edit-notes-name")");
    EXPECT_EQ(replies[3], R"("output-folder-is-shoot")");
    EXPECT_EQ(replies[4], R"("output-folders-same")");
    EXPECT_TRUE(replies[5].starts_with(R"("path_not_allowed: )")) << replies[5];
    EXPECT_TRUE(replies[6].find("unknown variant `tiff`") != std::string::npos) << replies[6];
    EXPECT_EQ(text_of(member(out.back(), "ok")), "null");
    for (const char* name : {"selection", "delivery", "edit"}) EXPECT_TRUE(fx::names_in(folder(name)).empty()) << name;
    EXPECT_FALSE(fs::exists(shoot_ / "A.xmp"));
}

// A RAW delivery killed between a RAW and its sidecar (at the third RAW copied), then killed
// again while a sidecar's temporary file is written, then killed among the edit copies, then
// run to its end: every RAW in the client's folder and in the edit folder has its own sidecar
// beside it, no temporary file is left, and only the RAWs that were whole with their sidecars
// count as already there.
TEST_F(CullOutput, AKillBetweenARawAndItsSidecarIsMendedByTheNextRun) {
    constexpr int kFrames = 6;
    const fs::path shoot = home_.root() / "raws", delivery = home_.root() / "out/delivery",
                   edit = home_.root() / "out/edit";
    fs::create_directories(shoot);
    const auto raw = ct::camera_raw(ct::Shot{}, {160, 120}, {{320, 240}});
    std::string frames;
    for (int i = 0; i < kFrames; ++i) {
        const std::string stem = "R" + std::to_string(1001 + i);
        ct::write_file(shoot / (stem + ".NEF"), raw);
        std::ofstream(shoot / (stem + ".xmp")) << "the sidecar of " << stem;
        frames += fmt::format("{}{{\"index\":{},\"deliver\":true,\"edit\":true}}", i ? "," : "", i);
    }
    const std::string lines = "cull_open_folder {\"folder\":\"" + shoot.string() + "\"}\n" +
                              R"(cull_write_output {"request":{"frames":[)" + frames +
                              R"(],"xmp":false,"finderTags":false,"quality":{"source":"raw"},"deliveryFolder":")" +
                              delivery.string() + R"(","editFolder":")" + edit.string() +
                              R"(","record":null},"onProgress":"__CHANNEL__:1"})" + "\n";
    const fs::path file = home_.root() / "deliver.txt";
    std::ofstream(file) << lines;
    const auto killed_at = [&](const std::string& point) {
        home_.set_env("CORVANE_KILL_AT", point);
        const auto killed = home_.run({"--script", file.string()});
        EXPECT_TRUE(WIFSIGNALED(killed.wait_status) && WTERMSIG(killed.wait_status) == SIGKILL) << point;
    };
    const auto names = [](const fs::path& folder) {
        const auto list = fx::names_in(folder);
        return std::set<std::string>(list.begin(), list.end());
    };

    // The RAWs of a folder that have no sidecar beside them, and those that have theirs.
    const auto units = [&](const fs::path& folder) {
        const std::set<std::string> there = names(folder);
        std::pair<std::size_t, std::size_t> alone_whole{0, 0};
        for (int i = 0; i < kFrames; ++i) {
            const std::string stem = "R" + std::to_string(1001 + i);
            if (!there.contains(stem + ".NEF")) continue;
            (there.contains(stem + ".xmp") ? alone_whole.second : alone_whole.first) += 1;
        }
        return alone_whole;
    };
    killed_at("raw-copied#3");
    EXPECT_GE(units(delivery).first, 1U) << "the kill came before a RAW without its sidecar";
    // The last sidecar, killed with its temporary file written.
    killed_at("temporary-written:R1006.xmp");
    const std::set<std::string> there = names(delivery);
    EXPECT_TRUE(std::any_of(there.begin(), there.end(), [](const std::string& n) {
        return n.starts_with(".R1006.xmp.") && n.ends_with(".partial");
    })) << "the kill came before the sidecar's temporary file";
    // The delivery completed (with at most one RAW copied), then killed among the edit copies.
    killed_at("raw-copied#2");
    EXPECT_EQ(units(delivery), std::make_pair(std::size_t(0), std::size_t(kFrames)));
    EXPECT_GE(units(edit).first, 1U) << "the kill came before an edit copy without its sidecar";
    const std::size_t whole = units(edit).second;

    home_.set_env("CORVANE_KILL_AT", "");
    const auto done = test_support::run_script(home_, lines);
    ASSERT_FALSE(done.empty());
    const json::Value* report = member(done.back(), "ok");
    ASSERT_TRUE(report) << text_of(&done.back());
    EXPECT_EQ(text_of(member(*report, "failed")), "[]");
    EXPECT_EQ(text_of(member(*report, "delivered")), "0");
    EXPECT_EQ(text_of(member(*report, "editCopied")) + " " + text_of(member(*report, "skippedExisting")),
              fmt::format("{} {}", kFrames - whole, kFrames + whole));
    std::set<std::string> expected;
    for (int i = 0; i < kFrames; ++i) {
        const std::string stem = "R" + std::to_string(1001 + i);
        expected.insert({stem + ".NEF", stem + ".xmp"});
        for (const fs::path& folder : {delivery, edit}) {
            EXPECT_EQ(read(folder / (stem + ".xmp")), "the sidecar of " + stem) << folder / stem;
            EXPECT_EQ(fx::read_bytes(folder / (stem + ".NEF")), raw) << folder / stem;
        }
    }
    EXPECT_EQ(names(delivery), expected);
    EXPECT_EQ(names(edit), expected);
}

}  // namespace
}  // namespace folio_harbor::output_run_test
