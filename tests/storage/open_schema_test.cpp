// Opening project files: the schema a new file receives, the files that are refused
// untouched, connection settings and the idle-connection pool.

#include <unistd.h>

#include <set>
#include <thread>
#include <vector>

#include "storage/connection.hpp"
#include "storage/db_fixture.hpp"
#include "storage/migration.hpp"
#include "storage/sql_scripts.hpp"
#include "storage/sqlite_storage.hpp"

namespace folio_harbor::storage {
namespace {

using db_test::file_state;
using db_test::path_exists;
using db_test::RawDb;
using db_test::ScratchDir;
using db_test::sidecar;

// The test compares this set with the whole list of tables in the file, so a table added to the
// schema must be added here too. A set sorts its names, so the order in which the tables are
// created does not matter.
const std::set<std::string> kTables = {"project_meta",
                                       "source_folders",
                                       "photo_assets",
                                       "spreads",
                                       "spread_elements",
                                       "project_snapshots",
                                       "photo_analysis",
                                       "command_journal",
                                       "preflight_acknowledgments",
                                       "photo_culling",
                                       "client_notes",
                                       "delivery_packages",
                                       "delivery_package_items"};

// Holds the indexes the schema names itself. SQLite makes its own indexes for UNIQUE and some
// PRIMARY KEY columns under names that start with sqlite_autoindex, and names_of filters those
// out, so they must not be listed.
const std::set<std::string> kIndexes = {"idx_photo_fingerprint",   "idx_photo_captured",     "idx_spreads_index",
                                        "idx_elements_spread",     "idx_elements_cover",     "idx_preflight_ack_spread",
                                        "idx_client_notes_spread", "idx_photo_absolute_path"};

// The type is pasted into the SQL text without escaping, which suits the fixed words "table" and
// "index" that callers pass. Returning a set lets a result be compared directly with kTables or
// kIndexes.
std::set<std::string> names_of(RawDb& db, std::string_view type) {
    auto values = db.column("SELECT name FROM sqlite_master WHERE type = '" + std::string(type) +
                            "' AND name NOT LIKE 'sqlite_%'");
    return {values.begin(), values.end()};
}

std::vector<std::string> columns_of(RawDb& db, std::string_view table) {
    std::vector<std::string> names;
    for (auto& row : db.rows("PRAGMA table_info(" + std::string(table) + ")")) names.push_back(row.at(1));
    return names;
}

// A database with the given header values and one table of its own, in rollback-journal
// mode so nothing but the file itself is on disk.
void make_foreign_database(const std::filesystem::path& path, std::uint32_t application_id, std::int64_t version) {
    RawDb db(path);
    db.exec("CREATE TABLE notes (body TEXT); INSERT INTO notes VALUES ('keep me');");
    db.exec("PRAGMA application_id = " + std::to_string(application_id));
    db.exec("PRAGMA user_version = " + std::to_string(version));
}

// A path that does not exist and a file of zero bytes must end up the same, because SQLite treats
// a zero-length file as an empty database. The storage stays open while RawDb reads, so the checks
// also see pages that are still in the write-ahead log.
TEST(OpenProject, NewAndEmptyFilesReceiveTheFullCurrentSchema) {
    ScratchDir dir;
    const auto empty = dir / "empty.albumproj";
    db_test::write_text(empty, "");
    for (const auto& path : {dir / "new.albumproj", empty}) {
        auto storage = SqliteStorage::open(path);
        ASSERT_TRUE(storage) << storage.error().message();
        RawDb db(path);
        // The id and the version are written as plain numbers here instead of through the
        // program's constants. They belong to the file format, so a changed constant fails this
        // test instead of silently changing what new files carry.
        EXPECT_EQ(db.integer("PRAGMA application_id"), 0x414C424D);
        EXPECT_EQ(db.integer("PRAGMA user_version"), 4);
        EXPECT_EQ(names_of(db, "table"), kTables) << path;
        EXPECT_EQ(names_of(db, "index"), kIndexes) << path;
        // WAL mode is recorded in the database file, so a second connection that sets nothing
        // reports it as well.
        EXPECT_EQ(db.text("PRAGMA journal_mode"), "wal");
        EXPECT_EQ(columns_of(db, "spreads").back(), "background_json");
        EXPECT_EQ(columns_of(db, "project_meta").back(), "save_generation");
        // The full list is compared in order, so a column that is inserted, moved or renamed shows
        // up here, while the back() checks around it look at the last column of a table.
        EXPECT_EQ(columns_of(db, "photo_assets"),
                  (std::vector<std::string>{"id", "source_folder_id", "absolute_path", "relative_path", "file_name",
                                            "file_extension", "file_size_bytes", "modified_at_unix", "fast_fingerprint",
                                            "width_px", "height_px", "exif_orientation", "aspect_ratio",
                                            "orientation_class", "captured_at_iso", "color_space_name", "is_missing",
                                            "camera_make", "camera_model"}));
        EXPECT_EQ(columns_of(db, "client_notes").back(), "old_version");
        // A new file has no backup: there was nothing to go back to.
        EXPECT_FALSE(path_exists(db_test::sidecar(path, ".v2.bak")));
    }
}

// Starts from one valid project row and one valid spread, then tries rows that each break one
// rule. Rows that refer to a parent use 's1' or project row 1, so a refusal comes from the rule
// under test and not from a missing parent.
TEST(OpenProject, TableConstraintsRefuseBadRows) {
    ScratchDir dir;
    const auto path = dir / "p.albumproj";
    // The returned storage is a temporary that is destroyed at the end of this statement, so what
    // remains is a finished project file for RawDb to work on.
    ASSERT_TRUE(SqliteStorage::open(path));
    RawDb db(path);
    // SQLite keeps this setting per connection and leaves it off by default. Without it the row
    // 'e3', whose spread 'nope' does not exist, would be accepted.
    db.exec("PRAGMA foreign_keys = ON");
    db.exec(
        "INSERT INTO project_meta (id, project_uuid, app_version, created_at_iso, updated_at_iso, album_spec_json) "
        "VALUES (1, 'a', 'v', 't', 't', '{}')");
    db.exec("INSERT INTO spreads (id, spread_index, background_color) VALUES ('s1', 0, '#FFFFFF')");
    struct Case {
        std::string sql;
        std::string error;
    };
    const std::string element =
        "INSERT INTO spread_elements (id, spread_id, cover_id, kind, x_mm, y_mm, width_mm, "
        "height_mm, payload_json) VALUES ";
    // The rows try a second project row, an element with neither a spread nor a cover, a kind
    // spelled with a capital letter, an unknown spread, and a rating of 6.
    for (const Case& c : {
             Case{"INSERT INTO project_meta (id, project_uuid, app_version, created_at_iso, updated_at_iso, "
                  "album_spec_json) VALUES (2, 'b', 'v', 't', 't', '{}')",
                  "CHECK constraint failed"},
             Case{element + "('e1', NULL, NULL, 'image', 0, 0, 1, 1, '{}')", "CHECK constraint failed"},
             Case{element + "('e2', 's1', NULL, 'Image', 0, 0, 1, 1, '{}')", "CHECK constraint failed"},
             Case{element + "('e3', 'nope', NULL, 'image', 0, 0, 1, 1, '{}')", "FOREIGN KEY constraint failed"},
             Case{"INSERT INTO photo_culling (photo_id, rating, updated_at_iso) VALUES ('p', 6, 't')",
                  "CHECK constraint failed"},
         }) {
        // try_exec gives back the error text when the statement fails and nothing when it
        // succeeds, so a true value here means the row was refused.
        auto error = db.try_exec(c.sql);
        ASSERT_TRUE(error) << c.sql;
        // SQLite adds details after the colon of a constraint message, so the test looks for the
        // fixed part instead of comparing the whole text.
        EXPECT_NE(error->find(c.error), std::string::npos) << *error;
    }
    // A cover element row refers to the project row through the text "1".
    EXPECT_FALSE(db.try_exec(element + "('c1', NULL, '1', 'text', 0, 0, 1, 1, '{}')"));
}

// Deleting a spread takes its elements along and deleting a folder takes its photos along, but a
// culling mark survives its photo. The marks hold the user's ratings, and the photo library tests
// rely on the same rule when a sync replaces a photo.
TEST(OpenProject, DeletesCascadeToElementsAndPhotosButNotToMarks) {
    ScratchDir dir;
    const auto path = dir / "p.albumproj";
    ASSERT_TRUE(SqliteStorage::open(path));
    RawDb db(path);
    db.exec("PRAGMA foreign_keys = ON");
    // Parents are inserted before their children because foreign keys are enforced on this
    // connection. The two deletes name only the parent tables, so whatever disappears from the
    // child tables was removed by the cascade.
    db.exec(
        "INSERT INTO spreads (id, spread_index, background_color) VALUES ('s1', 0, '#FFFFFF');"
        "INSERT INTO spread_elements (id, spread_id, kind, x_mm, y_mm, width_mm, height_mm, payload_json) "
        "VALUES ('e1', 's1', 'image', 0, 0, 1, 1, '{}');"
        "INSERT INTO source_folders (id, absolute_path, added_at_iso) VALUES ('f', '/p', 't');"
        "INSERT INTO photo_assets (id, source_folder_id, absolute_path, file_name, file_extension, "
        "file_size_bytes, modified_at_unix, fast_fingerprint, width_px, height_px, aspect_ratio, "
        "orientation_class) VALUES ('a', 'f', '/p/a.jpg', 'a.jpg', 'jpg', 1, 1, 'fp', 1, 1, 1.0, 'square');"
        "INSERT INTO photo_culling (photo_id, rating, updated_at_iso) VALUES ('a', 3, 't');"
        "DELETE FROM spreads; DELETE FROM source_folders;");
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM spread_elements"), 0);
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM photo_assets"), 0);
    // The mark for 'a' is still there although photo 'a' is gone, so photo_culling must not get a
    // cascading reference to photo_assets.
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM photo_culling"), 1);
}

// The cases fix which check wins when several would apply. A version above 4 is reported as a
// newer project even with a foreign id, version 1 without an id is reported as unsupported, and
// the other id mismatches are reported as such. With id and version both 0 the file could pass for
// a new one, so its tables decide.
TEST(OpenProject, RefusedFilesAreLeftUntouched) {
    struct Case {
        std::string name;
        std::uint32_t application_id;
        std::int64_t version;
        StorageError::Kind kind;
        std::string message;
    };
    const std::string newer = std::string(kNewerProjectEnglishText);
    for (const Case& c : {
             Case{"newer project", kProjectApplicationId, 5, StorageError::Kind::NewerProject, newer},
             Case{"much newer project", kProjectApplicationId, 812, StorageError::Kind::NewerProject, newer},
             Case{"foreign newer", 0x12345678, 5, StorageError::Kind::NewerProject, newer},
             Case{"foreign current", 0x12345678, 4, StorageError::Kind::InvalidDatabase,
                  "invalid project database: application_id mismatch: expected 0x414C424D, got 0x12345678"},
             Case{"foreign without version", 0xABC, 0, StorageError::Kind::InvalidDatabase,
                  "invalid project database: application_id mismatch: expected 0x414C424D, got 0xABC"},
             Case{"no id, version 4", 0, 4, StorageError::Kind::InvalidDatabase,
                  "invalid project database: application_id mismatch: expected 0x414C424D, got 0x0"},
             Case{"no id, version 2", 0, 2, StorageError::Kind::InvalidDatabase,
                  "invalid project database: application_id mismatch: expected 0x414C424D, got 0x0"},
             Case{"no id, version 1", 0, 1, StorageError::Kind::UnsupportedSchemaVersion,
                  "unsupported project schema version 1 (this build supports v4)"},
             Case{"another program's database, no id and no version", 0, 0, StorageError::Kind::InvalidDatabase,
                  "invalid project database: the project file holds a table this program does not create: notes"},
         }) {
        // A fresh folder per case keeps the file and its sidecars from one case out of the checks
        // of the next.
        ScratchDir dir;
        const auto path = dir / "refused.albumproj";
        make_foreign_database(path, c.application_id, c.version);
        // Taken after make_foreign_database has returned and closed its connection, so any later
        // difference comes from the open call.
        const auto before = file_state(path);

        auto storage = SqliteStorage::open(path);
        ASSERT_FALSE(storage) << c.name;
        EXPECT_EQ(storage.error().kind(), c.kind) << c.name;
        EXPECT_EQ(storage.error().message(), c.message) << c.name;
        EXPECT_EQ(file_state(path), before) << c.name;
        // An attempt to switch the file to WAL mode or to migrate it could leave a log, a
        // shared-memory file or a backup beside it. A refusal must leave none of them in the
        // user's folder.
        EXPECT_FALSE(path_exists(sidecar(path, "-wal"))) << c.name;
        EXPECT_FALSE(path_exists(sidecar(path, "-shm"))) << c.name;
        EXPECT_FALSE(path_exists(sidecar(path, ".v2.bak"))) << c.name;
    }
}

TEST(OpenProject, FilesThatAreNotDatabasesFailWithTheDatabaseErrorAndKeepTheirBytes) {
    // The length 16 keeps the NUL byte that ends SQLite's signature; a plain C string would stop
    // before it. With 40 more bytes the file has 56, less than the 100 bytes of a full database
    // header, so it starts like a database but cannot be one.
    const std::string short_header = std::string("SQLite format 3\0", 16) + std::string(40, '\x01');
    for (const std::string& content : {short_header, std::string("just some notes, not a database\n")}) {
        ScratchDir dir;
        const auto path = dir / "odd.albumproj";
        db_test::write_text(path, content);
        // The check for newer projects lets both contents pass, since neither carries a version it
        // could judge. The error therefore has to come from SQLite itself when the file is opened.
        ASSERT_TRUE(refuse_newer_project(path));
        auto storage = SqliteStorage::open(path);
        ASSERT_FALSE(storage);
        EXPECT_EQ(storage.error().kind(), StorageError::Kind::Sqlite) << storage.error().message();
        EXPECT_EQ(db_test::read_text(path), content);
    }
}

// The folder carries the project extension, so the name alone does not give it away. The message
// has to say that the path is a directory, which is clearer than the general error SQLite would
// give for it.
TEST(OpenProject, AFolderIsRefusedByName) {
    ScratchDir dir;
    const auto path = dir / "folder.albumproj";
    std::filesystem::create_directory(path);
    auto storage = SqliteStorage::open(path);
    ASSERT_FALSE(storage);
    EXPECT_EQ(storage.error().message(), "invalid path: project path is a directory: " + path.string());
}

// The damaged file still says version 4, so a repair that depended on the version number would
// skip it. Opening has to compare the actual tables, columns and indexes with what the schema
// needs.
TEST(OpenProject, AVersion4FileGetsMissingTablesAndColumnsBack) {
    ScratchDir dir;
    const auto path = dir / "old.albumproj";
    ASSERT_TRUE(SqliteStorage::open(path));
    {
        // The block closes this connection before the project is opened again, so the second open
        // finds the damage committed and no other handle on the file.
        RawDb db(path);
        db.exec(
            "DROP TABLE photo_culling; ALTER TABLE project_meta DROP COLUMN save_generation;"
            "DROP INDEX idx_photo_absolute_path;");
    }
    ASSERT_TRUE(SqliteStorage::open(path));
    RawDb db(path);
    EXPECT_EQ(names_of(db, "table"), kTables);
    EXPECT_EQ(names_of(db, "index"), kIndexes);
    // The column is last again because ALTER TABLE can only append one, which matches its place in
    // a new file.
    EXPECT_EQ(columns_of(db, "project_meta").back(), "save_generation");
    EXPECT_EQ(db.integer("PRAGMA user_version"), 4);
}

// The file already has the complete schema, so every statement in these scripts meets an object
// that exists. Comparing the stored sql text as well as the names also catches an object that was
// dropped and created again with another definition.
TEST(OpenProject, AdditiveScriptsAreIdempotent) {
    ScratchDir dir;
    const auto path = dir / "p.albumproj";
    ASSERT_TRUE(SqliteStorage::open(path));
    RawDb db(path);
    const auto before = db.rows("SELECT type, name, sql FROM sqlite_master ORDER BY name");
    db.exec(sql_scripts::additive_tables());
    db.exec(sql_scripts::delivery_packages());
    db.exec(sql_scripts::additive_tables());
    EXPECT_EQ(db.rows("SELECT type, name, sql FROM sqlite_master ORDER BY name"), before);
}

TEST(OpenConnection, AppliesTheConnectionSettings) {
    ScratchDir dir;
    auto connection = open_connection(dir / "c.db");
    ASSERT_TRUE(connection) << connection.error().message();
    auto value = [&](std::string_view pragma) {
        auto statement = connection->prepare(pragma);
        EXPECT_TRUE(statement && statement->step_single_row());
        return statement->column_int64(0).value_or(-1);
    };
    // The timeout is in milliseconds, so a connection waits up to five seconds for a lock held by
    // another one before it reports that the database is busy.
    EXPECT_EQ(value("PRAGMA busy_timeout"), 5000);
    EXPECT_EQ(value("PRAGMA synchronous"), 1);  // NORMAL
    EXPECT_EQ(value("PRAGMA foreign_keys"), 1);
}

// A database in memory cannot use WAL, and SQLite does not treat the request as an error: it
// answers with the mode that stays in force, here "memory". The opening code must therefore read
// the answer and not just check that the statement ran.
TEST(OpenConnection, RefusesDatabasesWithoutAWriteAheadLog) {
    auto connection = open_connection(":memory:");
    ASSERT_FALSE(connection);
    EXPECT_EQ(connection.error().message(), "invalid project database: could not enable WAL journal mode (got memory)");
}

TEST(OpenConnection, RefusesANulInThePathAndNeverReadsAUri) {
    ScratchDir dir;
    // The explicit length of 18 keeps the NUL and the text after it inside the path. If the path
    // were cut at the NUL, a different file, /tmp/a, would be opened.
    auto with_nul = open_connection(std::filesystem::path(std::string("/tmp/a\0b.albumproj", 18)));
    ASSERT_FALSE(with_nul);
    EXPECT_EQ(with_nul.error().kind(), StorageError::Kind::Sqlite);

    // A name that reads as a URI opens the file of exactly that name.
    const auto previous = std::filesystem::current_path();
    // The name is relative, so the working directory of the whole process is moved to the scratch
    // folder for one call. It is restored before the assertions, because a failed ASSERT returns
    // from the test at once.
    std::filesystem::current_path(dir.path());
    auto uri_like = open_connection("file:album.albumproj?mode=memory");
    std::filesystem::current_path(previous);
    ASSERT_TRUE(uri_like) << uri_like.error().message();
    // If the name were read as a URI, mode=memory would give a database in memory and no file
    // would appear. The file with the question mark in its name proves that the text was taken
    // literally.
    EXPECT_TRUE(path_exists(dir / "file:album.albumproj?mode=memory"));
}

// Calls the runner directly, without the checks SqliteStorage::open makes first. Versions below
// the oldest supported one, negative ones included, are unsupported, while 5 is reported as newer.
// The foreign id 0x1 plays no part in these messages.
TEST(MigrationRunner, RefusesVersionsWithoutAPath) {
    struct Case {
        std::int64_t version;
        std::string message;
    };
    for (const Case& c : {Case{1, "unsupported project schema version 1 (this build supports v4)"},
                          Case{-3, "unsupported project schema version -3 (this build supports v4)"},
                          Case{5, std::string(kNewerProjectEnglishText)}}) {
        ScratchDir dir;
        const auto path = dir / "v.albumproj";
        make_foreign_database(path, 0x1, c.version);
        auto connection = open_connection(path);
        ASSERT_TRUE(connection);
        auto run = MigrationRunner::run(*connection);
        ASSERT_FALSE(run);
        EXPECT_EQ(run.error().message(), c.message);
        // The version and the row are read back through a second connection, so they show what is
        // committed in the file and not just what the runner's connection sees.
        RawDb db(path);
        EXPECT_EQ(db.integer("PRAGMA user_version"), c.version);
        EXPECT_EQ(db.text("SELECT body FROM notes"), "keep me");
    }
}

TEST(MigrationRunner, RefusesAConnectionWithoutForeignKeys) {
    ScratchDir dir;
    auto connection = open_connection(dir / "p.albumproj");
    ASSERT_TRUE(connection);
    ASSERT_TRUE(connection->execute_batch("PRAGMA foreign_keys = OFF"));
    auto run = MigrationRunner::run(*connection);
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error().message(), "invalid project database: foreign key enforcement is disabled");
}

TEST(ConnectionPool, KeepsAtMostFourIdleAndNeverReusesAFailedConnection) {
    ScratchDir dir;
    auto storage = SqliteStorage::open(dir / "p.albumproj");
    ASSERT_TRUE(storage);
    EXPECT_EQ(storage->idle_connection_count(), 1u);  // the one that ran the migrations
    {
        std::vector<SqliteStorage::Lease> leases;
        // Five leases are one more than the idle limit of four. The first takes the idle
        // connection left by the migrations and the other four open new ones, so the opened count
        // goes from 1 to 5 and the idle list is empty.
        for (int i = 0; i < 5; ++i) {
            auto lease = storage->borrow_connection();
            ASSERT_TRUE(lease);
            leases.push_back(std::move(*lease));
        }
        EXPECT_EQ(storage->opened_connection_count(), 5u);
        EXPECT_EQ(storage->idle_connection_count(), 0u);
        // A lease has to be marked as successful for its connection to be kept. Five are given
        // back here, but the list holds four, so one connection is dropped.
        for (auto& lease : leases) lease.release_after_success();
    }
    EXPECT_EQ(storage->idle_connection_count(), 4u);

    // The failing statement takes one of the four idle connections. After an error its state is
    // uncertain, so it is not put back, and three remain.
    auto failed = storage->with_connection(
        [](Connection& connection) { return connection.execute_batch("SELECT * FROM no_such_table"); });
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), "SQLite error: no such table: no_such_table");
    EXPECT_EQ(storage->idle_connection_count(), 3u);
}

TEST(ConnectionPool, OperationsFromManyThreadsEachGetTheirOwnConnection) {
    ScratchDir dir;
    auto storage = SqliteStorage::open(dir / "p.albumproj");
    ASSERT_TRUE(storage);
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 8; ++t) {
        // The thread number is captured by value because the loop changes t while the threads run.
        // The storage and the counter are captured by reference and outlive the threads, which are
        // joined below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                // A thread writes the same photo id in all 25 rounds, so later rounds update its
                // row. That leaves 8 rows after 200 writes, which the last check relies on.
                culling::CullingEntry entry{.photo_id = "p" + std::to_string(t), .rating = 2, .updated_at_iso = "t"};
                // Failures are counted in an atomic and checked on the main thread, since a fatal
                // assertion inside the lambda would end only that thread's function and not the
                // test.
                if (!storage->upsert_culling(std::span(&entry, 1))) ++failures;
                if (!storage->list_culling()) ++failures;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    // Up to eight connections can be in use at the same moment, but the pool must not keep more
    // than the limit once they come back.
    EXPECT_LE(storage->idle_connection_count(), kMaxIdleConnections);
    EXPECT_EQ(storage->list_culling()->size(), 8u);
}

}  // namespace
}  // namespace folio_harbor::storage
