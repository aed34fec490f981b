// The folder-access and lock commands on the headless host, with shared state made from
// folders of a temporary home.

#include <gtest/gtest.h>

#include <chrono>

#include <fmt/format.h>

#include "commands/project_access_commands.hpp"
#include "commands/state_registry.hpp"
#include "domain/album/create_album.hpp"
#include "json/parse.hpp"
#include "json/write.hpp"
#include "project_engine/persistence_service.hpp"
#include "project_engine/project_lock.hpp"
#include "shell/headless_host.hpp"
#include "support/guarded.hpp"
#include "support/project_host.hpp"
#include "support/scratch_dir.hpp"

namespace folio_harbor::commands {
namespace {

namespace fs = std::filesystem;
namespace rr = project_engine::read_roots;

// Calls the folder-access and lock commands in-process and checks the replies next to the shared
// state they change. active_ is the open document with its granted folders, and states_ gives the
// tests the same lock state as the commands use. Photos in folders without a grant are reported as
// waiting; a grant makes them readable, and a grant or a dismissal marks the document as prompted,
// which ends further prompting. The steps in a test build on each other through that state.
class ReadRootsCommands : public test_support::ProjectHostTest {
protected:
    // A saved project whose library holds `photo` as "p1".
    static void save_project_with_photo(const std::string& project, const std::string& photo) {
        namespace ps = project_engine::persistence_service;
        // Must come first, as it creates the project file that the photo rows are then written to.
        ASSERT_TRUE(ps::save_album_atomic_from(test_support::guarded_project(project),
                                               domain::album::get_default_album(), ps::FromExisting::No, std::nullopt));
        storage::PhotoAssetRow row;
        row.id = "p1";
        row.source_folder_id = "f1";
        // Taken from the photo's own path, so the folder that the project reports as waiting is
        // the one the photo lies in.
        row.source_folder_absolute_path = fs::path(photo).parent_path().string();
        row.absolute_path = photo;
        row.file_name = fs::path(photo).filename().string();
        row.file_extension = "jpg";
        row.orientation_class = "square";
        const std::vector<storage::PhotoAssetRow> rows{row};
        // Stores the row in the project's library. The commands under test find the photo there,
        // as the project calls pass no assets.
        ASSERT_TRUE(ps::PersistenceService{}.sync_photo_assets(test_support::guarded_project(project), rows));
    }
};

// The document has no project file, so each call passes its photos along. The steps are: list what
// waits, try a wrong folder, grant one of two folders, list again.
TEST_F(ReadRootsCommands, UnsavedDocumentGrantsWaitingFolders) {
    s.file("Shoots/A/1.jpg");
    s.file("Shoots/A/2.jpg");
    s.file("Shoots/B/3.jpg");
    // The photos of folder A stand on both sides of the one from B. This separates two orders in
    // the reply: folders are grouped with their counts (A 2, B 1), while photoIds keep the order
    // p1, p3, p2. The photo gone has no file and counts as missing, not as waiting.
    const std::string assets = "[" +
                               fmt::format(R"({{"photoId":"p1","absolutePath":{}}},)", q(s.path("Shoots/A/1.jpg"))) +
                               fmt::format(R"({{"photoId":"p3","absolutePath":{}}},)", q(s.path("Shoots/B/3.jpg"))) +
                               fmt::format(R"({{"photoId":"p2","absolutePath":{}}},)", q(s.path("Shoots/A/2.jpg"))) +
                               fmt::format(R"({{"photoId":"gone","absolutePath":{}}})", q(s.path("Moved/4.jpg"))) + "]";

    Reply pending = call("pending_read_assets", R"({"assets":)" + assets + "}");
    ASSERT_EQ(pending.kind, ReplyKind::Ok);
    EXPECT_EQ(
        compact(pending),
        fmt::format(R"({{"folders":[)"
                    R"({{"path":{},"photoCount":2,"grantable":true}},{{"path":{},"photoCount":1,"grantable":true}}],)"
                    R"("photoIds":["p1","p3","p2"],"missingPhotoIds":["gone"],"prompted":false,"canPrompt":true}})",
                    q(s.path("Shoots/A")), q(s.path("Shoots/B"))));

    // A folder that is gone waits for no permission: its photo is missing. Granting it changes nothing.
    Reply refused =
        call("grant_session_read_roots", R"({"roots":[)" + q(s.path("Moved")) + R"(],"assets":)" + assets + "}");
    EXPECT_EQ(refused.value, json::Value("read_root_error: the folder is not a grantable folder of this document"));
    // A refused grant must not use up the prompt.
    EXPECT_FALSE(active_->record().prompted);

    Reply granted =
        call("grant_session_read_roots", R"({"roots":[)" + q(s.path("Shoots/A")) + R"(],"assets":)" + assets + "}");
    ASSERT_EQ(granted.kind, ReplyKind::Ok) << compact(granted);
    EXPECT_EQ(granted.value["prompted"], json::Value(true));
    // No source was passed, so the grant is recorded as an approval.
    EXPECT_EQ(granted.value["roots"][0]["source"], json::Value("approval"));

    pending = call("pending_read_assets", R"({"assets":)" + assets + "}");
    // Granting A freed p1 and p2 together. p3 lies in B and still waits.
    EXPECT_EQ(pending.value["photoIds"], json::parse(R"(["p3"])").value());
    EXPECT_EQ(pending.value["missingPhotoIds"], json::parse(R"(["gone"])").value());
    // B is still waiting, but the prompt has been answered for this document, so it is not offered
    // a second time.
    EXPECT_EQ(pending.value["canPrompt"], json::Value(false));
}

// With a saved project the photos come from its library. The first project is granted its folder,
// the second is dismissed, and the end covers a missing project and a wrong file type.
TEST_F(ReadRootsCommands, ProjectGrantsDismissalAndListing) {
    const std::string project = s.path("wedding.albumproj");
    const std::string photo = s.file("Shoot/1.jpg");
    save_project_with_photo(project, photo);
    const std::string project_arg = R"("projectPath":)" + q(project);

    Reply pending = call("pending_read_folders", "{" + project_arg + "}");
    ASSERT_EQ(pending.kind, ReplyKind::Ok);
    EXPECT_EQ(pending.value["canPrompt"], json::Value(true));

    // Only a folder that holds photos of this project can be granted, and no photo lies in Other.
    EXPECT_EQ(call("grant_read_roots", "{" + project_arg + R"(,"roots":[)" + q(s.path("Other")) + "]}").value,
              json::Value("read_root_error: the folder is not a grantable folder of this project"));
    // The list of folders is empty, so the unknown source is the only thing left to refuse.
    EXPECT_EQ(
        call("grant_read_roots", "{" + project_arg + R"(,"roots":[],"source":"sideways"})").value,
        json::Value("invalid args `source` for command `grant_read_roots`: unknown variant `sideways`, expected one of "
                    "`dialog`, `drag_drop`, `finder_open`, `approval`, `relink`, `collect`"));

    Reply granted =
        call("grant_read_roots", "{" + project_arg + R"(,"roots":[)" + q(s.path("Shoot")) + R"(],"source":"relink"})");
    ASSERT_EQ(granted.kind, ReplyKind::Ok) << compact(granted);
    // The id is derived from the project path, so the test can compute the same value.
    EXPECT_EQ(granted.value["projectId"], json::Value(rr::project_id(project)));
    EXPECT_EQ(granted.value["roots"][0]["source"], json::Value("relink"));
    // Granting also made this project the open one. The photo can be read because it lies under
    // the granted folder.
    EXPECT_EQ(active_->project_path(), fs::path(project));
    EXPECT_TRUE(active_->is_allowed(photo));

    EXPECT_EQ(compact(call("list_read_roots", "{" + project_arg + "}")), "[" + q(s.path("Shoot")) + "]");

    // Another project: dismissing makes it the open one; its waiting folders stay listed.
    const std::string other = s.path("other.albumproj");
    save_project_with_photo(other, photo);
    const std::string other_arg = R"("projectPath":)" + q(other);
    EXPECT_EQ(call("dismiss_read_roots", "{" + other_arg + "}").value, json::Value(nullptr));
    EXPECT_EQ(active_->project_path(), fs::path(other));
    pending = call("pending_read_folders", "{" + other_arg + "}");
    // The photo is the one already granted to the first project. It waits again here because a
    // grant belongs to one project.
    EXPECT_EQ(pending.value["folders"].as_array()->size(), 1U);
    EXPECT_EQ(pending.value["prompted"], json::Value(true));
    // The dismissal counts as an answer, so the folder stays listed without a new prompt.
    EXPECT_EQ(pending.value["canPrompt"], json::Value(false));

    // A project path that does not exist passes the guard and has no photos.
    EXPECT_EQ(compact(call("pending_read_folders", R"({"projectPath":)" + q(s.path("none.albumproj")) + "}")),
              R"({"folders":[],"photoIds":[],"missingPhotoIds":[],"prompted":false,"canPrompt":false})");
    // The guard looks at the extension: an absent project gave an empty result just above, but a
    // .pdf is refused.
    EXPECT_EQ(call("list_read_roots", R"({"projectPath":)" + q(s.path("x.pdf")) + "}").value,
              json::Value("path_not_allowed: expected a .albumproj file"));
}

// Takes a lock directly, then uses the commands to look at it and release it.
TEST_F(ReadRootsCommands, LockWarningAndRelease) {
    EXPECT_EQ(call("project_lock_warning").value, json::Value(nullptr));
    // The pointer leads to the object that the commands share, so a lock taken here is the one
    // that release_project_lock gives up.
    auto* lock_state = states_.find<project_engine::project_lock::ProjectLockState>();
    const std::string project = s.file("p.albumproj");
    // Keep leaves the lock in place after the callable returns, as the .lock file shows. The
    // callable's value of 1 only stands for success.
    ASSERT_TRUE(project_engine::project_lock::with_project_lock(*lock_state, test_support::guarded_project(project),
                                                                project_engine::project_lock::LockMode::Keep,
                                                                [] { return std::expected<int, CommandError>(1); }));
    EXPECT_TRUE(fs::exists(project + ".lock"));
    // A lock held by this very process is no reason for a warning.
    EXPECT_EQ(call("project_lock_warning").value, json::Value(nullptr));
    EXPECT_EQ(call("release_project_lock").value, json::Value(nullptr));
    EXPECT_FALSE(fs::exists(project + ".lock"));
    // Releasing removes the file and also clears the path in the state, so the two stay in step.
    EXPECT_FALSE(lock_state->current_path());
}

// Opens a project and grants a folder first, so that there is something for the new document to
// drop.
TEST_F(ReadRootsCommands, BeginNewDocumentStartsWithoutRoots) {
    active_->open(test_support::guarded_project(s.file("p.albumproj")));
    ASSERT_TRUE(active_->grant(s.folder("Shoot"), rr::RootSource::Approval));
    Reply record = call("begin_new_document", R"({"folders":[]})");
    // An unsaved document has an empty projectId, and prompted is false, so it may ask for folders
    // afresh.
    EXPECT_EQ(compact(record), R"({"version":1,"projectId":"","prompted":false,"roots":[]})");
    EXPECT_FALSE(active_->project_path());
    // The grant to Shoot must be gone as well, or the new document could read the old project's
    // folder.
    EXPECT_TRUE(active_->snapshot().empty());
}

}  // namespace
}  // namespace folio_harbor::commands
