// The two sides of a sidecar through corvane-invoke: the cull output writes the rating and
// label into it (cull_write_output) and the library's folder scan reads them back
// (start_folder_scan). Both resolve the XMP basic namespace by its URI alone, so a prefix
// bound to a near miss of it is someone else's property, and the scan reads every file
// right however many scans run and whatever spellings share a folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "culling_engine/support/mini_tiff.hpp"
#include "image_io/fixtures.hpp"
#include "json/value.hpp"
#include "json/write.hpp"
#include "support/invoke.hpp"
#include "support/json_lines.hpp"

namespace {

namespace fs = std::filesystem;
namespace json = folio_harbor::json;
namespace fixtures = folio_harbor::image_io::fixtures;
namespace ct = folio_harbor::culling_engine::test;
using folio_harbor::test_support::InvokeHome, folio_harbor::test_support::member, folio_harbor::test_support::text_of;

constexpr std::string_view kXmpNs = "http://ns.adobe.com/xap/1.0/";
constexpr std::string_view kRdfNs = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";

// Namespace URIs that only look like the XMP basic one.
const std::vector<std::string> kNearMisses{
    "http://ns.adobe.com/xap/1.0",   "https://ns.adobe.com/xap/1.0/", "http://NS.ADOBE.COM/xap/1.0/",
    "http://ns.adobe.com/xap/1.0/ ", "http://ns.adobe.com/xap/1.0/#", "http://ns.adobe.com/xmp/1.0/",
    " http://ns.adobe.com/xap/1.0/", "http://ns.adobe.com/xap/1.0//", "http://ns.adobe.com/XAP/1.0/",
    "http://ns.adobe.com/xap/1.1/",
};

std::string packet(const std::string& description) {
    return fmt::format(R"(<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="{}">{}</rdf:RDF></x:xmpmeta>)",
                       kRdfNs, description);
}

class SidecarReaders : public ::testing::Test {
protected:
    std::vector<json::Value> script(const std::string& text) {
        return folio_harbor::test_support::run_script(home_, text);
    }

    // A pair of a RAW and its camera JPEG with a sidecar beside them.
    static void pair(const fs::path& folder, const std::string& stem, const std::string& sidecar) {
        fs::create_directories(folder);
        ct::write_file(folder / (stem + ".NEF"), ct::camera_raw(ct::Shot{}, {160, 120}, {{640, 480}}));
        ct::write_file(folder / (stem + ".JPG"), ct::camera_jpeg(ct::Shot{}, 640, 480));
        std::ofstream(folder / (stem + ".xmp")) << sidecar;
    }

    // What `scans` folder scans read of each photo, as compact JSON by file name ("null" for
    // nothing); every scan
    // must read every photo alike (a test failure names the scan that did not).
    std::map<std::string, std::string> scanned(const fs::path& folder, int scans) {
        std::string text;
        for (int i = 0; i < scans; ++i)
            text += fmt::format(R"(--follow start_folder_scan {{"folderPath":"{}","onEvent":"__CHANNEL__:1"}})",
                                folder.string()) +
                    "\n";
        std::vector<std::map<std::string, std::string>> reads;
        for (const json::Value& line : script(text)) {
            const json::Value* message = member(line, "message");
            if (message == nullptr) continue;
            const std::string event = text_of(member(*message, "event"));
            if (event == "\"started\"") reads.emplace_back();
            if (event != "\"batchProcessed\"" || reads.empty()) continue;
            for (const json::Value& asset : *member(*message, "batchAssets")->as_array()) {
                const json::Value* xmp = member(asset, "xmp");
                reads.back()[*member(asset, "fileName")->as_string()] = xmp ? text_of(xmp) : "null";
            }
        }
        EXPECT_EQ(reads.size(), std::size_t(scans)) << folder;
        if (reads.empty()) return {};
        for (std::size_t i = 1; i < reads.size(); ++i) EXPECT_EQ(reads[i], reads[0]) << folder << ", scan " << i + 1;
        return reads[0];
    }

    // Rating 4 and green written into the sidecar of every frame of the folder.
    void rate(const fs::path& folder) {
        const auto opened = script(fmt::format(R"(cull_open_folder {{"folder":"{}"}})", folder.string()) + "\n");
        ASSERT_EQ(opened.size(), 1u);
        std::string frames;
        for (const auto& f : *member(*member(opened[0], "ok"), "frames")->as_array())
            frames += fmt::format(R"({}{{"index":{},"metadata":true,"rating":4,"label":"green"}})",
                                  frames.empty() ? "" : ",", *member(f, "index")->as_i64());
        const auto out =
            script(fmt::format(R"(cull_open_folder {{"folder":"{}"}})", folder.string()) + "\n" +
                   fmt::format(R"(cull_write_output {{"request":{{"frames":[{}],"xmp":true,"finderTags":false,)"
                               R"("record":null}},"onProgress":"__CHANNEL__:1"}})",
                               frames) +
                   "\n");
        ASSERT_FALSE(out.empty());
        const json::Value* report = member(out.back(), "ok");
        ASSERT_TRUE(report) << text_of(&out.back());
        EXPECT_EQ(text_of(member(*report, "failed")), "[]") << folder;
    }

    InvokeHome home_;
};

constexpr int kScans = 20;
constexpr std::string_view kNothing = "null";
constexpr std::string_view kFourGreen = R"({"rating":4,"label":"green"})";

// A sidecar whose xmp prefix is bound to a near miss of the namespace holds someone else's
// Rating and Label: the scan reads none of them, the output writes the real ones beside
// them, and every scan reads those, each form in a folder of its own and all in one.
TEST_F(SidecarReaders, ANearMissOfTheNamespaceIsAnotherPropertyToTheEditorAndTheScan) {
    const fs::path all = home_.root() / "all";
    std::vector<fs::path> folders;
    for (std::size_t i = 0; i < kNearMisses.size(); ++i) {
        const std::string sidecar = packet(fmt::format(
            R"(<rdf:Description rdf:about="" xmlns:xmp="{}" xmp:Rating="1" xmp:Label="Red"/>)", kNearMisses[i]));
        folders.push_back(home_.root() / fmt::format("form{}", i));
        pair(folders.back(), "P", sidecar);
        pair(all, fmt::format("F{}", i), sidecar);
    }
    folders.push_back(all);
    for (const fs::path& folder : folders) {
        SCOPED_TRACE(folder.filename().string());
        for (const auto& [name, read] : scanned(folder, 1)) EXPECT_EQ(read, kNothing) << name;
        rate(folder);
        const auto reads = scanned(folder, kScans);
        EXPECT_EQ(reads.size(), folder == all ? kNearMisses.size() : 1u);
        for (const auto& [name, read] : reads) EXPECT_EQ(read, kFourGreen) << name;
    }
    // The near-miss properties are still there, untouched, beside the real ones.
    std::ifstream in(home_.root() / "form0" / "P.xmp");
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    EXPECT_NE(text.find(R"(xmp:Rating="1" xmp:Label="Red")"), std::string::npos) << text;
}

// Sidecars of two ordinary tools side by side (the xmp prefix, xap bound to the same
// namespace, and elements under a default namespace), all rated 4 and green: every one of
// twenty scans reads every photo so.
TEST_F(SidecarReaders, EveryScanReadsEveryOrdinarySpellingRight) {
    const fs::path folder = home_.root() / "spellings";
    fs::create_directories(folder);
    const std::vector<std::pair<std::string, std::string>> sidecars{
        {"A", packet(fmt::format(R"(<rdf:Description rdf:about="" xmlns:xmp="{}" xmp:Rating="4" xmp:Label="Green"/>)",
                                 kXmpNs))},
        {"B", packet(fmt::format(R"(<rdf:Description rdf:about="" xmlns:xap="{}" xap:Rating="4" xap:Label="Green"/>)",
                                 kXmpNs))},
        {"C", packet(fmt::format(R"(<rdf:Description rdf:about=""><Rating xmlns="{0}">4</Rating>)"
                                 R"(<Label xmlns="{0}">Green</Label></rdf:Description>)",
                                 kXmpNs))},
    };
    for (const auto& [stem, sidecar] : sidecars) {
        fixtures::write_jpeg(folder / (stem + ".jpg"), fixtures::split(40, 30, {200, 30, 30}, {30, 30, 200}), {}, 80);
        std::ofstream(folder / (stem + ".xmp")) << sidecar;
    }
    const auto reads = scanned(folder, kScans);
    ASSERT_EQ(reads.size(), sidecars.size());
    for (const auto& [name, read] : reads) EXPECT_EQ(read, kFourGreen) << name;
}

}  // namespace
