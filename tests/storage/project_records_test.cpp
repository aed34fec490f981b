// The smaller stores of a project file: save generation, snapshots, culling marks and
// photo analyses.

#include <fmt/format.h>

#include "domain/album/album.hpp"
#include "json/parse.hpp"
#include "json/record.hpp"
#include "platform/rfc3339.hpp"
#include "storage/album_builder.hpp"
#include "storage/db_fixture.hpp"
#include "storage/save_generation.hpp"
#include "storage/sql_scripts.hpp"
#include "storage/sqlite_storage.hpp"

namespace folio_harbor::storage {
namespace {

using culling::ColorLabel;
using culling::CullingEntry;
using culling::FieldSource;
using culling::PickFlag;
using db_test::path_exists;
using db_test::Project;
using db_test::RawDb;
using db_test::sample_album;
using db_test::ScratchDir;
namespace album = domain::album;

// The parse result is unwrapped unchecked, so every literal passed in must be valid RFC 3339 text
// with an offset.
std::chrono::system_clock::time_point at(std::string_view text) { return platform::parse_rfc3339(text).value(); }

// ---- save generation ----

TEST(SaveGeneration, ReadsZeroUntilSetAndKeepsTheLastValue) {
    Project project;
    ASSERT_TRUE(project.storage.save_album(sample_album()));
    EXPECT_EQ(project.storage.save_generation().value(), 0);
    EXPECT_EQ(peek_save_generation(project.path).value(), 0);
    // Setting 5 and then 3 shows that the setter stores the value it is given. A setter that kept
    // the larger one would still read 5 below.
    ASSERT_TRUE(project.storage.set_save_generation(5));
    ASSERT_TRUE(project.storage.set_save_generation(3));
    EXPECT_EQ(project.storage.save_generation().value(), 3);
    // The peek goes by path while the project's own handle is still open, so it must see what that
    // handle has stored, not just what a closed project leaves behind.
    EXPECT_EQ(peek_save_generation(project.path).value(), 3);
}

TEST(SaveGeneration, WithoutAProjectRowReadersFailAndSettingStoresNothing) {
    Project project;
    auto read = project.storage.save_generation();
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().message(), "SQLite error: Query returned no rows");
    EXPECT_EQ(peek_save_generation(project.path).error().message(), "SQLite error: Query returned no rows");
    // Success here does not mean that a value was kept. With no row in project_meta the call
    // changes nothing and adds no row, as the count below shows, so an album has to be saved
    // before a generation can stick.
    ASSERT_TRUE(project.storage.set_save_generation(9));
    RawDb db(project.path);
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM project_meta"), 0);
}

TEST(SaveGeneration, PeekReadsFilesItNeverOpensAsProjects) {
    ScratchDir dir;
    struct Case {
        std::string name;
        std::string sql;
        std::int64_t expected;
    };
    // The columns are named so that the row fits the base schema, which has no save_generation
    // yet. The last case adds that column afterwards with ALTER TABLE.
    const std::string meta_row =
        "INSERT INTO project_meta (id, project_uuid, app_version, created_at_iso, "
        "updated_at_iso, album_spec_json) VALUES (1, 'a', 'v', 't', 't', '{}');";
    for (const Case& c : {
             // A missing column and a missing table both read as 0 and are not errors. In the last
             // case the 41 must come back even though user_version is 9, because peeking does not
             // turn down a schema version as opening a project may.
             Case{"before the column existed", std::string(sql_scripts::base_schema()) + meta_row, 0},
             Case{"no project table", "CREATE TABLE other (x);", 0},
             Case{"newer version",
                  std::string(sql_scripts::base_schema()) + meta_row +
                      "ALTER TABLE project_meta ADD COLUMN save_generation INTEGER;"
                      "UPDATE project_meta SET save_generation = 41; PRAGMA user_version = 9;",
                  41},
         }) {
        // The case name becomes the file name, so each name must be unique and free of slashes; a
        // repeated name would run its SQL on the previous case's database.
        const auto path = dir / (c.name + ".albumproj");
        {
            // The block closes this connection before the file state is taken. Closing it later
            // could change the file between the two readings and blame the peek for it.
            RawDb db(path);
            db.exec(c.sql);
        }
        const auto before = db_test::file_state(path);
        auto peeked = peek_save_generation(path);
        ASSERT_TRUE(peeked) << c.name << ": " << peeked.error().message();
        EXPECT_EQ(*peeked, c.expected) << c.name;
        EXPECT_EQ(db_test::file_state(path), before) << c.name;
    }
    const auto missing = dir / "missing.albumproj";
    auto peeked = peek_save_generation(missing);
    ASSERT_FALSE(peeked);
    EXPECT_EQ(peeked.error().kind(), StorageError::Kind::Sqlite);
    // SQLite can create a database when it opens a path that does not exist, so the failed peek
    // must also leave no new file behind.
    EXPECT_FALSE(path_exists(missing));
    // The explicit length 8 keeps the NUL byte inside the path. Handed on as a C string it would
    // end at /tmp/x and name a different file, so such a path must fail.
    EXPECT_FALSE(peek_save_generation(std::filesystem::path(std::string("/tmp/x\0y", 8))));
}

// ---- snapshots ----

TEST(Snapshots, LabelsAreTrimmedAndEmptyOnesNamed) {
    Project project;
    struct Case {
        std::string label;
        std::string stored;
    };
    // Trimming covers the newline and Unicode spaces, here an em space (E2 80 83) and a no-break
    // space (C2 A0), while the double spaces inside a label stay. The last literal is split
    // because the F of Final is a hex digit and would otherwise be read as part of the \x83
    // escape.
    for (const Case& c :
         {Case{"   ", "Snapshot"}, Case{"", "Snapshot"}, Case{"  Before  the  reprint \n", "Before  the  reprint"},
          Case{"\xE2\x80\x83"
               "Final"
               "\xC2\xA0",
               "Final"}}) {
        auto meta = project.storage.create_snapshot_of(sample_album(), c.label);
        ASSERT_TRUE(meta);
        EXPECT_EQ(meta->label, c.stored) << c.label;
        RawDb db(project.path);
        EXPECT_EQ(db.text("SELECT label FROM project_snapshots WHERE id = '" + meta->id + "'"), c.stored);
    }
}

TEST(Snapshots, ListNewestFirstWithTheirSpreadCounts) {
    Project project;
    project.storage.set_clock([] { return at("2026-06-14T10:00:00+00:00"); });
    auto first = project.storage.create_snapshot_of(sample_album({.spreads = 3}), "first");
    // An album whose spread list is empty must be counted as 0, which the summary below keeps
    // apart from the null of a document with no spreads key at all.
    album::Album without_spreads = sample_album({.spreads = 1});
    without_spreads.spreads.clear();
    auto second = project.storage.create_snapshot_of(without_spreads, "second");
    // The clock is set back an hour before the third snapshot, so insertion order and time order
    // disagree. Listing by insertion alone would put "earlier" ahead of "second".
    project.storage.set_clock([] { return at("2026-06-14T09:00:00.5+00:00"); });
    auto earlier = project.storage.create_snapshot_of(sample_album({.spreads = 2}), "earlier");
    ASSERT_TRUE(first && second && earlier);
    EXPECT_EQ(first->created_at_iso, "2026-06-14T10:00:00+00:00");
    EXPECT_EQ(earlier->created_at_iso, "2026-06-14T09:00:00.500+00:00");
    // Two snapshots at one clock reading still get different ids.
    EXPECT_NE(first->id, second->id);
    EXPECT_TRUE(first->id.starts_with("snap_"));
    {
        RawDb db(project.path);
        // This row is written past the storage because create_snapshot_of takes an album, and the
        // case needs a document that lacks the spreads key.
        db.exec(
            "INSERT INTO project_snapshots VALUES ('snap_1', 'x', 'no spreads key', "
            "'2026-01-01T00:00:00+00:00', '{\"id\":\"x\"}')");
    }
    auto listed = project.storage.list_snapshots();
    ASSERT_TRUE(listed) << listed.error().message();
    std::vector<std::string> summary;
    for (const auto& meta : *listed) {
        summary.push_back(
            fmt::format("{}:{}", meta.label, meta.spread_count ? std::to_string(*meta.spread_count) : "null"));
    }
    // Equal times: the later insert first.
    EXPECT_EQ(summary, (std::vector<std::string>{"second:0", "first:3", "earlier:2", "no spreads key:null"}));
    EXPECT_EQ(listed->at(1), *first);
    EXPECT_EQ(
        json::write_compact(listed->back()),
        R"({"id":"snap_1","label":"no spreads key","createdAtIso":"2026-01-01T00:00:00+00:00","spreadCount":null})");
}

TEST(Snapshots, ATakenIdMovesOnInsteadOfFailing) {
    Project project;
    const auto moment = at("2030-01-01T00:00:00+00:00");
    project.storage.set_clock([moment] { return moment; });
    // The test rebuilds the id that the storage would derive from its clock, snap_ plus
    // nanoseconds since the epoch, here snap_1893456000000000000. If the id format changes, this
    // row no longer collides and the test passes without testing anything.
    const auto nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(moment.time_since_epoch()).count();
    const std::string taken = fmt::format("snap_{}", nanos);
    {
        RawDb db(project.path);
        db.exec("INSERT INTO project_snapshots VALUES ('" + taken + "', 'other', 'made elsewhere', 't', '{}')");
    }
    auto meta = project.storage.create_snapshot_of(sample_album(), "mine");
    ASSERT_TRUE(meta) << meta.error().message();
    EXPECT_NE(meta->id, taken);
    RawDb db(project.path);
    EXPECT_EQ(db.text("SELECT label FROM project_snapshots WHERE id = '" + taken + "'"), "made elsewhere");
    // Two rows, with the old label intact, show that the new snapshot was added under another id
    // and did not replace the one that held it.
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM project_snapshots"), 2);
}

TEST(Snapshots, ReadAndDeleteReportUnknownIds) {
    Project project;
    const album::Album original = sample_album();
    auto meta = project.storage.create_snapshot_of(original, "keep");
    ASSERT_TRUE(meta);
    EXPECT_EQ(project.storage.read_snapshot(meta->id).value(), original);
    ASSERT_TRUE(project.storage.delete_snapshot(meta->id));
    // An id that was just deleted and one that never existed must give the same message, for
    // reading and for deleting alike.
    for (const std::string& id : {meta->id, std::string("snap_never")}) {
        EXPECT_EQ(project.storage.read_snapshot(id).error().message(), "snapshot not found: " + id);
        EXPECT_EQ(project.storage.delete_snapshot(id).error().message(), "snapshot not found: " + id);
    }
    // "Not found" is no database failure: the connection serves on.
    EXPECT_GE(project.storage.idle_connection_count(), 1u);
}

TEST(Snapshots, OlderDocumentFormsAndDamagedRowsRead) {
    Project project;
    {
        RawDb db(project.path);
        // One spread without elements and no cover make the text "elements":[] turn up in the
        // spread, where the replacement below has to land.
        album::Album stored = sample_album({.spreads = 1, .elements_per_spread = 0, .cover = false});
        std::string document = album::write_album_compact(stored);
        // The earlier form: the spread carries a placement list instead of elements.
        const std::string placement =
            R"("placements":[{"id":"pl","photoId":"ph","slotIndex":0,"xMm":1.0,"yMm":2.0,"widthMm":3.0,)"
            R"("heightMm":4.0,"zIndex":0,"rotation":0.0,"crop":{"x":0,"y":0,"width":1,"height":1},)"
            R"("sourceWidthPx":10,"sourceHeightPx":10,"effectiveDpi":300.0,"anchorZone":"c"}],"elements":[])";
        const auto at_elements = document.find(R"("elements":[])");
        ASSERT_NE(at_elements, std::string::npos);
        document.replace(at_elements, std::string_view(R"("elements":[])").size(), placement);
        // The document is pasted between single quotes without escaping, which works as long as
        // the sample album contains no apostrophe.
        db.exec("INSERT INTO project_snapshots VALUES ('snap_old', 'a', 'old', '2020-01-01T00:00:00+00:00', '" +
                document + "')");
        db.exec(
            "INSERT INTO project_snapshots VALUES ('snap_bad', 'a', 'bad', '2019-01-01T00:00:00+00:00', '{\"id\":')");
    }
    auto old = project.storage.read_snapshot("snap_old");
    ASSERT_TRUE(old) << old.error().message();
    // The replaced text still ends in an empty elements list, so the one element found here can
    // come only from the placement, whose id it keeps.
    ASSERT_EQ(old->spreads[0].elements.size(), 1u);
    EXPECT_EQ(album::element_id(old->spreads[0].elements[0]), "pl");

    auto bad = project.storage.read_snapshot("snap_bad");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error().kind(), StorageError::Kind::Json);
    // One damaged document does not hide the other snapshots.
    auto listed = project.storage.list_snapshots();
    ASSERT_TRUE(listed) << listed.error().message();
    ASSERT_EQ(listed->size(), 2u);
    EXPECT_EQ(listed->at(0).spread_count, 1u);
    // The damaged document has no count to give, so it is listed with none, while reading that
    // same snapshot fails with a Json error.
    EXPECT_EQ(listed->at(1).spread_count, std::nullopt);
}

// ---- culling marks ----

CullingEntry mark(std::string id, std::uint8_t rating, std::optional<ColorLabel> label = std::nullopt,
                  PickFlag flag = PickFlag::None) {
    // The two sources differ on purpose: rating from User, label from Xmp. If storage or JSON
    // swapped the two fields, the comparisons would fail.
    return {std::move(id), rating, label, flag, FieldSource::User, FieldSource::Xmp, "2026-06-14T10:00:00+00:00"};
}

TEST(CullingMarks, AreStoredWholeListedByIdAndReplaced) {
    Project project;
    EXPECT_TRUE(project.storage.list_culling().value().empty());
    // The id "a" appears twice in one batch, so four entries must end as three rows. Ids differing
    // in case, "b" and "B", stay separate.
    const std::vector<CullingEntry> batch = {mark("b", 4, ColorLabel::Purple, PickFlag::Pick), mark("a", 0),
                                             mark("B", 1, std::nullopt, PickFlag::Reject),
                                             mark("a", 2, ColorLabel::Red)};
    ASSERT_TRUE(project.storage.upsert_culling(batch));
    // Storing the same batch again must neither fail on the existing ids nor add rows.
    ASSERT_TRUE(project.storage.upsert_culling(batch));
    auto listed = project.storage.list_culling().value();
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0], batch[2]);  // "B" before "a" and "b": byte order
    EXPECT_EQ(listed[1], batch[3]);  // the later entry for "a" wins
    EXPECT_EQ(listed[2], batch[0]);

    // Entry "b" held a label and a pick flag. Replacing it with an entry that has neither must
    // erase both, so an upsert may not keep old values where the new ones are empty.
    CullingEntry cleared = mark("b", 0);
    cleared.rating_source = FieldSource::Xmp;
    ASSERT_TRUE(project.storage.upsert_culling(std::span(&cleared, 1)));
    EXPECT_EQ(project.storage.list_culling().value()[2], cleared);
}

TEST(CullingMarks, ABatchWithABadRatingStoresNothing) {
    Project project;
    // Two valid entries come before the 6 that the table's CHECK refuses. The empty list at the
    // end shows that they were rolled back with it.
    const std::vector<CullingEntry> batch = {mark("a", 1), mark("b", 2), mark("c", 6)};
    auto stored = project.storage.upsert_culling(batch);
    ASSERT_FALSE(stored);
    EXPECT_NE(stored.error().message().find("CHECK constraint failed"), std::string::npos);
    EXPECT_TRUE(project.storage.list_culling().value().empty());
}

TEST(CullingMarks, StoredWordsAreReadLeniently) {
    Project project;
    {
        RawDb db(project.path);
        // Words match by exact lower-case spelling: 'Red', 'PICK' and 'XMP' are as unknown as
        // 'teal' or 'robot'. An unknown label reads as no label, an unknown flag as None and an
        // unknown source as User; of the four sources here, just 'xmp' reads as Xmp.
        db.exec(
            "INSERT INTO photo_culling VALUES ('p1', 5, 'Red', 'PICK', 'XMP', 'Xmp', 't'),"
            "('p2', 3, 'teal', 'maybe', 'robot', 'xmp', 't')");
    }
    auto listed = project.storage.list_culling().value();
    EXPECT_EQ(listed[0],
              (CullingEntry{"p1", 5, std::nullopt, PickFlag::None, FieldSource::User, FieldSource::User, "t"}));
    EXPECT_EQ(listed[1],
              (CullingEntry{"p2", 3, std::nullopt, PickFlag::None, FieldSource::User, FieldSource::Xmp, "t"}));
    {
        RawDb db(project.path);
        // Leniency covers unknown words, not wrong types. A blob in the flag column fails the
        // whole listing, the intact row p1 included, and the error counts columns from zero, so
        // flag is index 3.
        db.exec("UPDATE photo_culling SET flag = x'00' WHERE photo_id = 'p2'");
    }
    auto damaged = project.storage.list_culling();
    ASSERT_FALSE(damaged);
    EXPECT_EQ(damaged.error().message(), "SQLite error: Invalid column type Blob at index: 3, name: flag");
}

TEST(CullingMarks, JsonFormUsesTheLowerCaseWords) {
    const CullingEntry entry = mark("p", 3, ColorLabel::Green, PickFlag::Reject);
    const std::string text = json::write_compact(entry);
    EXPECT_EQ(text, R"({"photoId":"p","rating":3,"colorLabel":"green","flag":"reject","ratingSource":"user",)"
                    R"("labelSource":"xmp","updatedAtIso":"2026-06-14T10:00:00+00:00"})");
    EXPECT_EQ(json::read_from_text<CullingEntry>(text).value(), entry);
    EXPECT_EQ(json::write_compact(mark("p", 0)).find(R"("colorLabel":null)") != std::string::npos, true);
    // A rating is held in eight bits, so 300 must be refused and not wrapped to 44 (300 - 256).
    EXPECT_FALSE(json::read_from_text<CullingEntry>(
        R"({"photoId":"p","rating":300,"colorLabel":null,"flag":"none","ratingSource":"user","labelSource":"user","updatedAtIso":"t"})"));
}

// ---- photo analyses ----

TEST(PhotoAnalyses, EntriesAreInsertedOrReplacedEachWithItsOwnTime) {
    Project project;
    const auto opened = project.storage.opened_connection_count();
    // An empty batch succeeds without opening a connection, which the unchanged count shows.
    ASSERT_TRUE(project.storage.upsert_photo_analyses({}));
    EXPECT_EQ(project.storage.opened_connection_count(), opened);

    int tick = 0;
    // Every reading of the clock is one millisecond later than the last, so the stored times tell
    // which entry was written when. The first call uses .001 and .002, the second .003 and .004:
    // fp1 ends with .004 from its last entry, and fp2 keeps .002.
    project.storage.set_clock([&tick] { return at("2026-06-14T10:00:00+00:00") + std::chrono::milliseconds(++tick); });
    const std::vector<PhotoAnalysisEntry> first = {{"fp1", 1, R"({"faces":[]})"}, {"fp2", 1, R"({"faces":[1]})"}};
    ASSERT_TRUE(project.storage.upsert_photo_analyses(first));
    const std::vector<PhotoAnalysisEntry> second = {{"fp1", 2, R"({"faces":[2]})"}, {"fp1", 3, R"({"faces":[3]})"}};
    ASSERT_TRUE(project.storage.upsert_photo_analyses(second));
    RawDb db(project.path);
    EXPECT_EQ(
        db.rows("SELECT fast_fingerprint, analysis_version, payload_json, computed_at_iso FROM photo_analysis "
                "ORDER BY fast_fingerprint"),
        (std::vector<std::vector<std::string>>{{"fp1", "3", R"({"faces":[3]})", "2026-06-14T10:00:00.004+00:00"},
                                               {"fp2", "1", R"({"faces":[1]})", "2026-06-14T10:00:00.002+00:00"}}));
}

TEST(PhotoAnalyses, AFailingEntryStoresNoneOfTheCall) {
    Project project;
    // A constraint added behind the open handle refuses the second entry (the same payload).
    RawDb(project.path).exec("CREATE UNIQUE INDEX refuse ON photo_analysis(payload_json)");
    // Both payloads are "{}", so the unique index accepts "ok" and refuses "bad". The count of 0
    // below shows that "ok" was undone as well.
    const std::vector<PhotoAnalysisEntry> entries = {{"ok", 1, "{}"}, {"bad", 1, "{}"}};
    auto stored = project.storage.upsert_photo_analyses(entries);
    ASSERT_FALSE(stored);
    EXPECT_EQ(stored.error().message(), "SQLite error: UNIQUE constraint failed: photo_analysis.payload_json");
    RawDb db(project.path);
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM photo_analysis"), 0);
}

}  // namespace
}  // namespace folio_harbor::storage
