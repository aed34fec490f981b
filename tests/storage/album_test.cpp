// The album in a project file: rows written and read back, pages and geometry rebuilt
// from the settings, damaged rows refused, and saves that replace the album whole or not
// at all.

#include <fmt/format.h>

#include "domain/album/album.hpp"
#include "storage/album_builder.hpp"
#include "storage/db_fixture.hpp"
#include "storage/serialization.hpp"
#include "storage/sqlite_storage.hpp"

namespace folio_harbor::storage {
namespace {

using db_test::path_exists;
using db_test::Project;
using db_test::RawDb;
using db_test::sample_album;
using db_test::ScratchDir;
namespace album = domain::album;

// Gathers the three album tables into one list, spreads and elements in rowid order, so two files
// compare equal only if their rows also stand in the same order.
std::vector<std::vector<std::string>> album_rows(const std::filesystem::path& path) {
    RawDb db(path);
    auto rows = db.rows("SELECT * FROM project_meta");
    for (auto& row : db.rows("SELECT * FROM spreads ORDER BY rowid")) rows.push_back(row);
    for (auto& row : db.rows("SELECT * FROM spread_elements ORDER BY rowid")) rows.push_back(row);
    return rows;
}

TEST(AlbumStore, AnAlbumComesBackExactlyAndSavesToTheSameRows) {
    Project project;
    const album::Album original = sample_album();
    ASSERT_TRUE(project.storage.save_album(original));
    auto loaded = project.storage.load_album();
    ASSERT_TRUE(loaded) << loaded.error().message();
    EXPECT_EQ(album::write_album_compact(*loaded), album::write_album_compact(original));
    EXPECT_EQ(*loaded, original);

    // Taken before the loaded album is saved again. A save of what was just read must leave the
    // rows as they are.
    const auto rows = album_rows(project.path);
    ASSERT_TRUE(project.storage.save_album(*loaded));
    EXPECT_EQ(album_rows(project.path), rows);

    RawDb db(project.path);
    EXPECT_EQ(db.text("SELECT app_version FROM project_meta"), std::string(serialization::app_version()));
    // These are the two elements sample_album puts on the cover; such rows carry a cover_id.
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM spread_elements WHERE cover_id = '1'"), 2);
    // The row id joins the spread id and the element id, so one element id may occur in two
    // spreads without a clash.
    EXPECT_EQ(db.text("SELECT id FROM spread_elements ORDER BY rowid LIMIT 1"), "spread:spread_1:element:el_0_0");
    const std::string payload = db.text("SELECT payload_json FROM spread_elements ORDER BY rowid LIMIT 1");
    // The two bookkeeping fields stand before the element's own fields. Only the beginning is
    // compared, which leaves the rest of the payload open.
    EXPECT_TRUE(payload.starts_with(R"({"_record":"element","_sortIndex":0,"blendMode":"normal",)")) << payload;
}

TEST(AlbumStore, ChaptersAndCoverKeepTheDifferenceBetweenAbsentAndEmpty) {
    struct Case {
        std::string name;
        void (*edit)(album::Album&);
        std::string chapters_json;
        // The answer of IS NULL read as text: "1" for no cover, "0" for a stored one.
        std::string cover_json_is_null;
        std::int64_t cover_rows;
    };
    for (const Case& c : {
             Case{"no chapters, no cover",
                  [](album::Album& a) {
                      // Without a chapter list the column is NULL, whereas the empty list in the
                      // second case is stored as [].
                      a.chapters.reset();
                      a.cover.reset();
                  },
                  "NULL", "1", 0},
             Case{"empty chapters, empty cover",
                  [](album::Album& a) {
                      a.chapters.emplace();
                      // The cover itself stays, so cover_json is filled although no element row
                      // belongs to the cover.
                      a.cover->elements.clear();
                  },
                  "[]", "0", 0},
         }) {
        Project project;
        album::Album original = sample_album();
        c.edit(original);
        ASSERT_TRUE(project.storage.save_album(original)) << c.name;
        EXPECT_EQ(project.storage.load_album().value(), original) << c.name;
        RawDb db(project.path);
        // COALESCE gives a missing value a text of its own, which keeps it apart from an empty
        // list.
        EXPECT_EQ(db.text("SELECT COALESCE(chapters_json, 'NULL') FROM project_meta"), c.chapters_json) << c.name;
        EXPECT_EQ(db.text("SELECT cover_json IS NULL FROM project_meta"), c.cover_json_is_null) << c.name;
        EXPECT_EQ(db.integer("SELECT COUNT(*) FROM spread_elements WHERE cover_id IS NOT NULL"), c.cover_rows);
    }
}

TEST(AlbumStore, PagesAndGeometryAreRebuiltFromTheSettings) {
    Project project;
    album::Album original = sample_album({.spreads = 3, .elements_per_spread = 1});
    // Five pages leave the third spread without a right page once it is read back, although the
    // album in memory still has both.
    original.settings.page_count = 5;
    const album::Album expected = original;  // what album creation gives these spreads
    // What the rows do not keep: a second page colour, the spread kind, page ids.
    original.spreads[0].right_page->background_color = "#FF0000";
    // The left page's colour is the one that is kept: after loading, both pages are green and the
    // red is gone.
    original.spreads[0].left_page->background_color = "#00FF00";
    original.spreads[1].kind = album::SpreadKind::CoverSpread;
    original.spreads[1].left_page->id = "custom";
    original.spreads[1].left_page->page_number = 77;
    original.spreads[1].geometry_mm.center_fold_x_mm = 1.0;
    // Without pages the spread has no colour of its own, so its rebuilt page takes #ABCDEF from
    // the settings.
    original.spreads[2].left_page.reset();
    original.spreads[2].right_page.reset();
    original.settings.background_color = "#ABCDEF";
    ASSERT_TRUE(project.storage.save_album(original));

    auto loaded = project.storage.load_album();
    ASSERT_TRUE(loaded) << loaded.error().message();
    ASSERT_EQ(loaded->spreads.size(), 3u);
    EXPECT_EQ(loaded->spreads[0].left_page->background_color, "#00FF00");
    EXPECT_EQ(loaded->spreads[0].right_page->background_color, "#00FF00");
    EXPECT_EQ(loaded->spreads[1].kind, album::SpreadKind::InnerSpread);
    // The changed id and number are replaced by computed ones: index 1 gives page_3 with number 3,
    // as in the copy taken before the changes.
    EXPECT_EQ(loaded->spreads[1].left_page, expected.spreads[1].left_page);
    EXPECT_EQ(loaded->spreads[1].geometry_mm, expected.spreads[1].geometry_mm);
    EXPECT_EQ(loaded->spreads[1].trim_dimensions, expected.spreads[1].trim_dimensions);
    EXPECT_EQ(loaded->spreads[1].bleed_dimensions, expected.spreads[1].bleed_dimensions);
    // Page count 5: the third spread has page 5 on the left and no right page.
    EXPECT_EQ(loaded->spreads[2].left_page->id, "page_5");
    EXPECT_EQ(loaded->spreads[2].left_page->background_color, "#ABCDEF");
    EXPECT_FALSE(loaded->spreads[2].right_page.has_value());
}

TEST(AlbumStore, SpreadsReadBackInIndexOrderWithoutClosingGaps) {
    Project project;
    album::Album original = sample_album({.spreads = 3, .elements_per_spread = 0});
    // The highest index used below is 7, which needs pages 15 and 16, so the page count has to
    // reach that far.
    original.settings.page_count = 20;
    original.spreads[0].spread_index = 3;
    original.spreads[1].spread_index = 0;
    original.spreads[2].spread_index = 7;
    ASSERT_TRUE(project.storage.save_album(original));
    auto loaded = project.storage.load_album().value();
    std::vector<std::string> order;
    for (const auto& spread : loaded.spreads) {
        order.push_back(
            fmt::format("{}:{}:{}:{}", spread.id, spread.spread_index, spread.spread_number, spread.left_page->id));
    }
    // The number is the index plus 1 and the left page is twice the index plus 1: index 3 gives
    // number 4 and page_7. The gaps between 0, 3 and 7 stay, so a spread's position in the vector
    // is not its index.
    EXPECT_EQ(order, (std::vector<std::string>{"spread_2:0:1:page_1", "spread_1:3:4:page_7", "spread_3:7:8:page_15"}));
}

TEST(AlbumStore, ElementsAreOrderedBySortIndexAndLegacyPlacementsAppended) {
    Project project;
    album::Album original = sample_album({.spreads = 1, .elements_per_spread = 3, .cover = false});
    ASSERT_TRUE(project.storage.save_album(original));
    {
        // The raw connection lives in this block alone, so it is closed before the storage reads
        // the file.
        RawDb db(project.path);
        // e0 loses its sort index (counts as 0, stays before e1); e2 moves to the front with
        // e0 (same index, rowid order keeps e0 first).
        db.exec(
            "UPDATE spread_elements SET payload_json = json_remove(payload_json, '$._sortIndex') "
            "WHERE id LIKE '%el_0_0'");
        db.exec(
            "UPDATE spread_elements SET payload_json = json_set(payload_json, '$._sortIndex', 0) "
            "WHERE id LIKE '%el_0_2'");
        // Two kinds of placeholder meet here: fmt puts this text into the SQL, and SQLite's printf
        // then replaces %s with the id. The JSON braces do no harm, because fmt looks for
        // placeholders in its format string and not in its arguments.
        const std::string placement =
            R"({"_record":"placement","_sortIndex":0,"id":"%s","photoId":"ph","slotIndex":0,"xMm":1.0,"yMm":1.0,)"
            R"("widthMm":1.0,"heightMm":1.0,"zIndex":0,"rotation":0.0,"crop":{"x":0,"y":0,"width":1,"height":1},)"
            R"("sourceWidthPx":1,"sourceHeightPx":1,"effectiveDpi":1.0,"anchorZone":"c"})";
        // The first id already belongs to an image element, the second is new to the album.
        for (const char* id : {"el_0_0", "legacy"}) {
            db.exec(
                fmt::format("INSERT INTO spread_elements (id, spread_id, kind, x_mm, y_mm, width_mm, height_mm, "
                            "payload_json) VALUES ('p-{}', 'spread_1', 'image', 0, 0, 1, 1, printf('{}', '{}'))",
                            id, placement, id));
        }
    }
    auto loaded = project.storage.load_album();
    ASSERT_TRUE(loaded) << loaded.error().message();
    std::vector<std::string> ids;
    // The sort indices are now 0 by default, 1 and 0, which puts el_0_2 before el_0_1.
    for (const auto& element : loaded->spreads[0].elements) ids.push_back(album::element_id(element));
    // The placement repeating an image element's id keeps its photo under a fresh id; both
    // placements come after the elements.
    EXPECT_EQ(ids, (std::vector<std::string>{"el_0_0", "el_0_2", "el_0_1", "el_0_0-2", "legacy"}));
}

TEST(AlbumStore, AnAlbumWithALegacyPlacementRepeatingAnyElementsIdReadsAndSavesAgain) {
    Project project;
    album::Album original = sample_album({.spreads = 1, .elements_per_spread = 3, .cover = false});
    ASSERT_TRUE(project.storage.save_album(original));
    {
        RawDb db(project.path);
        const std::string placement =
            R"({"_record":"placement","_sortIndex":0,"id":"%s","photoId":"ph","slotIndex":0,"xMm":1.0,"yMm":1.0,)"
            R"("widthMm":1.0,"heightMm":1.0,"zIndex":0,"rotation":0.0,"crop":{"x":0,"y":0,"width":1,"height":1},)"
            R"("sourceWidthPx":1,"sourceHeightPx":1,"effectiveDpi":1.0,"anchorZone":"c"})";
        // el_0_1 is a text element, el_0_2 a shape: an older writer stored placements with their ids.
        for (const char* id : {"el_0_1", "el_0_2"}) {
            // The row id starts with "p-", so it does not clash with the rows of the elements; the
            // repeated id is the one inside the payload.
            db.exec(
                fmt::format("INSERT INTO spread_elements (id, spread_id, kind, x_mm, y_mm, width_mm, height_mm, "
                            "payload_json) VALUES ('p-{}', 'spread_1', 'image', 0, 0, 1, 1, printf('{}', '{}'))",
                            id, placement, id));
        }
    }
    auto loaded = project.storage.load_album();
    ASSERT_TRUE(loaded) << loaded.error().message();
    // Both photos stay, under fresh ids beside the elements that hold theirs.
    ASSERT_EQ(loaded->spreads[0].elements.size(), 5u);
    // The three elements keep places 0 to 2, and the placements follow at 3 and 4 in the order of
    // their rows.
    EXPECT_TRUE(std::holds_alternative<album::TextElement>(loaded->spreads[0].elements[1]));
    EXPECT_EQ(album::element_id(loaded->spreads[0].elements[3]), "el_0_1-2");
    EXPECT_EQ(album::element_id(loaded->spreads[0].elements[4]), "el_0_2-2");
    // What was read saves, snapshots and reads back the same.
    const auto saved = project.storage.save_album(*loaded);
    // Two elements with one id in a spread would break the unique row id, so this save depends on
    // the fresh ids given while reading.
    ASSERT_TRUE(saved) << saved.error().message();
    auto again = project.storage.load_album();
    ASSERT_TRUE(again) << again.error().message();
    EXPECT_EQ(*again, *loaded);
}

TEST(AlbumStore, StoredFormsOfOlderFilesReadWithTheirDefaults) {
    Project project;
    ASSERT_TRUE(project.storage.save_album(sample_album({.spreads = 1, .elements_per_spread = 0})));
    {
        RawDb db(project.path);
        // With no stored background JSON, the colour column is read as a solid background.
        db.exec("UPDATE spreads SET background_json = NULL, background_color = '#FFFFFF'");
        // The sample cover was saved with Auto, so reading Manual below shows the default for a
        // missing field and not a value left over.
        db.exec("UPDATE project_meta SET cover_json = json_remove(cover_json, '$.spineMode')");
    }
    auto loaded = project.storage.load_album();
    ASSERT_TRUE(loaded) << loaded.error().message();
    EXPECT_EQ(loaded->spreads[0].background, album::SpreadBackground(album::SolidBackground{"#FFFFFF"}));
    EXPECT_EQ(loaded->cover->spine_mode, album::SpineMode::Manual);
}

TEST(AlbumStore, DamagedRowsFailTheWholeRead) {
    struct Case {
        std::string name;
        std::string sql;
        std::string message;
    };
    // Picks the row with the lowest rowid, which is el_0_0 of spread_1, the element named in the
    // messages.
    const std::string first_element = "(SELECT id FROM spread_elements ORDER BY rowid LIMIT 1)";
    // Two numbers can be traced: 4294967296 is 2 to the power of 32, one more than 32 bits hold,
    // and the cut settings text is 8 characters long, so parsing ends at column 8. The negative
    // values fit the column but not the range the reader accepts.
    for (const Case& c : {
             Case{"array payload", "UPDATE spread_elements SET payload_json = '[1]' WHERE id = " + first_element,
                  "invalid project database: payload for element spread:spread_1:element:el_0_0 is not an object"},
             Case{"unknown record",
                  "UPDATE spread_elements SET payload_json = json_set(payload_json, '$._record', 'sticker') "
                  "WHERE id = " +
                      first_element,
                  "invalid project database: unknown record kind \"sticker\" in element "
                  "spread:spread_1:element:el_0_0"},
             Case{"negative index", "UPDATE spreads SET spread_index = -1",
                  "invalid project database: invalid spread_index -1"},
             Case{"schema version below 0", "UPDATE project_meta SET schema_version = -1",
                  "invalid project database: invalid schema version -1"},
             Case{"schema version past 32 bits", "UPDATE project_meta SET schema_version = 4294967296",
                  "invalid project database: invalid schema version 4294967296"},
             Case{"wrong column type", "UPDATE project_meta SET schema_version = 'two'",
                  "SQLite error: Invalid column type Text at index: 1, name: schema_version"},
             Case{"no project row", "DELETE FROM project_meta", "SQLite error: Query returned no rows"},
             Case{"settings not JSON", "UPDATE project_meta SET album_spec_json = '{\"name\":'",
                  "JSON error: EOF while parsing a value at line 1 column 8"},
             Case{"element not readable",
                  "UPDATE spread_elements SET payload_json = json_remove(payload_json, '$.xMm') WHERE id = " +
                      first_element,
                  "JSON error: missing field `xMm`"},
         }) {
        // The SQL damages the file for good, so each case starts with a new project.
        Project project;
        ASSERT_TRUE(project.storage.save_album(sample_album({.spreads = 1, .elements_per_spread = 1})));
        {
            RawDb db(project.path);
            db.exec(c.sql);
        }
        auto loaded = project.storage.load_album();
        ASSERT_FALSE(loaded) << c.name;
        // The full message is compared. Its beginning tells the kinds of failure apart: content
        // that breaks the project's rules, a failed database read, or JSON that does not parse.
        EXPECT_EQ(loaded.error().message(), c.message) << c.name;
    }
}

TEST(AlbumStore, RowsOfSpreadsThatNoLongerExistAreDropped) {
    Project project;
    ASSERT_TRUE(project.storage.save_album(sample_album({.spreads = 1, .elements_per_spread = 1})));
    {
        RawDb db(project.path);  // foreign keys are off on this raw connection
        // Copies geometry and payload from an existing row, so the missing spread is the one thing
        // wrong with the new row.
        db.exec(
            "INSERT INTO spread_elements (id, spread_id, kind, x_mm, y_mm, width_mm, height_mm, payload_json) "
            "SELECT 'orphan', 'gone', kind, x_mm, y_mm, width_mm, height_mm, payload_json FROM spread_elements LIMIT "
            "1");
    }
    auto loaded = project.storage.load_album();
    ASSERT_TRUE(loaded) << loaded.error().message();
    // Unlike the damaged rows of the test before, a row without its spread does not fail the read;
    // it is left out.
    EXPECT_EQ(loaded->spreads[0].elements.size(), 1u);
}

TEST(AlbumStore, ASaveReplacesTheWholeAlbumAndNothingElse) {
    Project project;
    ASSERT_TRUE(project.storage.save_album(sample_album({.spreads = 4, .elements_per_spread = 3})));
    // The snapshot stands for data outside the album, which the next save must not touch.
    ASSERT_TRUE(project.storage.create_snapshot_of(sample_album(), "kept"));
    album::Album smaller = sample_album({.spreads = 2, .elements_per_spread = 1, .cover = false});
    ASSERT_TRUE(project.storage.save_album(smaller));
    EXPECT_EQ(project.storage.load_album().value(), smaller);
    RawDb db(project.path);
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM spreads"), 2);
    // Two spreads with one element each and no cover. The album before had 4 * 3 + 2 = 14 element
    // rows, so leftovers would show in the count.
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM spread_elements"), 2);
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM project_snapshots"), 1);
}

// The album rows compared on one connection and written on another hold the same rows as
// a save of the album, including where spreads go and take their elements with them.
TEST(AlbumStore, ASaveOfRowsComparedBeforehandStoresWhatASaveStores) {
    struct Case {
        std::string name;
        void (*edit)(album::Album&);
    };
    const Case cases[] = {
        {"nothing changed", [](album::Album&) {}},
        {"one text changed",
         [](album::Album& a) { std::get<album::TextElement>(a.spreads[1].elements[1]).content = "Our first dance"; }},
        {"the last spread removed", [](album::Album& a) { a.spreads.pop_back(); }},
        {"a spread put in front",
         [](album::Album& a) {
             // The copy keeps its elements, so two spreads now hold the same element ids; their
             // rows still differ, because the row id contains the spread id.
             album::Spread front = a.spreads.back();
             front.id = "spread_front";
             a.spreads.insert(a.spreads.begin(), std::move(front));
         }},
        // The elements of the second spread stand first; its spread goes and comes back.
        {"an empty first spread replaced", [](album::Album& a) { a.spreads[0].id = "spread_replacement"; }},
        {"the cover removed", [](album::Album& a) { a.cover.reset(); }},
    };
    album::Album before = sample_album({.spreads = 3, .elements_per_spread = 3});
    // With the first spread empty, the first element rows belong to the second spread.
    before.spreads[0].elements.clear();
    for (const Case& c : cases) {
        album::Album after = before;
        c.edit(after);
        // This project gets the edited album by an ordinary save and serves as the reference.
        Project saved;
        ASSERT_TRUE(saved.storage.save_album(after)) << c.name;

        Project project;
        ASSERT_TRUE(project.storage.save_album(before)) << c.name;
        const auto rows = serialization::album_to_sql(after).value();
        // The comparison describes the stored rows as they stood at this moment, so nothing else
        // writes to the project before the save below.
        auto compared = project.storage.with_connection(
            [&](Connection& connection) { return compare_album_rows(connection, rows); });
        ASSERT_TRUE(compared) << c.name << ": " << compared.error().message();
        // The save receives the same rows that were compared, together with a pointer to the
        // result, which must stay alive during the call.
        ASSERT_TRUE(project.storage.save_album_rows(rows, &*compared)) << c.name;
        EXPECT_EQ(album_rows(project.path), album_rows(saved.path)) << c.name;
        EXPECT_EQ(project.storage.load_album().value(), saved.storage.load_album().value()) << c.name;
    }
}

TEST(AlbumStore, AFailedSaveKeepsThePreviousAlbumAndDropsItsConnection) {
    struct Case {
        std::string name;
        void (*break_album)(album::Album&);
    };
    for (const Case& c : {
             Case{"two spreads with one id", [](album::Album& a) { a.spreads[1].id = a.spreads[0].id; }},
             Case{"two elements with one id",
                  [](album::Album& a) { a.spreads[0].elements.push_back(a.spreads[0].elements.front()); }},
         }) {
        Project project;
        const album::Album previous = sample_album();
        ASSERT_TRUE(project.storage.save_album(previous));
        // Counted before the failing save, to see afterwards whether its connection came back to
        // the pool.
        const std::size_t idle = project.storage.idle_connection_count();
        // The offset moves all elements and the album id changes as well, so a half-written save
        // could not pass for the previous album.
        album::Album broken = sample_album({.offset_mm = 1.0});
        broken.id = "another";
        c.break_album(broken);

        auto saved = project.storage.save_album(broken);
        ASSERT_FALSE(saved) << c.name;
        EXPECT_EQ(saved.error().kind(), StorageError::Kind::Sqlite) << c.name;
        // In both cases it is the database's unique constraint that stops the save, after writing
        // has begun.
        EXPECT_NE(saved.error().message().find("UNIQUE constraint failed"), std::string::npos) << c.name;
        // The connection that failed is not returned for reuse, so one fewer is idle.
        EXPECT_EQ(project.storage.idle_connection_count(), idle - 1) << c.name;
        // Shows that the failed save was undone as a whole and that the project still works
        // without the dropped connection.
        EXPECT_EQ(project.storage.load_album().value(), previous) << c.name;
    }
}

TEST(AlbumStore, ASaveWaitsForAnotherWriterAndGivesUpAfterTheBusyTimeout) {
    Project project;
    const album::Album previous = sample_album();
    ASSERT_TRUE(project.storage.save_album(previous));
    RawDb other(project.path);
    // IMMEDIATE takes the write lock at once, before any change is made, so the save cannot begin
    // to write.
    other.exec("BEGIN IMMEDIATE");
    // The steady clock is not moved by changes of the system time, which could distort the
    // measured wait.
    const auto start = std::chrono::steady_clock::now();
    auto saved = project.storage.save_album(sample_album({.offset_mm = 2.0}));
    const auto waited = std::chrono::steady_clock::now() - start;
    // Ends the other transaction before the checks, so the lock is gone when the album is loaded
    // below.
    other.exec("ROLLBACK");
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().message(), "SQLite error: database is locked");
    // A save that gave up at once would take far less than 4.5 seconds. There is no upper limit,
    // so a slow machine does not fail the test.
    EXPECT_GE(waited, std::chrono::milliseconds(4500));
    EXPECT_EQ(project.storage.load_album().value(), previous);
}

TEST(AlbumStore, CheckpointSucceedsAlsoWhileAReaderKeepsTheLog) {
    Project project;
    // A checkpoint before the first save has to succeed too.
    ASSERT_TRUE(project.storage.checkpoint());
    ASSERT_TRUE(project.storage.save_album(sample_album()));
    ASSERT_TRUE(project.storage.checkpoint());
    // The log file is cut to 0 bytes, not merely copied into the project file.
    EXPECT_EQ(std::filesystem::file_size(db_test::sidecar(project.path, "-wal")), 0u);

    RawDb reader(project.path);
    // In SQLite a plain BEGIN does not yet read anything; the SELECT starts the read transaction
    // that holds on to the current state of the log.
    reader.exec("BEGIN; SELECT COUNT(*) FROM spreads;");
    ASSERT_TRUE(project.storage.save_album(sample_album({.offset_mm = 3.0})));
    // The reader still depends on its older state, so the log cannot be emptied. The checkpoint
    // reports success all the same, and the size check below shows that the log is still there.
    EXPECT_TRUE(project.storage.checkpoint());
    EXPECT_GT(std::filesystem::file_size(db_test::sidecar(project.path, "-wal")), 0u);
    reader.exec("COMMIT");
}

TEST(AlbumStore, VacuumIntoWritesACompleteCopyAndRefusesToOverwrite) {
    Project project;
    const album::Album original = sample_album();
    ASSERT_TRUE(project.storage.save_album(original));
    // The generation is not part of the album, so finding 7 in the copy shows that more than the
    // album rows was carried over.
    ASSERT_TRUE(project.storage.set_save_generation(7));

    const auto copy = project.dir / "copy.albumproj";
    ASSERT_TRUE(project.storage.vacuum_into(copy));
    // The copy is opened like any other project, which shows that it is complete without the files
    // beside the original.
    auto reopened = SqliteStorage::open(copy);
    ASSERT_TRUE(reopened) << reopened.error().message();
    EXPECT_EQ(reopened->load_album().value(), original);
    EXPECT_EQ(reopened->save_generation().value(), 7);

    const auto occupied = project.dir / "occupied.albumproj";
    db_test::write_text(occupied, "do not overwrite");
    // The existing file is no database, yet it is refused and its text stays unchanged.
    auto refused = project.storage.vacuum_into(occupied);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind(), StorageError::Kind::Sqlite);
    EXPECT_EQ(db_test::read_text(occupied), "do not overwrite");

    // The byte E9 on its own is not valid UTF-8. The escape ends at the dot, which is no hex
    // digit.
    auto not_utf8 = project.storage.vacuum_into(project.dir / "caf\xE9.albumproj");
    ASSERT_FALSE(not_utf8);
    EXPECT_EQ(not_utf8.error().message(), "invalid path: destination path is not valid UTF-8");
    // The refusal comes before a file is created under that name.
    EXPECT_FALSE(path_exists(project.dir / "caf\xE9.albumproj"));
}

TEST(AlbumStore, AVersion2FileReadsAsTheAlbumItHeld) {
    // Saved by this program, then turned back into the version-2 form: placements in the
    // element rows and no stored backgrounds.
    ScratchDir dir;
    const auto path = dir / "old.albumproj";
    album::Album original = sample_album({.spreads = 2, .elements_per_spread = 1, .cover = false});
    // Dropping the background column loses the gradient that sample_album gives the second spread.
    // With solid white on both, the loaded album can be compared with this one.
    for (auto& spread : original.spreads) spread.background = album::SolidBackground{"#FFFFFF"};
    {
        auto storage = SqliteStorage::open(path).value();
        ASSERT_TRUE(storage.save_album(original));
        // Brings the saved rows from the log into the project file before the raw connection
        // changes the schema.
        ASSERT_TRUE(storage.checkpoint());
    }
    {
        RawDb db(path);
        // The missing column and the version number together make the file look like version 2
        // when it is opened again.
        db.exec("ALTER TABLE spreads DROP COLUMN background_json; PRAGMA user_version = 2;");
        db.exec(R"(INSERT INTO spread_elements (id, spread_id, kind, x_mm, y_mm, width_mm, height_mm, payload_json)
                   VALUES ('old-row', 'spread_2', 'image', 0, 0, 1, 1,
                   '{"_record":"placement","_sortIndex":5,"id":"legacy","photoId":"ph","slotIndex":0,"xMm":4.0,
                     "yMm":4.0,"widthMm":40.0,"heightMm":30.0,"zIndex":3,"rotation":0.0,
                     "crop":{"x":0,"y":0,"width":1,"height":1},"sourceWidthPx":10,"sourceHeightPx":10,
                     "effectiveDpi":300.0,"anchorZone":"c"}'))");
    }
    auto storage = SqliteStorage::open(path);
    ASSERT_TRUE(storage) << storage.error().message();
    auto loaded = storage->load_album();
    ASSERT_TRUE(loaded) << loaded.error().message();
    // One element comes from the save and one from the inserted placement, which is appended after
    // it.
    ASSERT_EQ(loaded->spreads[1].elements.size(), 2u);
    // The placement arrives as an ordinary image element with its id and photo; std::get would
    // throw for another kind.
    const auto& legacy = std::get<album::ImageElement>(loaded->spreads[1].elements[1]);
    EXPECT_EQ(legacy.id, "legacy");
    EXPECT_EQ(legacy.photo_id, "ph");
    // Without the placement, the album must equal the one that was saved, so the whole of it can
    // be compared at once.
    loaded->spreads[1].elements.pop_back();
    EXPECT_EQ(*loaded, original);
}

}  // namespace
}  // namespace folio_harbor::storage
