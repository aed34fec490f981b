// A folder on the way to a project, or the project's own name, swapped for a symbolic link
// to another project while the commands that write a project run: the other project must
// come out byte for byte as it was. The other project lies in a folder whose resolved path
// is not UTF-8, so the guard refuses every path that resolves to it at the check; anything
// written into it was written after a check that held something else.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdio.h>

#include <atomic>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "commands/project_file_commands.hpp"
#include "domain/album/create_album.hpp"
#include "project_engine/persistence_service.hpp"
#include "support/files.hpp"
#include "support/guarded.hpp"
#include "support/home_paths.hpp"
#include "support/scratch_dir.hpp"

namespace folio_harbor::commands {
namespace {

namespace fs = std::filesystem;
namespace ps = project_engine::persistence_service;
namespace rr = project_engine::read_roots;
namespace pl = project_engine::project_lock;
using domain::album::Album;

Album album_named(const std::string& name) {
    Album album = domain::album::get_default_album();
    album.settings.name = name;
    return album;
}

// The names whose entries differ between two listings.
std::string differences(const std::map<std::string, std::string>& before,
                        const std::map<std::string, std::string>& after) {
    std::string names;
    for (const auto& [name, bytes] : after) {
        if (!before.contains(name) || before.at(name) != bytes) names += " " + name;
    }
    for (const auto& [name, bytes] : before) {
        if (!after.contains(name)) names += " -" + name;
    }
    return names;
}

// Every entry of a folder with its bytes: what "unchanged" means for the other project.
std::map<std::string, std::string> folder_contents(const fs::path& folder) {
    std::map<std::string, std::string> contents;
    for (const auto& entry : fs::directory_iterator(folder)) {
        contents[entry.path().filename().string()] =
            entry.is_regular_file() ? test_support::read_text(entry.path()) : "<not a file>";
    }
    return contents;
}

bool exchange(const fs::path& a, const fs::path& b) {
    return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

class SwapRace : public ::testing::Test {
protected:
    SwapRace() : paths_(test_support::home_paths(s.path() / "home")) {
        s.folder("home");
        active_ = rr::make_active_read_roots(paths_);
        // The photographer's project and another one, each with one snapshot; the other one
        // is made in a clean folder that then takes its name.
        for (const std::string folder : {"A", "B"}) {
            s.folder(folder);
            auto checked = test_support::guarded_project(s.path(folder + "/project.albumproj"));
            EXPECT_TRUE(ps::save_album_atomic_from(checked, album_named(folder), ps::FromExisting::No, std::nullopt));
            EXPECT_TRUE(ps::PersistenceService{}.create_snapshot(checked, "first"));
        }
        fs::rename(s.path("B"), s.path("\xff"));
        before_ = folder_contents(s.path("\xff"));
    }

    std::string mine() const { return s.path("A/project.albumproj"); }
    std::string theirs() const { return s.path("\xff/project.albumproj"); }

    // Runs create_snapshot and replace_project on "A/project.albumproj" `tries` times each
    // while another thread keeps exchanging `a` and `b`.
    void run_while_exchanging(const fs::path& a, const fs::path& b, int tries) {
        std::atomic<bool> stop = false;
        std::thread swapper([&] {
            while (!stop.load()) (void)exchange(a, b);
        });
        for (int i = 0; i < tries; ++i) {
            (void)create_snapshot(mine(), "race", std::nullopt);
            (void)replace_project(lock_, *active_, mine(), album_named("replacement"), "Before replacing");
        }
        stop = true;
        swapper.join();
        // Back to the layout of the start, whichever way the last exchange left it.
        if (fs::is_symlink(a)) (void)exchange(a, b);
    }

    test_support::ScratchDir s;
    platform::PlatformPaths paths_;
    std::shared_ptr<rr::ActiveReadRoots> active_;
    pl::ProjectLockState lock_;
    std::map<std::string, std::string> before_;
};

TEST_F(SwapRace, AFolderSwappedForALinkWhileTheCommandsRun) {
    fs::create_symlink(s.path("\xff"), s.path("L"));
    run_while_exchanging(s.path("A"), s.path("L"), 200);
    lock_.release();
    EXPECT_EQ(differences(before_, folder_contents(s.path("\xff"))), "");
}

TEST_F(SwapRace, TheProjectsNameSwappedForALinkWhileTheCommandsRun) {
    fs::create_symlink(theirs(), s.path("A/link.albumproj"));
    run_while_exchanging(s.path("A/project.albumproj"), s.path("A/link.albumproj"), 200);
    lock_.release();
    EXPECT_EQ(differences(before_, folder_contents(s.path("\xff"))), "");
}

// The same, deterministically: the swap lands between the guard and the engine.
TEST_F(SwapRace, EveryWriteAfterACheckStaysInTheCheckedFolder) {
    const ps::PersistenceService service;
    const auto checked = test_support::guarded_project(mine());
    fs::rename(s.path("A"), s.path("A-moved"));
    fs::create_symlink(s.path("\xff"), s.path("A"));

    auto snapshot = service.create_snapshot(checked, "after the swap");
    ASSERT_TRUE(snapshot) << snapshot.error().message();
    EXPECT_TRUE(service.create_snapshot_of(checked, "given", album_named("given")));
    EXPECT_TRUE(service.delete_snapshot(checked, snapshot->id));
    EXPECT_TRUE(service.replace_project(checked, album_named("replaced"), "Before replacing"));
    EXPECT_TRUE(service.restore_snapshot(checked, service.list_snapshots(checked)->back().id));
    EXPECT_TRUE(ps::save_album_atomic_from(checked, album_named("saved"), ps::FromExisting::Yes, std::nullopt));
    const std::vector<std::string> none;
    EXPECT_TRUE(service.remove_photo_assets(checked, none));
    EXPECT_TRUE(service.duplicate(test_support::guarded_read_project(s.path("A-moved/project.albumproj")),
                                  test_support::guarded_project(s.path("A-moved/copy.albumproj"))));
    EXPECT_TRUE(
        pl::with_project_lock(lock_, checked, pl::LockMode::Keep, [] { return std::expected<int, CommandError>(1); }));
    EXPECT_TRUE(fs::exists(s.path("A-moved/project.albumproj.lock")));
    lock_.release();

    EXPECT_EQ(differences(before_, folder_contents(s.path("\xff"))), "");
    auto opened = service.open_with_generation(test_support::guarded_project(s.path("A-moved/project.albumproj")));
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->album.settings.name, "saved");
    EXPECT_EQ(service.list_snapshots(checked)->size(), 3u);
}

TEST_F(SwapRace, ANameSwappedForALinkAfterTheCheckIsNeverFollowed) {
    const ps::PersistenceService service;
    const auto checked = test_support::guarded_project(mine());
    fs::rename(mine(), s.path("A/kept.albumproj"));
    fs::create_symlink(theirs(), mine());

    const std::string missing = "project file does not exist: " + mine();
    auto snapshot = service.create_snapshot(checked, "after the swap");
    ASSERT_FALSE(snapshot);
    EXPECT_EQ(snapshot.error().message(), missing);
    auto replaced = service.replace_project(checked, album_named("replaced"), "Before replacing");
    ASSERT_FALSE(replaced);
    EXPECT_EQ(replaced.error().message(), missing);
    EXPECT_FALSE(service.sync_photo_assets(checked, {}));
    // A save puts a new file in the link's place; what the link pointed to stays as it was.
    EXPECT_EQ(ps::save_album_atomic_from(checked, album_named("saved"), ps::FromExisting::Yes, std::nullopt), 1);
    EXPECT_FALSE(fs::is_symlink(mine()));
    EXPECT_EQ(differences(before_, folder_contents(s.path("\xff"))), "");
}

}  // namespace
}  // namespace folio_harbor::commands
