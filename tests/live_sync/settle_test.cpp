// The settle machine driven by a fake disk and clock: what a save, a truncated write, a
// deletion, a cloud placeholder and a file that never rests each conclude, and when.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "image_io/fixtures.hpp"
#include "live_sync/settle.hpp"
#include "support/scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;
namespace fixtures = folio_harbor::image_io::fixtures;
using namespace folio_harbor::live_sync;

class FakeProbe final : public FileProbe {
public:
    std::map<fs::path, FileStamp> files;
    std::set<fs::path> dataless;
    std::set<fs::path> undecodable;
    mutable int decode_checks = 0;

    std::optional<FileStamp> stat(const fs::path& path) const override {
        const auto it = files.find(path);
        if (it == files.end()) return std::nullopt;
        return it->second;
    }
    bool is_dataless(const fs::path& path) const override { return dataless.contains(path); }
    bool decode_ok(const fs::path& path) const override {
        ++decode_checks;
        return !undecodable.contains(path);
    }
};

struct Seen {
    Millis at;
    OutcomeKind kind;
};

const fs::path kPhoto = "/shoot/a.jpg";
const FileStamp kOld{1000, 1'700'000'000, std::nullopt};
const FileStamp kNew{2000, 1'700'000'100, 5};

// Ticks every 50 ms from 0 to `end`; `step` runs before each tick to change the disk or
// send notifications.
template <class Step>
std::vector<Seen> run(SettleMachine& machine, FakeProbe& probe, Millis end, Step step) {
    std::vector<Seen> seen;
    for (Millis now = 0; now <= end; now += 50) {
        step(now);
        for (const SettleOutcome& outcome : machine.tick(now, probe)) seen.push_back({now, outcome.kind});
    }
    return seen;
}

struct Case {
    const char* name;
    // at 1000 ms: what the "editor" does
    bool changes_stamp = true;
    bool undecodable = false;
    bool deleted = false;
    bool comes_back_at_2000 = false;
    bool dataless = false;
    std::vector<std::pair<OutcomeKind, Millis>> expected;  // kind and the first tick it may come
};

TEST(SettleMachine, EachKindOfChangeEndsInItsOutcomeAtItsTime) {
    using K = OutcomeKind;
    const std::vector<Case> cases = {
        // Pending 150 ms after the notification, Ready 300 ms quiet plus 150 ms stable later.
        {"save", true, false, false, false, false, {{K::Pending, 1150}, {K::Ready, 1450}}},
        // An access leaves the stamp as the album knows it: nothing at all.
        {"access", false, false, false, false, false, {}},
        // Checked four times, 150, 300 and 600 ms apart: about 1.05 s after the first check.
        {"truncated", true, true, false, false, false, {{K::Pending, 1150}, {K::DecodeFailed, 2500}}},
        // 300 ms quiet, then 2 s absent.
        {"deleted", true, false, true, false, false, {{K::Missing, 3300}}},
        // Back before the 2 s: no Missing, the new file settles.
        {"deleted and back", true, false, true, true, false, {{K::Pending, 2150}, {K::Ready, 2450}}},
        {"placeholder", true, false, false, false, true, {{K::Pending, 1150}, {K::CloudPlaceholder, 1450}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SettleMachine machine;
        FakeProbe probe;
        probe.files[kPhoto] = kOld;
        machine.watch(kPhoto, kOld);
        if (c.undecodable) probe.undecodable.insert(kPhoto);
        if (c.dataless) probe.dataless.insert(kPhoto);
        const auto seen = run(machine, probe, 6000, [&](Millis now) {
            if (now == 1000) {
                if (c.deleted) {
                    probe.files.erase(kPhoto);
                } else if (c.changes_stamp) {
                    probe.files[kPhoto] = kNew;
                }
                machine.on_fs_event(kPhoto, now);
            }
            if (now == 2000 && c.comes_back_at_2000) probe.files[kPhoto] = kNew;
        });
        ASSERT_EQ(seen.size(), c.expected.size());
        for (std::size_t i = 0; i < seen.size(); ++i) {
            EXPECT_EQ(seen[i].kind, c.expected[i].first) << i;
            // Each comes on the first tick at or after its time.
            EXPECT_EQ(seen[i].at, c.expected[i].second) << i;
        }
        if (c.undecodable) EXPECT_EQ(probe.decode_checks, 4);
    }
}

TEST(SettleMachine, AReadyFileBecomesTheBaselineAndAPlaceholderKeepsTheOldOne) {
    SettleMachine machine;
    FakeProbe probe;
    probe.files[kPhoto] = kNew;
    probe.dataless.insert(kPhoto);
    machine.watch(kPhoto, kOld);
    machine.on_fs_event(kPhoto, 0);
    auto seen = run(machine, probe, 1000, [](Millis) {});
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].kind, OutcomeKind::CloudPlaceholder);
    // The download lands: the same stamp as the placeholder, but now it reads.
    probe.dataless.clear();
    machine.on_fs_event(kPhoto, 1000);
    std::vector<OutcomeKind> kinds;
    for (Millis now = 1000; now <= 2000; now += 50) {
        for (const auto& o : machine.tick(now, probe)) kinds.push_back(o.kind);
    }
    EXPECT_EQ(kinds, (std::vector{OutcomeKind::Pending, OutcomeKind::Ready}));
    // Another notification with the file as it now is gives nothing: the baseline moved.
    machine.on_fs_event(kPhoto, 3000);
    for (Millis now = 3000; now <= 4000; now += 50) EXPECT_TRUE(machine.tick(now, probe).empty());
}

TEST(SettleMachine, AFileThatNeverRestsIsGivenUpAfterThirtySeconds) {
    SettleMachine machine;
    FakeProbe probe;
    machine.watch(kPhoto, kOld);
    std::vector<Seen> seen;
    std::uint64_t size = 1;
    for (Millis now = 1000; now <= 31100; now += 50) {
        probe.files[kPhoto] = FileStamp{size++, 1, 0};
        machine.on_fs_event(kPhoto, now);
        for (const auto& o : machine.tick(now, probe)) seen.push_back({now, o.kind});
    }
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].kind, OutcomeKind::Pending);
    EXPECT_EQ(seen[1].kind, OutcomeKind::Unstable);
    EXPECT_EQ(seen[1].at, 31050u);  // the first tick more than 30 s after the first change
}

TEST(SettleMachine, ARescanPutsEveryFileInACycleAndOnlyChangedOnesConclude) {
    SettleMachine machine;
    FakeProbe probe;
    const fs::path b = "/shoot/b.jpg";
    const fs::path c = "/shoot/c.jpg";
    for (const auto& p : {kPhoto, b, c}) {
        probe.files[p] = kOld;
        machine.watch(p, kOld);
    }
    machine.watch("/elsewhere/x.jpg", std::nullopt);  // no stamp: gone, never Missing before 2 s
    probe.files[b] = kNew;
    machine.on_rescan(100);
    std::vector<SettleOutcome> seen;
    for (Millis now = 100; now <= 1500; now += 50) {
        for (auto& o : machine.tick(now, probe)) seen.push_back(o);
    }
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], (SettleOutcome{OutcomeKind::Pending, b}));
    EXPECT_EQ(seen[1], (SettleOutcome{OutcomeKind::Ready, b}));
    // Unwatched paths are ignored; a second watch without a stamp keeps the baseline.
    machine.unwatch(b);
    machine.watch(c, std::nullopt);
    EXPECT_TRUE(machine.entries().at(c).baseline.has_value());
    machine.on_fs_event(b, 2000);
    EXPECT_EQ(machine.size(), 3u);
}

TEST(Stamps, WholeSecondStampsEqualDiskStampsOfTheSameSecond) {
    EXPECT_TRUE(same_stamp({10, 5, std::nullopt}, {10, 5, 123}));
    EXPECT_TRUE(same_stamp({10, 5, 7}, {10, 5, 7}));
    EXPECT_FALSE(same_stamp({10, 5, 7}, {10, 5, 8}));
    EXPECT_FALSE(same_stamp({10, 5, std::nullopt}, {11, 5, std::nullopt}));
    EXPECT_EQ(elapsed(5, 10), 0u);
}

TEST(DecodeCheck, ReadsHeadersAndLooksForTheEndMarkers) {
    folio_harbor::test_support::ScratchDir dir;
    const auto image = fixtures::split(40, 30, {200, 10, 10, 255}, {10, 10, 200, 255});
    const fs::path good = dir.path() / "good.jpg";
    fixtures::write_jpeg(good, image);
    std::string bytes;
    {
        std::ifstream in(good, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const auto write = [&](const std::string& name, const std::string& content) {
        std::ofstream(dir.path() / name, std::ios::binary) << content;
        return dir.path() / name;
    };
    const fs::path png = dir.path() / "pic.PNG";
    fixtures::write_png(png, image);
    struct Row {
        fs::path path;
        bool ok;
    };
    const std::vector<Row> rows = {
        {good, true},
        // The marker inside the last 2048 bytes counts even when bytes follow it.
        {write("trailing.JPG", bytes + std::string(100, '\0')), true},
        {write("cut.jpg", bytes.substr(0, bytes.size() - 40)), false},
        {write("noise.jpg", std::string(500, 'x')), false},
        {png, true},
        {write("seven.png", std::string("\x89PNG\r\n\x1a", 7)), false},
        // A JPEG by content under another name is still checked by its header.
        {write("notes.txt", "plain text"), true},
        {dir.path() / "absent.jpg", false},
    };
    for (const Row& row : rows) EXPECT_EQ(decode_ok(row.path), row.ok) << row.path;
}

TEST(Volumes, NetworkFileSystemsAreNotLocalAndFailedQueriesAre) {
    const auto type = [](std::optional<std::int64_t> t) { return [t](const fs::path&) { return t; }; };
    EXPECT_TRUE(is_local_volume("/x", type(0xEF53)));        // ext4
    EXPECT_FALSE(is_local_volume("/x", type(0x6969)));       // NFS
    EXPECT_FALSE(is_local_volume("/x", type(0xFF534D42)));   // CIFS
    EXPECT_FALSE(is_local_volume("/x", type(0xFE534D42)));   // SMB2
    EXPECT_FALSE(is_local_volume("/x", type(0x65735546)));   // FUSE
    EXPECT_TRUE(is_local_volume("/x", type(std::nullopt)));  // the query failed
    EXPECT_TRUE(is_local_volume(fs::path(std::string("/a\0b", 4)), type(0x6969)));
    EXPECT_TRUE(is_local_volume(fs::temp_directory_path()));
}

}  // namespace
