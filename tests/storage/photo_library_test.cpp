// The photo library in a project file: syncing rows in, listing, removing, counting,
// finding missing files and relinking.

#include <unistd.h>

#include <fmt/format.h>

#include <map>

#include "json/parse.hpp"
#include "platform/rfc3339.hpp"
#include "storage/db_fixture.hpp"
#include "storage/sqlite_storage.hpp"

namespace folio_harbor::storage {
namespace {

using db_test::Project;
using db_test::RawDb;
using db_test::ScratchDir;

// Builds a row whose values are easy to tell apart and partly sit at the edge of their range. The
// file name and fingerprint follow the id, not the path. All photos share the height 4000, which
// lets tests provoke a failure with a unique index on height_px.
PhotoAssetRow photo(std::string id, std::string absolute_path, std::string folder_id = "f1",
                    std::string folder_path = "/shoot") {
    PhotoAssetRow row;
    // The argument is moved from here, so the lines below must read row.id and not id.
    row.id = std::move(id);
    row.source_folder_id = std::move(folder_id);
    row.source_folder_absolute_path = std::move(folder_path);
    row.absolute_path = std::move(absolute_path);
    row.relative_path = "sub/" + row.id + ".jpg";
    row.file_name = row.id + ".jpg";
    row.file_extension = "jpg";
    // The size does not fit in 32 bits, the negative time lies before 1970, and the width is the
    // largest 32-bit unsigned number. A column or a conversion that is too narrow would change one
    // of them.
    row.file_size_bytes = 8'500'000'000LL;
    row.modified_at_unix = -5;
    row.fast_fingerprint = "fp-" + row.id;
    row.width_px = 4'294'967'295u;
    row.height_px = 4000;
    row.exif_orientation = 6;
    row.aspect_ratio = 1.5;
    row.orientation_class = "landscape";
    row.captured_at_iso = "2026-06-14T10:00:00";
    row.camera_make = "Nikon";
    row.color_space_name = "sRGB";
    return row;
}

// Gives the record that listing should return for a stored row. The folder's path is left out
// because it is stored with the folder. The values are matched by position, so two neighbouring
// strings in the wrong order would still compile.
PhotoAssetRecord record_of(const PhotoAssetRow& row) {
    return {row.id,
            row.source_folder_id,
            row.absolute_path,
            row.relative_path,
            row.file_name,
            row.file_extension,
            row.file_size_bytes,
            row.modified_at_unix,
            row.fast_fingerprint,
            row.width_px,
            row.height_px,
            row.exif_orientation,
            row.aspect_ratio,
            row.orientation_class,
            row.captured_at_iso,
            row.camera_make,
            row.camera_model,
            row.color_space_name,
            row.is_missing};
}

TEST(PhotoLibrary, SyncStoresRowsAndListsThemByPath) {
    Project project;
    // The third row names folder f1 again with another path. Within one sync the first path given
    // for a folder is kept, so f1 stays at "/shoot".
    const std::vector<PhotoAssetRow> rows = {photo("b", "/shoot/b.jpg"), photo("a", "/shoot/a.jpg", "f2", "/other"),
                                             photo("c", "/shoot/C.jpg", "f1", "/ignored-second-path")};
    auto counts = project.storage.sync_photo_assets(rows);
    ASSERT_TRUE(counts) << counts.error().message();
    // Three photos and two distinct folders: f1 is counted once although two rows name it.
    EXPECT_EQ(*counts, (PhotoAssetSyncCounts{3, 2}));
    auto listed = project.storage.list_photo_assets().value();
    // Paths are sorted by byte value, so "/shoot/C.jpg" comes before "/shoot/a.jpg". The order in
    // which the rows were passed in plays no part.
    EXPECT_EQ(listed, (std::vector<PhotoAssetRecord>{record_of(rows[2]), record_of(rows[1]), record_of(rows[0])}));
    RawDb db(project.path);
    EXPECT_EQ(
        db.rows("SELECT id, absolute_path, COALESCE(security_bookmark_b64, 'NULL') FROM source_folders ORDER BY id"),
        (std::vector<std::vector<std::string>>{{"f1", "/shoot", "NULL"}, {"f2", "/other", "NULL"}}));
}

TEST(PhotoLibrary, SyncKeepsOneRowPerPathAndNeverDropsMarks) {
    Project project;
    ASSERT_TRUE(project.storage.sync_photo_assets(std::vector{photo("A", "/shoot/p.jpg")}));
    culling::CullingEntry mark{.photo_id = "A", .rating = 5, .updated_at_iso = "t"};
    ASSERT_TRUE(project.storage.upsert_culling(std::span(&mark, 1)));

    // Another photo at the stored path replaces it; within one list the later row wins.
    const std::vector<PhotoAssetRow> rows = {photo("B", "/shoot/p.jpg"), photo("C", "/shoot/q.jpg"),
                                             photo("D", "/shoot/q.jpg")};
    ASSERT_TRUE(project.storage.sync_photo_assets(rows));
    std::vector<std::string> ids;
    const auto stored = project.storage.list_photo_assets().value();
    for (const auto& record : stored) ids.push_back(record.id);
    // B takes the place of A at /shoot/p.jpg, and D takes the place of C at /shoot/q.jpg, so one
    // photo is left per path.
    EXPECT_EQ(ids, (std::vector<std::string>{"B", "D"}));
    // Photo A is gone but its rating is still stored under its id. If a later sync brings A back,
    // the mark is there for it.
    EXPECT_EQ(project.storage.list_culling().value().at(0).photo_id, "A");
}

// The stored (id, path) pairs after applying the rows one by one: delete the other photos
// at the row's path, then insert or replace the row by id.
std::map<std::string, std::string> synced_by_hand(std::map<std::string, std::string> stored,
                                                  const std::vector<std::pair<std::string, std::string>>& rows) {
    for (const auto& [id, path] : rows) {
        // Removes other photos at this path but spares the row's own id, which the next statement
        // overwrites. That overwrite also frees the path the photo had before, since an id has one
        // entry.
        std::erase_if(stored, [&](const auto& entry) { return entry.second == path && entry.first != id; });
        stored[id] = path;
    }
    return stored;
}

// Holds the real sync, which may handle rows in bulk, to the simple model in synced_by_hand. Each
// list of rows is applied both to a library with three photos and to an empty one, because a first
// sync may take a different route.
TEST(PhotoLibrary, SyncsOfMovedAndRepeatedPhotosMatchTheRowByRowRule) {
    using Rows = std::vector<std::pair<std::string, std::string>>;
    const Rows initial = {{"A", "/p"}, {"B", "/q"}, {"C", "/r"}};
    // In the swap, A moves to /q and pushes B out, then B is stored afresh at /p, so both survive
    // with C untouched. In the fourth list A goes to /p, then to /q where it removes B, and E
    // takes the freed /p, leaving A, C and E.
    for (const Rows& rows : {
             Rows{{"A", "/q"}, {"B", "/p"}},               // two photos swap paths
             Rows{{"D", "/p"}, {"A", "/p"}},               // a newcomer, then the old owner again
             Rows{{"A", "/s"}, {"D", "/p"}},               // the owner moves away before a newcomer
             Rows{{"A", "/p"}, {"A", "/q"}, {"E", "/p"}},  // one id written twice
             Rows{{"F", "/t"}, {"G", "/t"}, {"F", "/t"}},  // ping-pong within one list
         }) {
        Project project;
        std::vector<PhotoAssetRow> first;
        for (const auto& [id, path] : initial) first.push_back(photo(id, path));
        ASSERT_TRUE(project.storage.sync_photo_assets(first));
        std::vector<PhotoAssetRow> second;
        for (const auto& [id, path] : rows) second.push_back(photo(id, path));
        ASSERT_TRUE(project.storage.sync_photo_assets(second));

        std::map<std::string, std::string> stored;
        const auto listed = project.storage.list_photo_assets();
        ASSERT_TRUE(listed) << listed.error().message();
        // The result is keyed by id, so the comparison ignores the listing order and checks just
        // which photo is at which path.
        for (const auto& record : *listed) stored[record.id] = record.absolute_path;
        EXPECT_EQ(stored, synced_by_hand({initial.begin(), initial.end()}, rows)) << rows.front().first;

        // The same rows as the first sync of an empty library.
        Project empty;
        ASSERT_TRUE(empty.storage.sync_photo_assets(second));
        const auto first_listed = empty.storage.list_photo_assets();
        ASSERT_TRUE(first_listed) << first_listed.error().message();
        std::map<std::string, std::string> first_stored;
        for (const auto& record : *first_listed) first_stored[record.id] = record.absolute_path;
        // With no stored photos the swap simply stores both rows, while the ping-pong list leaves
        // F alone at /t, as its last row decides.
        EXPECT_EQ(first_stored, synced_by_hand({}, rows)) << "first sync " << rows.front().first;
    }
}

// A second sync of the same photo and folder must replace their values without creating new rows,
// and the folder keeps the time at which it was first added.
TEST(PhotoLibrary, SyncUpdatesRowsAndFoldersInPlace) {
    Project project;
    // The clock is fixed to one year for the first sync and to the next for the second, so the
    // stored time shows which of the two wrote it.
    project.storage.set_clock([] { return platform::parse_rfc3339("2026-01-01T00:00:00+00:00").value(); });
    ASSERT_TRUE(project.storage.sync_photo_assets(std::vector{photo("A", "/old/a.jpg", "f1", "/old")}));
    project.storage.set_clock([] { return platform::parse_rfc3339("2027-01-01T00:00:00+00:00").value(); });
    PhotoAssetRow moved = photo("A", "/new/a.jpg", "f1", "/new");
    // Values that are now absent must be stored as nothing. An update that skipped empty fields
    // would keep the old relative path, capture time and camera make.
    moved.relative_path.reset();
    moved.captured_at_iso.reset();
    moved.camera_make.reset();
    moved.is_missing = true;
    moved.width_px = 10;
    ASSERT_TRUE(project.storage.sync_photo_assets(std::vector{moved}));
    EXPECT_EQ(project.storage.list_photo_assets().value(), std::vector{record_of(moved)});
    RawDb db(project.path);
    // The folder has the new path but still the time from 2026. Replacing the folder row instead
    // of updating it would write 2027 here.
    EXPECT_EQ(db.rows("SELECT absolute_path, added_at_iso FROM source_folders"),
              (std::vector<std::vector<std::string>>{{"/new", "2026-01-01T00:00:00+00:00"}}));
}

// A sync leaves a row stored with the same values alone, so each value must count as a
// change on its own, including one between a value and nothing.
TEST(PhotoLibrary, AResyncStoresAnyOneChangedValue) {
    struct Case {
        std::string name;
        // The lambdas in the table capture nothing, so they convert to this plain function
        // pointer.
        void (*change)(PhotoAssetRow&);
    };
    // A new field in PhotoAssetRow needs a line here, or a sync that forgets to compare it goes
    // unnoticed. Several changes are small on purpose: "JPG" and "nikon" differ only in case, and
    // 1.5000000000000002 is the next double after 1.5, which a comparison with a tolerance would
    // miss.
    const Case cases[] = {
        {"folder", [](PhotoAssetRow& r) { r.source_folder_id = "f2"; }},
        {"path", [](PhotoAssetRow& r) { r.absolute_path = "/shoot/b.jpg"; }},
        {"relative path gone", [](PhotoAssetRow& r) { r.relative_path.reset(); }},
        {"file name", [](PhotoAssetRow& r) { r.file_name = "b.jpg"; }},
        {"extension", [](PhotoAssetRow& r) { r.file_extension = "JPG"; }},
        {"size", [](PhotoAssetRow& r) { r.file_size_bytes += 1; }},
        {"modified", [](PhotoAssetRow& r) { r.modified_at_unix = 0; }},
        {"fingerprint", [](PhotoAssetRow& r) { r.fast_fingerprint = "fp-other"; }},
        {"width", [](PhotoAssetRow& r) { r.width_px = 1; }},
        {"height", [](PhotoAssetRow& r) { r.height_px = 1; }},
        {"orientation", [](PhotoAssetRow& r) { r.exif_orientation = 1; }},
        {"aspect ratio", [](PhotoAssetRow& r) { r.aspect_ratio = 1.5000000000000002; }},
        {"orientation class", [](PhotoAssetRow& r) { r.orientation_class = "portrait"; }},
        {"capture time gone", [](PhotoAssetRow& r) { r.captured_at_iso.reset(); }},
        {"camera make", [](PhotoAssetRow& r) { r.camera_make = "nikon"; }},
        {"camera model added", [](PhotoAssetRow& r) { r.camera_model = "Z 8"; }},
        {"colour space", [](PhotoAssetRow& r) { r.color_space_name = "Adobe RGB"; }},
        {"missing", [](PhotoAssetRow& r) { r.is_missing = true; }},
    };
    for (const Case& c : cases) {
        Project project;
        const PhotoAssetRow first = photo("A", "/shoot/a.jpg");
        ASSERT_TRUE(project.storage.sync_photo_assets(std::vector{first})) << c.name;
        // The second sync passes identical values, the case in which the row is left alone. It
        // must succeed and leave the listing as it was.
        ASSERT_TRUE(project.storage.sync_photo_assets(std::vector{first})) << c.name;
        EXPECT_EQ(project.storage.list_photo_assets().value(), std::vector{record_of(first)}) << c.name;
        PhotoAssetRow changed = first;
        c.change(changed);
        ASSERT_TRUE(project.storage.sync_photo_assets(std::vector{changed})) << c.name;
        EXPECT_EQ(project.storage.list_photo_assets().value(), std::vector{record_of(changed)}) << c.name;
    }
}

// The first photo and both folders are valid on their own, so they could be written before the
// second photo is refused. The empty tables at the end show that all of it belongs to one
// transaction.
TEST(PhotoLibrary, AFailingRowStoresNothingOfTheSync) {
    Project project;
    // A constraint added behind the open handle refuses the second photo (both are 4000 px high).
    RawDb(project.path).exec("CREATE UNIQUE INDEX refuse ON photo_assets(height_px)");
    auto synced = project.storage.sync_photo_assets(
        std::vector{photo("a", "/shoot/a.jpg", "f9", "/nine"), photo("boom", "/shoot/boom.jpg")});
    ASSERT_FALSE(synced);
    EXPECT_EQ(synced.error().message(), "SQLite error: UNIQUE constraint failed: photo_assets.height_px");
    RawDb db(project.path);
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM photo_assets"), 0);
    EXPECT_EQ(db.integer("SELECT COUNT(*) FROM source_folders"), 0);
}

// A first sync puts the library's lookup indexes aside while it writes the rows: whether it
// stores them, falls back to replacing rows or fails, the file keeps every index as it was
// defined, holding every stored row.
TEST(PhotoLibrary, AFirstSyncLeavesEveryLibraryIndexWholeAndInUse) {
    // Describes one first sync: the rows, whether a constraint should make it fail, and what must
    // be found afterwards. The expected ids serve two lookups, by path and by fingerprint, since
    // photo b is the one looked for in both.
    struct Case {
        std::string name;
        std::vector<PhotoAssetRow> rows;
        bool refuse_second_photo = false;
        std::vector<std::string> ids_at_b;  // the photos stored at /shoot/b.jpg afterwards
        std::size_t stored = 0;
    };
    // The other height makes this row differ from the shared 4000 of the helper.
    PhotoAssetRow other_height = photo("c", "/shoot/c.jpg");
    other_height.height_px = 3000;
    // The three cases follow the three outcomes. Distinct rows are all stored; with a repeated
    // path b replaces a, so 2 of 3 rows remain; and with the extra unique index the second photo
    // fails at height 4000, so nothing is stored.
    const Case cases[] = {
        {"distinct rows", {photo("a", "/shoot/a.jpg"), photo("b", "/shoot/b.jpg"), other_height}, false, {"b"}, 3},
        {"a repeated path", {photo("a", "/shoot/b.jpg"), photo("b", "/shoot/b.jpg"), other_height}, false, {"b"}, 2},
        {"a refused row", {photo("a", "/shoot/a.jpg"), photo("b", "/shoot/b.jpg")}, true, {}, 0},
    };
    const std::string indexes =
        "SELECT name, sql FROM sqlite_master WHERE type = 'index' AND tbl_name = 'photo_assets' ORDER BY name";
    for (const Case& c : cases) {
        Project project;
        // Added before the list of indexes is read, so this extra index is itself among those that
        // must still be there after the failed sync.
        if (c.refuse_second_photo) RawDb(project.path).exec("CREATE UNIQUE INDEX refuse ON photo_assets(height_px)");
        const auto before = RawDb(project.path).rows(indexes);
        // Guards the comparison below: if the query matched no indexes, two empty lists would be
        // equal and the test would prove nothing.
        ASSERT_GE(before.size(), 3u) << c.name;
        EXPECT_EQ(project.storage.sync_photo_assets(c.rows).has_value(), !c.refuse_second_photo) << c.name;

        RawDb db(project.path);
        EXPECT_EQ(db.rows(indexes), before) << c.name;
        // Finds rows that are missing from an index and entries that point to no row, which a
        // comparison of the definitions alone would not show.
        EXPECT_EQ(db.text("PRAGMA integrity_check"), "ok") << c.name;
        // INDEXED BY makes SQLite use this index or fail, where it could otherwise scan the table
        // and hide an index that is absent. The answer therefore comes from the index's own
        // entries.
        EXPECT_EQ(db.column("SELECT id FROM photo_assets INDEXED BY idx_photo_absolute_path "
                            "WHERE absolute_path = '/shoot/b.jpg'"),
                  c.ids_at_b)
            << c.name;
        EXPECT_EQ(db.column("SELECT id FROM photo_assets INDEXED BY idx_photo_fingerprint WHERE fast_fingerprint = "
                            "'fp-b'"),
                  c.ids_at_b)
            << c.name;
        if (!c.refuse_second_photo) {
            // A fresh open runs the checks for a project file again and must accept what the sync
            // left behind.
            auto reopened = SqliteStorage::open(project.path);
            ASSERT_TRUE(reopened) << c.name << ": " << reopened.error().message();
            EXPECT_EQ(reopened->list_photo_assets().value().size(), c.stored) << c.name;
        }
    }
}

// A sync leaves the folder check aside while it writes; the connection it gives back
// enforces folder references again, after a first sync and after a resync alike.
TEST(PhotoLibrary, AConnectionASyncGaveBackStillChecksFolderReferences) {
    Project project;
    // The first list fills an empty library and the second moves the same photo to another path,
    // so both kinds of sync write something before they give their connection back.
    for (const auto& rows : {std::vector{photo("a", "/shoot/a.jpg")}, std::vector{photo("a", "/shoot/b.jpg")}}) {
        ASSERT_TRUE(project.storage.sync_photo_assets(rows));
        // With an idle connection at hand, the next call borrows it instead of opening one. A
        // newly opened connection would have the check switched on anyway and say nothing about
        // the sync.
        ASSERT_GE(project.storage.idle_connection_count(), 1u);
        auto refused = project.storage.with_connection([](Connection& connection) {
            // The folder does not exist, so the update must fail. If the check were still off, the
            // photo would silently point to no folder.
            return connection.execute_batch("UPDATE photo_assets SET source_folder_id = 'no-such-folder'");
        });
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message(), "SQLite error: FOREIGN KEY constraint failed");
    }
}

TEST(PhotoLibrary, EmptyInputsReturnAtOnceWithoutAConnection) {
    Project project;
    // The count is taken first and compared after the empty calls. With the idle list drained,
    // even one call that needed a connection would raise it.
    const auto opened = project.storage.opened_connection_count();
    const std::size_t idle = project.storage.idle_connection_count();
    (void)project.storage.borrow_connection();  // drain the idle list: any use would open one
    EXPECT_EQ(project.storage.sync_photo_assets({}).value(), (PhotoAssetSyncCounts{0, 0}));
    EXPECT_EQ(project.storage.remove_photo_assets({}).value(), 0u);
    EXPECT_TRUE(project.storage.apply_asset_relinks({}));
    EXPECT_TRUE(project.storage.upsert_culling({}));
    EXPECT_EQ(project.storage.opened_connection_count(), opened);
    // Confirms that there was exactly one idle connection, so borrowing a single one was enough to
    // empty the list.
    EXPECT_EQ(idle, 1u);
    // Listing and counting do read the database, so they come after the comparison of the counts.
    EXPECT_EQ(write_photo_asset_records(project.storage.list_photo_assets().value()), "[]");
    EXPECT_EQ(project.storage.project_photo_asset_status().value(), (PhotoAssetStatus{0, 0}));
}

// Unlike a replacement during a sync, an explicit removal takes the marks as well.
TEST(PhotoLibrary, RemovalDeletesPhotosAndTheirMarks) {
    Project project;
    ASSERT_TRUE(project.storage.sync_photo_assets(std::vector{photo("a", "/s/a.jpg"), photo("b", "/s/b.jpg")}));
    // The id "ghost" has a mark but no photo, as can happen after a sync has replaced a photo.
    const std::vector<culling::CullingEntry> marks = {{.photo_id = "a", .updated_at_iso = "t"},
                                                      {.photo_id = "b", .updated_at_iso = "t"},
                                                      {.photo_id = "ghost", .updated_at_iso = "t"}};
    ASSERT_TRUE(project.storage.upsert_culling(marks));
    // The result counts removed photos, so it is 1 for "a". "ghost" adds nothing to it although
    // its mark is deleted, and the unknown "nobody" is not an error.
    EXPECT_EQ(project.storage.remove_photo_assets(std::vector<std::string>{"a", "ghost", "nobody"}).value(), 1u);
    EXPECT_EQ(project.storage.list_photo_assets().value().size(), 1u);
    auto left = project.storage.list_culling().value();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].photo_id, "b");
}

TEST(PhotoLibrary, RowsAreReadStrictlyFromJson) {
    // The text stops before the closing brace so that cases can add members to it. It also holds a
    // null and an unknown key, both of which must be accepted.
    const std::string full =
        R"({"id":"a","sourceFolderId":"f","sourceFolderAbsolutePath":"/f","absolutePath":"/f/a.jpg",)"
        R"("fileName":"a.jpg","fileExtension":"jpg","fileSizeBytes":1,"modifiedAtUnix":2,"fastFingerprint":"x",)"
        R"("widthPx":3,"heightPx":4,"exifOrientation":1,"aspectRatio":0.75,"orientationClass":"portrait",)"
        R"("isMissing":false,"relativePath":null,"extra":"ignored")";
    struct Case {
        std::string name;
        std::string json;
        std::string error;  // empty: readable
    };
    // An appended "widthPx" or "fileName" repeats a key, and the expected error names the later
    // value. The array form is matched by position and needs all twenty values, so nineteen are
    // refused even though the one left out is a flag. One bad row fails the whole list.
    for (const Case& c : {
             Case{"object", "[" + full + "}]", ""},
             Case{"array of twenty",
                  R"([["a","f","/f","/f/a.jpg",null,"a.jpg","jpg",1,2,"x",3,4,1,0.75,"p",null,null,null,null,true]])",
                  ""},
             Case{"array of nineteen",
                  R"([["a","f","/f","/f/a.jpg",null,"a.jpg","jpg",1,2,"x",3,4,1,0.75,"p",null,null,null,null]])",
                  "invalid length 19"},
             Case{"no isMissing", "[" + full.substr(0, full.find(R"(,"isMissing")")) + "}]",
                  "missing field `isMissing`"},
             Case{"fractional width", "[" + full + R"(,"widthPx":12.5})" + "]", "invalid type: floating point `12.5`"},
             Case{"negative width", "[" + full + R"(,"widthPx":-1})" + "]", "invalid value: integer `-1`"},
             Case{"one bad row of two", "[" + full + "}," + full + R"(,"fileName":7})" + "]",
                  "invalid type: integer `7`"},
         }) {
        auto value = json::parse(c.json);
        ASSERT_TRUE(value) << c.name;
        auto rows = read_photo_asset_rows(*value);
        if (c.error.empty()) {
            ASSERT_TRUE(rows) << c.name << ": " << rows.error().message();
            EXPECT_EQ(rows->at(0).id, "a");
            EXPECT_FALSE(rows->at(0).relative_path.has_value());
        } else {
            ASSERT_FALSE(rows) << c.name;
            // Looks for the essential part of the message, which leaves room for text around it.
            EXPECT_NE(rows.error().message().find(c.error), std::string::npos)
                << c.name << ": " << rows.error().message();
        }
    }
}

// Fixes the names and order of the keys and the form of the numbers. The absent camera model is
// written as null and not left out, so a reader finds the same keys in every record.
TEST(PhotoLibrary, RecordsAreWrittenWithEveryKey) {
    PhotoAssetRow row = photo("a", "/s/a.jpg");
    row.camera_model.reset();
    EXPECT_EQ(write_photo_asset_records({record_of(row)}),
              R"([{"id":"a","sourceFolderId":"f1","absolutePath":"/s/a.jpg","relativePath":"sub/a.jpg",)"
              R"("fileName":"a.jpg","fileExtension":"jpg","fileSizeBytes":8500000000,"modifiedAtUnix":-5,)"
              R"("fastFingerprint":"fp-a","widthPx":4294967295,"heightPx":4000,"exifOrientation":6,)"
              R"("aspectRatio":1.5,"orientationClass":"landscape","capturedAtIso":"2026-06-14T10:00:00",)"
              R"("cameraMake":"Nikon","cameraModel":null,"colorSpaceName":"sRGB","isMissing":false}])");
}

// The listing written straight from the rows reads as the records do, for every kind of
// value a field can hold; a damaged row fails both alike.
TEST(PhotoLibrary, ListedTextMatchesTheWrittenRecords) {
    Project project;
    EXPECT_EQ(project.storage.list_photo_assets_json().value(), "[]");

    // The rows cover absent values, empty strings, extreme integers and doubles that need many
    // digits or an exponent. Both writers get them from the same stored rows, so a difference
    // points to the direct one.
    std::vector<PhotoAssetRow> rows;
    PhotoAssetRow plain = photo("a", "/shoot/a.jpg");
    rows.push_back(plain);
    PhotoAssetRow bare = photo("b", "/shoot/b.jpg");
    bare.relative_path.reset();
    bare.captured_at_iso.reset();
    bare.camera_make.reset();
    bare.color_space_name.reset();
    bare.is_missing = true;
    // Two thirds has no finite decimal form, so the two texts agree only if both pick the same
    // digits.
    bare.aspect_ratio = 2.0 / 3.0;
    rows.push_back(bare);
    // Quotes, a backslash, a tab and a letter outside ASCII each test the escaping. The file name
    // below adds control characters, which JSON allows only in escaped form.
    PhotoAssetRow odd = photo("c \"q\" \\", "/shoot/c é \"q\" \\ \t.jpg");
    odd.file_name = "c\x01\x1f\n.jpg";
    // An empty string is a value and must be written as "", unlike the missing fields of the row
    // before, which become null.
    odd.file_extension = "";
    odd.camera_model = "";
    odd.file_size_bytes = INT64_MIN;
    odd.modified_at_unix = INT64_MAX;
    odd.width_px = 0;
    odd.exif_orientation = 65535;
    odd.aspect_ratio = 1.5e-7;
    rows.push_back(odd);
    PhotoAssetRow huge = photo("d", "/shoot/d.jpg");
    huge.aspect_ratio = 1e300;
    rows.push_back(huge);
    ASSERT_TRUE(project.storage.sync_photo_assets(rows));

    const auto text = project.storage.list_photo_assets_json();
    ASSERT_TRUE(text) << text.error().message();
    EXPECT_EQ(*text, write_photo_asset_records(project.storage.list_photo_assets().value()));
    // Two writers could agree on broken text, so the result is also parsed and its elements are
    // counted.
    const auto parsed = json::parse(*text);
    ASSERT_TRUE(parsed);
    ASSERT_NE(parsed->as_array(), nullptr);
    EXPECT_EQ(parsed->as_array()->size(), rows.size());

    // SQLite keeps text in an integer column when it does not look like a number, so the row is
    // stored and the damage shows up on reading. Both ways of listing must then report the same
    // error instead of leaving out the row.
    RawDb(project.path).exec("UPDATE photo_assets SET width_px = 'wide' WHERE id = 'b'");
    const auto damaged = project.storage.list_photo_assets_json();
    ASSERT_FALSE(damaged);
    EXPECT_EQ(damaged.error().message(), project.storage.list_photo_assets().error().message());
}

TEST(MissingFiles, EveryKindOfPathIsClassifiedAndFlagsFollowTheDisk) {
    Project project;
    const auto& dir = project.dir;
    db_test::write_text(dir / "present.jpg", "x");
    db_test::write_text(dir / "back.jpg", "x");
    std::filesystem::create_directory(dir / "folder.jpg");
    std::filesystem::create_symlink(dir / "present.jpg", dir / "link.jpg");
    // The target is not created, so this link exists as a directory entry but leads nowhere.
    std::filesystem::create_symlink(dir / "gone.jpg", dir / "dangling.jpg");
    struct Case {
        std::string id;
        std::string name;
        bool stored_missing;
        bool missing_now;
    };
    // The first flag is what the library stores and the second what the disk says, with cases for
    // all four combinations. A link counts by its target, and a folder is missing because it is
    // not a file, even with a photo's name.
    const std::vector<Case> cases = {
        {"present", "present.jpg", false, false},  {"back", "back.jpg", true, false},
        {"still-gone", "Zgone.jpg", true, true},   {"vanished", "vanished.jpg", false, true},
        {"folder", "folder.jpg", false, true},     {"link", "link.jpg", false, false},
        {"dangling", "dangling.jpg", false, true},
    };
    std::vector<PhotoAssetRow> rows;
    for (const Case& c : cases) {
        PhotoAssetRow row = photo(c.id, (dir / c.name).string());
        row.is_missing = c.stored_missing;
        rows.push_back(row);
    }
    ASSERT_TRUE(project.storage.sync_photo_assets(rows));

    auto missing = project.storage.check_missing_files();
    ASSERT_TRUE(missing) << missing.error().message();
    // Byte order: upper-case letters before lower-case ones.
    EXPECT_EQ(*missing, (std::vector<std::string>{(dir / "Zgone.jpg").string(), (dir / "dangling.jpg").string(),
                                                  (dir / "folder.jpg").string(), (dir / "vanished.jpg").string()}));
    const auto stored = project.storage.list_photo_assets().value();
    for (const auto& record : stored) {
        // The ids come from the same table, so the search finds an entry for each record and the
        // result can be used without a check.
        const auto found = std::find_if(cases.begin(), cases.end(), [&](const Case& c) { return c.id == record.id; });
        EXPECT_EQ(record.is_missing, found->missing_now) << record.id;
    }
    // Seven photos in all, four of them missing: Zgone, dangling, folder and vanished. The file
    // back.jpg has lost its flag and no longer counts.
    EXPECT_EQ(project.storage.project_photo_asset_status().value(), (PhotoAssetStatus{7, 4}));
}

TEST(Relinks, MoveRowsTogetherOrNotAtAll) {
    Project project;
    ASSERT_TRUE(project.storage.sync_photo_assets(std::vector{photo("a", "/old/a.jpg"), photo("b", "/old/b.jpg")}));
    // The unknown id in the middle changes nothing and does not stop the updates after it. An
    // absent relative path clears the stored one, as the check on the first photo shows.
    const std::vector<AssetRelinkUpdate> updates = {{"a", "/new/a.jpg", std::nullopt, false},
                                                    {"nobody", "/new/x.jpg", "x.jpg", false},
                                                    {"b", "/new/b.jpg", "b.jpg", true}};
    ASSERT_TRUE(project.storage.apply_asset_relinks(updates));
    auto listed = project.storage.list_photo_assets().value();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].absolute_path, "/new/a.jpg");
    EXPECT_FALSE(listed[0].relative_path.has_value());
    // A relink changes where a photo is and whether it is missing; its fingerprint stays.
    EXPECT_EQ(listed[0].fast_fingerprint, "fp-a");
    EXPECT_EQ(listed[1].relative_path, "b.jpg");
    EXPECT_TRUE(listed[1].is_missing);
    // A constraint added behind the open handle refuses the second update: b would no
    // longer be missing, like a.
    RawDb(project.path).exec("CREATE UNIQUE INDEX refuse ON photo_assets(is_missing)");
    const std::vector<AssetRelinkUpdate> failing = {{"a", "/third/a.jpg", std::nullopt, false},
                                                    {"b", "/third/b.jpg", std::nullopt, false}};
    auto applied = project.storage.apply_asset_relinks(failing);
    ASSERT_FALSE(applied);
    EXPECT_EQ(applied.error().message(), "SQLite error: UNIQUE constraint failed: photo_assets.is_missing");
    // The update of a had already succeeded when b was refused. The unchanged listing shows that
    // it was undone, so a is still at /new/a.jpg and not at /third/a.jpg.
    EXPECT_EQ(project.storage.list_photo_assets().value(), listed);
}

}  // namespace
}  // namespace folio_harbor::storage
