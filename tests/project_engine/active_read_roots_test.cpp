// The open document's granted folders: session roots, saving them into a project, project
// roots written through the file, and new documents.

#include <gtest/gtest.h>

#include <thread>

#include "project_engine/active_read_roots.hpp"
#include "support/guarded.hpp"
#include "support/scratch_dir.hpp"

namespace folio_harbor::project_engine::read_roots {
namespace {

namespace fs = std::filesystem;

// Walks one ActiveReadRoots through the states of an open document, with a real store inside a
// scratch directory. With no project open, grants live in the session until persist_after_save()
// writes them under a project's id; once open() has named a project, grant() and mark_prompted()
// write to that project's record. The tests therefore compare two views: the object's own answers
// (is_allowed, record, snapshot) and what store().load() reads back from disk.
class ActiveReadRootsTest : public ::testing::Test {
protected:
    // Members are built in declaration order, so s and folders already exist when make_store()
    // fills and uses them. Declaring active above them would run this call on unconstructed
    // objects.
    ActiveReadRootsTest() : active(make_store()) {}

    // Also fills the fixture's folders member, which a test reads later to name the home folder.
    ReadRootStore make_store() {
        folders.data = s.folder("app/data");
        folders.caches = s.folder("app/caches");
        folders.config = s.folder("app/config");
        folders.home = s.folder("home");
        return ReadRootStore(s.path("app/data/read-roots"), folders);
    }

    test_support::ScratchDir s;
    AccessFolders folders;
    ActiveReadRoots active;
};

TEST_F(ActiveReadRootsTest, SessionRootsBecomeTheSavedProjectsRoots) {
    const std::string a = s.folder("A");
    const std::string b = s.folder("B");
    ASSERT_TRUE(active.grant(a, RootSource::DragDrop));
    // Without the pause both grants could carry the same time anyway, and the equality checked
    // below would prove nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    auto record = active.grant(b, RootSource::Approval);
    ASSERT_TRUE(record);
    // Every session entry takes the latest grant's source and time.
    ASSERT_EQ(record->roots.size(), 2U);
    EXPECT_EQ(record->roots[0].source, RootSource::Approval);
    EXPECT_EQ(record->roots[0].granted_at_iso, record->roots[1].granted_at_iso);
    ASSERT_TRUE(active.mark_prompted());
    // No project is open yet, so the flag stays in the session and this id still loads as
    // unprompted. The save below carries it over.
    EXPECT_FALSE(active.store().load(project_id(s.path("p.albumproj"))).prompted);

    const std::string project = s.file("p.albumproj");
    ASSERT_TRUE(active.persist_after_save(test_support::guarded_project(project)));
    const RootRecord stored = active.store().load(project_id(project));
    EXPECT_TRUE(stored.prompted);
    EXPECT_EQ(stored.roots, record->roots);
    EXPECT_EQ(active.project_path(), fs::path(project));
    EXPECT_EQ(active.project_id(), project_id(project));

    // Saving the open project again writes nothing here.
    const fs::path file = active.store().file_for(project_id(project));
    // With the record deleted, a second write would show itself by bringing the file back.
    fs::remove(file);
    ASSERT_TRUE(active.persist_after_save(test_support::guarded_project(project)));
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(ActiveReadRootsTest, ProjectGrantsGoThroughTheFile) {
    const std::string project = s.file("p.albumproj");
    const std::string photo = s.file("Shoot/a.jpg");
    active.open(test_support::guarded_project(project));
    EXPECT_FALSE(active.is_allowed(photo));
    ASSERT_TRUE(active.grant(s.path("Shoot"), RootSource::Approval));
    EXPECT_TRUE(active.is_allowed(photo));
    // Reading through the store shows that grant() wrote the root to disk and did not just keep it
    // in memory.
    EXPECT_EQ(active.store().load(project_id(project)).roots.size(), 1U);
    ASSERT_TRUE(active.mark_prompted());
    EXPECT_TRUE(active.store().load(project_id(project)).prompted);

    // A deleted photo in a granted folder is missing, not allowed.
    fs::remove(photo);
    EXPECT_FALSE(active.is_allowed(photo));
    EXPECT_TRUE(std::holds_alternative<MissingUnderRoot>(active.snapshot().resolve(photo)));
    // The caches folder is readable in every state.
    EXPECT_TRUE(active.is_allowed(s.file("app/caches/t.jpg")));

    // A stored folder that was deleted is no effective root when the project opens again.
    fs::remove_all(s.path("Shoot"));
    s.file("Shoot/b.jpg");
    fs::remove_all(s.path("Shoot"));
    active.open(test_support::guarded_project(project));
    // The snapshot leaves out a root whose folder is gone, while the record keeps it: no effective
    // root here against one recorded.
    EXPECT_TRUE(active.snapshot().empty());
    EXPECT_EQ(active.record().roots.size(), 1U);
}

TEST_F(ActiveReadRootsTest, SaveAsCopiesRootsAndLeavesTheOldFile) {
    const std::string old_project = s.file("old.albumproj");
    active.open(test_support::guarded_project(old_project));
    ASSERT_TRUE(active.grant(s.folder("Shoot"), RootSource::Relink));
    const RootRecord old_record = active.store().load(project_id(old_project));

    // s.path() only builds the name, so the id and the copied record have to work for a project
    // file that does not exist yet.
    const std::string new_project = s.path("new.albumproj");
    ASSERT_TRUE(active.persist_as(test_support::guarded_project(new_project)));
    active.open(test_support::guarded_project(new_project));
    const RootRecord new_record = active.store().load(project_id(new_project));
    ASSERT_EQ(new_record.roots.size(), 1U);
    EXPECT_EQ(new_record.roots[0].source, RootSource::Relink);
    // Nothing in this test calls mark_prompted(), so the flag has to come from the grant or the
    // copy.
    EXPECT_TRUE(new_record.prompted);
    EXPECT_EQ(active.store().load(project_id(old_project)), old_record);
}

TEST_F(ActiveReadRootsTest, NewDocumentKeepsOnlyFoldersTheOldRootsCovered) {
    const std::string project = s.file("p.albumproj");
    active.open(test_support::guarded_project(project));
    ASSERT_TRUE(active.grant(s.folder("Shoot"), RootSource::Approval));
    // Of the three candidates, Shoot/Day1 lies under the granted Shoot and stays, Elsewhere exists
    // but no old root covers it, and "relative" is dropped without failing the call.
    const RootRecord record =
        active.begin_new_document(std::vector<std::string>{s.folder("Shoot/Day1"), s.folder("Elsewhere"), "relative"});
    ASSERT_EQ(record.roots.size(), 1U);
    EXPECT_EQ(record.roots[0].path, s.path("Shoot/Day1"));
    // The kept folder gets a source of its own instead of inheriting Approval from the root that
    // covered it.
    EXPECT_EQ(record.roots[0].source, RootSource::Dialog);
    EXPECT_TRUE(record.project_id.empty());
    EXPECT_FALSE(active.project_path());
    // Shoot itself is no longer a root. Had it been carried over, Day2 would still be readable.
    EXPECT_FALSE(active.is_allowed(s.file("Shoot/Day2/x.jpg")));
    EXPECT_TRUE(active.is_allowed(s.file("Shoot/Day1/x.jpg")));
}

// A project opened through a folder link that is swapped afterwards keeps the id of the
// project that was checked: its grants never land in another project's file.
TEST_F(ActiveReadRootsTest, AnOpenProjectKeepsTheIdOfThePathAsChecked) {
    const std::string mine = s.file("Mine/p.albumproj");
    // The same file name in both folders keeps Current/p.albumproj valid after the swap, so only
    // the resolved path tells the two projects apart.
    s.file("Other/p.albumproj");
    s.link("Current", s.path("Mine"));
    active.open(test_support::guarded_project(s.path("Current/p.albumproj")));
    EXPECT_EQ(active.project_id(), project_id(mine));
    fs::remove(s.path("Current"));
    s.link("Current", s.path("Other"));

    ASSERT_TRUE(active.grant(s.folder("Shoot"), RootSource::Approval));
    EXPECT_EQ(active.store().load(project_id(mine)).roots.size(), 1U);
    EXPECT_FALSE(fs::exists(active.store().file_for(project_id(s.path("Other/p.albumproj")))));
    // A fresh check of the same spelling now resolves into Other, whose id differs from the one
    // kept since open().
    EXPECT_FALSE(active.is_open(test_support::guarded_project(s.path("Current/p.albumproj"))));
}

}  // namespace
}  // namespace folio_harbor::project_engine::read_roots

namespace folio_harbor::project_engine::read_roots {
namespace {

TEST_F(ActiveReadRootsTest, GrantingSeveralPathsGrantsAllOrNone) {
    const std::string a = s.folder("A");
    const std::string photo = s.file("B/photo.jpg");
    // The home folder itself may never be granted: the first two are not granted either.
    const std::vector<std::string> refused = {a, photo, folders.home->string()};
    EXPECT_FALSE(active.grant_all(refused, RootSource::DragDrop));
    // The refused path comes last in the list, so granting one by one would already have let A in
    // by now.
    EXPECT_FALSE(active.is_allowed(s.file("A/x.jpg")));
    EXPECT_TRUE(active.record().roots.empty());

    const std::vector<std::string> fine = {a, photo};
    const auto granted = active.grant_all(fine, RootSource::DragDrop);
    ASSERT_TRUE(granted);
    EXPECT_EQ(granted->roots.size(), 2U);
    // x.jpg was created by the check after the refused call, which matters because a missing file
    // is not allowed even under a granted root.
    EXPECT_TRUE(active.is_allowed(s.path("A/x.jpg")));
    EXPECT_TRUE(active.is_allowed(photo));
}

}  // namespace
}  // namespace folio_harbor::project_engine::read_roots
