// corvane-cull decide, hints and learn-fit from a shell, on a hand-built shoot.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "culling_engine/frame_builder.hpp"
#include "culling_engine/learn.hpp"
#include "json/parse.hpp"
#include "json/record.hpp"
#include "platform/fs/atomic_write.hpp"
#include "support/process.hpp"
#include "support/scratch_dir.hpp"

namespace folio_harbor::culling_engine {
namespace {

using test::Face;
using test::Frame;

const std::string kTool = std::string(CORVANE_BINARY_DIR) + "/bin/corvane-cull";

// Runs corvane-cull with ARGS and standard input from the file; its parsed answer.
json::Value cull(const std::vector<std::string>& args, const std::filesystem::path& input) {
    // Single quotes carry the JSON arguments, with their own double quotes and braces, through the
    // shell unchanged. An argument or path must therefore hold no single quote itself.
    std::string command = "'" + kTool + "'";
    for (const auto& a : args) command += " '" + a + "'";
    command += " < '" + input.string() + "'";
    const auto out = test_support::run_process("/bin/sh", {"-c", command}, {"LC_ALL=C"});
    // ASSERT macros return void and cannot stand in a function that returns a value, so a failure
    // here is recorded and the run goes on. Output that does not parse comes back as a null value.
    EXPECT_EQ(out.exit_status, 0) << out.out << out.err;
    auto value = json::parse(out.out);
    EXPECT_TRUE(value.has_value()) << out.out;
    return value.value_or(json::Value());
}

// The order matters: verdicts and hints come back by position, so adding or moving a frame shifts
// the expected rows and the indexes into the hints below. The four 02 frames form one series, as
// do the 05 and 06 twins and the two 08 frames; the others stand alone.
std::vector<signals::FrameSignals> hand_built_shoot() {
    const Face closed = Face().eyes(0.05);
    return {
        Frame("01_error", 0).error("read-preview"),
        Frame("02_blur_small", 30).print(0).long_edge(2000).face(Face().sharp(0.04)),
        Frame("02_sharp_a", 31).print(0).face(Face()),
        Frame("02_sharp_b", 32).print(0).face(Face()),
        Frame("02_blur_full", 33).print(0).face(Face().sharp(0.04)),
        Frame("03_faceless", 100).print(5),
        Frame("04_turned_away", 200).print(10).face(Face(closed).pose(0.7)),
        Frame("05_closed_twin", 300).print(15).face(closed),
        Frame("06_open_twin", 301).print(15.05).face(Face()),
        Frame("07_closed_alone", 400).print(20).face(closed),
        Frame("08_b", 500).print(25).face(Face()),
        Frame("08_a", 500).print(25).face(Face()),
        Frame("09_soft", 600).print(30).face(Face().sharp(0.07)),
        Frame("10_half", 700).print(35).face(Face().close_up_eyes(0.07, 0.07)),
    };
}

// "level:reasons series/rank" of each verdict.
std::vector<std::string> summary(const json::Value& verdicts) {
    // The reasons are joined by commas. With none, the colon is followed directly by the blank, as
    // in "keep: 1/0". The value must be an array of verdicts, since the optionals are dereferenced
    // unchecked.
    std::vector<std::string> out;
    for (const auto& v : *verdicts.as_array()) {
        std::string line = std::string(*v["level"].as_str()) + ":";
        bool first = true;
        for (const auto& r : *v["reasons"].as_array()) {
            line += (first ? "" : ",") + std::string(*r.as_str());
            first = false;
        }
        line += " " + std::to_string(*v["series"].as_u64()) + "/" + std::to_string(*v["rank"].as_u64());
        out.push_back(line);
    }
    return out;
}

TEST(CorvaneCullDecide, AHandBuiltShootUnderEachPreset) {
    test_support::ScratchDir dir;
    const auto shoot = dir / "shoot.json";
    ASSERT_TRUE(platform::fs::atomic_write_bytes(shoot, json::write_compact(hand_built_shoot())));
    // These twelve rows are the same under all presets. The two blurred 02 frames have equal face
    // sharpness, yet the one with a long edge of 2000 is put up for review while the other is
    // rejected. Closed eyes are rejected beside an open twin but reviewed when alone. The 08
    // frames tie on everything but the name, so 08_a gets rank 0 although it is listed second.
    const std::vector<std::string> common = {"review:unreadable 0/0",
                                             "review:blur 1/2",
                                             "keep: 1/0",
                                             "keep: 1/1",
                                             "reject:blur 1/3",
                                             "keep: 2/0",
                                             "review:eyesClosedContext 3/0",
                                             "reject:eyesClosed 4/1",
                                             "keep: 4/0",
                                             "review:eyesClosed 5/0",
                                             "keep: 6/1",
                                             "keep: 6/0"};
    // Appends the verdicts of 09_soft and 10_half, the two frames whose outcome depends on the
    // preset. Each is alone in its series, hence rank 0 in series 7 and 8.
    auto expected = [&](const char* soft, const char* half) {
        auto rows = common;
        rows.push_back(std::string(soft) + " 7/0");
        rows.push_back(std::string(half) + " 8/0");
        return rows;
    };
    // The preset is itself JSON, so a plain name keeps its double quotes inside the argument.
    EXPECT_EQ(summary(cull({"decide", "\"strict\"", "0.2"}, shoot)), expected("review:blur", "review:eyesHalfClosed"));
    EXPECT_EQ(summary(cull({"decide", "\"balanced\"", "0.2"}, shoot)),
              expected("keep:softFace", "review:eyesHalfClosed"));
    EXPECT_EQ(summary(cull({"decide", "{\"lenient\":null}", "0.2"}, shoot)), expected("keep:softFace", "keep:"));
    // Learned steps: eyes +2 relaxes the half-closed bound of balanced to that of lenient.
    EXPECT_EQ(summary(cull({"decide", "\"balanced\"", "0.2", R"({"blur":0,"eyes":2,"exposure":0})"}, shoot)),
              expected("keep:softFace", "keep:"));

    // A blink beside the open-eyed twin; looking down alone.
    const json::Value hints = cull({"hints", "\"balanced\"", "0.2"}, shoot);
    // Index 7 is 05_closed_twin, 9 is 07_closed_alone and 8 is 06_open_twin. The comparison is on
    // compact text, so key order and spacing count.
    EXPECT_EQ(json::write_compact(hints[7]), R"([{"face":0,"kind":"blink"}])");
    EXPECT_EQ(json::write_compact(hints[9]), R"([{"face":0,"kind":"eyesDown"}])");
    EXPECT_EQ(json::write_compact(hints[8]), "[]");
}

TEST(CorvaneCullDecide, LearnFitNeedsTwentyExamplesOfEachClass) {
    test_support::ScratchDir dir;
    // The counts go into the file name, so the calls below do not overwrite each other in the
    // shared directory. Rejected examples have ones in three of the eight features and kept ones
    // are all zero, which keeps the classes apart.
    auto examples_file = [&](std::size_t rejected, std::size_t kept) {
        std::vector<learn::Example> examples;
        for (std::size_t i = 0; i < rejected; ++i) examples.push_back({{1, 0, 0, 0, 0, 1, 1, 0}, true});
        for (std::size_t i = 0; i < kept; ++i) examples.push_back({{}, false});
        const auto file = dir / ("examples-" + std::to_string(rejected) + "-" + std::to_string(kept) + ".json");
        EXPECT_TRUE(platform::fs::atomic_write_bytes(file, json::write_compact(examples)));
        return file;
    };
    // 219 examples are still too few when one class has 19, whichever class it is. The answer is
    // then null, not an error exit, because cull expects status 0.
    EXPECT_TRUE(cull({"learn-fit", "\"balanced\"", "0.2"}, examples_file(19, 200)).is_null());
    EXPECT_TRUE(cull({"learn-fit", "\"balanced\"", "0.2"}, examples_file(200, 19)).is_null());
    const json::Value model = cull({"learn-fit", "\"balanced\"", "0.2"}, examples_file(20, 20));
    // Stops here if the fit gave null, as the next line dereferences the weights array. Just the
    // shape is checked, one weight for each of the eight features plus a bias, not the fitted
    // numbers.
    ASSERT_TRUE(model.is_object());
    EXPECT_EQ(model["weights"].as_array()->size(), 8u);
    EXPECT_TRUE(model["bias"].is_number());
}

}  // namespace
}  // namespace folio_harbor::culling_engine
