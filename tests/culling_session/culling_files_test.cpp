// The session files of a culling shoot: keys, the tolerant readers, the capture order, the
// decision log, the learned data and the recent list, on a scratch culling folder.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "culling_session/decisions.hpp"
#include "culling_session/files.hpp"
#include "culling_session/learned.hpp"
#include "culling_session/order.hpp"
#include "culling_session/recent.hpp"
#include "support/scratch_dir.hpp"
#include "text/utf8.hpp"

namespace {

namespace fs = std::filesystem;
namespace cw = folio_harbor::culling_session;
namespace json = folio_harbor::json;
using folio_harbor::test_support::ScratchDir;

// Exercises the code that keeps a culling session on disk, mostly by writing through one function,
// reading back through another and comparing the raw file text. Every test gets a fresh fixture
// whose constructor redirects the process-wide culling folder into its own scratch directory, so
// real sessions stay untouched and no test sees another's files. Because that redirection is
// shared state, two of these tests must not run at once in one process. The ordering and record
// tests work on frames built in memory, with capture times chosen so that each rule decides the
// result.
class CullingFiles : public ::testing::Test {
protected:
    CullingFiles() { cw::set_culling_dir_for_testing(scratch_ / "culling"); }
    // The destructor body runs before scratch_ is destroyed, so the override is gone before the
    // folder it points to is deleted.
    ~CullingFiles() override { cw::set_culling_dir_for_testing({}); }

    // A file that cannot be opened reads as an empty string, so a check that some text is absent
    // also passes for a missing file.
    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    // Replaces earlier content. The temporary stream closes at the end of its statement, so the
    // text is on disk before the next step reads it.
    static void put(const fs::path& path, std::string_view text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }

    ScratchDir scratch_;
};

TEST_F(CullingFiles, OneFolderHasOneKeyByAnyPathThatLeadsToIt) {
    const fs::path folder = scratch_ / "shoot";
    fs::create_directories(folder);
    fs::create_directory_symlink(folder, scratch_ / "link");
    // The trailing slash and the symbolic link must both resolve to the real folder before the key
    // is made, or one shoot would get several sessions.
    const std::string key = cw::session_key(folder.string());
    EXPECT_EQ(cw::session_key(folder.string() + "/"), key);
    EXPECT_EQ(cw::session_key((scratch_ / "link").string()), key);
    EXPECT_TRUE(cw::is_session_key(key));
    // A folder that does not exist is keyed by its text as typed.
    EXPECT_NE(cw::session_key(folder.string() + "/gone"), cw::session_key(folder.string() + "/gone/"));
    // A key is 24 lowercase hex digits. The third text has the right length but capitals, the
    // fourth has only 23 digits, and the last would lead out of the folder if it were used in a
    // file name.
    for (const char* bad : {"learned", "", "0123456789ABCDEF01234567", "0123456789abcdef0123456", "../x"})
        EXPECT_FALSE(cw::is_session_key(bad)) << bad;
}

TEST_F(CullingFiles, FramesWhoseNamesAreNotUtf8NeverShareAKey) {
    using folio_harbor::culling_engine::signals::CullFrame;
    // The frame's own name is "x" throughout, so any difference between keys comes from the file
    // names. A null argument leaves that side of the pair out.
    const auto key = [](const char* raw, const char* jpeg) {
        return cw::frame_name(CullFrame{"x", raw ? std::optional<fs::path>(fs::path("/shoot") / raw) : std::nullopt,
                                        jpeg ? std::optional<fs::path>(fs::path("/shoot") / jpeg) : std::nullopt});
    };
    // UTF-8 names are their own keys (so older sessions keep theirs), the RAW's first.
    EXPECT_EQ(key("IMG_0001.CR2", "IMG_0001.JPG"), "IMG_0001.CR2");
    EXPECT_EQ(key(nullptr, "img_0001.jpg"), "img_0001.jpg");
    EXPECT_EQ(key(nullptr, "Café.JPG"), "Café.JPG");
    // Names the lossy form would merge, and a name that spells one of those forms itself.
    const std::vector<std::string> keys{key(nullptr, "A\xff.JPG"), key(nullptr, "A\xfe.JPG"),
                                        key(nullptr, "A\xEF\xBF\xBD.JPG"),
                                        key(nullptr,
                                            "A\xEF\xBF\xBD"
                                            "ff.JPG"),
                                        key(nullptr, "A\xff\xff.JPG")};
    // The invalid byte becomes the replacement character followed by its hex digits, here "ff".
    // The literal is split because the letters after \xBD would otherwise be read as part of the
    // same escape.
    EXPECT_EQ(keys[0],
              "A\xEF\xBF\xBD"
              "ff.JPG");
    // The fourth name is valid UTF-8 and already spells the first one's key. It therefore cannot
    // be its own key, or two different photos would share one set of marks.
    for (std::size_t i = 0; i < keys.size(); ++i)
        for (std::size_t j = i + 1; j < keys.size(); ++j) EXPECT_NE(keys[i], keys[j]) << i << " and " << j;
    // The keys are stored in JSON, which has to be valid UTF-8.
    for (const std::string& k : keys) EXPECT_TRUE(folio_harbor::text::is_valid_utf8(k)) << k;
}

TEST_F(CullingFiles, MarksReadTolerantlyAndWriteTheirOwnForm) {
    const fs::path file = scratch_ / "m.json";
    put(file, R"({"marks":{}})");
    auto marks = cw::read_json<cw::MarksFile>(file);
    EXPECT_EQ(marks.settings, cw::CullSettings{});
    EXPECT_FALSE(marks.opened_ms);
    // A key given twice makes the whole file its default.
    put(file, R"({"marks":{"a.jpg":{"level":"keep"}},"marks":{}})");
    EXPECT_TRUE(cw::read_json<cw::MarksFile>(file).marks.empty());
    // Text after the closing brace spoils the whole file too: the mark in front of it is not kept.
    put(file, R"({"marks":{"a.jpg":{"level":"keep"}}} trailing)");
    EXPECT_TRUE(cw::read_json<cw::MarksFile>(file).marks.empty());

    struct Case {
        const char* in;
        const char* out;
    };
    // Level, rating and label are written even when unset. An edit of false is kept, since it
    // differs from an absent one, while a surplus of false is left out. The array form gives the
    // fields by position: level, rating, label, edit, surplus.
    for (const Case& c :
         {Case{R"({"level":"keep"})", R"({"level":"keep","rating":0,"label":null})"},
          Case{R"({"edit":false,"surplus":false})", R"({"level":null,"rating":0,"label":null,"edit":false})"},
          Case{R"(["reject",3,"red",null,true])", R"({"level":"reject","rating":3,"label":"red","surplus":true})"}}) {
        auto mark = json::read_from_text<cw::CullMark>(c.in);
        ASSERT_TRUE(mark) << c.in;
        EXPECT_EQ(json::write_compact(*mark), c.out);
    }
    // Tolerance ends at wrong values: a rating out of range, a null surplus and an unknown level
    // each make the mark unreadable instead of falling back to a default.
    for (const char* bad : {R"({"rating":300})", R"({"surplus":null})", R"({"level":"maybe"})"})
        EXPECT_FALSE(json::read_from_text<cw::CullMark>(bad)) << bad;
}

TEST_F(CullingFiles, WritesArePrivateAndAtomic) {
    const fs::path target = cw::session_file(std::string(24, 'a'), "marks.json");
    // The test creates no folder itself, so the modes checked below are those the session code
    // gave to the file and its folder.
    ASSERT_TRUE(cw::write_json(target, cw::MarksFile{}));
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // st_mode also holds the file type, so only the permission bits are compared.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(cw::culling_dir().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    // Nothing but the target is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(cw::culling_dir()), fs::directory_iterator()), 1);
}

struct OrderCase {
    const char* what;
    std::vector<std::string> names;
    // Runs parallel to names; an empty entry stands for a frame whose capture time cannot be read.
    std::vector<std::optional<double>> times;  // per name, the capture-time reader's answer
    std::vector<std::string> expected;
};

TEST_F(CullingFiles, NumberingOrderFollowsTheCountersAndTheGroupsStarts) {
    // In the first case the counters jump from 2 to 9997, so the order starts at 9997, timed 10,
    // and not at 0001, timed 20. In the second the gaps are equal and 0001 has no time, so 0002
    // leads and 0001 moves to the end. In the third the group of img_0001 and IMG_0002 starts at
    // 8, after DSC at 3. In the last only nine digits count as the counter, so 12345 and 99999 are
    // the prefixes of two groups.
    const std::vector<OrderCase> cases = {
        {"a counter that ran over starts at its largest gap",
         {"DSC_0001.NEF", "DSC_0002.NEF", "DSC_9997.NEF", "DSC_9998.NEF", "DSC_9999.NEF"},
         {20, 21, 10, 11, 12},
         {"DSC_9997.NEF", "DSC_9998.NEF", "DSC_9999.NEF", "DSC_0001.NEF", "DSC_0002.NEF"}},
        {"the second candidate wins when it is earlier",
         {"A_0001.JPG", "A_0002.JPG", "A_0003.JPG", "A_0004.JPG", "A_0005.JPG"},
         {std::nullopt, 5, 6, 7, 8},
         {"A_0002.JPG", "A_0003.JPG", "A_0004.JPG", "A_0005.JPG", "A_0001.JPG"}},
        {"letter case joins groups; groups by start time, untimed last in key order",
         {"zz_0001.jpg", "IMG_0002.JPG", "img_0001.jpg", "DSC_0001.JPG", "aa_0001.jpg"},
         {std::nullopt, 9, 8, 3, std::nullopt},
         {"DSC_0001.JPG", "img_0001.jpg", "IMG_0002.JPG", "aa_0001.jpg", "zz_0001.jpg"}},
        {"digits past nine stay in the prefix",
         {"12345000000001.jpg", "99999000000002.jpg"},
         {2, 1},
         {"99999000000002.jpg", "12345000000001.jpg"}},
    };
    for (const OrderCase& c : cases) {
        std::vector<cw::CullFrame> frames;
        std::vector<cw::FrameIdentity> ids;
        for (const std::string& name : c.names) {
            frames.push_back(cw::CullFrame{name, std::nullopt, fs::path("/x") / name});
            // The two numbers are the same for every frame, so only names and times can decide the
            // order.
            ids.push_back(cw::FrameIdentity{name, 1, 1});
        }
        int reads = 0;
        const auto reader = [&](const cw::CullFrame& f) -> std::optional<double> {
            ++reads;
            // Finds the time by name, so the names within one case must be unique.
            for (std::size_t i = 0; i < c.names.size(); ++i)
                if (c.names[i] == f.name) return c.times[i];
            return std::nullopt;
        };
        const auto order = cw::order::numbering_order(frames, ids, reader);
        std::vector<std::string> got;
        // The order comes back as indices into the input, which are turned into names for a
        // readable comparison.
        for (const std::size_t i : order) got.push_back(c.names[i]);
        EXPECT_EQ(got, c.expected) << c.what;
        // Finding the starts may ask for at most two capture times per frame; five names allow ten
        // reads.
        EXPECT_LE(reads, 2 * static_cast<int>(c.names.size())) << c.what;
    }
}

TEST_F(CullingFiles, OneFrameWithoutATimeSwitchesToTheNumbering) {
    std::vector<cw::CullFrame> frames;
    std::vector<cw::FrameIdentity> ids;
    std::vector<std::optional<cw::FrameSignals>> signals;
    for (const char* name : {"b_0002.jpg", "b_0001.jpg", "a_0003.jpg"}) {
        frames.push_back(cw::CullFrame{name, std::nullopt, fs::path(name)});
        ids.push_back(cw::FrameIdentity{name, 1, 1});
        cw::FrameSignals s;
        s.name = name;
        s.capture_time = name[0] == 'a' ? 1.0 : 5.0;
        signals.push_back(s);
    }
    // With a reader that never knows a time, the numbering has only prefixes and counters to go
    // by.
    const auto none = [](const cw::CullFrame&) -> std::optional<double> { return std::nullopt; };
    auto timed = cw::order::capture_order(frames, ids, signals, none);
    // Equal times are ordered by name.
    EXPECT_EQ(timed.identities[0].name, "a_0003.jpg");
    EXPECT_EQ(timed.identities[1].name, "b_0001.jpg");
    // One missing time is enough to give up time order for the whole list, not just for this
    // frame.
    signals[0]->capture_time.reset();
    auto numbered = cw::order::capture_order(frames, ids, signals, none);
    EXPECT_EQ(numbered.identities[0].name, "a_0003.jpg");
    EXPECT_EQ(numbered.identities[1].name, "b_0001.jpg");
    EXPECT_EQ(numbered.identities[2].name, "b_0002.jpg");
    // The signals must be moved along with the identities: b_0002.jpg was at index 0 and is now at
    // index 2 in both lists.
    EXPECT_EQ(numbered.signals[2]->name, "b_0002.jpg");
}

// The size stays at its default; the test below computes its expected keys from these same fields.
cw::FrameSignals measured(std::string name, double time, std::int64_t mtime = 0) {
    cw::FrameSignals s;
    s.name = std::move(name);
    s.capture_time = time;
    s.modified_ms = mtime;
    return s;
}

TEST_F(CullingFiles, DecisionRecordsCarryKeysNeighboursAndSeries) {
    // Pins the key for a fixed input. Keys already written to a log would no longer match if the
    // way they are made changed.
    EXPECT_EQ(cw::decisions::key_of("a", 0, 0), "86e0468dc33cc743d7c1447b");
    // The sign of the modification time has to enter the key, as times before 1970 are negative.
    EXPECT_NE(cw::decisions::key_of("a", 0, -1), cw::decisions::key_of("a", 0, 1));
    // By time, then name, the order is a, b, c, which differs from the list. So b.jpg has a before
    // it and c after it, and its series lists b before c.
    const std::vector<cw::FrameSignals> frames = {measured("c.jpg", 3), measured("a.jpg", 1), measured("b.jpg", 1)};
    std::vector<cw::decisions::Verdict> verdicts(3);
    verdicts[0].series = 7;
    verdicts[2].series = 7;
    const std::vector<std::vector<cw::decisions::Hint>> hints(3);
    std::vector<cw::decisions::DecisionEvent> events(1);
    events[0].at_ms = 5;
    events[0].action = "keep";
    // One frame of each kind: b.jpg is measured, nowhere.jpg is unknown and gets no record, and
    // late.jpg is known only through the key map passed below. That makes two lines from three
    // frames.
    events[0].frames = {{"b.jpg", true}, {"nowhere.jpg", false}, {"late.jpg", false}};
    const auto lines =
        cw::decisions::records(events, frames, verdicts, hints, cw::CullSettings{}, {{"late.jpg", "0123"}});
    ASSERT_EQ(lines.size(), 2u);
    auto record = json::read_from_text<json::Value>(lines[0]);
    ASSERT_TRUE(record);
    const auto key = [&](const cw::FrameSignals& s) { return cw::decisions::key_of(s.name, s.size, s.modified_ms); };
    const json::Object& o = *record->as_object();
    EXPECT_EQ(json::write_compact(*o.find("neighbours")), "[\"" + key(frames[1]) + "\",\"" + key(frames[0]) + "\"]");
    EXPECT_EQ(json::write_compact(*o.find("series")->as_object()->find("members")),
              "[\"" + key(frames[2]) + "\",\"" + key(frames[0]) + "\"]");
    EXPECT_EQ(json::write_compact(*o.find("candidate")), "true");
    EXPECT_NE(lines[1].find(R"("frame":"0123","candidate":false)"), std::string::npos);
    // A frame without measurements is still recorded under its given key, with null wherever
    // signals would be needed.
    EXPECT_NE(lines[1].find(R"("engine":null,"faces":null,"series":null,"neighbours":[null,null])"), std::string::npos);

    const fs::path log = cw::culling_dir() / "k.decisions.jsonl";
    // Appending nothing succeeds and must not leave an empty log behind.
    ASSERT_TRUE(cw::decisions::append(log, {}));
    EXPECT_FALSE(fs::exists(log));
    ASSERT_TRUE(cw::decisions::append(log, lines));
    ASSERT_TRUE(cw::decisions::append(log, lines));
    // Appending adds to the end without looking for duplicates, and each record ends with a
    // newline so that the next one starts on its own line.
    EXPECT_EQ(read(log), lines[0] + "\n" + lines[1] + "\n" + lines[0] + "\n" + lines[1] + "\n");
    // Neither file may be caught by the deletion: the first has no key in front of its name, the
    // second belongs to a keyed session but is no decision log.
    put(cw::culling_dir() / "decisions.jsonl", "x");
    put(cw::culling_dir() / "k.marks.json", "x");
    ASSERT_TRUE(cw::decisions::forget_all(cw::culling_dir()));
    EXPECT_FALSE(fs::exists(log));
    EXPECT_TRUE(fs::exists(cw::culling_dir() / "decisions.jsonl"));
    EXPECT_TRUE(fs::exists(cw::culling_dir() / "k.marks.json"));
    // A folder that does not exist has nothing to forget, which counts as success.
    EXPECT_TRUE(cw::decisions::forget_all(scratch_ / "missing"));
}

TEST_F(CullingFiles, LearnedDataSumsOtherShootsAndNeverDropsAnUnreadableFile) {
    namespace ln = cw::learned;
    const fs::path path = ln::learned_path();
    const std::string a(24, 'a'), b(24, 'b'), c(24, 'c'), d(24, 'd');
    ASSERT_TRUE(ln::record_shoot(path, a, {1, -1, 0}, {}));
    ASSERT_TRUE(ln::record_shoot(path, b, {1, -1, 0}, {}));
    ASSERT_TRUE(ln::record_shoot(path, c, {1, -1, 1}, {ln::Example{{0.5f}, true}}));
    const auto file = ln::read_learned(path);
    // The three shoots add up to 3, -3 and 1, but the sum is held to two steps either way, giving
    // 2, -2 and 1. Leaving out shoot c below gives 2, -2 and 0.
    EXPECT_EQ(ln::learned_elsewhere(file, std::nullopt), (ln::Learned{2, -2, 1}));
    EXPECT_EQ(ln::learned_elsewhere(file, c), (ln::Learned{2, -2, 0}));
    EXPECT_TRUE(ln::examples_elsewhere(file, c).empty());
    // Shoot d has no entry of its own, so nothing is left out and it gets the example of c.
    EXPECT_EQ(ln::examples_elsewhere(file, d).size(), 1u);

    // The same entry again writes nothing.
    const auto before = fs::last_write_time(path);
    const std::string text = read(path);
    ASSERT_TRUE(ln::record_shoot(path, c, {1, -1, 1}, {ln::Example{{0.5f}, true}}));
    EXPECT_EQ(read(path), text);
    EXPECT_EQ(fs::last_write_time(path), before);
    // Zero steps and no examples remove the entry.
    ASSERT_TRUE(ln::record_shoot(path, c, {}, {}));
    EXPECT_EQ(read(path).find(c), std::string::npos);
    // The examples section goes with its last entry instead of staying behind empty.
    EXPECT_EQ(read(path).find("examples"), std::string::npos);

    // A damaged or foreign file reads as empty but is never overwritten as if it were.
    for (const char* damaged : {R"({"version":2,"votes":{}})", R"({"version":1,"votes":{"x":{"blur":1}}})", "{"}) {
        put(path, damaged);
        EXPECT_EQ(ln::learned_elsewhere(ln::read_learned(path), std::nullopt), ln::Learned{}) << damaged;
        // The refusal has to be reported: rewriting from the empty reading would wipe out what the
        // other shoots had taught.
        EXPECT_FALSE(ln::record_shoot(path, d, {1, 0, 0}, {})) << damaged;
        EXPECT_EQ(read(path), damaged);
    }
}

TEST_F(CullingFiles, RecentListKeepsTwelveCutsCountsAndDeletesOnlyTheShootsFiles) {
    namespace rc = cw::recent;
    const fs::path path = rc::recent_path();
    for (int i = 0; i < 13; ++i) {
        // The thirteen keys end in 0 to c. The newest comes first and twelve are kept, so c leads
        // and the one ending in 0 drops out.
        const std::string key = std::string(23, '0') + "0123456789abcdef"[i];
        rc::RecentCounts counts;
        counts.frames = 100;
        // 120 reviewed frames of 100 is more than the shoot holds; the listing below cuts it to
        // 100.
        counts.review = std::make_pair(std::uint64_t{120}, 3.5);
        ASSERT_TRUE(rc::record_at(path, key, (scratch_ / "gone").string(), counts, true));
    }
    auto list = rc::read(path);
    ASSERT_EQ(list.size(), 12u);
    EXPECT_EQ(list.front().key.back(), 'c');
    const auto listed = rc::list_at(path);
    EXPECT_EQ(listed.front().reviewed, 100u);
    // The folder was never created, so the entry stays listed but is marked as unavailable.
    EXPECT_FALSE(listed.front().available);
    EXPECT_FALSE(listed.front().cover);

    // A shoot that is not listed is not added by a save.
    ASSERT_TRUE(rc::record_at(path, std::string(24, 'f'), "/x", {}, false));
    EXPECT_EQ(rc::read(path).size(), 12u);
    // A missing required key makes the whole list unreadable.
    const std::string text = read(path);
    put(path,
        R"({"version":1,"sessions":[{"key":"k","folder":"/","folderName":"","measured":0,"reviewed":0,"reviewSeconds":0,"openedMs":0}]})");
    EXPECT_TRUE(rc::read(path).empty());
    put(path, text);

    const std::string key(24, 'e');
    for (const char* name : {".signals.json", ".marks.json", ".cover.jpg"}) put(cw::culling_dir() / (key + name), "x");
    put(cw::culling_dir() / (std::string(24, 'd') + ".marks.json"), "x");
    // Works from the files named after the key; this shoot was never entered in the recent list.
    ASSERT_TRUE(rc::delete_files(cw::culling_dir(), key));
    EXPECT_FALSE(fs::exists(cw::culling_dir() / (key + ".marks.json")));
    EXPECT_TRUE(fs::exists(cw::culling_dir() / (std::string(24, 'd') + ".marks.json")));
    EXPECT_TRUE(fs::exists(path));
    // Keys of another form remove nothing (not "recent.json", not every dot-file).
    for (const char* bad : {"recent", "", "learned"}) ASSERT_TRUE(rc::delete_files(cw::culling_dir(), bad));
    EXPECT_TRUE(fs::exists(path));
    // An empty key used as a plain prefix would match this name, so its survival covers that case.
    EXPECT_TRUE(fs::exists(cw::culling_dir() / (std::string(24, 'd') + ".marks.json")));
}

}  // namespace
