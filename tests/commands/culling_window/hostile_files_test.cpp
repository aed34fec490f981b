// The culling commands through corvane-invoke against what an attacker or an accident leaves
// on disk: links and FIFOs among the session's files, frame names that are not UTF-8, long
// names, sidecars of unusual form and output folders swapped during a run.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "image_io/fixtures.hpp"
#include "json/value.hpp"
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

    InvokeHome home_;
    fs::path shoot_ = home_.root() / "shoot";
};

// A link or a FIFO at the journal's name is not the journal: the linked file is left as it
// was, nothing waits on the FIFO, and the run measures every frame to its signals file.
TEST_F(HostileFiles, TheJournalIsNeverALinkOrAFifo) {
    // More frames than a pipe's buffer holds records of.
    frames(24);
    const std::string k = key();
    ASSERT_FALSE(k.empty());
    const fs::path journal = session_file(k, "signals.journal");
    const fs::path victim = home_.root() / "victim.txt";
    for (const std::string kind : {"link", "fifo"}) {
        SCOPED_TRACE(kind);
        fs::remove(session_file(k, "signals.json"));
        fs::remove(journal);
        std::ofstream(victim) << "keep me";
        if (kind == "link")
            fs::create_symlink(victim, journal);
        else
            ASSERT_EQ(::mkfifo(journal.c_str(), 0600), 0);
        const auto out = script(open() + analyze());
        ASSERT_GE(out.size(), 2u);
        EXPECT_NE(text_of(&out.back()).find("\"ok\""), std::string::npos) << text_of(&out.back());
        EXPECT_TRUE(read(victim) == "keep me") << "the linked file was written to";
        EXPECT_TRUE(fs::is_regular_file(session_file(k, "signals.json")));
        const auto again = script(open());
        ASSERT_EQ(again.size(), 1u);
        EXPECT_EQ(text_of(member(*member(again[0], "ok"), "measured")), "24") << text_of(&again[0]);
    }
}

}  // namespace
