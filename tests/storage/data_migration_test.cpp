// The one-time data migration on prepared old trees in scratch XDG homes: what is copied,
// checked and rewritten, what is set aside, and that a failure leaves no staging folder and
// the old data as it was.

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "storage/data_migration/data_migration.hpp"
#include "support/files.hpp"
#include "support/invoke.hpp"
#include "support/private_mount.hpp"
#include "support/scratch_dir.hpp"

namespace {

namespace fs = std::filesystem;
namespace dm = folio_harbor::storage::data_migration;
namespace ts = folio_harbor::test_support;

// The three folder names are joined onto each of the data, config and cache homes. They are
// written out here, so a changed folder name in the migration shows up as failing tests.
constexpr const char* kOld = "com.folioharbor.desktop";
constexpr const char* kNew = "com.corvane.mac";
constexpr const char* kStaging = ".com.corvane.mac.migrating";

// Paths of one scratch tree, only computed here: building this creates no folder. It holds the
// ScratchDir by reference, so the directory must be declared before it and outlive it. `dir` has
// to stay the first member, because the initialiser of `homes` reads it.
struct Homes {
    const ts::ScratchDir& dir;
    dm::Homes homes{dir / "data", dir / "config", dir / "cache"};
    fs::path old_data() const { return homes.data / kOld; }
    fs::path new_data() const { return homes.data / kNew; }
    fs::path old_config() const { return homes.config / kOld; }
    fs::path new_config() const { return homes.config / kNew; }
    fs::path old_caches() const { return homes.caches / kOld; }
    fs::path new_caches() const { return homes.caches / kNew; }
    // True only when none of the three homes holds a staging folder. A home that does not exist
    // counts as having none.
    bool no_staging() const {
        return !fs::exists(homes.data / kStaging) && !fs::exists(homes.config / kStaging) &&
               !fs::exists(homes.caches / kStaging);
    }
};

// Opens the file, creating it if needed, so its folder must already exist. A failed ASSERT_EQ
// returns from this helper only, which is why it returns void, and the calling test then goes on.
void sql(const fs::path& db, const std::string& statements) {
    sqlite3* handle = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(handle, statements.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_close(handle);
}

// Gives the result as one string: columns joined by '|', a newline after each row, and "blob:"
// before blob values. A row of text 'a', integer 7 and blob 'b' reads "a|7|blob:b\n". EXPECT_EQ is
// used because the ASSERT forms cannot stand in a function that returns a value.
std::string query(const fs::path& db, const std::string& select) {
    sqlite3* handle = nullptr;
    EXPECT_EQ(sqlite3_open(db.c_str(), &handle), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(handle, select.c_str(), -1, &st, nullptr), SQLITE_OK) << sqlite3_errmsg(handle);
    std::string out;
    while (sqlite3_step(st) == SQLITE_ROW) {
        for (int i = 0; i < sqlite3_column_count(st); ++i) {
            if (i) out += '|';
            // The type is asked before the value is fetched, since fetching an integer as bytes
            // converts it to text and the reported type is undefined after that. The byte count
            // comes last in the next line for the same reason: it must describe the converted
            // form, one byte for 7.
            out += sqlite3_column_type(st, i) == SQLITE_BLOB ? "blob:" : "";
            out += std::string(reinterpret_cast<const char*>(sqlite3_column_blob(st, i)), sqlite3_column_bytes(st, i));
        }
        out += '\n';
    }
    sqlite3_finalize(st);
    sqlite3_close(handle);
    return out;
}

// Every file's path and content (links as "-> target") under a folder, for before/after checks.
std::string snapshot(const fs::path& root) {
    std::string out;
    std::vector<fs::path> paths;
    // The iterator does not follow folder links by default, so a linked folder shows up as one
    // link entry and nothing behind it is read.
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it)
        paths.push_back(it->path());
    // Directory order is unspecified, so without sorting two snapshots of an unchanged tree could
    // differ.
    std::sort(paths.begin(), paths.end());
    for (const auto& p : paths) {
        out += fs::relative(p, root).string();
        // Links are tested first because is_regular_file looks through a link to its target. A
        // folder matches neither branch and adds just its path, so an added or lost empty folder
        // still changes the snapshot.
        if (fs::is_symlink(p))
            out += " -> " + fs::read_symlink(p).string();
        else if (fs::is_regular_file(p))
            out += " = " + ts::read_text(p);
        out += '\n';
    }
    return out;
}

TEST(DataMigration, CopiesChecksAndRewritesTheOldDataOnce) {
    const ts::ScratchDir dir;
    const Homes h{dir};
    const std::string old_text = h.old_data().string();
    // The old path stands twice in this file, so replacing just the first occurrence would fail
    // the check.
    ts::write_text(h.old_data() / "recent.json", "[\"" + old_text + "/a.albumproj\",\"" + old_text + "/b.albumproj\"]");
    ts::write_text(h.old_data() / "notes.txt", "nothing of the old folder here");
    // The byte 0xFF cannot occur in UTF-8. The old path follows it, yet the copy is expected to
    // keep every byte.
    ts::write_text(h.old_data() / "photo.bin", std::string("\xFF\xD8\xFF", 3) + old_text);  // not text
    // Readable JSON that holds the old path and is still expected to arrive unchanged, so a
    // matching extension and content are not enough for a file to be rewritten.
    ts::write_text(h.old_data() / "culling/0123.marks.json", "{\"at\":\"" + old_text + "\"}");
    // Plain text under a "-wal" name: it holds the old path and must be copied as it is.
    ts::write_text(h.old_data() / "notes.db-wal", old_text);
    // The target resolves to "outside" within the data home, which does not exist. A copy that
    // looked through the link would find nothing, so this entry proves that the link itself is
    // carried over.
    fs::create_symlink("../outside", h.old_data() / "link");
    fs::create_directories(dir / "outside");
    ts::write_text(dir / "outside/secret.txt", "never copied");
    // This link does lead to a real folder with a file in it. The copy must again be a link with
    // the same target, not a folder holding secret.txt.
    fs::create_directory_symlink(dir / "outside", h.old_data() / "linked-folder");
    // The table name contains a double quote, so any statement built from it must double that
    // quote. The old path sits inside a longer text value and also in a blob: the text is to
    // change, while the blob and the integer beside it stay. The second table has a column without
    // a declared type and no path at all.
    sql(h.old_data() / "library.sqlite",
        "CREATE TABLE \"odd\"\"name\"(path TEXT, n INTEGER, b BLOB);"
        "INSERT INTO \"odd\"\"name\" VALUES('x:" +
            old_text + "/p.jpg;', 7, CAST('" + old_text +
            "' AS BLOB));"
            "CREATE TABLE plain(v);"
            "INSERT INTO plain VALUES(42);");
    // The length 16 is given so that the zero byte ending SQLite's file header is kept; a plain C
    // string would stop at 15 bytes. The header marks the file as a database and the filler makes
    // it unreadable as one, which leads to the single warning checked below.
    ts::write_text(h.old_data() / "broken.sqlite", std::string("SQLite format 3\0", 16) + std::string(200, 'z'));
    ts::write_text(h.old_config() / "preferences.json", "{\"last\":\"" + h.old_config().string() + "/x\"}");
    const std::string before = snapshot(h.old_data()) + snapshot(h.old_config());
    // A current data folder without a marker is in the way; a stray staging folder is left over.
    ts::write_text(h.new_data() / "early.txt", "made by a run before the copy");
    // The leftover sits in the config home, while the folder in the way sits in the data home, so
    // one run has to deal with both.
    ts::write_text(h.homes.config / kStaging / "stray", "x");

    dm::Log log;
    auto outcome = dm::migrate(h.homes, "0.9.3", log);
    ASSERT_TRUE(outcome.has_value()) << outcome.error();
    ASSERT_EQ(outcome->kind, dm::OutcomeKind::Migrated);
    // A reference into `outcome`, valid only while that lives. The two assertions before it make
    // sure that there is an outcome and that it is of the kind read here.
    const auto& record = *outcome->record;

    const std::string new_text = h.new_data().string();
    EXPECT_EQ(ts::read_text(h.new_data() / "recent.json"),
              "[\"" + new_text + "/a.albumproj\",\"" + new_text + "/b.albumproj\"]");
    EXPECT_EQ(ts::read_text(h.new_data() / "notes.txt"), "nothing of the old folder here");
    EXPECT_EQ(ts::read_text(h.new_data() / "photo.bin"), std::string("\xFF\xD8\xFF", 3) + old_text);
    EXPECT_EQ(ts::read_text(h.new_data() / "culling/0123.marks.json"), "{\"at\":\"" + old_text + "\"}");
    EXPECT_EQ(ts::read_text(h.new_data() / "notes.db-wal"), old_text);
    EXPECT_EQ(fs::read_symlink(h.new_data() / "link"), "../outside");
    EXPECT_EQ(fs::read_symlink(h.new_data() / "linked-folder"), dir / "outside");
    // Reads the copied row back: the text holds the new path with its "x:" and ";" still around
    // it, 7 is unchanged, and the blob keeps the old path.
    EXPECT_EQ(query(h.new_data() / "library.sqlite", "SELECT path, n, b FROM \"odd\"\"name\""),
              "x:" + new_text + "/p.jpg;|7|blob:" + old_text + "\n");
    EXPECT_EQ(query(h.new_data() / "library.sqlite", "SELECT v FROM plain"), "42\n");
    EXPECT_EQ(ts::read_text(h.new_config() / "preferences.json"), "{\"last\":\"" + h.new_config().string() + "/x\"}");

    // Nine non-folder entries; recent.json, the database and the preferences rewritten.
    ASSERT_TRUE(record.application_support.has_value());
    // The nine are four plain files (recent.json, notes.txt, photo.bin, notes.db-wal), the marks
    // file in its subfolder, two links counted once each, and two databases. The broken database
    // is copied and counted, but it is not among the two rewritten.
    EXPECT_EQ(record.application_support->files, 9u);
    EXPECT_EQ(record.application_support->rewritten, 2u);
    EXPECT_EQ(record.preferences->rewritten, 1u);
    // No old caches folder was prepared, so this part of the record stays empty instead of
    // reporting zero files.
    EXPECT_FALSE(record.caches.has_value());
    ASSERT_EQ(record.set_aside.size(), 1u);
    // The rest of the name varies from run to run, so only its beginning is compared. The record
    // holds a bare folder name, which the next check joins to the data home to show that the
    // earlier content survived.
    EXPECT_TRUE(record.set_aside.back().starts_with("com.corvane.mac.before-copy-"));
    EXPECT_EQ(ts::read_text(h.homes.data / record.set_aside.back() / "early.txt"), "made by a run before the copy");
    ASSERT_EQ(log.size(), 1u);  // the broken database
    EXPECT_TRUE(log[0].message.starts_with("a database copy keeps its old paths: ")) << log[0].message;
    EXPECT_EQ(log[0].level, dm::LogLevel::Warn);

    const std::string marker = ts::read_text(h.new_data() / "migration.json");
    EXPECT_TRUE(
        marker.starts_with("{\n  \"version\": 1,\n  \"source\": \"com.folioharbor.desktop\",\n  \"target\": "
                           "\"com.corvane.mac\",\n  \"appVersion\": \"0.9.3\",\n  \"atIso\": \""))
        << marker;
    // The time before this text cannot be predicted, so the marker is checked in pieces around it.
    // The offset pins the time to UTC.
    EXPECT_NE(marker.find("+00:00\",\n  \"result\": \"copied\""), std::string::npos) << marker;
    EXPECT_TRUE(marker.ends_with("]\n}") || marker.ends_with("\"\n  ]\n}")) << marker;
    EXPECT_TRUE(h.no_staging());
    EXPECT_EQ(snapshot(h.old_data()) + snapshot(h.old_config()), before);  // the old data only read

    // A second start does nothing but remove a stray staging folder, and logs nothing.
    ts::write_text(h.homes.data / kStaging / "stray", "x");
    auto again = dm::run_at_startup(h.homes, "0.9.3");
    EXPECT_TRUE(again.empty());
    EXPECT_TRUE(h.no_staging());
    // The marker contains the time of the copy, so unchanged text also indicates that the second
    // start did not write it again.
    EXPECT_EQ(ts::read_text(h.new_data() / "migration.json"), marker);
}

// Each row prepares a fresh set of homes and states the expected outcome. The first four flags
// choose which folders exist beforehand, `new_caches` being the current app's own; the last three
// say which parts the record must contain.
TEST(DataMigration, WhatEachSpotContributes) {
    struct Case {
        const char* what;
        bool old_data, old_config, old_caches, new_caches;
        dm::OutcomeKind kind;
        bool support, preferences, caches;
    };
    // Old data or old configuration is enough for a migration, while caches only accompany one. In
    // the last row the current caches folder wins over the old one and is left in place, unlike a
    // current data folder without a marker, which is set aside.
    const Case cases[] = {
        {"nothing old at all", false, false, false, false, dm::OutcomeKind::NothingToCopy, false, false, false},
        {"old caches alone do not count", false, false, true, false, dm::OutcomeKind::NothingToCopy, false, false,
         false},
        {"only the old configuration", false, true, false, false, dm::OutcomeKind::Migrated, false, true, false},
        {"the analysis cache comes along", true, false, true, false, dm::OutcomeKind::Migrated, true, false, true},
        {"a current caches folder is kept", true, false, true, true, dm::OutcomeKind::Migrated, true, false, false},
    };
    for (const auto& c : cases) {
        const ts::ScratchDir dir;
        const Homes h{dir};
        if (c.old_data) ts::write_text(h.old_data() / "a.txt", "a");
        if (c.old_config) ts::write_text(h.old_config() / "p.json", "{}");
        if (c.old_caches) {
            // Two names the cache filter accepts, the database and its log, and two it must leave
            // behind, one of them in a subfolder.
            for (const char* name : {"analysis.sqlite", "analysis.sqlite-wal", "thumbnails/t.jpg", "other.db"})
                ts::write_text(h.old_caches() / name, name);
        }
        if (c.new_caches) ts::write_text(h.new_caches() / "mine.txt", "mine");
        dm::Log log;
        auto outcome = dm::migrate(h.homes, "0.9.3", log);
        ASSERT_TRUE(outcome.has_value()) << c.what << ": " << outcome.error();
        EXPECT_EQ(outcome->kind, c.kind) << c.what;
        // Read before the kinds part ways, because both outcomes leave a marker in the new data
        // folder, even when there was nothing to copy or only configuration was copied.
        const auto marker = ts::read_text(h.new_data() / "migration.json");
        if (c.kind == dm::OutcomeKind::NothingToCopy) {
            EXPECT_NE(marker.find("\"result\": \"nothing_to_copy\""), std::string::npos) << c.what;
            EXPECT_FALSE(fs::exists(h.new_caches())) << c.what;
            continue;
        }
        const auto& r = *outcome->record;
        EXPECT_EQ(r.application_support.has_value(), c.support) << c.what;
        EXPECT_EQ(r.preferences.has_value(), c.preferences) << c.what;
        EXPECT_EQ(r.caches.has_value(), c.caches) << c.what;
        // Without old data the new data folder exists just to hold the marker, so nothing else may
        // be in it.
        if (!c.old_data) {
            std::vector<std::string> names;
            for (const auto& e : fs::directory_iterator(h.new_data())) names.push_back(e.path().filename());
            EXPECT_EQ(names, std::vector<std::string>{"migration.json"}) << c.what;
        }
        if (c.caches) {
            std::vector<std::string> names;
            for (const auto& e : fs::directory_iterator(h.new_caches())) names.push_back(e.path().filename());
            std::sort(names.begin(), names.end());
            EXPECT_EQ(names, (std::vector<std::string>{"analysis.sqlite", "analysis.sqlite-wal"})) << c.what;
        }
        if (c.new_caches) EXPECT_EQ(ts::read_text(h.new_caches() / "mine.txt"), "mine") << c.what;
    }
}

// When the data home is a link, the old folder has two spellings: the path through the link and
// the resolved one. Stored files may hold either, so both must be rewritten, each to the new path
// in its own form.
TEST(DataMigration, AHomeReachedThroughALinkRewritesBothForms) {
    const ts::ScratchDir dir;
    fs::create_directories(dir / "real/data");
    // The link has to exist before the first write below it, or that write would meet no "data"
    // folder leading to the real one.
    fs::create_directory_symlink(dir / "real/data", dir / "data");
    const Homes h{dir};
    const std::string linked = h.old_data().string();
    const std::string real = (dir / "real/data" / kOld).string();
    ts::write_text(h.old_data() / "both.txt", linked + "\n" + real + "\n");
    dm::Log log;
    auto outcome = dm::migrate(h.homes, "0.9.3", log);
    ASSERT_TRUE(outcome.has_value()) << outcome.error();
    EXPECT_EQ(ts::read_text(h.new_data() / "both.txt"),
              h.new_data().string() + "\n" + (dir / "real/data" / kNew).string() + "\n");
}

// Runs out of space on purpose. The two old files take 400 KiB of a 512 KiB file system, so about
// 112 KiB remain and even the first 200 KiB copy cannot finish.
TEST(DataMigration, AFailedCopyLeavesNoStagingAndTheOldDataAsItWas) {
    const ts::ScratchDir dir;
    fs::create_directories(dir / "small");
    // The callback gathers its findings into one string, which the checks outside then read. The
    // three closing lines are added in a fixed order, as the last check compares them as one
    // ending.
    const auto answer = ts::in_private_tmpfs((dir / "small").string(), "size=512k", [&] {
        const dm::Homes homes{dir / "small/data", dir / "small/config", dir / "small/cache"};
        fs::create_directories(homes.data / kOld);
        ts::write_text(homes.data / kOld / "a.bin", std::string(200 * 1024, 'a'));
        ts::write_text(homes.data / kOld / "b.bin", std::string(200 * 1024, 'b'));
        dm::Log log;
        // The startup call returns log entries, not an error, so a failed migration can be seen
        // only in the message text.
        auto outcome = dm::run_at_startup(homes, "0.9.3");
        std::string text;
        for (const auto& e : outcome) text += e.message + "\n";
        text += fs::exists(homes.data / kStaging) ? "staging left\n" : "no staging\n";
        text += fs::exists(homes.data / kNew) ? "new folder\n" : "no new folder\n";
        text +=
            ts::read_text(homes.data / kOld / "b.bin") == std::string(200 * 1024, 'b') ? "old intact\n" : "old hurt\n";
        return text;
    });
    if (!answer) GTEST_SKIP() << "no private mounts here";
    EXPECT_TRUE(
        answer->starts_with("the previous app's data was not copied (it is untouched; the next launch tries "
                            "again): "))
        << *answer;
    // Error 28 is ENOSPC on Linux. Checking it shows that the copy failed for lack of space and
    // not for some other reason that would give the same opening words.
    EXPECT_NE(answer->find("os error 28"), std::string::npos) << *answer;
    EXPECT_TRUE(answer->ends_with("no staging\nno new folder\nold intact\n")) << *answer;
}

// Compared as plain strings, "a-b" would come before "a/b", because '-' sorts below '/'. Compared
// by component, "a" is shorter than "a-b", so everything in folder "a" comes first. The names are
// not sorted here, so the listing itself must supply this order. The pipe is neither file, folder
// nor link and must be absent.
TEST(DataMigration, ListingSortsByComponentAndSkipsWhatTheFilterRejects) {
    const ts::ScratchDir dir;
    for (const char* name : {"a/z", "a-b", "a/b/c", "analysis.sqlite", "analysis.sqlite-shm", "b"})
        ts::write_text(dir / "root" / name, "x");
    ::mkfifo((dir / "root/pipe").c_str(), 0600);
    auto all = dm::list(dir / "root", dm::everything);
    ASSERT_TRUE(all.has_value());
    std::vector<std::string> names;
    for (const auto& e : *all) names.push_back(e.path.string());
    EXPECT_EQ(names, (std::vector<std::string>{"a", "a/b", "a/b/c", "a/z", "a-b", "analysis.sqlite",
                                               "analysis.sqlite-shm", "b"}));
    auto analysis = dm::list(dir / "root", dm::analysis_only);
    ASSERT_TRUE(analysis.has_value());
    ASSERT_EQ(analysis->size(), 2u);
    EXPECT_EQ((*analysis)[1].path, "analysis.sqlite-shm");
}

// The first run prints its log line and then the result. The second finds the marker and prints
// the result alone. An empty home gives a third answer and still gets a marker.
TEST(DataMigration, TheToolRunsItAndSaysWhatHappened) {
    const ts::InvokeHome home;
    const auto old = home.root() / "data" / kOld;
    ts::write_text(old / "recent.json", "\"" + old.string() + "/a\"");
    auto first = home.run({"--run-migration"});
    ASSERT_EQ(first.exit_status, 0) << first.err;
    EXPECT_EQ(first.out,
              "{\"level\":\"info\",\"source\":\"migration\",\"message\":\"copied the previous app's data: 1 files, 1 "
              "rewritten\"}\n{\"ok\":\"migrated\"}\n");
    EXPECT_FALSE(fs::exists(home.cache_dir()));  // no other folder made
    auto second = home.run({"--run-migration"});
    EXPECT_EQ(second.out, "{\"ok\":\"already_done\"}\n");
    const ts::InvokeHome empty;
    EXPECT_EQ(empty.run({"--run-migration"}).out, "{\"ok\":\"nothing_to_copy\"}\n");
    EXPECT_TRUE(fs::exists(empty.data_dir() / "migration.json"));
}

}  // namespace
