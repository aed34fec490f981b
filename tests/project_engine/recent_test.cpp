// The recent-projects store: merging cards, the cap of 20, newest-first listing, titles
// and damaged files.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <fmt/format.h>

#include "json/record.hpp"
#include "project_engine/recent.hpp"
#include "support/files.hpp"
#include "support/scratch_dir.hpp"

namespace folio_harbor::project_engine::recent {
namespace {

using folio_harbor::test_support::read_text;
using folio_harbor::test_support::write_text;

namespace fs = std::filesystem;

// An add whose path is already stored replaces that entry instead of adding a second one. The card
// values are merged field by field: a value the new card gives wins, and one it leaves empty keeps
// what was stored.
TEST(RecentProjectsTest, AddingAgainMovesTheEntryFirstAndMergesTheCard) {
    test_support::ScratchDir s;
    const RecentProjectsStore store(s.path("config"));
    ASSERT_TRUE(store.add_with_card("/p/a.albumproj", "A", RecentProjectCard{12, "album-asset://t/1", 300, 200}));
    ASSERT_TRUE(store.add_with_card("/p/b.albumproj", "B", {}));
    // B was added last and stands first, so index 1 is A with the time of its first add.
    const std::string first_time = store.read_all()[1].last_opened_iso;
    // Zero is a given value here, not an absent one: the spread count goes from 12 to 0 and the
    // height from 200 to 250, while the cover and the width of 300 survive.
    ASSERT_TRUE(store.add_with_card("/p/a.albumproj", "A2", RecentProjectCard{0, std::nullopt, std::nullopt, 250}));

    const auto entries = store.read_all();
    ASSERT_EQ(entries.size(), 2U);
    EXPECT_EQ(entries[0].path, "/p/a.albumproj");
    EXPECT_EQ(entries[0].title, "A2");
    EXPECT_EQ(entries[0].spread_count, 0U);
    EXPECT_EQ(entries[0].cover_url, "album-asset://t/1");
    EXPECT_EQ(entries[0].page_width_mm, 300U);
    EXPECT_EQ(entries[0].page_height_mm, 250U);
    // The times compare as text, and equality is allowed because both adds can fall on the same
    // clock reading.
    EXPECT_GE(entries[0].last_opened_iso, first_time);
    // Absent card values are left out of the file, never written as null.
    EXPECT_EQ(json::write_compact(entries[1]).find("null"), std::string::npos);
    EXPECT_EQ(json::write_compact(entries[1]).find("spreadCount"), std::string::npos);
}

TEST(RecentProjectsTest, TitlesAndPaths) {
    test_support::ScratchDir s;
    // The second argument supplies the title for a path that gives no usable name of its own.
    const RecentProjectsStore store(s.path("config"), [] { return std::string("Unbenanntes Album"); });
    ASSERT_TRUE(store.add_with_card("/p/Wedding Day.albumproj", "   ", {}));
    // The extension starts at the last dot, so "..albumproj" leaves "." as the title, while the
    // bare ".." of the next add falls back to the callback.
    ASSERT_TRUE(store.add_with_card("/p/..albumproj", "", {}));
    ASSERT_TRUE(store.add_with_card("/p/..", "", {}));
    // This path differs from the first one by a capital letter alone and still gets its own entry,
    // which makes four. The title is stored without its outer spaces.
    ASSERT_TRUE(store.add_with_card("/P/Wedding Day.albumproj", " Kept ", {}));
    auto blank = store.add_with_card(" \t", "x", {});
    ASSERT_FALSE(blank);
    EXPECT_EQ(blank.error().message(), "invalid path: recent project path cannot be empty");

    const auto entries = store.read_all();
    ASSERT_EQ(entries.size(), 4U);
    EXPECT_EQ(entries[0].title, "Kept");
    EXPECT_EQ(entries[1].title, "Unbenanntes Album");
    EXPECT_EQ(entries[2].title, ".");
    EXPECT_EQ(entries[3].title, "Wedding Day");
}

TEST(RecentProjectsTest, TheListHoldsTwentyNewestFirst) {
    test_support::ScratchDir s;
    const RecentProjectsStore store(s.path("config"));
    // A hand-written file of 25 entries, oldest first.
    std::vector<RecentProject> entries;
    // Entry 0 is dated January 1 and entry 24 January 25. The padded day keeps text order equal to
    // date order.
    for (int i = 0; i < 25; ++i) {
        entries.push_back(RecentProject{fmt::format("/p/{:02}.albumproj", i),
                                        "t",
                                        fmt::format("2026-01-{:02}T00:00:00+00:00", i + 1),
                                        {},
                                        {},
                                        {},
                                        {}});
    }
    // The write does not cut the list: the listing below reaches entry 24, and the later add still
    // finds entry 00.
    ASSERT_TRUE(store.write_all(entries));
    const auto listed = store.list();
    ASSERT_EQ(listed.size(), 20U);
    // The listing sorts by time before it cuts, so of 25 entries the five oldest, 00 to 04, fall
    // out.
    EXPECT_EQ(listed.front().path, "/p/24.albumproj");
    EXPECT_EQ(listed.back().path, "/p/05.albumproj");

    // Adding keeps the first 19 of the file, in file order, after the new entry.
    ASSERT_TRUE(store.add_with_card("/p/new.albumproj", "n", {}));
    // The add cuts by position, not by time: one new entry plus 00 to 18 makes 20, and the newer
    // 19 to 24 are lost.
    const auto after = store.read_all();
    ASSERT_EQ(after.size(), 20U);
    EXPECT_EQ(after[0].path, "/p/new.albumproj");
    EXPECT_EQ(after[1].path, "/p/00.albumproj");
    EXPECT_EQ(after[19].path, "/p/18.albumproj");
}

TEST(RecentProjectsTest, DamagedFilesListAsEmpty) {
    test_support::ScratchDir s;
    const RecentProjectsStore store(s.path("config"));
    // One bad entry empties the whole list. The cases are text that is no JSON, an object in place
    // of the array, a missing time, a repeated key, a negative count and a second value after the
    // array.
    const std::vector<std::string> damaged = {
        "not json",
        R"({"path":"/a","title":"t","lastOpenedIso":"x"})",
        R"([{"path":"/a","title":"t"}])",
        R"([{"path":"/a","path":"/b","title":"t","lastOpenedIso":"x"}])",
        R"([{"path":"/a","title":"t","lastOpenedIso":"x","spreadCount":-1}])",
        R"([] [])",
    };
    for (const std::string& text : damaged) {
        write_text(store.file(), text);
        EXPECT_TRUE(store.list().empty()) << text;
    }
    // A null in an optional field reads as absent and an unknown key is ignored, so this entry is
    // kept.
    write_text(store.file(), R"([{"path":"/a","title":"t","lastOpenedIso":"x","coverUrl":null,"other":1}])");
    ASSERT_EQ(store.list().size(), 1U);
    EXPECT_FALSE(store.list()[0].cover_url);

    // Removing from a missing file writes an empty list.
    fs::remove(store.file());
    ASSERT_TRUE(store.remove("/a"));
    EXPECT_EQ(read_text(store.file()), "[]");
}

}  // namespace
}  // namespace folio_harbor::project_engine::recent
