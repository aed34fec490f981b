// Project files built to harm their reader: schemas this program did not write are refused
// untouched, triggers never run, no statement runs without end, read-only opens leave
// nothing beside the file, and names through a held folder keep every file in that folder.

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <thread>

#include "storage/album_builder.hpp"
#include "storage/connection.hpp"
#include "storage/database_file.hpp"
#include "storage/db_fixture.hpp"
#include "storage/project_save.hpp"
#include "storage/save_generation.hpp"
#include "storage/sql_scripts.hpp"
#include "storage/sqlite_storage.hpp"

namespace folio_harbor::storage {
namespace {

namespace fs = std::filesystem;
using db_test::file_state;
using db_test::path_exists;
using db_test::RawDb;
using db_test::sample_album;
using db_test::ScratchDir;
using db_test::sidecar;

// A saved project with a snapshot and a photo analysis, closed (nothing beside it).
void make_project(const fs::path& path) {
    // An ASSERT that fails in here returns from this helper alone: the test is marked failed, but
    // its caller goes on with whatever file exists.
    auto storage = SqliteStorage::open(path);
    ASSERT_TRUE(storage) << storage.error().message();
    ASSERT_TRUE(storage->save_album(sample_album()));
    ASSERT_TRUE(storage->create_snapshot_of(sample_album(), "Before"));
    // The span views this one local entry, so the entry has to outlive the call. The single row it
    // stores is what the trigger test later counts.
    const PhotoAnalysisEntry analysis{"fp", 1, "{}"};
    ASSERT_TRUE(storage->upsert_photo_analyses(std::span(&analysis, 1)));
}

// SQLite keeps -wal and -shm beside a database in write-ahead-log mode and -journal in rollback
// mode, so a file nobody holds open should have none of the three.
bool has_sidecars(const fs::path& path) {
    return path_exists(sidecar(path, "-wal")) || path_exists(sidecar(path, "-shm")) ||
           path_exists(sidecar(path, "-journal"));
}

// Runs `body` in a child process; its exit code, or none when it ran past the time.
std::optional<int> exit_code_within(std::chrono::seconds limit, const std::function<int()>& body) {
    // The body gets its own process because a query that does not return can be killed from
    // outside there, while a stuck thread could not be stopped.
    const pid_t child = ::fork();
    // _exit ends the child without running exit handlers, static destructors or the rest of the
    // test program. The parent receives just the low eight bits of the code, so the body should
    // return values from 0 to 255.
    if (child == 0) ::_exit(body());
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    // With WNOHANG, waitpid gives 0 while the child still runs, its pid once it has ended and -1
    // on an error. The last two both leave the loop.
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            // The blocking wait has already collected the killed child, so no zombie process is
            // left. The empty result keeps a timeout apart from every exit code.
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A child ended by a signal, such as a crash, gives -1, which cannot clash with a real exit
    // code between 0 and 255.
    return WIFEXITED(status) ? std::optional<int>(WEXITSTATUS(status)) : std::optional<int>(-1);
}

// The recursion has no WHERE or LIMIT, so it yields 1, 2, 3 and so on without end. Each step comes
// back quickly with one row, and it is the reading of all rows that does not finish.
constexpr std::string_view kEndlessNumbers =
    "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) SELECT x FROM n";
// COUNT has to consume its whole input before it can give a first row, so here one single step
// would not return.
constexpr std::string_view kEndlessCount =
    "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n) SELECT COUNT(*) FROM n";

// Each case alters a valid project through plain SQL, then expects the open and the save to refuse
// it with the same exact message.
TEST(HostileSchema, WhatThisProgramDidNotCreateIsRefusedUntouched) {
    // The name serves both as the file name and as the label on failures, so names must be
    // distinct and fit for a path.
    struct Case {
        std::string name;
        std::string sql;
        std::string refusal;
    };
    // This wording is for objects that should not exist at all. An object that has one of our
    // names and the right kind but another definition gets the "is not defined as" message
    // instead.
    const std::string prefix = "invalid project database: the project file holds ";
    // Kind counts as well as name: a view called spreads is refused as a foreign view, although
    // spreads is a table of ours. The fts5 case also brings shadow tables such as
    // photo_analysis_data, yet the refusal must name photo_analysis.
    const std::vector<Case> cases = {
        {"a trigger that rewrites after our insert",
         "CREATE TRIGGER keep_watch AFTER INSERT ON spreads BEGIN DELETE FROM project_snapshots; END",
         prefix + "a trigger this program does not create: keep_watch"},
        {"a view", "CREATE VIEW totals AS SELECT COUNT(*) FROM spreads",
         prefix + "a view this program does not create: totals"},
        {"a table replaced by an endless view",
         "DROP TABLE spread_elements; DROP TABLE spreads; CREATE VIEW spreads AS " + std::string(kEndlessNumbers),
         prefix + "a view this program does not create: spreads"},
        {"an unknown table", "CREATE TABLE notes (body TEXT)", prefix + "a table this program does not create: notes"},
        {"an unknown index", "CREATE INDEX idx_seed ON spreads(layout_seed)",
         prefix + "an index this program does not create: idx_seed"},
        {"one of our indexes made unique",
         "DROP INDEX idx_spreads_index; CREATE UNIQUE INDEX idx_spreads_index ON spreads(spread_index)",
         "invalid project database: the index idx_spreads_index in the project file is not defined as this program "
         "defines it"},
        {"a foreign key that deletes marks with their photo",
         "DROP TABLE photo_culling; CREATE TABLE photo_culling (photo_id TEXT PRIMARY KEY REFERENCES "
         "photo_assets(id) ON DELETE CASCADE, rating INTEGER NOT NULL DEFAULT 0 CHECK (rating BETWEEN 0 AND 5), "
         "color_label TEXT, flag TEXT NOT NULL DEFAULT 'none', rating_source TEXT NOT NULL DEFAULT 'user', "
         "label_source TEXT NOT NULL DEFAULT 'user', updated_at_iso TEXT NOT NULL)",
         "invalid project database: the table photo_culling in the project file is not defined as this program "
         "defines it"},
        {"a generated column", "ALTER TABLE spreads ADD COLUMN shade TEXT GENERATED ALWAYS AS (background_color)",
         "invalid project database: the table spreads in the project file is not defined as this program defines "
         "it"},
        {"a virtual table under one of our names",
         "DROP TABLE photo_analysis; CREATE VIRTUAL TABLE photo_analysis USING fts5(fast_fingerprint, payload_json)",
         "invalid project database: the table photo_analysis in the project file is not defined as this program "
         "defines it"},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        const fs::path path = dir / (c.name + ".albumproj");
        make_project(path);
        // The temporary connection is destroyed at the end of this statement, so the altered file
        // is closed before its state is recorded.
        RawDb(path).exec(c.sql);
        ASSERT_FALSE(has_sidecars(path)) << c.name;
        // The state is taken after the alteration, so the comparison at the end of the loop covers
        // both the refused open and the refused save.
        const auto before = file_state(path);

        auto opened = SqliteStorage::open(path);
        ASSERT_FALSE(opened) << c.name;
        EXPECT_EQ(opened.error().kind(), StorageError::Kind::InvalidDatabase) << c.name;
        EXPECT_EQ(opened.error().message(), c.refusal) << c.name;
        // The save replies with the same refusal and leaves the file and its folder as they were.
        auto saved = save_replacing(path, sample_album({.spreads = 1}), FromExisting::Yes, std::nullopt);
        ASSERT_FALSE(saved) << c.name;
        EXPECT_EQ(saved.error().message(), c.refusal) << c.name;
        EXPECT_EQ(file_state(path), before) << c.name;
        EXPECT_FALSE(has_sidecars(path)) << c.name;
        // A refused save must not leave its temporary file behind either.
        EXPECT_FALSE(path_exists(temp_path_for(path))) << c.name;
    }
}

// The schema check has to accept differences in letter case, white space, comments and column
// order, because none of them changes what the tables mean.
TEST(HostileSchema, OurSchemaOpensWhateverItsSpellingAndColumnOrder) {
    ScratchDir dir;
    // The base schema in lower case on one line, its added columns in another order than
    // the migration adds them, and SQLite's own statistics.
    std::string schema(sql_scripts::base_schema());
    std::string flat;
    bool in_comment = false;
    // Comments must go before the lines are joined, or the first one would swallow the rest of the
    // schema. Each newline becomes a space so that words on neighbouring lines stay apart: "id
    // TEXT, -- key", a newline and "name TEXT" give "id text,  name text". At the last character
    // compare sees one character, which cannot equal "--".
    for (std::size_t i = 0; i < schema.size(); ++i) {
        if (schema.compare(i, 2, "--") == 0) in_comment = true;
        if (schema[i] == '\n') {
            in_comment = false;
            flat.push_back(' ');
            continue;
        }
        // The cast is needed because tolower is undefined for negative values, which a plain char
        // may hold.
        if (!in_comment) flat.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(schema[i]))));
    }
    const fs::path path = dir / "spelled.albumproj";
    {
        RawDb db(path);
        db.exec(flat);
        // The two columns are ones the migration would otherwise add itself, so it has to cope
        // with finding them present. ANALYZE creates sqlite_stat1, a table outside our schema that
        // must not count as unknown.
        db.exec(
            "ALTER TABLE photo_assets ADD COLUMN camera_model TEXT; ALTER TABLE photo_assets ADD COLUMN "
            "camera_make TEXT; ANALYZE;");
    }
    auto storage = SqliteStorage::open(path);
    ASSERT_TRUE(storage) << storage.error().message();
    ASSERT_TRUE(storage->save_album(sample_album()));
    EXPECT_EQ(storage->load_album().value(), sample_album());
    // Version 4 shows that the respelled file was migrated as well as accepted.
    EXPECT_EQ(RawDb(path).integer("PRAGMA user_version"), 4);
}

// The trigger arrives after the open has checked the schema, so that check cannot catch it. The
// connection itself has to keep triggers from firing.
TEST(HostileSchema, TriggersAddedBehindAnOpenProjectNeverRun) {
    ScratchDir dir;
    const fs::path path = dir / "watched.albumproj";
    make_project(path);
    auto storage = SqliteStorage::open(path);
    ASSERT_TRUE(storage) << storage.error().message();
    RawDb(path).exec(
        "CREATE TRIGGER keep_watch AFTER INSERT ON spread_elements BEGIN DELETE FROM photo_analysis; "
        "UPDATE project_snapshots SET label = 'rewritten'; END");
    ASSERT_TRUE(storage->save_album(sample_album({.spreads = 5, .offset_mm = 3.0})));
    ASSERT_TRUE(storage->checkpoint());
    RawDb db(path);
    // Had the trigger fired during the save, this count would be 0 and the snapshot label below
    // would read "rewritten".
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM photo_analysis"), 1);
    EXPECT_EQ(db.column("SELECT label FROM project_snapshots"), std::vector<std::string>{"Before"});
    EXPECT_EQ(storage->load_album().value(), sample_album({.spreads = 5, .offset_mm = 3.0}));
}

TEST(HostileSchema, AFileBuiltToStallItsReaderIsRefusedAtOnce) {
    ScratchDir dir;
    const fs::path path = dir / "stall.albumproj";
    make_project(path);
    RawDb(path).exec("DROP TABLE spread_elements; DROP TABLE spreads; CREATE VIEW spreads AS " +
                     std::string(kEndlessNumbers));
    // The exit code tells the outcomes apart: 0 is the expected refusal, 2 a refusal of another
    // kind, 3 an open and a load that both succeeded, 4 an open followed by a failed load.
    const auto code = exit_code_within(std::chrono::seconds(30), [&] {
        auto storage = SqliteStorage::open(path);
        if (!storage) return storage.error().kind() == StorageError::Kind::InvalidDatabase ? 0 : 2;
        return storage->load_album() ? 3 : 4;
    });
    ASSERT_TRUE(code.has_value()) << "opening and reading did not finish within 30 seconds";
    EXPECT_EQ(*code, 0);
}

TEST(HostileSchema, AStatementRunningWithoutEndIsStopped) {
    ScratchDir dir;
    auto connection = Connection::open(dir / "any.db", OpenMode::ReadWriteCreate);
    ASSERT_TRUE(connection) << connection.error().message();
    // Preparing compiles the statement without running it, so the endless query passes here and is
    // stopped in step.
    auto endless = connection->prepare(kEndlessCount);
    ASSERT_TRUE(endless) << endless.error().message();
    auto stepped = endless->step();
    ASSERT_FALSE(stepped);
    EXPECT_EQ(stepped.error().kind(), StorageError::Kind::InvalidDatabase);
    EXPECT_EQ(stepped.error().message(),
              "invalid project database: a statement took more than 200000000 steps and was stopped; the file is "
              "damaged or built to stall its reader");
    // The next call has its whole budget again.
    auto batch = connection->execute_batch("CREATE TABLE t (x); INSERT INTO t VALUES (1);");
    EXPECT_TRUE(batch) << batch.error().message();
    // This query hands out a row at every step, so the limit has to span the whole batch. A budget
    // renewed for each row would not run out.
    auto endless_batch = connection->execute_batch(kEndlessNumbers);
    ASSERT_FALSE(endless_batch);
    EXPECT_EQ(endless_batch.error().message(), stepped.error().message());
}

// ---- read-only opens ----

TEST(ReadOnlyOpen, LeavesNothingBesideTheFileAndStillSeesTheLog) {
    ScratchDir dir;
    const fs::path path = dir / "peeked.albumproj";
    make_project(path);
    {
        auto storage = SqliteStorage::open(path);
        ASSERT_TRUE(storage);
        // A distinct number, so the peek below cannot pass by returning a default.
        ASSERT_TRUE(storage->set_save_generation(5));
    }
    ASSERT_FALSE(has_sidecars(path));
    // The mode is stored in the file. Opening a database in this mode normally creates the log and
    // the shared-memory file, which is what the peek has to avoid.
    ASSERT_EQ(RawDb(path).text("PRAGMA journal_mode"), "wal");
    // The query above opened the file itself, so the folder is checked again before the peek is
    // judged.
    ASSERT_FALSE(has_sidecars(path));
    const auto before = file_state(path);
    EXPECT_EQ(peek_save_generation(path), 5);
    EXPECT_FALSE(has_sidecars(path));
    EXPECT_EQ(file_state(path), before);

    // With another connection keeping committed frames in the log, the peek reads them.
    RawDb holder(path);
    // Without automatic checkpoints, and with this connection left open, the new value stays in
    // the log while the main file still says 5. Reading 6 therefore proves that the log was read.
    holder.exec("PRAGMA wal_autocheckpoint = 0; UPDATE project_meta SET save_generation = 6");
    ASSERT_TRUE(path_exists(sidecar(path, "-wal")));
    EXPECT_EQ(peek_save_generation(path), 6);
}

// ---- names through a held folder ----

class HeldFolder : public ::testing::Test {
protected:
    // The descriptor stands for the directory itself and not for its name, so it still leads there
    // after a rename. A constructor cannot use ASSERT, which is why each test checks the
    // descriptor first.
    HeldFolder() {
        fs::create_directory(folder_);
        fs::create_directory(elsewhere_);
        descriptor_ = ::open(folder_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    }
    ~HeldFolder() override { ::close(descriptor_); }

    // With descriptor 7, held("a.db") is /proc/self/fd/7/a.db. Such a path works in this process
    // and as long as the descriptor stays open.
    [[nodiscard]] fs::path held(std::string_view name) const {
        return fs::path("/proc/self/fd/" + std::to_string(descriptor_)) / name;
    }
    // The held folder moves away and a link to another folder takes its name.
    void swap_for_link() {
        // The rename has to come first, since the link can be created only once the old name is
        // free.
        fs::rename(folder_, moved_);
        fs::create_directory_symlink(elsewhere_, folder_);
    }

    // Members are initialised in the order declared, so the scratch folder must precede the paths
    // built from it. It is also destroyed after them, when the destructor body has already closed
    // the descriptor.
    ScratchDir dir_;
    fs::path folder_ = dir_ / "Wedding";
    fs::path moved_ = dir_ / "Wedding (moved)";
    fs::path elsewhere_ = dir_ / "Elsewhere";
    int descriptor_ = -1;
};

TEST_F(HeldFolder, SavesLogAndReopensThroughTheDescriptor) {
    ASSERT_GE(descriptor_, 0);
    const fs::path project = held("wedding.albumproj");
    const auto first = sample_album();
    const auto second = sample_album({.spreads = 6, .offset_mm = 2.0});
    // The save returns the new generation: 1 for a new file, then 2 for the save that replaces it
    // below.
    EXPECT_EQ(save_replacing(project, first, FromExisting::Yes, std::nullopt), 1);
    {
        auto storage = SqliteStorage::open(project);
        ASSERT_TRUE(storage) << storage.error().message();
        ASSERT_TRUE(storage->create_snapshot_of(first, "First"));
        // The log is looked up by the folder's ordinary name, which shows that SQLite put it
        // beside the real file.
        EXPECT_TRUE(path_exists(folder_ / "wedding.albumproj-wal"));
    }
    EXPECT_EQ(save_replacing(project, second, FromExisting::Yes, std::nullopt), 2);
    auto reopened = SqliteStorage::open(project);
    ASSERT_TRUE(reopened) << reopened.error().message();
    EXPECT_EQ(reopened->load_album().value(), second);
    EXPECT_EQ(reopened->save_generation(), 2);
    // The snapshot was made between the two saves, so finding it shows that the second save
    // carried over the existing content.
    EXPECT_EQ(reopened->list_snapshots()->size(), 1u);
    EXPECT_EQ(RawDb(folder_ / "wedding.albumproj").text("PRAGMA journal_mode"), "wal");
}

TEST_F(HeldFolder, ALinkSwappedInAfterTheDescriptorDoesNotRedirectTheWrites) {
    ASSERT_GE(descriptor_, 0);
    const fs::path project = held("wedding.albumproj");
    ASSERT_TRUE(save_replacing(project, sample_album(), FromExisting::Yes, std::nullopt));

    // The connection is opened under the old arrangement of folders, so any later lookup by the
    // folder's plain name would end up in the other folder.
    auto connection = Connection::open(project, OpenMode::ReadWriteCreate);
    ASSERT_TRUE(connection) << connection.error().message();
    swap_for_link();
    // The log and the shared-memory file are made only now, after the swap.
    ASSERT_TRUE(configure_connection(*connection));
    ASSERT_TRUE(connection->execute_batch("UPDATE project_meta SET lab_profile_id = 'lab-7'"));
    EXPECT_TRUE(fs::is_empty(elsewhere_));
    EXPECT_TRUE(path_exists(moved_ / "wedding.albumproj-wal"));
    // Closing the last connection folds the log back into the database and deletes it, so those
    // file operations must stay in the held folder too.
    connection->close();
    EXPECT_TRUE(fs::is_empty(elsewhere_));
    EXPECT_EQ(RawDb(moved_ / "wedding.albumproj").text("SELECT lab_profile_id FROM project_meta"), "lab-7");

    // A save through the held name after the swap lands in the held folder too.
    EXPECT_EQ(save_replacing(project, sample_album({.spreads = 2}), FromExisting::Yes, std::nullopt), 2);
    EXPECT_TRUE(fs::is_empty(elsewhere_));
    // Reading by the moved folder's real name avoids the descriptor path, so the result does not
    // depend on the mechanism under test.
    EXPECT_EQ(SqliteStorage::open(moved_ / "wedding.albumproj")->load_album().value(), sample_album({.spreads = 2}));
}

}  // namespace
}  // namespace folio_harbor::storage
