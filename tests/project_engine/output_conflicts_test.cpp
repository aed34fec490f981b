// Output-name conflicts: plain names, which names exist, and choosing a fresh subfolder.

#include <gtest/gtest.h>

#include "path_guard/path_guard.hpp"
#include "project_engine/output_conflicts.hpp"
#include "support/scratch_dir.hpp"
#include "text/utf8.hpp"

namespace folio_harbor::project_engine::output_conflicts {
namespace {

namespace fs = std::filesystem;

// An output folder as the commands check it.
path_guard::GuardedPath folder(const std::string& path) {
    auto checked = path_guard::ensure_allowed_directory(path);
    EXPECT_TRUE(checked) << path << ": " << checked.error().message();
    return std::move(*checked);
}

TEST(OutputConflictsTest, PlainNames) {
    const std::vector<std::pair<std::string, std::string>> bad = {
        {"", R"("")"},
        {".", R"(".")"},
        {"..", R"("..")"},
        {"a/b", R"("a/b")"},
        {"a\\b", R"("a\\b")"},
        {std::string("a\0b", 3), R"("a\0b")"},
        {"a/\"b\"\t", R"("a/\"b\"\t")"},
    };
    for (const auto& [name, quoted] : bad) {
        auto checked = plain_name(name);
        ASSERT_FALSE(checked) << name;
        EXPECT_EQ(checked.error(), (OutputError{OutputError::Kind::BadName, quoted}));
    }
    EXPECT_TRUE(plain_name("album_spread_01.jpg"));
    EXPECT_TRUE(plain_name("..hidden"));
}

TEST(OutputConflictsTest, ExistingNamesKeepOrderAndDuplicatesAndCountLinks) {
    test_support::ScratchDir s;
    s.file("out/album_spread_01.jpg");
    s.link("out/dangling.jpg", s.path("nowhere"));
    const std::vector<std::string> names = {"album_spread_02.jpg", "album_spread_01.jpg", "dangling.jpg",
                                            "album_spread_01.jpg"};
    auto found = existing_names(folder(s.path("out")), names);
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, (std::vector<std::string>{"album_spread_01.jpg", "dangling.jpg", "album_spread_01.jpg"}));

    auto missing_folder = existing_names(folder(s.path("not-yet")), names);
    ASSERT_TRUE(missing_folder);
    EXPECT_TRUE(missing_folder->empty());

    const std::vector<std::string> with_bad = {"album_spread_01.jpg", "../x"};
    EXPECT_FALSE(existing_names(folder(s.path("out")), with_bad));
}

TEST(OutputConflictsTest, SubfolderChoice) {
    test_support::ScratchDir s;
    const std::string out = s.folder("out");
    const std::vector<std::string> names = {"a.jpg", "b.jpg"};

    auto created = prepare_subfolder(folder(out), "my-album", names);
    ASSERT_TRUE(created);
    EXPECT_EQ(*created, s.path("out/my-album"));
    EXPECT_TRUE(fs::is_directory(*created));

    // An existing folder without the names is reused as it is.
    s.file("out/my-album/other.txt");
    EXPECT_EQ(prepare_subfolder(folder(out), "my-album", names), s.path("out/my-album"));

    // A folder holding a name, then a file in the way: base-2, then base-3.
    s.file("out/my-album/b.jpg");
    s.file("out/my-album-2");
    EXPECT_EQ(prepare_subfolder(folder(out), "my-album", names), s.path("out/my-album-3"));

    // A missing output folder is made with its parents.
    EXPECT_EQ(prepare_subfolder(folder(s.path("new/deeper")), "x", names), s.path("new/deeper/x"));

    auto bad = prepare_subfolder(folder(out), "..", names);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), (OutputError{OutputError::Kind::BadName, R"("..")"}));
}

TEST(OutputConflictsTest, NoFreeSubfolderAfter999Candidates) {
    test_support::ScratchDir s;
    const std::string out = s.folder("out");
    s.file("out/full");
    for (int n = 2; n <= kMaxSubfolderCandidates; ++n) s.file("out/full-" + std::to_string(n));
    const std::vector<std::string> names = {"a.jpg"};
    auto refused = prepare_subfolder(folder(out), "full", names);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), (OutputError{OutputError::Kind::NoFreeSubfolder, {}}));
    EXPECT_FALSE(fs::exists(s.path("out/full-1000")));
}

// A long name of several-byte characters: every candidate fits one folder entry, is cut on a
// character boundary and shares one base with the others.
TEST(OutputConflictsTest, ALongBaseIsFittedOnACharacterBoundary) {
    test_support::ScratchDir s;
    const std::string out = s.folder("out");
    std::string base;
    for (int i = 0; i < 90; ++i) base += "\u00e9\u20ac";  // 5 bytes each, 450 in all
    const std::vector<std::string> names = {"a.jpg"};
    auto first = prepare_subfolder(folder(out), base, names);
    ASSERT_TRUE(first) << first.error().code() << ": " << first.error().detail;
    const std::string first_name = fs::path(*first).filename().string();
    EXPECT_TRUE(fs::is_directory(*first));
    EXPECT_TRUE(text::is_valid_utf8(first_name));
    EXPECT_TRUE(base.starts_with(first_name));
    EXPECT_LE(first_name.size() + 4, 255u);
    EXPECT_GT(first_name.size() + 4, 250u);

    s.file("out/" + first_name + "/a.jpg");
    auto second = prepare_subfolder(folder(out), base, names);
    ASSERT_TRUE(second);
    EXPECT_EQ(fs::path(*second).filename().string(), first_name + "-2");
    EXPECT_TRUE(fs::is_directory(*second));
}

// The output folder is swapped for a link to another folder after the check: the names are
// looked up and the subfolder made in the folder that was checked.
TEST(OutputConflictsTest, WorkStaysInTheCheckedFolderAfterASwap) {
    test_support::ScratchDir s;
    s.file("out/a.jpg");
    s.folder("other");
    const std::vector<std::string> names = {"a.jpg"};
    auto checked = folder(s.path("out"));
    auto missing = folder(s.path("out/new"));
    fs::rename(s.path("out"), s.path("out-moved"));
    fs::create_symlink(s.path("other"), s.path("out"));

    EXPECT_EQ(existing_names(checked, names), names);
    EXPECT_EQ(prepare_subfolder(checked, "album", names), s.path("out/album"));
    EXPECT_TRUE(fs::is_directory(s.path("out-moved/album")));
    EXPECT_EQ(prepare_subfolder(missing, "album", names), s.path("out/new/album"));
    EXPECT_TRUE(fs::is_directory(s.path("out-moved/new/album")));
    EXPECT_TRUE(fs::is_empty(s.path("other")));
}

}  // namespace
}  // namespace folio_harbor::project_engine::output_conflicts
