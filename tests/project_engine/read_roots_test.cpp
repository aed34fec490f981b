// Granted folders: grant rules and subsumption, the protected table, resolution, project ids
// and the per-project files.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "path_guard/path_facts.hpp"
#include "project_engine/pending_read_roots.hpp"
#include "project_engine/read_roots.hpp"
#include "support/files.hpp"
#include "support/scratch_dir.hpp"

namespace folio_harbor::project_engine::read_roots {
namespace {

using folio_harbor::test_support::read_text;

namespace fs = std::filesystem;

// Gives each test a scratch tree with its own home and application folders, so that rules
// depending on them can be tried without touching the real ones. The tests work at three levels:
// ReadRoots in memory, the free functions on paths and ids, and ReadRootStore on disk.
class ReadRootsTest : public ::testing::Test {
protected:
    // The members are already built when this body runs, so the scratch folder can be used here.
    // The folders are really created, because grants and resolution look at the disk.
    ReadRootsTest() {
        folders.data = s.folder("app/data");
        folders.caches = s.folder("app/caches");
        folders.config = s.folder("app/config");
        folders.home = s.folder("home");
    }

    // Keeps the order in which the roots are held, so comparing its result checks the sorting as
    // well as the content.
    std::vector<std::string> texts(const ReadRoots& roots) const {
        std::vector<std::string> out;
        for (const auto& root : roots.roots()) out.push_back(root.string());
        return out;
    }

    test_support::ScratchDir s;
    AccessFolders folders;
};

TEST_F(ReadRootsTest, AWiderGrantReplacesTheFoldersUnderIt) {
    ReadRoots roots(folders);
    const std::string day1 = s.folder("Shoots/Day1");
    const std::string day2 = s.folder("Shoots/Day2");
    const std::string day3 = s.folder("Shoots/Day3");
    const std::string other = s.folder("ShootsB");
    // Granted out of order on purpose: Day2 goes in before Day1, yet the list comes back sorted by
    // path.
    ASSERT_TRUE(roots.grant(day2));
    ASSERT_TRUE(roots.grant(day1));
    ASSERT_TRUE(roots.grant(other));
    EXPECT_EQ(texts(roots), (std::vector<std::string>{day1, day2, other}));

    // Day1 and Day2 lie under the new root and are dropped. ShootsB stays, since it shares only
    // the first letters of the name and not the folder.
    auto wide = roots.grant(s.path("Shoots"));
    ASSERT_TRUE(wide);
    EXPECT_EQ(texts(roots), (std::vector<std::string>{s.path("Shoots"), other}));

    // A folder under an existing root is granted without being stored: the caller gets back the
    // folder it asked for, and the list stays as it was.
    auto covered = roots.grant(day3);
    ASSERT_TRUE(covered);
    EXPECT_EQ(covered->string(), day3);
    EXPECT_EQ(texts(roots), (std::vector<std::string>{s.path("Shoots"), other}));
}

// Each row is one path with its expected answer. Success and storing are separate columns because
// a grant can succeed and leave the list empty.
TEST_F(ReadRootsTest, GrantRules) {
    s.file("Shoot/a.jpg");
    s.link("ShootLink", s.path("Shoot"));
    // A pipe exists but is neither a folder nor an ordinary file whose folder could be taken
    // instead, so it is refused in the same way as a path that is gone.
    s.fifo("pipe");
    s.folder("home/Pictures");
    s.folder("home/.config/app");
    s.folder("app/caches/thumbnails");

    struct Row {
        std::string path;
        // Empty means that the grant must succeed, and only then are the next field and the stored
        // flag compared.
        std::optional<RootError::Kind> error;
        std::string granted;  // the folder granted, when no error
        // False in a successful row only for the thumbnails folder: it lies in the application's
        // own caches, which can be read without a grant, so there is nothing to keep.
        bool stored;
    };
    // A ".." in the path gives NotAbsolute although the path starts at the root and the folder
    // exists. A file stands for the folder it lies in, and a link for the folder it leads to.
    const std::vector<Row> rows = {
        {s.path("Shoot/a.jpg"), std::nullopt, s.path("Shoot"), true},
        {s.path("ShootLink"), std::nullopt, s.path("Shoot"), true},
        {s.path("gone"), RootError::Kind::NotAFolder, {}, false},
        {s.path("pipe"), RootError::Kind::NotAFolder, {}, false},
        {"relative/folder", RootError::Kind::NotAbsolute, {}, false},
        {"", RootError::Kind::NotAbsolute, {}, false},
        {s.path("Shoot/../Shoot"), RootError::Kind::NotAbsolute, {}, false},
        {s.path("home"), RootError::Kind::Protected, {}, false},
        {s.path("home/.config/app"), RootError::Kind::Protected, {}, false},
        {s.path("home/Pictures"), std::nullopt, s.path("home/Pictures"), true},
        {s.path("app/caches/thumbnails"), std::nullopt, s.path("app/caches/thumbnails"), false},
        {"/tmp", RootError::Kind::Protected, {}, false},
    };
    for (const Row& row : rows) {
        // New for every row, so that a root granted by one row cannot cover the path of the next
        // and change whether it is stored.
        ReadRoots roots(folders);
        auto granted = roots.grant(row.path);
        if (row.error) {
            ASSERT_FALSE(granted) << row.path;
            EXPECT_EQ(granted.error().kind(), *row.error) << row.path;
            EXPECT_TRUE(roots.empty()) << row.path;
        } else {
            ASSERT_TRUE(granted) << row.path << ": " << granted.error().message();
            EXPECT_EQ(granted->string(), row.granted) << row.path;
            EXPECT_EQ(roots.roots().size(), row.stored ? 1U : 0U) << row.path;
        }
    }
}

// The table mixes two kinds of rule. Some folders are refused only themselves, so /media is
// protected and /media/card is not; others are refused with all that lies below, such as
// /var/lib/x. Under home a dot folder at the first level is protected, while Pictures/.hidden is
// not.
TEST_F(ReadRootsTest, ProtectedTable) {
    const std::vector<std::pair<std::string, bool>> rows = {
        {"/", true},
        {"/home", true},
        {"/media", true},
        {"/mnt", true},
        {"/run", true},
        {"/run/media", true},
        {"/var", true},
        {"/opt", true},
        {"/srv", true},
        {"/tmp", true},
        {"/usr/share", true},
        {"/etc/ssl", true},
        {"/var/lib/x", true},
        {"/var/log", true},
        {"/var/cache/apt", true},
        {"/proc/1", true},
        {"/root/Pictures", true},
        {"/boot", true},
        {"/dev/shm", true},
        {"/lib", true},
        {"/tmp/shoot", false},
        {"/media/card", false},
        {"/mnt/card/DCIM", false},
        {"/srv/photos", false},
        {"/opt/shoots", false},
        {"/home/someone-else", false},
        {"/var/tmp/shoot", false},
        {s.path("home"), true},
        {s.path("home/.ssh"), true},
        {s.path("home/.local/share/x"), true},
        {s.path("home/Pictures"), false},
        {s.path("home/Pictures/.hidden"), false},
    };
    // Several of these paths, such as home/.ssh, are never created here, so the answer must not
    // depend on the folder being there.
    for (const auto& [path, expected] : rows) EXPECT_EQ(is_protected_root(path, folders), expected) << path;
}

TEST_F(ReadRootsTest, Resolve) {
    ReadRoots roots(folders);
    const std::string photo = s.file("Shoot/day/a.jpg");
    s.link("ShootLink", s.path("Shoot"));
    s.file("ShootAB/b.jpg");
    s.file("Other/c.jpg");
    const std::string thumbnail = s.file("app/caches/thumbnails/t.jpg");
    ASSERT_TRUE(roots.grant(s.path("Shoot")));
    // A folder whose name begins with the root's name is not under it.
    ASSERT_TRUE(fs::create_directory(s.path("Sho")));

    // A readable photo comes back with its real path. The next line asks through the link and
    // expects the path under Shoot, not the one that was passed in.
    EXPECT_EQ(roots.resolve(photo), ResolveOutcome(Readable{photo}));
    EXPECT_EQ(roots.resolve(s.path("ShootLink/day/a.jpg")), ResolveOutcome(Readable{photo}));
    EXPECT_EQ(roots.resolve(s.path("Shoot/day/deleted.jpg")), ResolveOutcome(MissingUnderRoot{}));
    // Two folder levels are missing here, not just the file. The nearest part that exists still
    // lies under the root, so the photo counts as missing and not as refused.
    EXPECT_EQ(roots.resolve(s.path("Shoot/gone/deeper/x.jpg")), ResolveOutcome(MissingUnderRoot{}));
    // The root's path is a prefix of this text, yet the folder is a different one: containment is
    // decided by whole path components.
    EXPECT_EQ(roots.resolve(s.path("ShootAB/b.jpg")), ResolveOutcome(Denied{}));
    EXPECT_EQ(roots.resolve(s.path("Other/c.jpg")), ResolveOutcome(Denied{}));
    // Outside the roots a missing file gets the same answer as an existing one, so the reply does
    // not tell whether it is there.
    EXPECT_EQ(roots.resolve(s.path("Other/missing.jpg")), ResolveOutcome(Denied{}));
    EXPECT_EQ(roots.resolve(s.path("Shoot/day/a.jpg/x")), ResolveOutcome(Denied{}));
    // The length 4 is needed: built from the literal alone, the string would stop at the zero byte
    // and be "/a". A system call would stop there too and look at a different name from the one
    // given, hence Denied.
    EXPECT_EQ(roots.resolve(s.path("Shoot") + std::string("/a\0b", 4)), ResolveOutcome(Denied{}));

    // Has no grants at all, so the thumbnail is readable only because it lies in the application's
    // caches.
    const ReadRoots none(folders);
    EXPECT_EQ(none.resolve(thumbnail), ResolveOutcome(Readable{thumbnail}));
    // A ".." name never rides on the application-owned shortcut.
    EXPECT_EQ(none.resolve(s.path("app/caches/gone/../../../Other/c.jpg")), ResolveOutcome(Denied{}));
}

// The waiting photos of a document are exactly those that resolve Denied one by one,
// whatever shape their paths take, listed in any order (the count works folder by folder).
TEST_F(ReadRootsTest, WaitingPhotosAreThoseThatResolveDenied) {
    ReadRoots roots(folders);
    s.file("Shoot/day/a.jpg");
    s.file("Shoot/day/b.jpg");
    s.file("Shoot/.hidden/h.jpg");
    s.file("Other/c.jpg");
    s.file("Other/d.jpg");
    s.file("app/caches/thumbnails/t.jpg");
    s.link("ShootLink", s.path("Shoot"));
    // The four entries that follow separate a path's text from where it leads: a link out of the
    // root, one into it, one to nothing, and a file in the place of a folder.
    s.link("Shoot/day/out.jpg", s.path("Other/c.jpg"));
    s.link("Other/in.jpg", s.path("Shoot/day/a.jpg"));
    s.link("Shoot/day/dangling.jpg", s.path("Other/nothing.jpg"));
    s.file("Shoot/day/file-not-folder");
    ASSERT_TRUE(roots.grant(s.path("Shoot")));

    // Photos of one folder are deliberately kept apart in the list, so a count that only merged
    // neighbours would give several entries for Other/.
    const std::vector<std::string> paths = {
        s.path("Shoot/day/a.jpg"),
        s.path("Other/c.jpg"),
        s.path("Shoot/day/b.jpg"),
        s.path("Shoot/day/deleted.jpg"),
        s.path("Shoot/gone/deeper/x.jpg"),
        s.path("Other/d.jpg"),
        s.path("Other/missing.jpg"),
        s.path("Shoot/day/out.jpg"),
        s.path("Other/in.jpg"),
        s.path("Shoot/day/dangling.jpg"),
        s.path("ShootLink/day/a.jpg"),
        s.path("ShootLink/day/missing.jpg"),
        s.path("Shoot/.hidden/h.jpg"),
        s.path("Shoot/day/./a.jpg"),
        s.path("Shoot//day//b.jpg"),
        s.path("Shoot/day/../../Other/c.jpg"),
        s.path("Other/../Shoot/day/a.jpg"),
        s.path("Shoot/day/a.jpg/"),
        s.path("Shoot/day/file-not-folder/x.jpg"),
        s.path("app/caches/thumbnails/t.jpg"),
        s.path("app/caches/thumbnails/gone.jpg"),
        s.path("app/caches/gone/../../../Other/c.jpg"),
        s.path("Shoot") + std::string("/a\0b", 4),
        "relative/photo.jpg",
        "/",
        "",
    };
    std::vector<ReadAssetRef> photos;
    std::vector<std::string> expected;
    std::vector<std::string> expected_missing;
    // Builds the expected lists by asking resolve about each path alone. The ids carry the index,
    // p0, p1 and so on, so a failed comparison points back to its path.
    for (std::size_t i = 0; i < paths.size(); ++i) {
        photos.push_back({"p" + std::to_string(i), paths[i]});
        if (!std::holds_alternative<Denied>(roots.resolve(paths[i]))) continue;
        const fs::path path(paths[i]);
        struct stat info {};
        // Splits the refused photos by whether their folder is there. Other/missing.jpg counts as
        // waiting because Other/ exists, though the photo does not; a path whose parent is a file
        // goes to the missing list. stat follows links, so a linked folder is there too.
        const bool folder_there = ::stat(path.parent_path().c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        (folder_there ? expected : expected_missing).push_back(photos.back().photo_id);
    }
    const PendingReadRoots pending = count_waiting_photos(roots, empty_record("id"), photos);
    // Compares whole vectors, so the ids must also come in the order of the photos, even though
    // the work is done folder by folder.
    EXPECT_EQ(pending.photo_ids, expected);
    EXPECT_EQ(pending.missing_photo_ids, expected_missing);
    std::uint64_t counted = 0;
    for (const PendingFolder& folder : pending.folders) counted += folder.photo_count;
    // The folder counts add up to the waiting photos alone; those whose folder is missing are in
    // no folder's count.
    EXPECT_EQ(counted, expected.size());
    // The waiting photos of Other/ count in one folder, though other photos come between.
    const auto other = std::find_if(pending.folders.begin(), pending.folders.end(),
                                    [&](const PendingFolder& folder) { return folder.path == s.path("Other"); });
    // Must stop the test when the folder is absent, because the lines after it read through the
    // iterator.
    ASSERT_NE(other, pending.folders.end());
    // The three are c.jpg, d.jpg and missing.jpg. The link in.jpg lies in the same folder but
    // leads to a photo under the granted root, so it is not waiting.
    EXPECT_EQ(other->photo_count, 3u);
    EXPECT_TRUE(other->grantable);
}

// The id is made from the place the path leads to, so a project opened through a link finds the
// same grants. other.albumproj is never created, which shows that an id needs no existing file.
TEST_F(ReadRootsTest, ProjectIdFollowsLinks) {
    const std::string project = s.file("Projects/wedding.albumproj");
    s.link("ProjectsLink", s.path("Projects"));
    const std::string id = project_id(project);
    EXPECT_EQ(id.size(), 32U);
    EXPECT_TRUE(is_project_id(id));
    EXPECT_EQ(project_id(s.path("ProjectsLink/wedding.albumproj")), id);
    EXPECT_NE(project_id(s.path("Projects/other.albumproj")), id);
}

TEST_F(ReadRootsTest, StoreFileFormAndDamagedFiles) {
    const ReadRootStore store(s.path("app/data/read-roots"), folders);
    const std::string id = project_id(s.path("p.albumproj"));
    RootRecord record = empty_record(id);
    record.prompted = true;
    record.roots.push_back(GrantedRoot{"/media/card", RootSource::DragDrop, "2026-12-19T02:53:00+00:00"});
    ASSERT_TRUE(store.save(record));

    const fs::path file = store.file_for(id);
    // Compares the stored text byte for byte, so key order, indentation and the missing final
    // newline are all part of the form. A change to any of them has to be made here as well.
    EXPECT_EQ(
        read_text(file),
        "{\n  \"version\": 1,\n  \"projectId\": \"" + id +
            "\",\n  \"prompted\": true,\n  \"roots\": [\n    {\n      \"path\": \"/media/card\",\n"
            "      \"source\": \"drag_drop\",\n      \"grantedAtIso\": \"2026-12-19T02:53:00+00:00\"\n    }\n  ]\n}");
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600U);
    EXPECT_EQ(store.load(id), record);

    // One row for each kind of damage: an unknown source word, an entry without its time, a key
    // given twice, and text that is not JSON.
    const std::vector<std::string> damaged = {
        R"({"roots":[{"path":"/a","source":"finder","grantedAtIso":"x"}]})",
        R"({"roots":[{"path":"/a","source":"dialog"}]})",
        R"({"prompted":true,"prompted":false})",
        "not json",
    };
    for (const std::string& text : damaged) {
        // The stream is a temporary, closed at the end of this statement, so the text is on disk
        // before load reads it.
        std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
        // Loading gives no error for a damaged file but the same empty record as for a project
        // without one. The caller cannot tell the two apart, which is why the grant has to check
        // for itself before it writes.
        EXPECT_EQ(store.load(id), empty_record(id)) << text;
        // A rewrite never drops what a damaged file may still hold.
        auto granted =
            store.grant_for_project(project_id(s.path("p.albumproj")), s.folder("Shoot"), RootSource::Approval);
        ASSERT_FALSE(granted) << text;
        EXPECT_EQ(granted.error().kind(), RootError::Kind::Storage);
        EXPECT_EQ(read_text(file), text);
    }
}

TEST_F(ReadRootsTest, GrantForProjectKeepsEarlierEntriesAndDropsCoveredOnes) {
    const ReadRootStore store(s.path("app/data/read-roots"), folders);
    const std::string project = s.path("p.albumproj");
    const std::string id = project_id(project);
    RootRecord record = empty_record(id);
    record.prompted = true;
    // One entry for each outcome: Day1 is covered by the folder granted below, Keep stays, and
    // Deleted was never created, so it no longer names a folder.
    record.roots = {
        GrantedRoot{s.folder("Shoots/Day1"), RootSource::Dialog, "2020-01-01T00:00:00+00:00"},
        GrantedRoot{s.folder("Keep") + "/", RootSource::Relink, "2021-01-01T00:00:00+00:00"},
        GrantedRoot{s.path("Deleted"), RootSource::Dialog, "2022-01-01T00:00:00+00:00"},
    };
    ASSERT_TRUE(store.save(record));

    auto written = store.grant_for_project(id, s.path("Shoots"), RootSource::Collect);
    ASSERT_TRUE(written) << written.error().message();
    // Three entries, less the covered one and the one whose folder is gone, plus the new grant,
    // make two. The kept entry comes first.
    ASSERT_EQ(written->roots.size(), 2U);
    // The kept entry keeps its own text, source and time; the new one is stamped now.
    EXPECT_EQ(written->roots[0].path, s.path("Keep") + "/");
    EXPECT_EQ(written->roots[0].source, RootSource::Relink);
    EXPECT_EQ(written->roots[0].granted_at_iso, "2021-01-01T00:00:00+00:00");
    EXPECT_EQ(written->roots[1].path, s.path("Shoots"));
    EXPECT_EQ(written->roots[1].source, RootSource::Collect);
    EXPECT_TRUE(written->prompted);
    // The record handed back must equal what a fresh load finds, so a caller can go on with it
    // without reading the file again.
    EXPECT_EQ(store.load(id), *written);

    // A duplicate gets the same entries, prompted.
    ASSERT_TRUE(store.copy(id, project_id(s.path("copy.albumproj"))));
    const RootRecord copied = store.load(project_id(s.path("copy.albumproj")));
    EXPECT_TRUE(copied.prompted);
    // Compares only the entries, since the copy is kept under its own project id.
    EXPECT_EQ(copied.roots, written->roots);
}

}  // namespace
}  // namespace folio_harbor::project_engine::read_roots
