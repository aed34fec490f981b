// The culling-data package: read from session files made here, built into parts whose numbers
// are bucketed and rounded, named only by keyed hashes, split by the limits, and stable.

#include <fstream>

#include <gtest/gtest.h>

#include "culling_session/decisions.hpp"
#include "culling_session/t1_package.hpp"
#include "json/parse.hpp"
#include "json/record.hpp"
#include "support/scratch_dir.hpp"

namespace folio_harbor::culling_session::t1_package {
namespace {

const std::string kSalt(64, '5');
const std::string kKey = "0123456789abcdef01234567";

// Size and modification time are the same for every frame made here, so the name alone has to tell
// their keys apart.
FrameSignals frame(const std::string& name, double seconds) {
    FrameSignals f;
    f.name = name;
    f.size = 1000;
    f.modified_ms = 5;
    f.has_raw = true;
    f.capture_time = seconds;
    f.width = 6000;
    f.height = 4000;
    f.source_long_edge = 6000;
    f.luma_mean = 120;
    return f;
}

// The log refers to frames by this key, while marks refer to them by file name.
std::string key_of(const FrameSignals& f) { return decisions::key_of(f.name, f.size, f.modified_ms); }

// A missing part or a text that is not JSON throws, which fails the test instead of reading on.
json::Value part(const std::vector<std::string>& parts, std::size_t n = 0) { return json::parse(parts.at(n)).value(); }

// The result points into `p`, so `p` must outlive it, and the index is not checked.
const json::Value& frame_at(const json::Value& p, std::size_t i) { return (*p.find("frames")->as_array())[i]; }

std::string text(const json::Value& v) { return json::write_compact(v); }

// rule_s keeps three significant digits, so 12345 becomes 12300. rule_w rounds and holds the
// result within 0 to 255. rule_r clamps to the limit and then rounds to the step: 0.333 / 0.02 is
// 16.65, so 17 steps give 0.34, and -5 with limit 4 gives -4. NaN has no result.
TEST(PackageRules, RoundingAndBuckets) {
    const std::pair<double, double> s_cases[] = {{12345, 12300}, {0.012345, 0.0123}, {100000, 100000}, {0, 0}};
    for (auto [in, out] : s_cases) EXPECT_DOUBLE_EQ(*rule_s(in), out) << in;
    EXPECT_EQ(rule_w(-3.2), 0u);
    EXPECT_EQ(rule_w(254.5), 255u);
    EXPECT_EQ(rule_w(300), 255u);
    EXPECT_DOUBLE_EQ(*rule_r(0.333, 1, 0.02), 0.34);
    EXPECT_DOUBLE_EQ(*rule_r(-5, 4, 0.05), -4.0);
    EXPECT_FALSE(rule_r(std::nan(""), 1, 0.02));

    Shoot shoot;
    shoot.key = kKey;
    // Three inputs, then their three expected labels. The values sit on the borders: ISO 400 is
    // the last of its bucket and 401 the first of the next. An edge of 0 counts as unknown and
    // must come out as null.
    const std::tuple<std::uint32_t, std::uint32_t, std::uint32_t, const char*, const char*, const char*> cases[] = {
        {400, 24, 2999, "≤400", "≤24", "<3000"},
        {401, 135, 7000, "401-1600", "86-135", "≥7000"},
        {6401, 136, 0, ">6400", ">135", ""},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        auto [iso, focal, edge, iso_b, focal_b, edge_b] = cases[i];
        // The index doubles as the capture time, because frames are written in time order and
        // frame i must match case i below.
        FrameSignals f = frame("f" + std::to_string(i), static_cast<double>(i));
        f.iso = iso;
        f.focal_35mm = focal;
        f.source_long_edge = edge;
        f.sharpest_tile = 250000;
        shoot.signals.push_back(f);
    }
    const auto p = part(build(shoot, kSalt, false));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& f = frame_at(p, i);
        EXPECT_EQ(*f.find("iso")->as_string(), std::get<3>(cases[i]));
        EXPECT_EQ(*f.find("focal")->as_string(), std::get<4>(cases[i]));
        if (*std::get<5>(cases[i]) == '\0')
            EXPECT_TRUE(f.find("edge")->is_null());
        else
            EXPECT_EQ(*f.find("edge")->as_string(), std::get<5>(cases[i]));
    }
    // The tile value of 250000 set above is cut to 100000.
    EXPECT_NE(text(frame_at(p, 0)).find(R"("sharpestTile":100000.0)"), std::string::npos);
}

// One shoot covers order, clamping, marks, events and secrecy together, so changing one input can
// shift several expected texts below.
TEST(PackageBuild, FramesTimesMarksEventsAndNothingIdentifying) {
    Shoot shoot;
    shoot.key = kKey;
    // Listed out of time order on purpose. The output follows the capture times 10, 100 and 100.5,
    // written as 0.0, 60.0 and 60.5: times start at the first frame, and the gap of 90 seconds
    // counts as 60.
    shoot.signals = {frame("IMG_0003_Ayse.CR3", 100.5), frame("IMG_0001_Ayse.CR3", 10), frame("IMG_0002.CR3", 100)};
    // Two more than the six faces a frame may carry in the package.
    shoot.signals[0].faces.resize(8);
    shoot.marks.reviewed = {"IMG_0001_Ayse.CR3"};
    // 900 seconds are 15 minutes, the lower border of the "15-29" bucket.
    shoot.marks.review_seconds = 900;
    // Marks are stored by file name, as the session saves them: rated, rejected, labelled.
    CullMark rated;
    rated.level = Level::keep;
    // Above the top of the scale; the package must show 5.
    rated.rating = 7;
    shoot.marks.marks["IMG_0001_Ayse.CR3"] = rated;
    CullMark rejected;
    rejected.level = Level::reject;
    shoot.marks.marks["IMG_0002.CR3"] = rejected;
    CullMark labelled;
    labelled.label = storage::culling::ColorLabel::Green;
    labelled.edit = true;
    shoot.marks.marks["IMG_0003_Ayse.CR3"] = labelled;
    // Second in the list but earliest in time, so this is frame 0 in the package.
    const std::string first = key_of(shoot.signals[1]);
    // The value 1000 is kept, while 1001 and -1 become null, as does the unknown view. The key of
    // f's matches no signal and becomes frame 3. The pick yields no event, yet its time counts:
    // the step back adds nothing, and the 100 ms from 500 to 600 turn 45.0 into 45.1.
    shoot.log = {
        {1000, "keep", std::nullopt, "loupe", first, false},
        {1000 + 120000, "rating", 1000, "grid", first, true},  // two minutes later: 45 s counted
        {500, "pick", 3, "grid", first, false},                // unknown action, earlier time
        {600, "rating", 1001, "elsewhere", "ffffffffffffffffffffffff", false},
        {601, "rating", -1, std::nullopt, first, false},
    };
    const auto parts = build(shoot, kSalt, false);
    ASSERT_EQ(parts.size(), 1u);
    const auto p = part(parts);
    EXPECT_EQ(*p.find("shoot")->as_string(), shoot_id(kSalt, kKey));
    // One reviewed frame out of four gives 0.25, since the frame known only from the log is
    // counted too.
    EXPECT_EQ(text(*p.find("summary")), R"({"frames":"<200","reviewedShare":0.25,"reviewMin":"15-29"})");
    const auto& frames = *p.find("frames")->as_array();
    ASSERT_EQ(frames.size(), 4u);  // three measured, one known only from the log
    EXPECT_EQ(text(*frames[0].find("t")), "0.0");
    EXPECT_EQ(text(*frames[1].find("t")), "60.0");
    EXPECT_EQ(text(*frames[2].find("t")), "60.5");
    EXPECT_EQ(*frames[0].find("id")->as_string(), frame_id(kSalt, kKey, first));
    EXPECT_EQ(text(*frames[0].find("mark")), R"({"level":"keep","rating":5,"label":null,"edit":null,"surplus":false})");
    EXPECT_EQ(text(*frames[1].find("mark")),
              R"({"level":"reject","rating":0,"label":null,"edit":null,"surplus":false})");
    EXPECT_EQ(text(*frames[2].find("mark")),
              R"({"level":null,"rating":0,"label":"green","edit":true,"surplus":false})");
    EXPECT_TRUE(frames[3].find("mark")->is_null());
    EXPECT_TRUE(*frames[0].find("seen")->as_bool());
    EXPECT_EQ(frames[2].find("faces")->as_array()->size(), 6u);
    EXPECT_TRUE(frames[3].find("engine")->is_null());
    EXPECT_TRUE(*frames[3].find("seen")->as_bool());
    EXPECT_EQ(text(*p.find("events")), R"([{"a":"keep","v":null,"t":0.0,"f":0,"view":"loupe","cand":false},)"
                                       R"({"a":"rating","v":1000,"t":45.0,"f":0,"view":"grid","cand":true},)"
                                       R"({"a":"rating","v":null,"t":45.1,"f":3,"view":null,"cand":false},)"
                                       R"({"a":"rating","v":null,"t":45.1,"f":0,"view":null,"cand":false}])");
    // Searches the raw text of the part, so a name, key or salt is found wherever it might have
    // slipped in.
    for (const char* secret : {"IMG_", "Ayse", ".CR3", kKey.c_str(), first.c_str(), kSalt.c_str()})
        EXPECT_EQ(parts[0].find(secret), std::string::npos) << secret;
}

// The lean profile describes a face by a size word and leaves out position and `lmp`; the full one
// gives rounded numbers instead of the word. The roll of -5 comes out as -4.0, the limit of its
// rule.
TEST(PackageBuild, ProfilesDecideTheFaceKeys) {
    Shoot shoot;
    shoot.key = kKey;
    shoot.signals = {frame("a.CR3", 1)};
    shoot.signals[0].faces.resize(1);
    shoot.signals[0].faces[0].rect = {0.333, 0.1, 0.05, 0.07};
    shoot.signals[0].faces[0].roll = -5;
    // `auto` copies the frame out of the temporary part; a reference would dangle after this line.
    const auto lean = frame_at(part(build(shoot, kSalt, false)), 0);
    const auto full = frame_at(part(build(shoot, kSalt, true)), 0);
    const auto& lean_face = (*lean.find("faces")->as_array())[0];
    const auto& full_face = (*full.find("faces")->as_array())[0];
    EXPECT_EQ(*lean_face.find("scale")->as_string(), "small");
    EXPECT_EQ(lean_face.find("x"), nullptr);
    EXPECT_EQ(lean_face.find("lmp"), nullptr);
    EXPECT_EQ(full_face.find("scale"), nullptr);
    EXPECT_EQ(text(*full_face.find("x")), "0.34");
    EXPECT_EQ(text(*full_face.find("roll")), "-4.0");
    ASSERT_NE(full_face.find("lmp"), nullptr);
}

TEST(PackageBuild, PartsFollowTheLimitsAndAreStable) {
    Shoot shoot;
    shoot.key = kKey;
    // One frame more than a part holds, so the second part has a single frame.
    for (int i = 0; i < 501; ++i) shoot.signals.push_back(frame(fmt::format("f{:04}.CR3", i), i * 0.5));
    const auto parts = build(shoot, kSalt, false);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(part(parts, 0).find("frames")->as_array()->size(), 500u);
    EXPECT_EQ(part(parts, 1).find("frames")->as_array()->size(), 1u);
    EXPECT_EQ(*part(parts, 1).find("parts")->as_u64(), 2u);
    // The same shoot and salt must give the same bytes and digest each time. Another salt has to
    // change both the digest and the shoot's id.
    EXPECT_EQ(build(shoot, kSalt, false), parts);
    EXPECT_EQ(digest(build(shoot, kSalt, false)), digest(parts));
    const auto salted = build(shoot, std::string(64, '6'), false);
    EXPECT_NE(digest(salted), digest(parts));
    EXPECT_NE(*part(salted).find("shoot")->as_string(), *part(parts).find("shoot")->as_string());

    // 4001 actions on one frame: 4000 events. 41 parts: nothing at all.
    Shoot busy;
    busy.key = kKey;
    busy.signals = {frame("a.CR3", 1)};
    for (int i = 0; i < 4001; ++i) busy.log.push_back({i, "zoom", std::nullopt, std::nullopt, key_of(busy.signals[0])});
    EXPECT_EQ(part(build(busy, kSalt, false)).find("events")->as_array()->size(), 4000u);
    Shoot huge;
    huge.key = kKey;
    // Each distinct key becomes a frame of its own even without signals: 20001 frames at 500 a
    // part need 41 parts, one over the limit.
    for (int i = 0; i < 40 * 500 + 1; ++i)
        huge.log.push_back({i, "keep", std::nullopt, std::nullopt, fmt::format("{:024x}", i)});
    EXPECT_TRUE(build(huge, kSalt, false).empty());
    // An empty shoot still yields one part, unlike the oversized one, which yields none.
    EXPECT_EQ(build(Shoot{}, kSalt, false).size(), 1u);
}

TEST(PackageRead, SessionFilesWithTornLinesAndAnOldSignalsVersion) {
    test_support::ScratchDir scratch;
    const auto base = scratch.path();
    SignalsFile old_signals;
    // Signals of this version must be ignored as a whole, while the log beside them is still read.
    old_signals.version = 6;
    old_signals.signals = {frame("a.CR3", 1)};
    // The unnamed streams are destroyed at the end of their statements, which flushes and closes
    // the files before Shoot::read opens them.
    std::ofstream(base / (kKey + ".signals.json")) << json::write_compact(json::to_value(old_signals));
    // Of these lines three survive: the object ending in CRLF, the array form and the one with an
    // unknown key. The empty line, the one without a frame and the last, cut off in the middle,
    // are skipped without losing the others.
    std::ofstream(base / (kKey + ".decisions.jsonl")) << R"({"atMs":5,"action":"keep","frame":"k1"})"
                                                         "\r\n"
                                                      << R"([6,"reject",null,"grid","k2",true])"
                                                         "\n"
                                                      << "\n"
                                                      << R"({"atMs":7,"action":"keep"})"
                                                         "\n"
                                                      << R"({"atMs":8,"action":"clear","frame":"k3","extra":[1]})"
                                                         "\n"
                                                      << R"({"atMs":9,"action":"ke)";
    const Shoot shoot = Shoot::read(base, kKey);
    EXPECT_TRUE(shoot.signals.empty());
    ASSERT_EQ(shoot.log.size(), 3u);
    EXPECT_EQ(shoot.log[1].frame, "k2");
    EXPECT_TRUE(shoot.log[1].candidate);
    // No marks file was written, so the settings hold their defaults.
    EXPECT_EQ(shoot.marks.settings.series_dist, 0.2);
    // The three keys from the log are enough to make three frames, although no signals were read.
    const auto p = part(build(shoot, kSalt, false));
    EXPECT_EQ(p.find("frames")->as_array()->size(), 3u);
}

}  // namespace
}  // namespace folio_harbor::culling_session::t1_package
