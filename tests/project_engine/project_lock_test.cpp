// The project lock: holder records, refusal of a second holder (another open file
// description and another process), reuse and replacement in with_project_lock, and the
// lock file's safety against links.

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <variant>

#include "json/record.hpp"
#include "project_engine/project_lock.hpp"
#include "support/files.hpp"
#include "support/guarded.hpp"
#include "support/scratch_dir.hpp"

namespace folio_harbor::project_engine::project_lock {
namespace {

using folio_harbor::test_support::read_text;

namespace fs = std::filesystem;

const HolderFacts kFacts{"studio-pc", 4242, "0.9.3"};
using test_support::guarded_project;

TEST(ProjectLockTest, ASecondHolderIsRefusedAndTheHoldersFileIsUnchanged) {
    test_support::ScratchDir s;
    const std::string project = s.file("wedding.albumproj");
    auto held = ProjectLock::acquire(guarded_project(project), kFacts);
    ASSERT_TRUE(held);
    const fs::path lock_file = s.path("wedding.albumproj.lock");
    EXPECT_EQ(held->lock_path(), lock_file);
    const std::string content = read_text(lock_file);
    auto info = json::read_from_text<LockInfo>(content);
    ASSERT_TRUE(info) << content;
    EXPECT_EQ(info->machine, "studio-pc");
    EXPECT_EQ(info->pid, 4242U);
    EXPECT_EQ(info->app_version, "0.9.3");
    EXPECT_TRUE(content.starts_with(R"({"machine":"studio-pc","pid":4242,"openedAtIso":")")) << content;

    // Another open file description in this process.
    auto second = ProjectLock::acquire(guarded_project(project), HolderFacts{"other", 1, "9"});
    ASSERT_FALSE(second);
    ASSERT_TRUE(std::holds_alternative<Locked>(second.error()));
    EXPECT_EQ(std::get<Locked>(second.error()).holder, *info);

    // Another process.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto attempt = ProjectLock::acquire(guarded_project(project), HolderFacts{"child", 2, "9"});
        ::_exit(!attempt && std::holds_alternative<Locked>(attempt.error()) ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(read_text(lock_file), content);

    // Releasing deletes the file; the next holder writes its own record.
    held = std::unexpected(LockError(Locked{}));
    EXPECT_FALSE(fs::exists(lock_file));
    auto next = ProjectLock::acquire(guarded_project(project), HolderFacts{"next", 7, "1.0.0"});
    ASSERT_TRUE(next);
    EXPECT_EQ(json::read_from_text<LockInfo>(read_text(lock_file))->machine, "next");
}

TEST(ProjectLockTest, AnEmptyHolderFileGivesAllNulls) {
    test_support::ScratchDir s;
    const std::string project = s.file("p.albumproj");
    auto held = ProjectLock::acquire(guarded_project(project), kFacts);
    ASSERT_TRUE(held);
    fs::resize_file(held->lock_path(), 0);
    auto refused = ProjectLock::acquire(guarded_project(project), kFacts);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), LockError(Locked{std::nullopt}));
}

TEST(ProjectLockTest, ALeftoverFileOfACrashedHolderIsTakenOver) {
    test_support::ScratchDir s;
    const std::string project = s.file("p.albumproj");
    s.file("p.albumproj.lock", R"(["gone-pc",1,"2020-01-01T00:00:00+00:00","0.1.0"])");
    auto held = ProjectLock::acquire(guarded_project(project), kFacts);
    ASSERT_TRUE(held);
    EXPECT_EQ(json::read_from_text<LockInfo>(read_text(held->lock_path()))->machine, "studio-pc");
}

TEST(ProjectLockTest, ALinkPlantedAsTheLockFileIsNotFollowed) {
    test_support::ScratchDir s;
    const std::string project = s.file("p.albumproj");
    const std::string victim = s.file("important.txt", "keep me");
    s.link("p.albumproj.lock", victim);
    auto refused = ProjectLock::acquire(guarded_project(project), kFacts);
    ASSERT_FALSE(refused);
    ASSERT_TRUE(std::holds_alternative<LockIo>(refused.error()));
    EXPECT_EQ(std::get<LockIo>(refused.error()).lock_path, fs::path(s.path("p.albumproj.lock")));
    EXPECT_EQ(read_text(victim), "keep me");

    fs::remove(s.path("p.albumproj.lock"));
    s.fifo("p.albumproj.lock");
    auto on_fifo = ProjectLock::acquire(guarded_project(project), kFacts);
    ASSERT_FALSE(on_fifo);
    EXPECT_TRUE(std::holds_alternative<LockIo>(on_fifo.error()));
}

TEST(ProjectLockTest, TheLockFileLiesBesideTheResolvedProject) {
    test_support::ScratchDir s;
    s.file("Photos/w.albumproj");
    s.link("PhotosLink", s.path("Photos"));
    for (const std::string name : {"w.albumproj", "new.albumproj"}) {
        auto held = ProjectLock::acquire(guarded_project(s.path("PhotosLink/" + name)), kFacts);
        ASSERT_TRUE(held) << name;
        EXPECT_EQ(held->project_path(), fs::path(s.path("Photos/" + name)));
        EXPECT_EQ(held->lock_path(), fs::path(s.path("Photos/" + name + ".lock")));
        EXPECT_TRUE(fs::exists(s.path("Photos/" + name + ".lock")));
    }
    // A project in a folder that does not exist cannot be locked; the text names the path as given.
    auto nowhere = ProjectLock::acquire(guarded_project("/nowhere/at/all.albumproj"), kFacts);
    ASSERT_FALSE(nowhere);
    EXPECT_EQ(nowhere.error(),
              LockError(LockIo{"/nowhere/at/all.albumproj.lock", "No such file or directory (os error 2)"}));
}

// Names up to the longest a folder entry may have (255 bytes): the lock file always fits,
// beside the project, and two long names that differ only at their end lock separately.
TEST(ProjectLockTest, ProjectsWithTheLongestNamesAreLocked) {
    test_support::ScratchDir s;
    const std::string ascii = std::string(245, 'a') + ".albumproj";
    const std::string accented = "a" + [] {
        std::string text;
        for (int n = 0; n < 122; ++n) text += "\u00e9";
        return text;
    }() + ".albumproj";
    const std::string other = std::string(244, 'a') + "b.albumproj";
    for (const std::string& name : {std::string(240, 'a') + ".albumproj", ascii, accented, other}) {
        ASSERT_LE(name.size(), 255u);
        auto held = ProjectLock::acquire(guarded_project(s.path(name)), kFacts);
        ASSERT_TRUE(held) << name.size() << " bytes, error kind " << held.error().index();
        const std::string lock_name = held->lock_path().filename().string();
        EXPECT_LE(lock_name.size(), 255u);
        EXPECT_TRUE(lock_name.ends_with(".lock"));
        EXPECT_EQ(held->lock_path().parent_path(), fs::path(s.path(name)).parent_path());
        EXPECT_TRUE(fs::exists(held->lock_path())) << lock_name;
        if (name.size() + 5 <= 255) EXPECT_EQ(lock_name, name + ".lock");
        // Another holder of the same long name is refused.
        EXPECT_FALSE(ProjectLock::acquire(guarded_project(s.path(name)), kFacts)) << name.size();
    }
}

// The folder checked by the guard is swapped for a link to another project's folder before
// the lock is taken: the lock file goes into the checked folder and the other project's
// folder gets nothing.
TEST(ProjectLockTest, TheLockFileIsMadeInTheCheckedFolderAfterASwap) {
    test_support::ScratchDir s;
    s.file("A/p.albumproj");
    s.file("B/p.albumproj");
    auto project = guarded_project(s.path("A/p.albumproj"));
    fs::rename(s.path("A"), s.path("A-moved"));
    fs::create_symlink(s.path("B"), s.path("A"));

    auto held = ProjectLock::acquire(project, kFacts);
    ASSERT_TRUE(held);
    EXPECT_TRUE(fs::exists(s.path("A-moved/p.albumproj.lock")));
    EXPECT_FALSE(fs::exists(s.path("B/p.albumproj.lock")));
    // Releasing removes the checked folder's file, again not through the link.
    s.file("B/p.albumproj.lock", "theirs");
    held = std::unexpected(LockError(Locked{}));
    EXPECT_FALSE(fs::exists(s.path("A-moved/p.albumproj.lock")));
    EXPECT_EQ(read_text(s.path("B/p.albumproj.lock")), "theirs");
}

TEST(ProjectLockTest, ErrorClassesAndTexts) {
    const fs::path lock = "/v/p.albumproj.lock";
    for (const int error : {EPERM, EACCES, EROFS, ENOSYS, EOPNOTSUPP, ENOLCK}) {
        EXPECT_TRUE(std::holds_alternative<Unsupported>(classify_io_error(lock, error))) << error;
    }
    for (const int error : {EIO, ENOSPC, ELOOP}) {
        EXPECT_TRUE(std::holds_alternative<LockIo>(classify_io_error(lock, error))) << error;
    }
    EXPECT_EQ(classify_io_error(lock, EIO), LockError(LockIo{lock, "Input/output error (os error 5)"}));

    // A read-only volume: the project is used without a lock, with a warning.
    auto unlocked = acquisition_from(std::unexpected(classify_io_error(lock, EROFS)), "/v/./p.albumproj");
    ASSERT_TRUE(unlocked);
    const auto* warning = std::get_if<LockWarning>(&*unlocked);
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning->path, "/v/./p.albumproj");
    EXPECT_EQ(warning->reason, "advisory lock unavailable: Read-only file system (os error 30)");
    EXPECT_EQ(
        json::write_compact(*warning),
        R"j({"path":"/v/./p.albumproj","reason":"advisory lock unavailable: Read-only file system (os error 30)"})j");
}

TEST(ProjectLockTest, LockInfoReading) {
    EXPECT_TRUE(
        json::read_from_text<LockInfo>(R"( {"pid":1,"appVersion":"a","extra":0,"machine":"m","openedAtIso":"t"} )"));
    EXPECT_TRUE(json::read_from_text<LockInfo>(R"(["m",1,"t","a"])"));
    EXPECT_FALSE(
        json::read_from_text<LockInfo>(R"({"pid":1,"pid":2,"appVersion":"a","machine":"m","openedAtIso":"t"})"));
    EXPECT_FALSE(json::read_from_text<LockInfo>(R"({"pid":1,"appVersion":"a","machine":"m"})"));
    EXPECT_FALSE(json::read_from_text<LockInfo>(R"(["m",1,"t","a"] x)"));
}

// What an operation under the lock ends with: its own failure text, or the lock's refusal.
struct Failure {
    std::variant<std::string, LockError> what;
    Failure(std::string text) : what(std::move(text)) {}
    Failure(LockError error) : what(std::move(error)) {}
};
using Outcome = std::expected<int, Failure>;

TEST(WithProjectLockTest, ReuseReplacementAndTransientLocks) {
    test_support::ScratchDir s;
    const std::string a = s.file("a.albumproj");
    const std::string b = s.file("b.albumproj");
    s.link("link", s.path().string());
    ProjectLockState state;

    ASSERT_TRUE(with_project_lock(state, guarded_project(a), LockMode::Keep, [] { return Outcome(1); }));
    const std::string a_content = read_text(s.path("a.albumproj.lock"));
    EXPECT_TRUE(state.is_owned(guarded_project(a)));
    EXPECT_TRUE(state.is_owned(guarded_project(s.path("link/a.albumproj"))));
    // The same project again (also through a link): no second lock, the file as first written.
    ASSERT_TRUE(with_project_lock(state, guarded_project(s.path("link/a.albumproj")), LockMode::Keep,
                                  [] { return Outcome(2); }));
    EXPECT_EQ(read_text(s.path("a.albumproj.lock")), a_content);

    // A failing open of B keeps A and leaves no lock file for B.
    auto failed = with_project_lock(state, guarded_project(b), LockMode::Keep, [&] {
        EXPECT_TRUE(fs::exists(s.path("b.albumproj.lock")));
        return Outcome(std::unexpect, "storage_error: broken");
    });
    ASSERT_FALSE(failed);
    EXPECT_EQ(std::get<std::string>(failed.error().what), "storage_error: broken");
    EXPECT_FALSE(fs::exists(s.path("b.albumproj.lock")));
    EXPECT_TRUE(state.is_owned(guarded_project(a)));

    // A transient lock (save copy) leaves the state and no file behind.
    ASSERT_TRUE(with_project_lock(state, guarded_project(b), LockMode::Transient, [] { return Outcome(3); }));
    EXPECT_FALSE(fs::exists(s.path("b.albumproj.lock")));
    EXPECT_TRUE(state.is_owned(guarded_project(a)));

    // A successful open of B gives up A only then.
    ASSERT_TRUE(with_project_lock(state, guarded_project(b), LockMode::Keep, [&] {
        EXPECT_TRUE(fs::exists(s.path("a.albumproj.lock")));
        return Outcome(4);
    }));
    EXPECT_FALSE(fs::exists(s.path("a.albumproj.lock")));
    EXPECT_TRUE(fs::exists(s.path("b.albumproj.lock")));
    EXPECT_EQ(state.current_path(), fs::path(b));
    EXPECT_FALSE(state.warning());

    // A project another holder has: the operation does not run, the state is unchanged.
    auto other_holder = ProjectLock::acquire(guarded_project(a), kFacts);
    ASSERT_TRUE(other_holder);
    bool ran = false;
    auto refused = with_project_lock(state, guarded_project(a), LockMode::Keep, [&] {
        ran = true;
        return Outcome(5);
    });
    ASSERT_FALSE(refused);
    ASSERT_TRUE(std::holds_alternative<LockError>(refused.error().what));
    EXPECT_TRUE(std::holds_alternative<Locked>(std::get<LockError>(refused.error().what)));
    EXPECT_FALSE(ran);
    EXPECT_TRUE(state.is_owned(guarded_project(b)));

    state.release();
    EXPECT_FALSE(state.current_path());
    EXPECT_FALSE(fs::exists(s.path("b.albumproj.lock")));
}

}  // namespace
}  // namespace folio_harbor::project_engine::project_lock
