// The project-file commands on the headless host, with shared state made from the folders
// of a temporary home: the lock across commands, saves, snapshots, photos and marks,
// relinking (each walk a job of its host) and the error replies.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <fmt/format.h>

#include "commands/jobs.hpp"
#include "commands/project_file_commands.hpp"
#include "commands/state_registry.hpp"
#include "domain/album/create_album.hpp"
#include "json/parse.hpp"
#include "json/write.hpp"
#include "project_engine/persistence_service.hpp"
#include "project_engine/project_lock.hpp"
#include "shell/headless_host.hpp"
#include "support/files.hpp"
#include "support/guarded.hpp"
#include "support/private_mount.hpp"
#include "support/project_host.hpp"
#include "support/scratch_dir.hpp"

namespace folio_harbor::commands {
namespace {

namespace fs = std::filesystem;
namespace rr = project_engine::read_roots;
namespace pl = project_engine::project_lock;
namespace relink = project_engine::relink;
using domain::album::Album;

// Runs the project commands by name through the base fixture's `call`, with arguments as JSON
// text, and compares the replies as compact JSON or as error text. The tests also look behind the
// replies at the shared state the commands work on: the project lock, the active project with its
// granted folders, and the job registry. The steps inside a test build on each other, since each
// save raises the generation number that later expectations name. The helpers here build the JSON
// arguments and a project whose photo has moved.
class ProjectFileCommands : public test_support::ProjectHostTest {
protected:
    // The album is written with the same compact writer that `compact` replies are compared
    // against, so an opened project can be checked against this text byte for byte.
    ProjectFileCommands() {
        album_ = json::write_compact(domain::album::album_to_value(domain::album::get_default_album()));
    }

    // `more` is spliced in unquoted right after the album, so it has to begin with a comma:
    // `,"sourceGeneration":2` gives `{"path":...,"album":{...},"sourceGeneration":2}`. The doubled
    // braces are fmt's escape for a single one.
    std::string with_album(const std::string& path, const std::string& more = "") const {
        return fmt::format(R"({{"path":{},"album":{}{}}})", q(path), album_, more);
    }

    // The photo p1 of `size` bytes at `file` in `folder`, as sync_photo_assets takes it;
    // `relative` is its relative path in JSON.
    static std::string photo_row(const std::string& folder, const std::string& file, std::string_view relative,
                                 int size) {
        // `folder` and `file` are quoted here but `relative` goes in as it stands, so a caller can
        // pass `null` or an already quoted name. The file name stays `1.jpg` whatever `file` says.
        return fmt::format(
            R"({{"id":"p1","sourceFolderId":"f1","sourceFolderAbsolutePath":{},"absolutePath":{},"relativePath":{},)"
            R"("fileName":"1.jpg","fileExtension":"jpg","fileSizeBytes":{},"modifiedAtUnix":0,"fastFingerprint":"x",)"
            R"("widthPx":1,"heightPx":1,"exifOrientation":1,"aspectRatio":1.0,"orientationClass":"square",)"
            R"("capturedAtIso":null,"cameraMake":null,"cameraModel":null,"colorSpaceName":null,"isMissing":false}})",
            q(folder), q(file), relative, size);
    }

    // Saves `project` with p1 at Old/1.jpg, a folder that has moved; the relink arguments
    // from Old to New.
    std::string saved_with_moved_photo(const std::string& project) {
        // The reply "1" holds for a first save, so `project` must be a path not saved before.
        // EXPECT is used because the ASSERT macros return without a value and do not compile in a
        // function that returns a string.
        EXPECT_EQ(compact(call("save_project", with_album(project))), "1");
        // No file is made at Old/1.jpg, so the record points at nothing until a relink. The size
        // of 1 matches the single byte "x" that the tests write under New.
        const std::string row = photo_row(s.path("Old"), s.path("Old/1.jpg"), "null", 1);
        EXPECT_EQ(
            call("sync_photo_assets", fmt::format(R"({{"projectPathArg":{},"assets":[{}]}})", q(project), row)).kind,
            ReplyKind::Ok);
        // The same arguments serve `preview_relink` and `relink_folder`. New is just a name at
        // this point; the test makes the files in it before it calls either command.
        return fmt::format(R"({{"path":{},"oldRoot":{},"newRoot":{}}})", q(project), q(s.path("Old")),
                           q(s.path("New")));
    }

    // This is the registry the commands of this host use as well, so a job started here by hand
    // can be stopped by a command, and the other way round. It is dereferenced unchecked: the host
    // must have registered it.
    JobRegistry& jobs() { return *states_.find<JobRegistry>(); }

    std::string album_;
};

// The session moves from A to B and back to A, and the lock is checked after each move.
// Generations run 1 and 2 on A, 1 for the separate copy, and 3 for the save-as that continues from
// 2.
TEST_F(ProjectFileCommands, SavesOpenAndTheLockAcrossProjects) {
    const std::string a = s.path("A.albumproj");
    const std::string b = s.path("B.albumproj");
    EXPECT_EQ(compact(call("save_project", with_album(a))), "1");
    // Saving again to the project already held works under the lock from the first save and counts
    // one up.
    EXPECT_EQ(compact(call("save_project", with_album(a))), "2");
    EXPECT_EQ(compact(call("project_save_generation", fmt::format(R"({{"path":{}}})", q(a)))), "2");
    EXPECT_TRUE(fs::exists(a + ".lock"));
    EXPECT_TRUE(lock_->is_owned(test_support::guarded_project(a)));

    // A copy onto the open project is refused and writes nothing.
    EXPECT_EQ(err(call("save_project_copy", with_album(a))), "project.copy_is_open");
    // The generation is still 2, which shows that the refused copy did not write to A.
    EXPECT_EQ(compact(call("project_save_generation", fmt::format(R"({{"path":{}}})", q(a)))), "2");
    // A copy starts its own count at 1 instead of carrying on from A's 2. It leaves no lock file
    // behind, and the session stays on A.
    EXPECT_EQ(compact(call("save_project_copy", with_album(s.path("Copy.albumproj")))), "1");
    EXPECT_FALSE(fs::exists(s.path("Copy.albumproj.lock")));
    EXPECT_TRUE(lock_->is_owned(test_support::guarded_project(a)));

    // Save-as moves the lock only once the write succeeded.
    EXPECT_EQ(err(call("save_project_as", with_album(s.path("nowhere/X.albumproj"), R"(,"sourceGeneration":2)")))
                  .rfind("project.lock_failed: " + s.path("nowhere/X.albumproj.lock") + " (", 0),
              0u);
    // The save-as failed at the lock of its target, whose folder does not exist, so A has to be
    // held still. Giving up A's lock before the new one was taken would leave the session without
    // any.
    EXPECT_TRUE(lock_->is_owned(test_support::guarded_project(a)));
    // The new file continues the count of its source: `sourceGeneration` 2 gives 3, although B did
    // not exist before.
    EXPECT_EQ(compact(call("save_project_as", with_album(b, R"(,"sourceGeneration":2)"))), "3");
    EXPECT_TRUE(lock_->is_owned(test_support::guarded_project(b)));
    EXPECT_FALSE(fs::exists(a + ".lock"));

    // Opening A again takes it back; a failed open keeps B.
    EXPECT_EQ(err(call("open_project", fmt::format(R"({{"path":{}}})", q(s.path("None.albumproj"))))),
              "storage_error: project file does not exist: " + s.path("None.albumproj"));
    EXPECT_TRUE(lock_->is_owned(test_support::guarded_project(b)));
    // A failed open must not leave a stray lock file beside a project that does not exist.
    EXPECT_FALSE(fs::exists(s.path("None.albumproj.lock")));
    Reply opened = call("open_project", fmt::format(R"({{"path":{}}})", q(a)));
    ASSERT_EQ(opened.kind, ReplyKind::Ok) << compact(opened);
    // The reply to an open is the album itself, equal as text to what was saved.
    EXPECT_EQ(compact(opened), album_);
    EXPECT_TRUE(lock_->is_owned(test_support::guarded_project(a)));
    EXPECT_EQ(active_->project_path(), fs::path(a));

    // Another holder of A's lock (a second open file description) makes opens fail.
    lock_->release();
    // The session's own lock has to be released first, or this second holder could not take it.
    // The facts given here are what the refused open reports about the holder.
    auto other =
        pl::ProjectLock::acquire(test_support::guarded_project(a), pl::HolderFacts{"studio-mac", 4242, "9.9.9"});
    ASSERT_TRUE(other);
    // The time of opening differs from run to run, so the text is checked in two parts: the start
    // up to `openedAtIso`, and the end with the pid. `rfind(text, 0) == 0` means "starts with".
    const std::string locked = err(call("open_project", fmt::format(R"({{"path":{}}})", q(a))));
    EXPECT_EQ(locked.rfind(R"(project.locked: {"appVersion":"9.9.9","machine":"studio-mac","openedAtIso":)", 0), 0u)
        << locked;
    EXPECT_TRUE(locked.ends_with(R"(,"pid":4242})")) << locked;

    // Arguments are checked before anything runs.
    EXPECT_EQ(err(call("save_project", fmt::format(R"({{"path":{}}})", q(b)))),
              "invalid args `album` for command `save_project`: command save_project missing required key album");
    // The file extension is checked before the lock or the disk matters, so the reply names the
    // path rule and not a missing file.
    EXPECT_EQ(err(call("save_project", with_album(s.path("A.txt")))), "path_not_allowed: expected a .albumproj file");
}

// A name at "<project>.lock" that holds anything but a lock file of its own (a second name
// of another file, a link, a FIFO, a folder) is refused before a byte is written: the other
// file stays byte for byte with its names, and the open says why. A lock file of its own
// that a crashed copy left is taken over as ever.
TEST_F(ProjectFileCommands, TheLockFileIsNeverAnotherFile) {
    const std::string project = s.path("P.albumproj");
    ASSERT_EQ(compact(call("save_project", with_album(project))), "1");
    // Releasing frees the name `P.albumproj.lock`. The plants need it free, since creating a link
    // or a folder over an existing entry fails.
    lock_->release();
    const std::string lock = project + ".lock";
    const fs::path victim = s.path("victim.txt");
    const std::string words = "the photographer's own notes\n";
    std::ofstream(victim) << words;
    // Each plant puts one kind of foreign entry at the lock's name. The label is used for the
    // trace and also picks the link count expected below.
    const std::vector<std::pair<const char*, std::function<void()>>> plants{
        {"hard link", [&] { fs::create_hard_link(victim, lock); }},
        {"symbolic link", [&] { fs::create_symlink(victim, lock); }},
        {"FIFO", [&] { EXPECT_EQ(::mkfifo(lock.c_str(), 0644), 0); }},
        {"folder", [&] { fs::create_directory(lock); }},
    };
    const std::string open = fmt::format(R"({{"path":{}}})", q(project));
    for (const auto& [what, plant] : plants) {
        SCOPED_TRACE(what);
        plant();
        const std::string refused = err(call("open_project", open));
        EXPECT_EQ(refused.rfind("project.lock_failed: " + lock + " (the lock file's name holds something other", 0), 0u)
            << refused;
        // Saving meets the same check as opening and must give the same text, so neither command
        // is a way round to the other file.
        EXPECT_EQ(err(call("save_project", with_album(project))), refused);
        EXPECT_FALSE(lock_->is_owned(test_support::guarded_project(project)));
        EXPECT_EQ(test_support::read_text(victim), words);
        // A hard link is a second name of the same file, so the count is 2 while it stands. A
        // symbolic link, a FIFO and a folder are entries of their own and leave the count at 1.
        EXPECT_EQ(fs::hard_link_count(victim), std::string_view(what) == "hard link" ? 2u : 1u);
        // This removes the planted entry and not what it points to, so the victim survives and the
        // name is free for the next plant.
        fs::remove(lock);
    }
    // An ordinary file with an old holder's facts, on which no process has a lock. The text alone
    // must not block the open.
    std::ofstream(lock) << R"(["gone-pc",1,"2020-01-01T00:00:00+00:00","0.1.0"])";
    const Reply opened = call("open_project", open);
    ASSERT_EQ(opened.kind, ReplyKind::Ok) << compact(opened);
    // The facts in the file now carry this process's pid, which shows that the old text was
    // replaced and the lock really taken.
    EXPECT_NE(test_support::read_text(lock).find(fmt::format("\"pid\":{}", ::getpid())), std::string::npos);
}

// The time of the last save is the file's, not the time it was opened or looked at.
TEST_F(ProjectFileCommands, SavedAtIsTheFilesLastWrite) {
    const std::string a = s.path("A.albumproj");
    const std::string args = fmt::format(R"({{"path":{}}})", q(a));
    // Before the first save there is no file to take a time from, so the command replies with an
    // error and not with an empty time.
    EXPECT_EQ(err(call("project_saved_at", args)), "project_not_found: " + a);
    EXPECT_EQ(compact(call("save_project", with_album(a))), "1");
    // Set the file two days back, as a project saved earlier and opened now.
    const auto earlier = fs::last_write_time(a) - std::chrono::hours(48);
    // The two days make the difference plain: if opening touched the file, or the command replied
    // with the present time, the reply could not equal `before`.
    fs::last_write_time(a, earlier);
    const std::string before = compact(call("project_saved_at", args));
    ASSERT_EQ(call("open_project", args).kind, ReplyKind::Ok);
    EXPECT_EQ(compact(call("project_saved_at", args)), before) << "opening does not count as a save";
    const Reply saved = call("project_saved_at", args);
    const auto reply = saved.value.as_string();
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->ends_with("+00:00")) << *reply;
    // The file clock may count from another epoch than the system clock, so the time is converted
    // before it becomes a `time_t`.
    const auto stamp = std::chrono::file_clock::to_sys(earlier);
    const auto shown = std::chrono::system_clock::to_time_t(stamp);
    char day[32];
    // `gmtime` gives UTC, which fits the `+00:00` ending checked above. The format stops at whole
    // seconds, so the comparison is on the start of the reply and leaves room for a fraction.
    std::strftime(day, sizeof day, "%Y-%m-%dT%H:%M:%S", std::gmtime(&shown));
    EXPECT_TRUE(reply->starts_with(day)) << *reply << " vs " << day;
    EXPECT_EQ(compact(call("save_project", with_album(a))), "2");
    EXPECT_NE(compact(call("project_saved_at", args)), before) << "a save moves it";
    EXPECT_EQ(err(call("project_saved_at", fmt::format(R"({{"path":{}}})", q(s.path("A.txt"))))).rfind("path", 0), 0u);
}

// The generation shows which commands write the album: the save gives 1, restoring 2 and replacing
// 3. Making and deleting a snapshot leave the number alone.
TEST_F(ProjectFileCommands, SnapshotsDuplicateAndReplace) {
    const std::string a = s.path("A.albumproj");
    ASSERT_EQ(call("open_project", fmt::format(R"({{"path":{}}})", q(a))).kind, ReplyKind::Err);
    ASSERT_EQ(compact(call("save_project", with_album(a))), "1");

    Reply made = call("create_snapshot", fmt::format(R"({{"path":{},"label":"  First  "}})", q(a)));
    ASSERT_EQ(made.kind, ReplyKind::Ok) << compact(made);
    const std::string id(*made.value["id"].as_str());
    // The blanks around the label are trimmed before it is stored.
    EXPECT_EQ(made.value["label"], json::Value("First"));

    Reply restored =
        call("restore_snapshot", fmt::format(R"({{"path":{},"snapshotId":{},"current":{}}})", q(a), q(id), album_));
    ASSERT_EQ(restored.kind, ReplyKind::Ok) << compact(restored);
    Reply listed = call("list_snapshots", fmt::format(R"({{"path":{}}})", q(a)));
    // Restoring first keeps the album passed as `current` in a snapshot of its own, so there are
    // two now. The newest comes first, which puts "Before restoring" at index 0.
    ASSERT_EQ(listed.value.as_array()->size(), 2u);
    EXPECT_EQ((*listed.value.as_array())[0]["label"], json::Value("Before restoring"));
    EXPECT_EQ(compact(call("project_save_generation", fmt::format(R"({{"path":{}}})", q(a)))), "2");

    EXPECT_EQ(compact(call("delete_snapshot", fmt::format(R"({{"path":{},"snapshotId":{}}})", q(a), q(id)))), "null");
    // Deleting the same id again is an error, not a silent success, so a caller learns that the
    // snapshot was already gone.
    EXPECT_EQ(err(call("delete_snapshot", fmt::format(R"({{"path":{},"snapshotId":{}}})", q(a), q(id)))),
              "storage_error: snapshot not found: " + id);

    // Replacing needs an existing project; unlike `save_project` it does not create one.
    EXPECT_EQ(
        err(call("replace_project", with_album(s.path("None.albumproj"), R"(,"beforeLabel":"Before replacing")"))),
        "project_not_found: " + s.path("None.albumproj"));
    EXPECT_EQ(compact(call("replace_project", with_album(a, R"(,"beforeLabel":"Before replacing")"))), "3");

    // Duplicating copies the granted folders too; onto the held project it works under its lock.
    const std::string photos = s.folder("Photos");
    // The grant goes to the active project, which is still A, and is kept outside the album. That
    // is why the duplicate has to be checked for it separately.
    ASSERT_TRUE(active_->grant(photos, rr::RootSource::Dialog));
    const std::string dup = s.path("Dup.albumproj");
    EXPECT_EQ(compact(call("duplicate_project", fmt::format(R"({{"src":{},"dest":{}}})", q(a), q(dup)))), "null");
    // The duplicate keeps A's generation of 3, whereas `save_project_copy` starts again at 1.
    EXPECT_EQ(compact(call("project_save_generation", fmt::format(R"({{"path":{}}})", q(dup)))), "3");
    // The stored grants are looked up by an id made from the project's path, so the duplicate has
    // an entry of its own, here with the one Photos folder.
    EXPECT_EQ(active_->store().load(rr::project_id(dup)).roots.size(), 1u);
    EXPECT_EQ(compact(call("duplicate_project", fmt::format(R"({{"src":{},"dest":{}}})", q(dup), q(a)))), "null");
    // With the same path on both sides the copy would read and overwrite one file, so it is
    // refused.
    EXPECT_EQ(err(call("duplicate_project", fmt::format(R"({{"src":{},"dest":{}}})", q(a), q(a)))),
              "storage_error: invalid path: source and destination are the same file");
}

TEST_F(ProjectFileCommands, PhotosMarksAndTheirErrorPrefixes) {
    const std::string a = s.path("A.albumproj");
    ASSERT_EQ(compact(call("save_project", with_album(a))), "1");
    // Photos/1.jpg is never made on disk, so the record can be found missing later, although the
    // row itself says `isMissing` false.
    const std::string asset = photo_row(s.path("Photos"), s.path("Photos/1.jpg"), R"("1.jpg")", 10);
    EXPECT_EQ(compact(call("sync_photo_assets", fmt::format(R"({{"projectPathArg":{},"assets":[{}]}})", q(a), asset))),
              R"({"synced":1,"folders":1})");
    // An empty list adds nothing and removes nothing: the status below still counts one photo.
    // Taking photos out is the work of `remove_photo_asset`.
    EXPECT_EQ(compact(call("sync_photo_assets", fmt::format(R"({{"projectPathArg":{},"assets":[]}})", q(a)))),
              R"({"synced":0,"folders":0})");
    // The status reports the stored flags without looking at the disk, so the absent file still
    // counts as present here.
    EXPECT_EQ(compact(call("project_photo_asset_status", fmt::format(R"({{"path":{}}})", q(a)))),
              R"({"assetCount":1,"missingCount":0})");
    // This command looks at the disk and also stores what it finds, which is why the next status
    // has a `missingCount` of 1.
    EXPECT_EQ(compact(call("check_missing_files", fmt::format(R"({{"path":{}}})", q(a)))),
              "[" + q(s.path("Photos/1.jpg")) + "]");
    EXPECT_EQ(compact(call("project_photo_asset_status", fmt::format(R"({{"path":{}}})", q(a)))),
              R"({"assetCount":1,"missingCount":1})");

    EXPECT_EQ(compact(call(
                  "upsert_photo_culling",
                  fmt::format(R"({{"path":{},"entries":[{{"photoId":"p1","rating":3,"updatedAtIso":"t"}}]}})", q(a)))),
              "null");
    // The entry gave a rating alone. The fields left out come back with defaults: no colour label,
    // the flag "none", and "user" as the source of both marks.
    EXPECT_EQ(
        compact(call("list_photo_culling", fmt::format(R"({{"path":{}}})", q(a)))),
        R"([{"photoId":"p1","rating":3,"colorLabel":null,"flag":"none","ratingSource":"user","labelSource":"user","updatedAtIso":"t"}])");
    EXPECT_EQ(
        call("upsert_photo_culling",
             fmt::format(
                 R"({{"path":{},"entries":[{{"photoId":"p2","rating":1,"colorLabel":"Red","updatedAtIso":"t"}}]}})",
                 q(a)))
            .kind,
        ReplyKind::Err);
    // The unknown id "zz" is passed over, and the reply counts the photos really removed: 1 of the
    // 2 named.
    EXPECT_EQ(
        compact(call("remove_photo_asset", fmt::format(R"({{"projectPathArg":{},"photoIds":["p1","zz"]}})", q(a)))),
        "1");
    // The mark of p1 went with its photo, and the refused entry for p2 left nothing behind either.
    EXPECT_EQ(compact(call("list_photo_culling", fmt::format(R"({{"path":{}}})", q(a)))), "[]");

    const std::string none = s.path("None.albumproj");
    struct Case {
        std::string command;
        std::string args;
        std::string reply;
    };
    // The same missing file is reported under a prefix that depends on the command. The upsert
    // with no entries fails too, so the project is checked even when there is nothing to write.
    // The last two cases fail on the path itself.
    const std::vector<Case> cases{
        {"list_project_photo_assets", fmt::format(R"({{"path":{}}})", q(none)),
         "storage_error: project file does not exist: " + none},
        {"list_photo_culling", fmt::format(R"({{"path":{}}})", q(none)),
         "culling_read_failed: project file does not exist: " + none},
        {"upsert_photo_culling", fmt::format(R"({{"path":{},"entries":[]}})", q(none)),
         "culling_write_failed: project file does not exist: " + none},
        {"list_project_photo_assets", R"({"path":"/x/a.jpg"})", "path_not_allowed: expected a .albumproj file"},
        {"check_missing_files", R"({"path":"rel.albumproj"})", "path_not_allowed: path must be absolute"},
    };
    for (const Case& c : cases) EXPECT_EQ(err(call(c.command, c.args)), c.reply) << c.command;
}

// The listing is written as text straight from the stored rows: every field comes back with
// its type (nulls kept, a fractional ratio, texts that need escaping), in path order.
TEST_F(ProjectFileCommands, ListsStoredPhotosWithEveryField) {
    const std::string a = s.path("A.albumproj");
    ASSERT_EQ(compact(call("save_project", with_album(a))), "1");
    EXPECT_EQ(compact(call("list_project_photo_assets", fmt::format(R"({{"path":{}}})", q(a)))), "[]");
    // These values break easily on the way: 9007199254740993 is 2^53 + 1, which a double cannot
    // hold, the modification time is negative, and the texts hold quotes, a backslash, a tab and a
    // control character. The empty camera model must not turn into null.
    const std::string second = fmt::format(
        R"({{"id":"p2","sourceFolderId":"f1","sourceFolderAbsolutePath":{},"absolutePath":{},"relativePath":"b \"q\"\\é.jpg",)"
        R"("fileName":"b \"q\"\\é.jpg","fileExtension":"JPG","fileSizeBytes":9007199254740993,"modifiedAtUnix":-5,)"
        R"("fastFingerprint":"fp\u0001","widthPx":6000,"heightPx":4000,"exifOrientation":6,"aspectRatio":1.5,)"
        R"("orientationClass":"landscape","capturedAtIso":"2024-05-01T10:00:00Z","cameraMake":"Make\tX",)"
        R"("cameraModel":"","colorSpaceName":"sRGB","isMissing":true}})",
        q(s.path("Photos")), q(s.path("Photos/b \"q\"\\é.jpg")));
    const std::string first = photo_row(s.path("Photos"), s.path("Photos/a.jpg"), "null", 10);
    // The rows are sent with p2 ahead of p1, so the path order expected below cannot come from the
    // order of insertion.
    ASSERT_EQ(
        call("sync_photo_assets", fmt::format(R"({{"projectPathArg":{},"assets":[{},{}]}})", q(a), second, first)).kind,
        ReplyKind::Ok);
    // `sourceFolderAbsolutePath` was sent but is not part of the listing. The ratio 1.0 keeps its
    // decimal point, so it still reads as a fraction and not as an integer.
    const std::string expected = fmt::format(
        R"([{{"id":"p1","sourceFolderId":"f1","absolutePath":{},"relativePath":null,"fileName":"1.jpg",)"
        R"("fileExtension":"jpg","fileSizeBytes":10,"modifiedAtUnix":0,"fastFingerprint":"x","widthPx":1,)"
        R"("heightPx":1,"exifOrientation":1,"aspectRatio":1.0,"orientationClass":"square",)"
        R"("capturedAtIso":null,"cameraMake":null,"cameraModel":null,"colorSpaceName":null,"isMissing":false}},)"
        R"({{"id":"p2","sourceFolderId":"f1","absolutePath":{},"relativePath":"b \"q\"\\é.jpg",)"
        R"("fileName":"b \"q\"\\é.jpg","fileExtension":"JPG","fileSizeBytes":9007199254740993,)"
        R"("modifiedAtUnix":-5,"fastFingerprint":"fp\u0001","widthPx":6000,"heightPx":4000,)"
        R"("exifOrientation":6,"aspectRatio":1.5,"orientationClass":"landscape",)"
        R"("capturedAtIso":"2024-05-01T10:00:00Z","cameraMake":"Make\tX","cameraModel":"",)"
        R"("colorSpaceName":"sRGB","isMissing":true}}])",
        q(s.path("Photos/a.jpg")), q(s.path("Photos/b \"q\"\\é.jpg")));
    const Reply listed = call("list_project_photo_assets", fmt::format(R"({{"path":{}}})", q(a)));
    ASSERT_EQ(listed.kind, ReplyKind::Ok) << compact(listed);
    EXPECT_EQ(compact(listed), expected);
}

TEST_F(ProjectFileCommands, RelinkGrantsTheNewFolderToTheOpenProject) {
    const std::string a = s.path("A.albumproj");
    const std::string args = saved_with_moved_photo(a);
    // The file lies one folder deeper than it did under Old, so swapping the root in the old path
    // would not find it; the walk through New has to.
    s.file("New/deep/1.jpg", "x");

    // The preview reports the match but must not change the record, or the relink after it would
    // have nothing to update.
    EXPECT_EQ(compact(call("preview_relink", args)), R"({"total":1,"found":1,"notFound":[]})");
    EXPECT_EQ(compact(call("relink_folder", args)), R"({"updated":1,"missing":0,"ambiguous":[]})");
    // No dialog granted New in this test; the relink itself made it readable for the open project.
    EXPECT_TRUE(active_->is_allowed(s.path("New/deep/1.jpg")));
    // The stored record now points at a file that exists, so the check on disk finds nothing
    // missing.
    EXPECT_EQ(compact(call("check_missing_files", fmt::format(R"({{"path":{}}})", q(a)))), "[]");

    // Refusals come before any walk.
    EXPECT_EQ(
        err(call("relink_folder", fmt::format(R"({{"path":{},"oldRoot":{},"newRoot":"/"}})", q(a), q(s.path("Old"))))),
        "read_root_error: a read root must not be a protected system folder");
    EXPECT_EQ(err(call("preview_relink",
                       fmt::format(R"({{"path":{},"oldRoot":"old","newRoot":{}}})", q(a), q(s.path("New"))))),
              "path_not_allowed: path must be absolute");
    // The new root exists here but is a file, which is refused as well.
    EXPECT_EQ(err(call("preview_relink", fmt::format(R"({{"path":{},"oldRoot":{},"newRoot":{}}})", q(a),
                                                     q(s.path("Old")), q(s.path("New/deep/1.jpg"))))),
              "path_not_allowed: input path is not a directory");
}

TEST_F(ProjectFileCommands, PreviewAndRelinkJobsStopThePreviewsRunningAndNothingElse) {
    const std::string args = saved_with_moved_photo(s.path("A.albumproj"));
    s.file("New/1.jpg", "x");

    // A cancel given before a walk starts does not reach it.
    jobs().cancel(JobKind::RelinkPreview);
    jobs().cancel(JobKind::Relink);
    // Jobs started by hand stand in for commands still running, so the test can see which of them
    // a new command stops.
    Job earlier_preview = jobs().start(JobKind::RelinkPreview);
    Job other_relink = jobs().start(JobKind::Relink);
    EXPECT_EQ(json::write_compact(call("preview_relink", args).value), R"({"total":1,"found":1,"notFound":[]})");
    // A new preview replaces the one still running, whose result nobody needs any more. A relink
    // changes records, so a preview leaves it alone.
    EXPECT_TRUE(earlier_preview.stop_requested());
    EXPECT_FALSE(other_relink.stop_requested());

    Job later_preview = jobs().start(JobKind::RelinkPreview);
    // A relink stops running previews too, since it is about to change what they look at, but not
    // another relink.
    EXPECT_EQ(json::write_compact(call("relink_folder", args).value), R"({"updated":1,"missing":0,"ambiguous":[]})");
    EXPECT_TRUE(later_preview.stop_requested());
    EXPECT_FALSE(other_relink.stop_requested());

    // The commands' own jobs ended with them; the test's three remain.
    EXPECT_EQ(jobs().running(), 3u);
}

TEST_F(ProjectFileCommands, ACancelInOneHostDoesNotReachTheJobsOfAnother) {
    const std::string args = saved_with_moved_photo(s.path("A.albumproj"));
    s.file("New/1.jpg", "x");
    // The second host registers its states in a registry of its own. If jobs were kept in one
    // place for the whole process, the check on `there` would fail.
    StateRegistry other_states;
    shell::HeadlessHost other(other_states);
    ASSERT_NE(other_states.find<JobRegistry>(), nullptr);
    ASSERT_NE(other_states.find<JobRegistry>(), states_.find<JobRegistry>());

    Job here = jobs().start(JobKind::RelinkPreview);
    Job there = other_states.find<JobRegistry>()->start(JobKind::RelinkPreview);
    EXPECT_EQ(call("preview_relink", args).kind, ReplyKind::Ok);
    EXPECT_TRUE(here.stop_requested());
    EXPECT_FALSE(there.stop_requested());
    // Cancelling through its own registry does reach `there`, so the false above came from the
    // separation and not from a job that cannot be stopped.
    other_states.find<JobRegistry>()->cancel_all();
    EXPECT_TRUE(there.stop_requested());
}

// A relink whose walk overlaps saves of the same project: every relink that replies success
// must have left its records in the file that the saves leave behind.
TEST_F(ProjectFileCommands, RelinkDuringSavesIsNeverLost) {
    // 400 files spread over 20 folders, 20 in each, give the walk enough to do that saves can fall
    // in the middle of it.
    for (int i = 0; i < 400; ++i) s.file(fmt::format("New/other{}/f{}.jpg", i % 20, i), "y");
    s.file("New/deep/1.jpg", "x");
    const Album album = domain::album::get_default_album();
    for (int round = 0; round < 4; ++round) {
        // Each round takes a new project, because the helper expects its first save to reply "1".
        const std::string a = s.path(fmt::format("R{}.albumproj", round));
        (void)saved_with_moved_photo(a);

        // The saving loop reads this while the other thread sets it, so it has to be atomic.
        // `relinked` needs no such care: it is read after the join.
        std::atomic<bool> done{false};
        std::expected<relink::RelinkResult, CommandError> relinked;
        std::thread relinker([&] {
            relinked = relink_folder(jobs(), *lock_, *active_, a, s.path("Old"), s.path("New"));
            done = true;
        });
        int saves = 0;
        while (!done) {
            ASSERT_TRUE(save_project(*lock_, *active_, a, album));
            ++saves;
        }
        relinker.join();
        ASSERT_TRUE(relinked) << relinked.error().text();
        EXPECT_EQ(relinked->updated, 1u);
        // The records are read back from the file and not taken from the reply. A save that wrote
        // back rows read before the relink would bring Old/1.jpg back, and the path check below
        // would catch it.
        auto records = project_engine::persistence_service::PersistenceService{}.list_photo_assets(
            test_support::guarded_project(a));
        ASSERT_TRUE(records) << records.error().message();
        ASSERT_EQ(records->size(), 1u);
        EXPECT_EQ((*records)[0].absolute_path, s.path("New/deep/1.jpg"))
            << "round " << round << ", " << saves << " saves";
    }
}

// A project on a read-only volume opens as it is: without a lock, with the lock warning
// naming the path as given, and nothing written beside it; a second open keeps the entry.
TEST_F(ProjectFileCommands, AProjectOnAReadOnlyVolumeOpensWithTheLockWarning) {
    const std::string folder = s.folder("volume");
    const std::string a = folder + "/A.albumproj";
    const Album album = domain::album::get_default_album();
    const std::string saved = json::write_compact(domain::album::album_to_value(album));
    // The body answers with one text, either the step that failed or the warning with the folder's
    // listing, so a failure inside shows up in the comparison at the end.
    auto answer = test_support::in_private_tmpfs(folder, "size=8m", [&]() -> std::string {
        if (!save_project(*lock_, *active_, a, album)) return "the save failed";
        // The lock has to go while the volume can still be written; on a read-only one its file
        // could not be removed.
        lock_->release();
        if (!test_support::remount_read_only(folder)) return "the remount failed";
        // The second pass opens the project already open without a lock. It must succeed again and
        // not lose the warning.
        for (int open = 0; open < 2; ++open) {
            auto opened = open_project(*lock_, *active_, a);
            if (!opened) return "open: " + std::string(opened.error().text());
            if (json::write_compact(domain::album::album_to_value(*opened)) != saved) return "another album";
        }
        auto warning = lock_->warning();
        if (!warning) return "no warning";
        // The listing has to show A.albumproj alone: a lock file or a database side file would add
        // its name to the text.
        std::string names;
        for (const auto& entry : fs::directory_iterator(folder)) names += " " + entry.path().filename().string();
        return json::write_compact(json::to_value(*warning)) + names;
    });
    if (!answer) GTEST_SKIP() << "this system does not let the tests mount a small file system";
    // Error 30 is Linux's "Read-only file system". The raw string uses the delimiter `x` because
    // its text contains `)"`, which would end a plain one early.
    EXPECT_EQ(*answer,
              R"({"path":)" + q(a) +
                  R"x(,"reason":"advisory lock unavailable: Read-only file system (os error 30)"} A.albumproj)x");
}

}  // namespace
}  // namespace folio_harbor::commands

namespace folio_harbor::commands {
namespace {

// A folder entry holds at most 255 bytes and SQLite keeps "<name>-wal" and "<name>-shm"
// beside an open project: a name of up to 251 bytes saves, saves again and opens; a longer
// one is refused before anything is written, instead of a file that could never reopen.
TEST_F(ProjectFileCommands, ProjectNamesUpToTheLongestThatCanReopen) {
    std::string saved;
    // "-wal" and "-shm" add 4 bytes: 251 + 4 = 255 just fits, 252 + 4 = 256 does not. The accepted
    // lengths come first, because the refused ones copy a project saved by them.
    for (std::size_t length : {246u, 251u, 252u, 255u}) {
        // ".albumproj" is 10 bytes, so a length of 251 means 241 times "n" and then the extension.
        const std::string path = s.path(std::string(length - 10, 'n') + ".albumproj");
        if (length <= 251) {
            saved = path;
            EXPECT_EQ(compact(call("save_project", with_album(path))), "1") << length;
            // The second save replaces an existing file and so takes another way than the first;
            // both must cope with the long name.
            EXPECT_EQ(compact(call("save_project", with_album(path))), "2") << length;
            const Reply opened = call("open_project", fmt::format(R"({{"path":{}}})", q(path)));
            EXPECT_EQ(opened.kind, ReplyKind::Ok) << length << compact(opened);
            continue;
        }
        const std::string refused =
            "storage_error: invalid path: project file name is too long: at most 251 bytes: " + path;
        EXPECT_EQ(err(call("save_project", with_album(path))), refused) << length;
        EXPECT_FALSE(fs::exists(path));
        // Such a file made elsewhere is refused as well, and left as it was.
        fs::copy_file(saved, path);
        const auto size = fs::file_size(path);
        EXPECT_EQ(err(call("open_project", fmt::format(R"({{"path":{}}})", q(path)))), refused) << length;
        EXPECT_EQ(fs::file_size(path), size);
        fs::remove(path);
    }
    // Nothing is left of the refused saves: no project, no temporary file, no lock.
    for (const auto& entry : fs::directory_iterator(s.path("")))
        EXPECT_LE(entry.path().filename().native().size(), 251u + 5) << entry.path();
}

}  // namespace
}  // namespace folio_harbor::commands
