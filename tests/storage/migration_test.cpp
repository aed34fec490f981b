// Older project files: the copy made before a migration, the conversion of version-2 rows
// and the guarantee that a failed migration leaves the file at its old version.

#include <fmt/format.h>

#include "storage/db_fixture.hpp"
#include "storage/migration.hpp"
#include "storage/sql_scripts.hpp"
#include "storage/sqlite_storage.hpp"

namespace folio_harbor::storage {
namespace {

using db_test::path_exists;
using db_test::RawDb;
using db_test::ScratchDir;
using db_test::sidecar;

// Doubled braces are literal braces to fmt. The extra text goes in right after the record key and
// must end with a comma: "_sortIndex":3, gives {"_record":"placement","_sortIndex":3,"id":"p1" and
// so on. The photo id is derived from the id, so a test can still recognise the photo once the
// element has been renamed.
std::string placement_payload(std::string_view id, double x_mm, std::string_view extra = "") {
    return fmt::format(
        R"({{"_record":"placement",{}"id":"{}","photoId":"photo-{}","slotIndex":0,"xMm":{},"yMm":20.0,)"
        R"("widthMm":100.0,"heightMm":80.0,"zIndex":1,"rotation":0.0,)"
        R"("crop":{{"x":0.0,"y":0.0,"width":1.0,"height":1.0}},"sourceWidthPx":4000,"sourceHeightPx":3000,)"
        R"("effectiveDpi":300.0,"anchorZone":"center"}})",
        extra, id, id, x_mm);
}

// The extra text follows the same rule as above. The payload always says "image", whatever kind
// the row column is given.
std::string image_payload(std::string_view id, std::string_view extra = "") {
    return fmt::format(
        R"({{"_record":"element",{}"kind":"image","id":"{}","xMm":1.0,"yMm":2.0,"widthMm":50.0,"heightMm":40.0,)"
        R"("rotationDeg":0.0,"zIndex":0,"locked":false,"opacity":1.0,)"
        R"("crop":{{"x":0.0,"y":0.0,"width":1.0,"height":1.0}},"fitMode":"fill","sourceWidthPx":100,)"
        R"("sourceHeightPx":100}})",
        extra, id);
}

// A version-2 project file as the program wrote it, holding the given spreads and rows.
class Version2File {
public:
    // The database is opened from the member because the parameter has been moved from by then.
    // The base schema leaves the file at version 2. Tests put this object in a block of its own so
    // that its connection is closed before the migration opens the file.
    explicit Version2File(std::filesystem::path path) : path_(std::move(path)), db_(path_) {
        db_.exec(sql_scripts::base_schema());
    }
    RawDb& db() { return db_; }
    // Values go into the SQL text unescaped, so they must not contain a single quote. The same
    // holds for the rows below.
    void spread(std::string_view id, int index, std::string_view color = "#EEEEEE") {
        db_.exec(fmt::format("INSERT INTO spreads (id, spread_index, background_color) VALUES ('{}', {}, '{}')", id,
                             index, color));
    }
    // A row belongs to a spread or to a cover, and the empty one of the two ids is stored as NULL.
    // The columns get 7, 8, 9, 10 and 2, which differ from the payload's numbers, so a test can
    // tell whether a value came from the columns or from the JSON.
    void row(std::string_view id, std::string_view spread_id, std::string_view cover_id, std::string_view kind,
             const std::string& payload) {
        // For example s1 becomes 's1' with its quotes, while an empty id becomes the bare word
        // NULL.
        auto nullable = [](std::string_view v) { return v.empty() ? std::string("NULL") : fmt::format("'{}'", v); };
        db_.exec(
            fmt::format("INSERT INTO spread_elements (id, spread_id, cover_id, kind, x_mm, y_mm, width_mm, "
                        "height_mm, z_index, payload_json) VALUES ('{}', {}, {}, '{}', 7, 8, 9, 10, 2, '{}')",
                        id, nullable(spread_id), nullable(cover_id), kind, payload));
    }

private:
    // The path must be declared before the database, because members are initialised in this order
    // and the database is opened from it.
    std::filesystem::path path_;
    RawDb db_;
};

struct ElementRowView {
    std::string id;
    std::string kind;
    std::string payload;
};

// Ordering by rowid gives the rows in the order they were inserted. The tests rely on this to find
// a converted row at its old index even though its id has changed.
std::vector<ElementRowView> element_rows(const std::filesystem::path& path) {
    RawDb db(path);
    std::vector<ElementRowView> rows;
    for (auto& row : db.rows("SELECT id, kind, payload_json FROM spread_elements ORDER BY rowid")) {
        rows.push_back({row[0], row[1], row[2]});
    }
    return rows;
}

// Row ids are rebuilt as spread:<spread>:element:<element>. Where that id is taken, a numeric
// suffix goes into both the row id and the id inside the payload.
TEST(Migration, PlacementRowsBecomeImageElementsAndRepeatedIdsTakeFreshOnes) {
    ScratchDir dir;
    const auto path = dir / "wedding.albumproj";
    {
        Version2File file(path);
        file.spread("s1", 0);
        file.spread("s2", 1);
        // Two placements with one id (a photo placed twice): the first keeps the id, the second a fresh one.
        file.row("r1", "s1", "", "image", placement_payload("p1", 10.0, R"("_sortIndex":3,)"));
        // The different x position marks this row, so the test can see that the second placement
        // kept its own data and was not merged into the first.
        file.row("r2", "s1", "", "image", placement_payload("p1", 99.0));
        // A placement whose id an element of the spread already has stays under a fresh id.
        file.row("spread:s2:element:p2", "s2", "", "image", image_payload("p2"));
        // The id this row would get, spread:s2:element:p2, belongs to the row above, so it is
        // expected to become p2-2.
        file.row("r3", "s2", "", "image", placement_payload("p2", 5.0));
        // A cover placement gets the cover row id.
        file.row("r4", "", "1", "image", placement_payload("p9", 1.0));
    }
    auto storage = SqliteStorage::open(path);
    ASSERT_TRUE(storage) << storage.error().message();

    auto rows = element_rows(path);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].id, "spread:s1:element:p1");
    EXPECT_EQ(rows[0].kind, "image");
    // The record key changes from placement to element while the sort index stays directly behind
    // it.
    EXPECT_NE(rows[0].payload.find(R"("_record":"element","_sortIndex":3,)"), std::string::npos) << rows[0].payload;
    EXPECT_NE(rows[0].payload.find(R"("xMm":10.0)"), std::string::npos) << rows[0].payload;
    EXPECT_NE(rows[0].payload.find(R"("photoId":"photo-p1")"), std::string::npos) << rows[0].payload;
    EXPECT_EQ(rows[1].id, "spread:s1:element:p1-2");
    EXPECT_EQ(rows[1].kind, "image");
    EXPECT_NE(rows[1].payload.find(R"("id":"p1-2")"), std::string::npos) << rows[1].payload;
    EXPECT_NE(rows[1].payload.find(R"("xMm":99.0)"), std::string::npos) << rows[1].payload;
    // Only the element id takes the suffix. The photo id must stay photo-p1, or the element would
    // point to another photo.
    EXPECT_NE(rows[1].payload.find(R"("photoId":"photo-p1")"), std::string::npos) << rows[1].payload;
    EXPECT_EQ(rows[2].id, "spread:s2:element:p2");
    EXPECT_EQ(rows[3].id, "spread:s2:element:p2-2");
    EXPECT_NE(rows[3].payload.find(R"("photoId":"photo-p2")"), std::string::npos) << rows[3].payload;
    EXPECT_EQ(rows[4].id, "cover:element:p9");
    EXPECT_EQ(rows[4].kind, "image");
    // The source had no sort index, so the conversion must not invent one.
    EXPECT_EQ(rows[4].payload.find("_sortIndex"), std::string::npos) << rows[4].payload;

    RawDb db(path);
    EXPECT_EQ(db.integer("PRAGMA user_version"), 4);
    // The x position stays at the column's 7 although the payload says 10, so the conversion
    // leaves the geometry columns alone. SQLite prints real numbers with a decimal point when
    // joining text, hence 1.0 and 7.0 beside the integers 0 and 2.
    EXPECT_EQ(db.text("SELECT locked || '/' || opacity || '/' || x_mm || '/' || z_index FROM spread_elements "
                      "WHERE id = 'spread:s1:element:p1'"),
              "0/1.0/7.0/2");
}

TEST(Migration, ElementPayloadsTakeTheCurrentWritersForm) {
    ScratchDir dir;
    const auto path = dir / "p.albumproj";
    {
        Version2File file(path);
        file.spread("s1", 0);
        // The column says text while the payload says image, so the test can check that the column
        // is kept. The key foo is unknown to the writer and is expected to disappear.
        file.row("spread:s1:element:e1", "s1", "", "text", image_payload("e1", R"("foo":42,"_sortIndex":1,)"));
        // A row without a record key is neither read nor changed.
        file.row("raw", "s1", "", "shape", R"({"untouched":true})");
    }
    ASSERT_TRUE(SqliteStorage::open(path));
    auto rows = element_rows(path);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].kind, "text");
    EXPECT_EQ(rows[0].payload.find("foo"), std::string::npos) << rows[0].payload;
    // The sort index stood behind foo in the input and now follows the record key, which shows
    // that the payload was written anew and not merely edited.
    EXPECT_TRUE(rows[0].payload.starts_with(R"({"_record":"element","_sortIndex":1,)")) << rows[0].payload;
    // Defaults the writer spells out appear.
    EXPECT_NE(rows[0].payload.find(R"("visible":true)"), std::string::npos) << rows[0].payload;
    // The comparison is exact, so even a reformatting of this payload would fail the test.
    EXPECT_EQ(rows[1].payload, R"({"untouched":true})");
}

TEST(Migration, SpreadsWithoutABackgroundGetASolidOneInTheirColour) {
    ScratchDir dir;
    const auto path = dir / "p.albumproj";
    {
        Version2File file(path);
        // The column already exists in this version-2 file, so the migration has to cope with that
        // and fill in just the rows where it is NULL.
        file.db().exec("ALTER TABLE spreads ADD COLUMN background_json TEXT");
        file.spread("plain", 0, "#123456");
        file.spread("styled", 1);
        file.db().exec(R"(UPDATE spreads SET background_json = '{"kind":"solid","colorHex":"#000000"}' )"
                       "WHERE id = 'styled'");
    }
    ASSERT_TRUE(SqliteStorage::open(path));
    RawDb db(path);
    // The styled spread keeps #000000 although its colour column holds the default #EEEEEE. The
    // plain one gets its background from its own colour, #123456.
    EXPECT_EQ(db.column("SELECT background_json FROM spreads ORDER BY spread_index"),
              (std::vector<std::string>{R"({"kind":"solid","colorHex":"#123456"})",
                                        R"({"kind":"solid","colorHex":"#000000"})"}));
}

// Each case breaks the conversion at a different point, and in each the file must come out as it
// went in, with a usable copy beside it.
TEST(Migration, AFailedMigrationLeavesTheFileAtVersion2WithOneFreshBackup) {
    struct Case {
        std::string name;
        std::string payload;
        std::string message;
    };
    // The first payload lacks the id of an element and the second the anchor zone of a placement.
    // The third is cut off, so SQLite's own JSON handling reports it and the message starts
    // differently.
    for (const Case& c : {
             Case{"element missing a field", R"({"_record":"element","kind":"image"})",
                  "JSON error: missing field `id`"},
             Case{"placement missing a field",
                  R"({"_record":"placement","id":"p","photoId":"x","slotIndex":0,"xMm":1,"yMm":1,"widthMm":1,)"
                  R"("heightMm":1,"zIndex":0,"rotation":0,"crop":[0,0,1,1],"sourceWidthPx":1,"sourceHeightPx":1,)"
                  R"("effectiveDpi":1})",
                  "JSON error: missing field `anchorZone`"},
             Case{"not JSON", R"({"_record":"element",)", "SQLite error: malformed JSON"},
         }) {
        ScratchDir dir;
        const auto path = dir / "broken.albumproj";
        {
            Version2File file(path);
            file.spread("s1", 0);
            // This valid row comes before the broken one. If its payload is still in the old form
            // afterwards, any conversion already done was rolled back.
            file.row("good", "s1", "", "image", placement_payload("ok", 1.0));
            file.row("bad", "s1", "", "image", c.payload);
        }
        const auto rows_before = element_rows(path);
        const auto backup = sidecar(path, ".v2.bak");

        auto first = SqliteStorage::open(path);
        ASSERT_FALSE(first) << c.name;
        EXPECT_EQ(first.error().message(), c.message) << c.name;
        {
            RawDb db(path);
            EXPECT_EQ(db.integer("PRAGMA user_version"), 2) << c.name;
            // The column added inside the failed transaction is gone again.
            EXPECT_TRUE(db.try_exec("SELECT background_json FROM spreads").has_value()) << c.name;
        }
        EXPECT_EQ(element_rows(path).size(), rows_before.size()) << c.name;
        EXPECT_EQ(element_rows(path)[0].payload, rows_before[0].payload) << c.name;
        ASSERT_TRUE(path_exists(backup)) << c.name;

        // A second attempt replaces the copy with a fresh one of the unchanged file.
        db_test::write_text(backup, "stale");
        ASSERT_FALSE(SqliteStorage::open(path));
        RawDb copy(backup, SQLITE_OPEN_READONLY);
        EXPECT_EQ(copy.integer("PRAGMA user_version"), 2) << c.name;
        // Both the good and the bad row must be in the copy, since it is made from the file before
        // conversion.
        EXPECT_EQ(copy.integer("SELECT COUNT(*) FROM spread_elements"), 2) << c.name;
        // No partly written copy may stay under the temporary name.
        EXPECT_FALSE(path_exists(sidecar(backup, ".tmp"))) << c.name;
    }
}

TEST(Migration, Version3FilesAreCopiedOnceAndRaisedToVersion4) {
    ScratchDir dir;
    const auto path = dir / "v3.albumproj";
    {
        Version2File file(path);
        file.spread("s1", 0);
        // A version-3 file is made here from the base schema, the added background column and the
        // version number.
        file.db().exec(R"(ALTER TABLE spreads ADD COLUMN background_json TEXT; PRAGMA user_version = 3;)");
    }
    const auto backup = sidecar(path, ".v3.bak");
    ASSERT_TRUE(SqliteStorage::open(path));
    ASSERT_TRUE(path_exists(backup));
    // The copy is named after the version the file had, so no version-2 copy may appear.
    EXPECT_FALSE(path_exists(sidecar(path, ".v2.bak")));
    {
        RawDb copy(backup, SQLITE_OPEN_READONLY);
        EXPECT_EQ(copy.integer("PRAGMA user_version"), 3);
        EXPECT_EQ(copy.integer("PRAGMA application_id"), 0x414C424D);
        EXPECT_EQ(copy.integer("SELECT COUNT(*) FROM spreads"), 1);
    }
    RawDb db(path);
    EXPECT_EQ(db.integer("PRAGMA user_version"), 4);
    // The version-3 step changes nothing but the version.
    EXPECT_EQ(db.text("SELECT COALESCE(background_json, 'NULL') FROM spreads"), "NULL");

    // With the first copy removed, a new one could come only from this second open. The file is at
    // version 4 by now, so none is expected.
    std::filesystem::remove(backup);
    ASSERT_TRUE(SqliteStorage::open(path));
    EXPECT_FALSE(path_exists(backup));
}

TEST(Migration, TheBackupHoldsWhatWasStillInTheLog) {
    ScratchDir dir;
    const auto path = dir / "wal.albumproj";
    {
        Version2File file(path);
        file.spread("s1", 0);
    }
    // Commit a row in write-ahead-log mode and keep the log alive while the copy is made.
    RawDb holder(path);
    holder.exec(
        "PRAGMA journal_mode = WAL; INSERT INTO spreads (id, spread_index, background_color) "
        "VALUES ('s2', 1, '#FFFFFF');");
    ASSERT_TRUE(SqliteStorage::open(path));
    RawDb copy(sidecar(path, ".v2.bak"), SQLITE_OPEN_READONLY);
    // The first spread is in the main file and the second in the log, so a plain copy of the main
    // file's bytes would count 1.
    EXPECT_EQ(copy.integer("SELECT COUNT(*) FROM spreads"), 2);
}

TEST(VersionedBackupPath, NamesTheCopyAfterTheProjectAndVersion) {
    struct Case {
        std::filesystem::path project;
        std::int64_t version;
        std::string expected;
    };
    for (const Case& c : {
             Case{"album.albumproj", 2, "album.albumproj.v2.bak"},
             Case{"/work/shoot/album.albumproj", 3, "/work/shoot/album.albumproj.v3.bak"},
             Case{"", 2, "project.v2.bak"},
             Case{"/work/caf\xE9.albumproj", 2, "/work/caf\xEF\xBF\xBD.albumproj.v2.bak"},
         }) {
        // An empty project path falls back to the name "project". The lone byte E9 is not valid
        // UTF-8 and becomes the replacement character, the bytes EF BF BD.
        EXPECT_EQ(versioned_backup_path(c.project, c.version).string(), c.expected) << c.project;
    }
}

TEST(BackupBeforeMigration, CopiesOnlyVersion2And3Projects) {
    ScratchDir dir;
    // A missing file is not an error: the call succeeds and reports that no copy was made.
    EXPECT_EQ(backup_project_before_migration(dir / "missing.albumproj").value(), std::nullopt);
    const auto current = dir / "current.albumproj";
    ASSERT_TRUE(SqliteStorage::open(current));
    // A newly created project already has the current version, so there is nothing to migrate and
    // nothing to copy.
    EXPECT_EQ(backup_project_before_migration(current).value(), std::nullopt);
    const auto text = dir / "notes.albumproj";
    db_test::write_text(text, "hello");
    // A file that is not a database also gives an empty result here and not an error.
    EXPECT_EQ(backup_project_before_migration(text).value(), std::nullopt);
    const auto old = dir / "old.albumproj";
    { Version2File file(old); }
    // When a copy is made, the call returns its path, named after the old version.
    EXPECT_EQ(backup_project_before_migration(old).value(), sidecar(old, ".v2.bak"));
}

}  // namespace
}  // namespace folio_harbor::storage
