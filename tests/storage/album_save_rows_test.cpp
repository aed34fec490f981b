// A save into a project that already holds an album must leave exactly the rows, values,
// storage classes and rowids that the same save leaves in a fresh file, whatever changed
// between the two albums.

#include <fmt/format.h>

#include "domain/album/album.hpp"
#include "storage/album_builder.hpp"
#include "storage/db_fixture.hpp"
#include "storage/sqlite_storage.hpp"

namespace folio_harbor::storage {
namespace {

using db_test::RawDb;
using db_test::sample_album;
using db_test::ScratchDir;
namespace album = domain::album;

// Every row of the album's tables with its rowid, each value with its storage class and
// reals in a form that reads back to the same bits.
std::vector<std::string> album_dump(const std::filesystem::path& path) {
    // A separate raw connection sees what is committed to the file, not what a storage object may
    // hold in memory.
    RawDb db(path);
    std::vector<std::string> dump;
    for (const char* table : {"project_meta", "spreads", "spread_elements"}) {
        std::string select = "SELECT rowid";
        // The column names come from the table itself, so a new column joins the comparison
        // without a change here.
        for (const std::string& column : db.column(fmt::format("SELECT name FROM pragma_table_info('{}')", table))) {
            // The storage class stands before the value: a z_index stored as text gives text:0,
            // the number gives integer:0. The ifnull is needed because joining a NULL with ||
            // would make the whole field NULL. Seventeen digits are enough to tell two different
            // doubles apart.
            select += fmt::format(
                ", typeof({0}) || ':' || CASE typeof({0}) WHEN 'real' THEN printf('%!.17g', {0}) "
                "ELSE ifnull({0}, '') END",
                column);
        }
        select += fmt::format(" FROM {} ORDER BY rowid", table);
        for (const auto& row : db.rows(select)) dump.push_back(fmt::format("{}: {}", table, fmt::join(row, " | ")));
    }
    return dump;
}

// In each spread, elements 0 and 3 are images, 1 is a text and 2 a shape. The edits below rely on
// these positions, because std::get throws on another kind. The album has 6 * 4 + 2 = 26 element
// rows.
album::Album base_album() { return sample_album({.spreads = 6, .elements_per_spread = 4, .cover = true}); }

TEST(AlbumSaveRows, ASaveOverAStoredAlbumStoresWhatAFreshSaveStores) {
    struct Case {
        std::string name;
        // Lambdas without captures convert to this pointer. The edit changes the album of the
        // second save, not the stored one.
        void (*edit)(album::Album&);
        // Run on the stored file before the second save.
        std::string_view disturb_sql = {};
    };
    const Case cases[] = {
        {"nothing changed", [](album::Album&) {}},
        {"element added in a middle spread",
         [](album::Album& a) { a.spreads[2].elements.push_back(db_test::sample_element(2, 9, 0.0)); }},
        {"element added to the first spread",
         [](album::Album& a) {
             // An insertion at the front moves all later elements, so their sort indices and
             // rowids shift too.
             a.spreads[0].elements.insert(a.spreads[0].elements.begin(), db_test::sample_element(0, 9, 0.0));
         }},
        {"element removed", [](album::Album& a) { a.spreads[3].elements.erase(a.spreads[3].elements.begin() + 1); }},
        {"last element removed", [](album::Album& a) { a.cover->elements.pop_back(); }},
        {"element moved between spreads",
         [](album::Album& a) {
             // The copy must come before the pop, which would otherwise remove the element first.
             // Its id el_1_3 stays while its spread changes.
             a.spreads[4].elements.push_back(a.spreads[1].elements.back());
             a.spreads[1].elements.pop_back();
         }},
        {"elements reordered in a spread",
         [](album::Album& a) { std::swap(a.spreads[2].elements[0], a.spreads[2].elements[3]); }},
        {"payload changed",
         [](album::Album& a) { std::get<album::TextElement>(a.spreads[3].elements[1]).content = "Our day"; }},
        {"position changed",
         [](album::Album& a) { std::get<album::ImageElement>(a.spreads[5].elements[0]).x_mm = -0.0; }},
        {"spread removed", [](album::Album& a) { a.spreads.erase(a.spreads.begin() + 2); }},
        {"spread added in front",
         [](album::Album& a) {
             album::Spread spread = a.spreads.back();
             // Spread ids must be unique in a project, so the copy needs its own.
             spread.id = "spread_new";
             spread.elements.clear();
             a.spreads.insert(a.spreads.begin(), std::move(spread));
         }},
        {"empty spread inserted before a kept one",
         [](album::Album& a) {
             album::Spread spread = a.spreads[3];
             spread.id = "spread_empty";
             spread.elements.clear();
             a.spreads.insert(a.spreads.begin() + 3, std::move(spread));
         }},
        {"spreads swapped", [](album::Album& a) { std::swap(a.spreads[1], a.spreads[4]); }},
        {"spread background and lock changed",
         [](album::Album& a) {
             a.spreads[2].background = album::SolidBackground{"#123456"};
             a.spreads[2].locked = true;
         }},
        {"cover changed",
         [](album::Album& a) { std::get<album::TextElement>(a.cover->elements[1]).content = "Anna & Jonas"; }},
        {"cover removed", [](album::Album& a) { a.cover.reset(); }},
        {"all spreads removed", [](album::Album& a) { a.spreads.clear(); }},
        {"stored rowids with a gap", [](album::Album&) {},
         "UPDATE spread_elements SET rowid = rowid + 1000 WHERE rowid = 5"},
        {"stored rowids starting below one", [](album::Album&) {},
         "UPDATE spread_elements SET rowid = -7 WHERE rowid = 3; UPDATE spreads SET rowid = 0 WHERE rowid = 1"},
        {"stored value of another storage class", [](album::Album&) {},
         "UPDATE spread_elements SET z_index = '0' WHERE rowid = 1; "
         "UPDATE spread_elements SET payload_json = CAST(payload_json AS BLOB) WHERE rowid = 2"},
    };

    // One project receives every case's album in turn, each over the one before.
    ScratchDir running_dir;
    const std::filesystem::path running_path = running_dir / "running.albumproj";
    // Declared after running_dir, so the storage is destroyed before the directory object.
    SqliteStorage running = SqliteStorage::open(running_path).value();

    for (const Case& c : cases) {
        ScratchDir dir;
        // The album is built twice, so editing one leaves the other as it was.
        const album::Album before = base_album();
        album::Album after = base_album();
        c.edit(after);

        const std::filesystem::path fresh_path = dir / "fresh.albumproj";
        SqliteStorage fresh = SqliteStorage::open(fresh_path).value();
        // This file never held another album and serves as the reference for both comparisons.
        ASSERT_TRUE(fresh.save_album(after)) << c.name;

        const std::filesystem::path edited_path = dir / "edited.albumproj";
        {
            // This storage ends with the block, before its file is dumped.
            SqliteStorage edited = SqliteStorage::open(edited_path).value();
            ASSERT_TRUE(edited.save_album(before)) << c.name;
            // The temporary connection closes at the end of the statement, so it is gone when the
            // second save starts.
            if (!c.disturb_sql.empty()) RawDb(edited_path).exec(c.disturb_sql);
            auto saved = edited.save_album(after);
            ASSERT_TRUE(saved) << c.name << ": " << saved.error().message();
            auto loaded = edited.load_album();
            ASSERT_TRUE(loaded) << c.name << ": " << loaded.error().message();
            // Equal albums do not prove equal rows, since loading sorts and rebuilds; the dumps
            // below compare the rows themselves.
            EXPECT_EQ(*loaded, fresh.load_album().value()) << c.name;
        }
        const auto expected = album_dump(fresh_path);
        EXPECT_EQ(album_dump(edited_path), expected) << c.name;
        EXPECT_TRUE(RawDb(edited_path).rows("PRAGMA foreign_key_check").empty()) << c.name;

        // The running file still holds the album of the case before: after "all spreads removed",
        // the next case writes six spreads over none. The disturbing SQL is not run on this file.
        ASSERT_TRUE(running.save_album(after)) << c.name;
        EXPECT_EQ(album_dump(running_path), expected) << "in turn: " << c.name;
    }
}

}  // namespace
}  // namespace folio_harbor::storage
