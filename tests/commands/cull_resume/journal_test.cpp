// The measuring journal's file: what a reader takes from whole, torn, damaged and foreign
// journals, a writer reopening a journal left by a killed run, and a full disk.

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "culling_session/journal.hpp"
#include "platform/fs/faulty_file_system.hpp"
#include "support/scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;
namespace journal = folio_harbor::culling_session::journal;
using folio_harbor::culling_engine::signals::FaceSignals;
using folio_harbor::culling_engine::signals::FrameSignals;
using folio_harbor::test_support::ScratchDir;

// The version each write and read below goes by. The JSON text used as a foreign journal also says
// 7, so it can be refused only for its form, not for its number.
constexpr std::uint32_t kVersion = 7;

FrameSignals frame(int i) {
    FrameSignals s;
    s.name = "IMG_" + std::to_string(i) + ".JPG";
    s.size = 1000 + std::uint64_t(i);
    s.modified_ms = 5;
    s.width = 1616;
    s.height = 1077;
    s.luma_mean = 100.5 + i;
    if (i % 2 == 1) {
        FaceSignals f;
        f.rect = {0.1, 0.2, 0.3, 0.3};
        f.eye_left = 0.25;
        s.faces.push_back(f);
    }
    if (i == 3) s.error = "decode-jpeg";
    return s;
}

std::string bytes_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::vector<std::string> names(const journal::Contents& c) {
    std::vector<std::string> out;
    for (const auto& s : c.signals) out.push_back(s.name);
    return out;
}

// `path` is built from `scratch`, so the directory has to stay declared first.
struct Journal : ::testing::Test {
    ScratchDir scratch;
    fs::path path = scratch.path() / "k.signals.journal";

    // A journal of frames 0..n-1, synced.
    void written(int n) {
        auto w = journal::Writer::open(path, kVersion);
        ASSERT_TRUE(w) << w.error();
        for (int i = 0; i < n; ++i) ASSERT_TRUE(w->append(frame(i)));
        ASSERT_TRUE(w->sync());
    }
};

TEST_F(Journal, RecordsComeBackAsWrittenInTheirOrder) {
    written(5);
    const auto c = journal::read(path, kVersion);
    ASSERT_TRUE(c);
    ASSERT_EQ(c->signals.size(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(c->signals[std::size_t(i)], frame(i));
    EXPECT_FALSE(c->damaged);
    EXPECT_EQ(c->valid_bytes, fs::file_size(path));
    // A missing file gives no contents at all, which differs from a journal without records.
    EXPECT_FALSE(journal::read(scratch.path() / "none", kVersion));
}

TEST_F(Journal, DamageEndsTheJournalAtTheLastGoodRecord) {
    written(4);
    const std::string whole = bytes_of(path);
    const std::size_t last = journal::parse(whole, kVersion)->valid_bytes;
    // The size of the first three records: a fourth begins there.
    std::string three;
    {
        ScratchDir other;
        auto w = journal::Writer::open(other.path() / "j", kVersion);
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(w->append(frame(i)));
        // Read while the writer is open and before any sync: an appended record must already be
        // visible to another reader of the file.
        three = bytes_of(other.path() / "j");
    }
    // Equal frames give equal bytes, so three.size() is also the offset at which the fourth record
    // starts in `whole`. The cases below cut and change the file relative to it.
    ASSERT_EQ(whole.substr(0, three.size()), three);
    struct Case {
        const char* what;
        std::string bytes;
    };
    std::string flipped = whole;
    // One bit changes and every length still fits, so only a look at the payload itself can find
    // this damage.
    flipped[three.size() + 20] ^= 0x20;  // inside the fourth payload
    std::string long_length = whole;
    long_length[three.size() + 3] = '\x7f';  // a length past any record
    const std::vector<Case> cases = {
        {"torn in the fourth record's head", whole.substr(0, three.size() + 5)},
        {"torn in the fourth record's payload", whole.substr(0, last - 3)},
        {"a byte of the fourth payload changed", flipped},
        {"a length beyond the file", long_length},
        {"zeros after the third record", three + std::string(64, '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto got = journal::parse(c.bytes, kVersion);
        ASSERT_TRUE(got);
        EXPECT_EQ(names(*got), (std::vector<std::string>{"IMG_0.JPG", "IMG_1.JPG", "IMG_2.JPG"}));
        EXPECT_TRUE(got->damaged);
        // valid_bytes must stop exactly where the third record ends, not at the point inside the
        // fourth where reading failed.
        EXPECT_EQ(got->valid_bytes, three.size());
    }
}

TEST_F(Journal, AForeignOrOtherVersionJournalIsIgnored) {
    written(2);
    const std::string whole = bytes_of(path);
    EXPECT_FALSE(journal::parse(whole, kVersion + 1));
    EXPECT_FALSE(journal::parse("{\"version\":7,\"signals\":[]}", kVersion));
    EXPECT_FALSE(journal::parse("", kVersion));
    write(path, "not a journal at all");
    EXPECT_FALSE(journal::read(path, kVersion));
    // A writer starts it afresh.
    auto w = journal::Writer::open(path, kVersion);
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->append(frame(9)));
    EXPECT_EQ(names(*journal::read(path, kVersion)), (std::vector<std::string>{"IMG_9.JPG"}));
}

TEST_F(Journal, AReopenedJournalKeepsItsGoodRecordsAndDropsATornEnd) {
    written(3);
    const std::string whole = bytes_of(path);
    // The explicit 11 (four length bytes and the seven of "garbage") is needed because a plain
    // literal would end at its first zero byte. The length claims 0x40, 64 bytes, and fewer
    // follow.
    write(path, whole + std::string("\x40\x00\x00\x00garbage", 11));  // a record cut by a kill
    {
        auto w = journal::Writer::open(path, kVersion);
        ASSERT_TRUE(w);
        ASSERT_TRUE(w->append(frame(3)));
        ASSERT_TRUE(w->sync());
    }
    const auto c = journal::read(path, kVersion);
    ASSERT_TRUE(c);
    // Had the torn bytes stayed in place, IMG_3 would lie behind them and a reader would stop
    // before it.
    EXPECT_EQ(names(*c), (std::vector<std::string>{"IMG_0.JPG", "IMG_1.JPG", "IMG_2.JPG", "IMG_3.JPG"}));
    EXPECT_FALSE(c->damaged);
}

TEST_F(Journal, AFullDiskIsAnErrorAndKeepsWhatWasWritten) {
    written(2);
    folio_harbor::platform::fs::test_support::FaultyFileSystem files;
    files.failure = std::make_error_code(std::errc::no_space_on_device);
    auto w = journal::Writer::open(path, kVersion, files);
    ASSERT_TRUE(w);
    // The calls made so far have the indexes 0 to size() - 1, so size() names the one that comes
    // next.
    files.fail_at = files.calls.size();  // the next write
    const auto appended = w->append(frame(2));
    ASSERT_FALSE(appended);
    EXPECT_NE(appended.error().find("No space left on device"), std::string::npos) << appended.error();
    // This read does not go through `files`, so it shows what is really on the disk: the two old
    // records and nothing usable of the third.
    EXPECT_EQ(names(*journal::read(path, kVersion)), (std::vector<std::string>{"IMG_0.JPG", "IMG_1.JPG"}));

    // The same writer goes on after its failed append once the disk takes writes again; it need
    // not be reopened.
    files.fail_at.reset();
    ASSERT_TRUE(w->append(frame(2)));
    files.fail_at = files.calls.size();  // the sync
    EXPECT_FALSE(w->sync());
    journal::remove(path);
    EXPECT_FALSE(fs::exists(path));
}

}  // namespace
