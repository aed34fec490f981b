// The culling commands through corvane-invoke against what an attacker or an accident leaves
// on disk: links and FIFOs among the session's files, frame names that are not UTF-8, long
// names, sidecars of unusual form and output folders swapped during a run.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "culling_engine/support/mini_tiff.hpp"
#include "image_io/fixtures.hpp"
#include "json/value.hpp"
#include "platform/fs/target_path.hpp"
#include "support/invoke.hpp"
#include "support/json_lines.hpp"

namespace {

namespace fs = std::filesystem;
namespace json = folio_harbor::json;
namespace fixtures = folio_harbor::image_io::fixtures;
using folio_harbor::test_support::InvokeHome, folio_harbor::test_support::member, folio_harbor::test_support::text_of;

constexpr const char* kSettings = R"({"strictness":"balanced","seriesDist":0.2})";

class HostileFiles : public ::testing::Test {
protected:
    HostileFiles() { fs::create_directories(shoot_); }

    void jpeg(const std::string& name, int i, int width = 600, int height = 400) {
        fixtures::write_jpeg(shoot_ / name,
                             fixtures::split(width, height, {static_cast<std::uint8_t>(37 * i), 90, 30}, {20, 20, 200}),
                             {}, 85);
    }
    void frames(int count) {
        for (int i = 0; i < count; ++i) jpeg("IMG_" + std::to_string(1001 + i) + ".JPG", i);
    }

    std::vector<json::Value> script(const std::string& text) {
        return folio_harbor::test_support::run_script(home_, text);
    }
    std::string open() const { return "cull_open_folder {\"folder\":\"" + shoot_.string() + "\"}\n"; }
    static std::string analyze() {
        return std::string("cull_analyze {\"settings\":") + kSettings + ",\"onProgress\":\"__CHANNEL__:1\"}\n";
    }
    // The session key of the shoot, from its opening.
    std::string key() {
        const auto opened = script(open());
        EXPECT_EQ(opened.size(), 1u);
        const json::Value* value = member(*member(opened[0], "ok"), "key");
        return value != nullptr && value->as_string() != nullptr ? *value->as_string() : std::string();
    }
    fs::path session_file(const std::string& key, const std::string& name) const {
        return home_.data_dir() / "culling" / (key + "." + name);
    }
    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

    // Frame index by name, as the opening's reply gives them.
    std::map<std::string, int> indices() {
        const auto opened = script(open());
        std::map<std::string, int> out;
        if (opened.size() != 1u) return out;
        for (const auto& f : *member(*member(opened[0], "ok"), "frames")->as_array())
            out[*member(f, "name")->as_string()] = static_cast<int>(*member(f, "index")->as_i64());
        return out;
    }
    // An output request for every frame, each named as the opening named it.
    static std::string output_request(const std::map<std::string, int>& frames, const std::string& frame_fields,
                                      const std::string& folders, bool xmp = false) {
        std::string list;
        for (const auto& [name, index] : frames)
            list += fmt::format("{}{{\"index\":{},\"name\":\"{}\",{}}}", list.empty() ? "" : ",", index, name,
                                frame_fields);
        return fmt::format(
            "cull_write_output {{\"request\":{{\"frames\":[{}],\"xmp\":{},\"finderTags\":false,{}"
            "\"record\":{{\"run\":1}}}},\"onProgress\":\"__CHANNEL__:1\"}}\n",
            list, xmp, folders.empty() ? std::string() : folders + ",");
    }
    static std::set<std::string> names_in(const fs::path& folder) {
        std::set<std::string> names;
        std::error_code error;
        for (const auto& e : fs::directory_iterator(folder, error)) names.insert(e.path().filename().native());
        return names;
    }

    InvokeHome home_;
    fs::path shoot_ = home_.root() / "shoot";
};

// A link, a second name of another file, a FIFO or a folder at the journal's name is not
// the journal: the other file is left byte for byte (and keeps its names), nothing waits on
// the FIFO, and the run measures every frame to its signals file.
TEST_F(HostileFiles, TheJournalIsNeverALinkOrAFifo) {
    // More frames than a pipe's buffer holds records of.
    frames(24);
    const std::string k = key();
    ASSERT_FALSE(k.empty());
    const fs::path journal = session_file(k, "signals.journal");
    const fs::path victim = home_.root() / "victim.txt";
    for (const std::string kind : {"link", "hard link", "fifo", "folder"}) {
        SCOPED_TRACE(kind);
        fs::remove(session_file(k, "signals.json"));
        fs::remove(journal);
        std::ofstream(victim) << "keep me";
        if (kind == "link")
            fs::create_symlink(victim, journal);
        else if (kind == "hard link")
            fs::create_hard_link(victim, journal);
        else if (kind == "folder")
            fs::create_directory(journal);
        else
            ASSERT_EQ(::mkfifo(journal.c_str(), 0600), 0);
        const auto out = script(open() + analyze());
        ASSERT_GE(out.size(), 2u);
        EXPECT_NE(text_of(&out.back()).find("\"ok\""), std::string::npos) << text_of(&out.back());
        EXPECT_TRUE(read(victim) == "keep me") << "the linked file was written to";
        if (kind == "hard link") EXPECT_EQ(fs::hard_link_count(victim), 2u) << "a name of the other file was removed";
        EXPECT_TRUE(fs::is_regular_file(session_file(k, "signals.json")));
        const auto again = script(open());
        ASSERT_EQ(again.size(), 1u);
        EXPECT_EQ(text_of(member(*member(again[0], "ok"), "measured")), "24") << text_of(&again[0]);
    }
}

// Frames named as the opening names them (the keyed form for bytes that are not UTF-8) are
// all written out, two names that show alike stay two files, and a name of 251 bytes is
// copied although ".<name>.<pid>-<n>.partial" would not fit a folder entry; a stale
// temporary of that long name, as a killed run leaves it, is swept.
TEST_F(HostileFiles, EveryFrameNamedAsTheOpeningNamesItIsCopiedWhateverItsName) {
    const std::string long_name = std::string(247, 'L') + ".JPG";
    const std::vector<std::string> files{"IMG_1001.JPG",
                                         "IMG_\xff"
                                         "1.JPG",
                                         "IMG_\xfe"
                                         "1.JPG",
                                         long_name};
    for (std::size_t i = 0; i < files.size(); ++i) jpeg(files[i], int(i));
    const fs::path delivery = home_.root() / "delivery", edit = home_.root() / "edit";
    fs::create_directories(delivery);
    fs::create_directories(edit);
    // The cut form of a temporary of a process that is gone.
    const std::string stale =
        "." + folio_harbor::platform::fs::name_within_limit(long_name, ".2147483646-0.partial", 1);
    ASSERT_LE(stale.size(), 255u);
    std::ofstream(delivery / stale) << "half";

    const auto frames = indices();
    ASSERT_EQ(frames.size(), 4u);
    EXPECT_TRUE(
        frames.contains("IMG_\xEF\xBF\xBD"
                        "ff1.JPG"));
    const auto out = script(open() + output_request(frames, R"("deliver":true,"edit":true)",
                                                    fmt::format(R"("deliveryFolder":"{}","editFolder":"{}")",
                                                                delivery.string(), edit.string())));
    ASSERT_GE(out.size(), 2u);
    const json::Value* report = member(out.back(), "ok");
    ASSERT_TRUE(report) << text_of(&out.back());
    EXPECT_EQ(text_of(member(*report, "notInShoot")), "[]");
    EXPECT_EQ(text_of(member(*report, "failed")), "[]");
    EXPECT_EQ(text_of(member(*report, "delivered")), "4");
    EXPECT_EQ(text_of(member(*report, "editCopied")), "4");
    const std::set<std::string> expected(files.begin(), files.end());
    EXPECT_EQ(names_in(delivery), expected);
    EXPECT_EQ(names_in(edit), expected);
}

// A chosen folder replaced by a link to another folder while the run copies: every copy
// still lands in the folder that was checked, none through the link.
TEST_F(HostileFiles, AFolderSwappedForALinkDuringTheRunGetsNoCopyThroughTheLink) {
    constexpr int kFrames = 16;
    for (int i = 0; i < kFrames; ++i) jpeg("IMG_" + std::to_string(2001 + i) + ".JPG", i, 3000, 2000);
    const fs::path chosen = home_.root() / "selection", kept = home_.root() / "selection.kept",
                   elsewhere = home_.root() / "elsewhere";
    fs::create_directories(chosen);
    fs::create_directories(elsewhere);
    const auto frames = indices();
    ASSERT_EQ(frames.size(), std::size_t(kFrames));

    std::atomic<bool> done{false};
    std::atomic<std::size_t> before_swap{0};
    std::thread swapper([&] {
        // As soon as the first copy is there, the folder goes aside and a link takes its name.
        while (!done.load()) {
            std::size_t copies = 0;
            for (const auto& name : names_in(chosen)) copies += !name.starts_with(".");
            if (copies > 0) {
                before_swap = copies;
                fs::rename(chosen, kept);
                fs::create_directory_symlink(elsewhere, chosen);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const auto out = script(open() + output_request(frames, R"("deliver":true)",
                                                    fmt::format(R"("selectionFolder":"{}")", chosen.string())));
    done = true;
    swapper.join();
    ASSERT_GE(out.size(), 2u);
    const json::Value* report = member(out.back(), "ok");
    ASSERT_TRUE(report) << text_of(&out.back());
    ASSERT_GT(before_swap.load(), 0u) << "the run ended before the swap";
    ASSERT_LT(before_swap.load(), std::size_t(kFrames)) << "every copy was made before the swap";
    EXPECT_EQ(text_of(member(*report, "selected")), std::to_string(kFrames));
    EXPECT_EQ(names_in(elsewhere), std::set<std::string>{});
    EXPECT_EQ(names_in(kept).size(), std::size_t(kFrames));
}

// The shoot folder renamed during the run and a link to another shoot with the same names
// put in its place: every sidecar is still written into the shoot that was opened, and the
// other shoot's sidecars stay byte for byte.
TEST_F(HostileFiles, AShootFolderSwappedDuringTheRunIsNeverWrittenThrough) {
    namespace ct = folio_harbor::culling_engine::test;
    constexpr int kFrames = 120;
    const fs::path other = home_.root() / "other-shoot", kept = home_.root() / "shoot.kept";
    fs::create_directories(other);
    const auto raw = ct::camera_raw(ct::Shot{}, {160, 120}, {{320, 240}});
    for (int i = 0; i < kFrames; ++i) {
        const std::string stem = "R" + std::to_string(1000 + i);
        ct::write_file(shoot_ / (stem + ".NEF"), raw);
        ct::write_file(other / (stem + ".NEF"), raw);
        std::ofstream(other / (stem + ".xmp")) << "the other shoot's own sidecar " << i;
    }
    const auto frames = indices();
    ASSERT_EQ(frames.size(), std::size_t(kFrames));

    std::atomic<bool> done{false};
    std::atomic<std::size_t> before_swap{0};
    std::thread swapper([&] {
        while (!done.load()) {
            std::size_t sidecars = 0;
            for (const auto& name : names_in(shoot_)) sidecars += name.ends_with(".xmp");
            if (sidecars > 0) {
                before_swap = sidecars;
                fs::rename(shoot_, kept);
                fs::create_directory_symlink(other, shoot_);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const auto out = script(open() + output_request(frames, R"("metadata":true,"rating":4,"label":"red")", "", true));
    done = true;
    swapper.join();
    ASSERT_GE(out.size(), 2u);
    const json::Value* report = member(out.back(), "ok");
    ASSERT_TRUE(report) << text_of(&out.back());
    ASSERT_GT(before_swap.load(), 0u) << "the run ended before the swap";
    ASSERT_LT(before_swap.load(), std::size_t(kFrames)) << "every sidecar was written before the swap";
    EXPECT_EQ(text_of(member(*report, "failed")), "[]");
    EXPECT_EQ(text_of(member(*report, "xmpWritten")), std::to_string(kFrames));
    for (int i = 0; i < kFrames; ++i) {
        const std::string stem = "R" + std::to_string(1000 + i);
        EXPECT_EQ(read(other / (stem + ".xmp")), "the other shoot's own sidecar " + std::to_string(i)) << stem;
        EXPECT_NE(read(kept / (stem + ".xmp")).find("Rating=\"4\""), std::string::npos) << stem;
    }
}

std::string run_text(const std::string& command) {
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
        ::pclose(pipe);
    }
    return out;
}

// Sidecars of forms other programs write, each beside its RAW: the rating lands where those
// programs read it and the file stays well-formed, with every byte outside the edit kept;
// a property the editor cannot rewrite safely leaves the file as it was and is reported.
TEST_F(HostileFiles, SidecarsOfEveryFormStayWellFormedOrAreLeftAndReported) {
    namespace ct = folio_harbor::culling_engine::test;
    const std::string xmp = "http://ns.adobe.com/xap/1.0/";
    const std::string head =
        "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
        "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n";
    const std::string tail = "\n</rdf:RDF></x:xmpmeta>\n";
    struct Case {
        std::string name;
        std::string sidecar;
        std::string kept;  // a piece of the file that must stay as it is
        bool written;
    };
    const std::vector<Case> cases{
        {"commented description",
         head + "<!-- <rdf:Description rdf:about=\"\" xmlns:xmp=\"" + xmp + "\" xmp:Rating=\"1\"/> -->\n" +
             "<rdf:Description rdf:about=\"\" xmlns:crs=\"c\" crs:Exposure=\"+0.5\"/>" + tail,
         "<!-- <rdf:Description rdf:about=\"\" xmlns:xmp=\"" + xmp + "\" xmp:Rating=\"1\"/> -->", true},
        {"declaration only in a comment",
         head + "<!-- xmlns:xmp=\"" + xmp + "\" -->\n<rdf:Description rdf:about=\"\"/>" + tail,
         "<!-- xmlns:xmp=\"" + xmp + "\" -->", true},
        {"blanks around the equals sign",
         head + "<rdf:Description rdf:about=\"\" xmlns:xmp = \"" + xmp + "\" xmp:Rating = '1'/>" + tail,
         "xmlns:xmp = \"" + xmp + "\"", true},
        {"rating as an element with a datatype",
         head + "<rdf:Description rdf:about=\"\" xmlns:xmp=\"" + xmp +
             "\"><xmp:Rating rdf:datatype=\"int\">3</xmp:Rating></rdf:Description>" + tail,
         "<xmp:Rating rdf:datatype=\"int\">", true},
        {"a '>' inside a value before the declaration",
         head + "<rdf:Description rdf:about=\"\" xmlns:crs=\"c\" crs:Exposure=\"+0.5\"/>\n" +
             "<rdf:Description rdf:about=\"\" xmlns:crs=\"c\" crs:Note=\"a>b\" xmlns:xmp=\"" + xmp +
             "\" xmp:Rating=\"1\"/>" + tail,
         "crs:Note=\"a>b\"", true},
        {"the prefix bound to another namespace",
         head + "<rdf:Description rdf:about=\"\" xmlns:xmp=\"http://example.com/other/\" xmp:Rating=\"9\"/>" + tail,
         "xmlns:xmp=\"http://example.com/other/\" xmp:Rating=\"9\"", true},
        {"the namespace declared on the rating element alone",
         head + "<rdf:Description rdf:about=\"\"><xmp:Rating xmlns:xmp=\"" + xmp +
             "\">3</xmp:Rating></rdf:Description>" + tail,
         "<xmp:Rating xmlns:xmp=\"" + xmp + "\">", true},
        {"a rating that is not a simple value",
         head + "<rdf:Description rdf:about=\"\" xmlns:xmp=\"" + xmp +
             "\"><xmp:Rating><rdf:Seq><rdf:li>3</rdf:li></rdf:Seq></xmp:Rating></rdf:Description>" + tail,
         "", false},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string stem = "R" + std::to_string(i);
        ct::write_file(shoot_ / (stem + ".NEF"), ct::camera_raw(ct::Shot{}, {160, 120}, {{1620, 1080}}));
        std::ofstream(shoot_ / (stem + ".xmp")) << cases[i].sidecar;
    }
    const auto frames = indices();
    ASSERT_EQ(frames.size(), cases.size());
    const auto out = script(open() + output_request(frames, R"("metadata":true,"rating":4,"label":"red")", "", true));
    ASSERT_GE(out.size(), 2u);
    const json::Value* report = member(out.back(), "ok");
    ASSERT_TRUE(report) << text_of(&out.back());
    const std::string failed = text_of(member(*report, "failed"));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        const fs::path side = shoot_ / ("R" + std::to_string(i) + ".xmp");
        const std::string now = read(side);
        const std::string label = "R" + std::to_string(i) + ".NEF: xmp property is not simple";
        if (!c.written) {
            EXPECT_TRUE(now == c.sidecar) << now;
            EXPECT_NE(failed.find(label), std::string::npos) << failed;
            continue;
        }
        EXPECT_EQ(failed.find("R" + std::to_string(i) + ".NEF"), std::string::npos) << failed;
        EXPECT_EQ(run_text("xmllint --noout '" + side.string() + "' 2>&1"), "") << now;
        // Read as an XML reader reads it: exactly one rating and one label in the namespace.
        const auto property = [&](const std::string& name) {
            return fmt::format("(//@*|//*)[namespace-uri()='{}' and local-name()='{}']", xmp, name);
        };
        const std::string query =
            fmt::format("concat(count({0}), ' ', string({0}[1]), ' ', count({1}), ' ', string({1}[1]))",
                        property("Rating"), property("Label"));
        EXPECT_EQ(run_text("xmllint --xpath \"" + query + "\" '" + side.string() + "' 2>&1"), "1 4 1 Red\n") << now;
        EXPECT_NE(now.find(c.kept), std::string::npos) << now;
    }
    EXPECT_EQ(text_of(member(*report, "xmpMerged")), std::to_string(cases.size() - 1));
}

// Two names that show alike (bytes that are not UTF-8) are two frames in a selection file and
// in the client's reply: the page names each by its key, and picking both keeps both picks.
TEST_F(HostileFiles, ASelectionFileAndItsReplyKeepTwoNamesThatShowAlikeApart) {
    jpeg(
        "IMG_\xff"
        "1.JPG",
        1);
    jpeg(
        "IMG_\xfe"
        "1.JPG",
        2);
    const std::string ff = "IMG_\xEF\xBF\xBD"
                           "ff1",
                      fe = "IMG_\xEF\xBF\xBD"
                           "fe1";
    const std::string k = key();
    const fs::path page = home_.root() / "selection.html";
    const auto exported =
        script(open() + R"(cull_export_selection_file {"request":{"frames":[0,1],"options":{}},"path":")" +
               page.string() + "\",\"onProgress\":\"__CHANNEL__:1\"}\n");
    ASSERT_GE(exported.size(), 2u);
    const json::Value* summary = member(exported.back(), "ok");
    ASSERT_TRUE(summary) << text_of(&exported.back());
    const std::string html = read(page);
    EXPECT_NE(html.find("\"name\":\"" + ff + "\""), std::string::npos) << html.substr(html.find("\"frames\""), 200);
    EXPECT_NE(html.find("\"name\":\"" + fe + "\""), std::string::npos);
    const std::string label = *member((*member(*summary, "files")->as_array())[0], "label")->as_string();
    const std::string code = label.substr(3);

    const auto replied = script(open() + R"(cull_store_selection_reply {"request":{"code":")" + code +
                                R"(","parts":1,"received":[{"part":1,"names":[")" + ff + "\",\"" + fe +
                                R"("],"note":null}]}})" + "\ncull_offline_picks {\"key\":\"" + k + "\"}\n");
    ASSERT_EQ(replied.size(), 3u);
    EXPECT_EQ(text_of(&replied[1]), R"({"ok":"new"})");
    std::set<std::string> picked;
    for (const auto& pick : *member(*member(replied[2], "ok"), "picks")->as_array())
        picked.insert(*member(pick, "name")->as_string());
    EXPECT_EQ(picked, (std::set<std::string>{ff, fe}));
}

// A JPEG whose coded data the decoder cannot follow (grey below, stripes above) is no good
// frame: like a cut-off one it is unreadable with its error, and the frames beside it are
// measured.
TEST_F(HostileFiles, ADamagedJpegIsUnreadableLikeACutOne) {
    frames(2);
    jpeg("whole.JPG", 5, 1200, 800);
    const auto whole = fixtures::read_bytes(shoot_ / "whole.JPG");
    fs::remove(shoot_ / "whole.JPG");
    fixtures::write_bytes(shoot_ / "DAMAGED.JPG", fixtures::damage_entropy_data(whole));
    fixtures::write_bytes(shoot_ / "CUT.JPG", std::vector(whole.begin(), whole.begin() + whole.size() * 2 / 3));
    const auto out = script(open() + analyze());
    ASSERT_GE(out.size(), 2u);  // the opening, progress messages, the results
    std::map<std::string, int> index;
    for (const auto& f : *member(*member(out[0], "ok"), "frames")->as_array())
        index[*member(f, "name")->as_string()] = static_cast<int>(*member(f, "index")->as_i64());
    ASSERT_EQ(index.size(), 4u);
    const json::Value* results = member(out.back(), "ok");
    ASSERT_TRUE(results && results->as_array()) << text_of(&out.back());
    std::map<int, std::string> reasons;
    for (const auto& r : *results->as_array())
        reasons[static_cast<int>(*member(r, "index")->as_i64())] = text_of(member(r, "reasons"));
    EXPECT_EQ(reasons[index["DAMAGED.JPG"]], R"(["unreadable"])");
    EXPECT_EQ(reasons[index["CUT.JPG"]], R"(["unreadable"])");
    EXPECT_EQ(reasons[index["IMG_1001.JPG"]].find("unreadable"), std::string::npos);
    // The stored signals carry the step that failed.
    const std::string k = *member(*member(out[0], "ok"), "key")->as_string();
    const std::string stored = read(session_file(k, "signals.json"));
    std::size_t errors = 0;
    for (std::size_t at = stored.find(R"("error":"decode-jpeg")"); at != std::string::npos;
         at = stored.find(R"("error":"decode-jpeg")", at + 1))
        ++errors;
    EXPECT_EQ(errors, 2u) << stored;
}

// The camera JPEG with `count` bits flipped, spread over the entropy-coded data after its
// last scan header; the file keeps its length and its end marker.
std::vector<std::uint8_t> flipped(std::vector<std::uint8_t> jpeg, std::size_t count) {
    std::size_t sos = jpeg.size();
    for (std::size_t i = 0; i + 3 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) sos = i;
    EXPECT_LT(sos, jpeg.size()) << "no start of scan";
    if (sos >= jpeg.size()) return jpeg;
    const std::size_t data = sos + 2 + (std::size_t(jpeg[sos + 2]) << 8 | jpeg[sos + 3]);
    const std::size_t length = jpeg.size() - 2 - data;
    for (std::size_t k = 0; k < count; ++k) jpeg[data + (k + 1) * length / (count + 1)] ^= std::uint8_t(1U << (k % 8));
    return jpeg;
}

// Pairs of a RAW (with a full-size preview) and its camera JPEG: whole, with 200 or 20 bits
// flipped, or cut in half. A camera JPEG that does not decode whole is unreadable in every
// output alike: the analysis measures the frame from the RAW's preview and says so, the
// delivery takes the preview instead of copying the damaged file, and the selection file
// shows the preview instead of leaving the frame out.
TEST_F(HostileFiles, ADamagedCameraJpegIsUnreadableInEveryOutput) {
    namespace ct = folio_harbor::culling_engine::test;
    const auto raw = ct::camera_raw(ct::Shot{}, {160, 120}, {{1620, 1080}, {2400, 1600}});
    const auto camera = ct::camera_jpeg(ct::Shot{}, 2400, 1600);
    const std::map<std::string, std::vector<std::uint8_t>> jpegs{
        {"SOUND", camera},
        {"FLIP200", flipped(camera, 200)},
        {"FLIP20", flipped(camera, 20)},
        {"CUT", std::vector(camera.begin(), camera.begin() + camera.size() / 2)},
    };
    for (const auto& [stem, bytes] : jpegs) {
        ct::write_file(shoot_ / (stem + ".CR2"), raw);
        ct::write_file(shoot_ / (stem + ".JPG"), bytes);
        // The damage is of the kind a JPEG decoder reports.
        if (fs::exists("/usr/bin/jpeginfo") && stem.starts_with("FLIP"))
            EXPECT_NE(run_text("/usr/bin/jpeginfo -c '" + (shoot_ / (stem + ".JPG")).string() + "' 2>&1")
                          .find("Corrupt JPEG data"),
                      std::string::npos)
                << stem;
    }
    const auto frames = indices();
    ASSERT_EQ(frames.size(), jpegs.size());
    const fs::path delivery = home_.root() / "delivery", page = home_.root() / "selection.html";
    fs::create_directories(delivery);
    std::string all;
    for (std::size_t i = 0; i < frames.size(); ++i) all += (i ? "," : "") + std::to_string(i);
    const auto out =
        script(open() + analyze() +
               output_request(frames, R"("deliver":true)",
                              fmt::format(R"("deliveryFolder":"{}","removeGps":false)", delivery.string())) +
               R"(cull_export_selection_file {"request":{"frames":[)" + all + R"(],"options":{}},"path":")" +
               page.string() + "\",\"onProgress\":\"__CHANNEL__:1\"}\n");
    std::vector<const json::Value*> replies;
    for (const auto& line : out)
        if (!member(line, "message")) replies.push_back(&line);
    ASSERT_EQ(replies.size(), 4u);

    std::map<std::string, std::string> unreadable, reasons;
    for (const auto& r : *member(*replies[1], "ok")->as_array()) {
        const auto index = *member(r, "index")->as_i64();
        for (const auto& [name, at] : frames)
            if (at == index) {
                unreadable[name] = text_of(member(r, "cameraJpegUnreadable"));
                reasons[name] = text_of(member(r, "reasons"));
            }
    }
    const json::Value* report = member(*replies[2], "ok");
    ASSERT_TRUE(report) << text_of(replies[2]);
    EXPECT_EQ(text_of(member(*report, "failed")), "[]");
    const std::string from_raw = text_of(member(*report, "jpegFromRaw"));
    const json::Value* summary = member(*replies[3], "ok");
    ASSERT_TRUE(summary) << text_of(replies[3]);
    EXPECT_EQ(text_of(member(*summary, "skipped")), "[]");
    EXPECT_EQ(text_of(member(*summary, "frames")), std::to_string(jpegs.size()));
    for (const auto& [stem, bytes] : jpegs) {
        SCOPED_TRACE(stem);
        const std::string name = stem + ".CR2";
        const bool sound = stem == "SOUND";
        EXPECT_EQ(unreadable[name], sound ? "false" : "true");
        EXPECT_EQ(reasons[name].find("unreadable"), std::string::npos) << reasons[name];
        // Delivered: the camera's own bytes only when they are sound, else the RAW's preview.
        EXPECT_EQ(from_raw.find("\"" + name + "\"") == std::string::npos, sound) << from_raw;
        const auto delivered = fixtures::read_bytes(delivery / (stem + ".JPG"));
        EXPECT_EQ(delivered == bytes, sound);
        EXPECT_FALSE(delivered.empty());
    }
}

}  // namespace
