// Recovery slots: names under a stuck or backward clock, the id checks, pruning per
// document, the latest link and what a slot says about its project (cut-off writes:
// crash_test.cpp).

#include <gtest/gtest.h>

#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

#include <fmt/format.h>

#include "domain/album/create_album.hpp"
#include "project_engine/persistence_service.hpp"
#include "project_engine/recovery.hpp"
#include "storage/sqlite_storage.hpp"
#include "support/fifo.hpp"
#include "support/guarded.hpp"
#include "support/scratch_dir.hpp"

namespace folio_harbor::project_engine::recovery {
namespace {

namespace fs = std::filesystem;
using domain::album::Album;
using namespace std::chrono_literals;

// Resizing here cuts but never grows: asking for more spreads than the default album has returns
// all of the default ones. The id matters to pruning, which tells documents without a project
// apart by it.
Album album_with(std::size_t spreads, const std::string& id = "album-1") {
    Album album = domain::album::get_default_album();
    album.id = id;
    if (album.spreads.size() > spreads) album.spreads.resize(spreads);
    return album;
}

std::chrono::system_clock::time_point at(std::int64_t unix_seconds) {
    return std::chrono::system_clock::time_point(std::chrono::seconds(unix_seconds));
}

constexpr std::int64_t kNoon = 1741953302;  // 2025-03-14T11:55:02Z

// The manager asks the fixture for the time through a callback, so a test moves the clock by
// assigning now_. Until a test does so, each write falls in the same second.
class Recovery : public ::testing::Test {
protected:
    // Members are built in declaration order, which this relies on: the scratch folder before
    // root_, and root_ and now_ before the manager whose callback reads now_. The data folder
    // itself is not created here.
    Recovery() : root_(s.path("data")), manager_(root_, [this] { return now_; }) {}

    // A failed write marks the test as failed but does not stop it, and the empty string returned
    // then matches no slot.
    std::string write(const RecoveryContext& context = {}, std::size_t spreads = 2, const std::string& id = "album-1") {
        auto slot = manager_.write_recovery_snapshot(album_with(spreads, id), context, {}, {});
        EXPECT_TRUE(slot) << slot.error().message();
        return slot ? slot->id : std::string();
    }
    // Newest first. A listing that fails reads as an empty list, so tests that care about the
    // error call the manager directly.
    std::vector<std::string> ids() const { return manager_.slot_ids().value_or(std::vector<std::string>{}); }

    test_support::ScratchDir s;
    fs::path root_;
    std::chrono::system_clock::time_point now_ = at(kNoon);
    RecoveryManager manager_;
};

// Ids must keep sorting in the order of writing even when the clock does not move forward. The
// first slot of a second has the bare stamp, and later ones count up from -1.
TEST_F(Recovery, SlotNamesInOneSecondAndWithTheClockGoingBack) {
    const std::string stamp = "recovery-" + format_stamp(kNoon);
    EXPECT_EQ(stamp, "recovery-20250314-115502");
    EXPECT_EQ(write(), stamp);
    EXPECT_EQ(write(), stamp + "-1");
    EXPECT_EQ(write(), stamp + "-2");
    // The bare stamp counts as older than its suffixed names, so it comes last.
    EXPECT_EQ(ids(), (std::vector<std::string>{stamp + "-2", stamp + "-1", stamp}));

    // The clock goes back an hour: the new slot still sorts newest.
    now_ = at(kNoon - 3600);
    // The clock now reads 10:55:02, and a name made from it would sort below the three slots
    // above. The newest stamp is kept and its suffix goes from 2 to 3.
    EXPECT_EQ(write(), stamp + "-3");
    // A later second starts without a suffix.
    now_ = at(kNoon + 1);
    // 11:55:03 lies past the newest stamp, so no suffix is needed to stay in front.
    EXPECT_EQ(write(), "recovery-" + format_stamp(kNoon + 1));
    EXPECT_EQ(ids().front(), "recovery-" + format_stamp(kNoon + 1));
    EXPECT_TRUE(manager_.is_latest_id("recovery-" + format_stamp(kNoon + 1)));
}

// Each malformed id must fail with its own reason, and the order of the checks shows:
// "x/recovery-..." is reported for its separator, not for the prefix it also lacks.
TEST_F(Recovery, SlotIdChecks) {
    struct Case {
        std::string id;
        std::string reason;
    };
    // The explicit length of 25 keeps the NUL in the string: 24 visible characters plus one.
    // 4294967296 is one more than a u32 can hold. The last three have the right digits but name
    // month 13, February 30 and hour 24.
    const std::vector<Case> cases{
        {"", "empty id"},
        {std::string("recovery-20250314-091502\0", 25), "NUL byte"},
        {"x/recovery-20250314-091502", "path separator"},
        {"recovery\\20250314", "path separator"},
        {"snapshot-20250314-091502", "missing recovery- prefix"},
        {"recovery-20250314-091502-1-2", "too many separators"},
        {"recovery-2025031-091502", "date is not YYYYMMDD"},
        {"recovery-20250314-0915", "time is not HHMMSS"},
        {"recovery-20250314", "time is not HHMMSS"},
        {"recovery-20250314-091502-x", "collision suffix is not a u32"},
        {"recovery-20250314-091502-", "collision suffix is not a u32"},
        {"recovery-20250314-091502-4294967296", "collision suffix is not a u32"},
        {"recovery-20251340-091502", "date/time is out of range"},
        {"recovery-20250230-091502", "date/time is out of range"},
        {"recovery-20250314-240000", "date/time is out of range"},
    };
    // Both entry points must refuse the id, since either could turn it into a file path.
    for (const Case& c : cases) {
        auto path = manager_.slot_path(c.id);
        ASSERT_FALSE(path) << c.id;
        EXPECT_FALSE(manager_.validated_existing_slot_path(c.id));
        EXPECT_EQ(path.error().kind(), storage::StorageError::Kind::InvalidPath);
        EXPECT_TRUE(path.error().message().ends_with(": " + c.reason)) << path.error().message();
    }
    // slot_path judges the form alone, so it accepts an id that no file has. The validated call
    // also wants the slot in the listing.
    EXPECT_TRUE(manager_.slot_path("recovery-20250314-091502-1"));
    EXPECT_EQ(manager_.validated_existing_slot_path("recovery-20250314-091502-1").error().message(),
              "invalid path: invalid recovery slot id \"recovery-20250314-091502-1\": slot is not in the recovery list")
        << "(the form is right)";
}

// Files that merely resemble slots are neither listed nor deleted. The five names fail in
// different ways: a bad suffix, the name of the latest link, a stamp that is too short, a
// temporary ending and an unrelated name.
TEST_F(Recovery, NamesThatAreNotSlotsAreSkipped) {
    ASSERT_TRUE(fs::create_directories(root_));
    for (const char* name : {"recovery-20250314-091502-x.albumproj", "recovery.albumproj", "recovery-2.albumproj",
                             "recovery-20250314-091502.albumproj.tmp", "notes.txt"}) {
        s.file(std::string("data/") + name);
    }
    // The write also has to cope with a plain file already standing under the name of the latest
    // link.
    const std::string slot = write();
    EXPECT_EQ(ids(), std::vector<std::string>{slot});
    auto listed = manager_.list_recovery_slots();
    ASSERT_TRUE(listed) << listed.error().message();
    EXPECT_EQ(listed->size(), 1u);
    ASSERT_TRUE(manager_.clear_recovery());
    EXPECT_TRUE(ids().empty());
    // Clearing goes by the same name check as the listing, so a near miss stays on disk.
    EXPECT_TRUE(fs::exists(s.path("data/recovery-20250314-091502-x.albumproj")));
}

TEST_F(Recovery, EntriesThatAreNotRegularFilesAreSkippedWithoutWaiting) {
    // A FIFO under a slot's name used to hang the listing: opening it waited for a writer.
    ASSERT_TRUE(fs::create_directories(root_));
    folio_harbor::test_support::Fifo fifo(root_ / "recovery-20250314-091502.albumproj");
    ASSERT_TRUE(fifo.made());
    // These names are valid slot ids, so the kind of entry alone rules them out. The symbolic link
    // leads to a device that yields bytes without end, which a read to the end of the file would
    // never finish.
    fs::create_directory(root_ / "recovery-20250314-091503.albumproj");
    fs::create_symlink("/dev/zero", root_ / "recovery-20250314-091504.albumproj");
    const std::string slot = write();
    EXPECT_EQ(ids(), std::vector<std::string>{slot});
    auto listed = manager_.list_recovery_slots();
    ASSERT_TRUE(listed) << listed.error().message();
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ(listed->front().id, slot);
    EXPECT_TRUE(listed->front().readable);
    // The id is well formed and an entry has that name, but what is not listed cannot be opened as
    // a slot.
    EXPECT_FALSE(manager_.validated_existing_slot_path("recovery-20250314-091502"));
    ASSERT_TRUE(manager_.clear_recovery());
    // symlink_status looks at the entry itself and does not open it, so the check cannot block on
    // the FIFO.
    EXPECT_EQ(fs::symlink_status(fifo.path()).type(), fs::file_type::fifo);  // not ours: left alone
}

// The limit of ten counts per document and not per folder, so a busy project cannot push out the
// slots of another one.
TEST_F(Recovery, PruningKeepsTenSlotsPerDocument) {
    const std::string project = s.path("A.albumproj");
    const std::string other = s.path("B.albumproj");
    const std::string first_a = write({project, "A", 1});
    const std::string first_b = write({other, "B", 1});
    // This slot has no project path, so the album id is what marks it as a document of its own.
    const std::string untitled = write({}, 2, "untitled-uuid");
    // Nine more bring A to exactly ten, the most that is kept. With one slot of B and one untitled
    // that makes twelve, and nothing has been removed yet.
    for (int i = 0; i < 9; ++i) write({project, "A", 1});
    const auto before = ids();
    EXPECT_EQ(before.size(), 12u);
    EXPECT_NE(std::find(before.begin(), before.end(), first_a), before.end());

    // The eleventh slot of A removes A's oldest only.
    write({project, "A", 1});
    // Thirteen slots less A's oldest leaves twelve again. B's slot and the untitled one are older
    // than most of A's and still stay.
    auto now_ids = ids();
    EXPECT_EQ(now_ids.size(), 12u);
    EXPECT_EQ(std::find(now_ids.begin(), now_ids.end(), first_a), now_ids.end());
    EXPECT_NE(std::find(now_ids.begin(), now_ids.end(), first_b), now_ids.end());
    EXPECT_NE(std::find(now_ids.begin(), now_ids.end(), untitled), now_ids.end());
    EXPECT_FALSE(fs::exists(root_ / (first_a + ".albumproj")));
}

// recovery.albumproj must lead to the newest remaining slot after each write and each removal, and
// must go when no slot is left.
TEST_F(Recovery, LatestLinkFollowsTheNewestSlot) {
    const std::string older = write();
    const std::string newer = write();
    struct stat link_info {
    }, slot_info{};
    ASSERT_EQ(::stat((root_ / "recovery.albumproj").c_str(), &link_info), 0);
    ASSERT_EQ(::stat((root_ / (newer + ".albumproj")).c_str(), &slot_info), 0);
    // stat follows links, so equal inode numbers within this folder mean that both names reach the
    // same file.
    EXPECT_EQ(link_info.st_ino, slot_info.st_ino);

    // Removing the newest slot has to move the link back to the one before it. Otherwise the name
    // would go on leading to the removed content.
    ASSERT_TRUE(manager_.clear_recovery_slot(newer));
    ASSERT_EQ(::stat((root_ / "recovery.albumproj").c_str(), &link_info), 0);
    ASSERT_EQ(::stat((root_ / (older + ".albumproj")).c_str(), &slot_info), 0);
    EXPECT_EQ(link_info.st_ino, slot_info.st_ino);

    ASSERT_TRUE(manager_.clear_recovery_slot(older));
    EXPECT_FALSE(fs::exists(root_ / "recovery.albumproj"));
    // Clearing a slot that is already gone is an error, with the same reason that the validated
    // path gives for an unlisted id.
    auto again = manager_.clear_recovery_slot(older);
    ASSERT_FALSE(again);
    EXPECT_TRUE(again.error().message().ends_with("slot is not in the recovery list"));
}

// The listing compares the generation stored in the slot with that of the project file, to tell
// whether the project was saved after the slot was written.
TEST_F(Recovery, WhatASlotSaysAboutItsProject) {
    namespace ps = persistence_service;
    const std::string project = s.path("A.albumproj");
    ASSERT_TRUE(ps::save_album_atomic_from(test_support::guarded_project(project), album_with(1), ps::FromExisting::Yes,
                                           std::nullopt));  // gen 1

    // The description a write returns is the one the listing gives.
    auto written = manager_.write_recovery_snapshot(album_with(3), {project, "A", 1}, {}, {});
    ASSERT_TRUE(written);
    // The comparison is made while this slot is still the newest. Further down, after more writes,
    // its description is asked for with false.
    EXPECT_EQ(*written, *manager_.slot_metadata(written->id, true));
    const std::string same = written->id;
    // The three slots differ in what they know of their project: a generation of 1, no generation,
    // and a project file that does not exist.
    const std::string without_generation = write({project, "A", std::nullopt});
    const std::string gone = write({s.path("Gone.albumproj"), "Gone", 1});
    auto slot = manager_.slot_metadata(same, false);
    ASSERT_TRUE(slot);
    EXPECT_TRUE(slot->readable);
    EXPECT_EQ(slot->spread_count, 3u);
    EXPECT_EQ(slot->timestamp_iso, "2025-03-14T11:55:02+00:00");
    EXPECT_TRUE(slot->project_exists);
    // Slot and project are both at generation 1, so nothing was saved in between.
    EXPECT_FALSE(slot->project_saved_since_slot);
    // Without a stored generation, the slot reports that the project was saved since.
    EXPECT_TRUE(manager_.slot_metadata(without_generation, false)->project_saved_since_slot);
    EXPECT_FALSE(manager_.slot_metadata(gone, false)->project_exists);
    // A missing project file counts as not saved since, so the two flags are never both set for
    // it.
    EXPECT_FALSE(manager_.slot_metadata(gone, false)->project_saved_since_slot);

    ASSERT_TRUE(ps::save_album_atomic_from(test_support::guarded_project(project), album_with(1), ps::FromExisting::Yes,
                                           std::nullopt));  // gen 2
    // The project is now at generation 2 against the slot's 1, so the same slot gives the other
    // answer although its file did not change.
    EXPECT_TRUE(manager_.slot_metadata(same, false)->project_saved_since_slot);

    // A corrupt slot is described, not refused.
    s.file("data/" + same + ".albumproj", std::string(4096, 'z'));
    slot = manager_.slot_metadata(same, false);
    ASSERT_TRUE(slot);
    EXPECT_FALSE(slot->readable);
    EXPECT_EQ(slot->spread_count, 0u);
    // The size comes from the file itself and so survives the damage. What needs the database
    // falls back to zero or to none.
    EXPECT_EQ(slot->size_bytes, 4096u);
    EXPECT_FALSE(slot->project_path);

    // Clearing by project matches through a symbolic link to the folder.
    s.link("alias", s.path().string());
    auto cleared = manager_.clear_recovery_for_project(test_support::guarded_project(s.path("alias/A.albumproj")));
    ASSERT_TRUE(cleared) << cleared.error().message();
    // Of the three slots, the damaged one has lost its project path and the other belongs to
    // Gone.albumproj, which leaves the one without a generation.
    EXPECT_EQ(*cleared, 1u);  // the corrupt one no longer names the project
    // No match gives a count of zero, not an error.
    EXPECT_EQ(manager_.clear_recovery_for_project(test_support::guarded_project(s.path("Nothing.albumproj"))), 0u);
}

// What goes into a slot must come back unchanged: photo rows, culling marks and the project
// context. The context must also be readable from a table that lacks the newer column.
TEST_F(Recovery, BundleAndContextRoundTrip) {
    storage::PhotoAssetRow row;
    row.id = "p1";
    row.source_folder_id = "f";
    row.source_folder_absolute_path = "/photos";
    row.absolute_path = "/photos/1.jpg";
    row.file_name = "1.jpg";
    storage::culling::CullingEntry mark;
    mark.photo_id = "p1";
    mark.rating = 3;
    mark.updated_at_iso = "2026-01-01T00:00:00+00:00";
    const std::vector rows{row};
    const std::vector marks{mark};
    auto slot = manager_.write_recovery_snapshot(album_with(2), {"/p/A.albumproj", "A", 7}, rows, marks);
    ASSERT_TRUE(slot);
    auto bundle = manager_.read_recovery_slot_bundle(slot->id);
    // There are two layers to check: the outer result says whether the read worked, the inner one
    // whether there was a bundle.
    ASSERT_TRUE(bundle && *bundle);
    EXPECT_EQ((*bundle)->photo_assets.size(), 1u);
    EXPECT_EQ((*bundle)->culling, marks);
    EXPECT_EQ((*bundle)->context, (RecoveryContext{"/p/A.albumproj", "A", 7}));

    // An older slot table without the generation column reads with no generation.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(slot->path.c_str(), &db), SQLITE_OK);
    // The table is dropped and made again with three columns, so the reader meets a schema with no
    // place for the generation and has to give none instead of failing.
    ASSERT_EQ(sqlite3_exec(db,
                           "DROP TABLE recovery_context; CREATE TABLE recovery_context (id INTEGER PRIMARY KEY, "
                           "project_path TEXT, project_name TEXT); INSERT INTO recovery_context VALUES (1, '/q', 'Q');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // The test's own connection is closed before the manager opens the same file.
    sqlite3_close(db);
    bundle = manager_.read_recovery_slot_bundle(slot->id);
    ASSERT_TRUE(bundle && *bundle);
    EXPECT_EQ((*bundle)->context, (RecoveryContext{"/q", "Q", std::nullopt}));

    // A slot file gone between listing and reading is none, not an error.
    fs::remove(slot->path);
    fs::remove(root_ / "recovery.albumproj");
    // The file is already off the disk when the call starts, so the id fails the check against the
    // listing.
    auto read = manager_.read_recovery_slot(slot->id);
    ASSERT_FALSE(read);  // no longer listed
}

// Every row of a table with its rowid, each value with its storage class.
std::vector<std::string> dump_rows(const fs::path& database, const std::string& select) {
    // Rows are turned into strings so that two databases can be compared with one equality check
    // that shows the differing rows on failure.
    std::vector<std::string> rows;
    sqlite3* db = nullptr;
    // Read-only, so that a dump neither changes the file it inspects nor creates a missing one.
    EXPECT_EQ(sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, select.c_str(), -1, &statement, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    // If the query could not be prepared, the statement is null and the result empty. The
    // expectation above has then already failed the test, so two empty dumps cannot pass
    // unnoticed.
    while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
        std::string row;
        for (int column = 0; column < sqlite3_column_count(statement); ++column) {
            // The storage class is read before the text, because fetching the text may convert the
            // value. It keeps the integer 1, "1:1|", apart from the text 1, "3:1|".
            const int type = sqlite3_column_type(statement, column);
            row += std::to_string(type) + ":";
            if (type == SQLITE_FLOAT) {
                // Hexadecimal notation writes a double exactly, so two values that differ in the
                // last bit do not look equal.
                row += fmt::format("{:a}", sqlite3_column_double(statement, column));
            } else if (type != SQLITE_NULL) {
                // NULL is excluded above because its text is a null pointer, which must not be
                // appended to a string.
                row += reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
            }
            row += "|";
        }
        rows.push_back(row);
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return rows;
}

// Gives nearly all fields a value, so that a column lost or swapped on the way into a slot shows
// up in a dump. The folder path is built from the folder id and is not taken from the file path.
storage::PhotoAssetRow photo(const std::string& id, const std::string& folder, const std::string& path) {
    storage::PhotoAssetRow row;
    row.id = id;
    row.source_folder_id = folder;
    row.source_folder_absolute_path = "/shoot/" + folder;
    row.absolute_path = path;
    row.file_name = fs::path(path).filename().string();
    row.file_extension = "jpg";
    row.file_size_bytes = 1234567;
    // Negative times are valid and lie before 1970, so the sign has to survive storage.
    row.modified_at_unix = -5;
    row.fast_fingerprint = "fp-" + id;
    row.width_px = 6000;
    row.height_px = 4000;
    row.exif_orientation = 6;
    // Two thirds has no exact binary form, which makes rounding on the way visible. It agrees with
    // the size above: orientation 6 turns the picture by a quarter, so 6000 by 4000 shows as 4000
    // by 6000.
    row.aspect_ratio = 2.0 / 3.0;
    row.orientation_class = "portrait";
    row.camera_model = "Z 9";
    // Ids ending in 2, such as p2, are marked missing, so both values of the flag occur. The id
    // must not be empty, since its last character is read.
    row.is_missing = id.back() == '2';
    return row;
}

// Writing a slot must leave the same photo and folder rows as sync_photo_assets leaves in a new
// library, also when the input repeats an id or a path.
TEST_F(Recovery, SlotPhotosMatchWhatASyncStores) {
    const auto a = photo("p1", "f1", "/shoot/f1/a.jpg");
    const auto b = photo("p2", "f2", "/shoot/f2/b.jpg");
    auto b_elsewhere = photo("p2", "f2", "/shoot/f2/moved.jpg");
    // The folder id stays f2 while its path changes, so the folder row is in conflict as well as
    // the photo row.
    b_elsewhere.source_folder_absolute_path = "/other/f2";
    auto b_captured = b;
    b_captured.captured_at_iso = "2025-06-01T10:00:00+00:00";
    b_captured.relative_path = "f2/b.jpg";
    // A different photo at the path of a: the ids do not clash, but the paths do.
    const auto c_at_a = photo("p3", "f1", "/shoot/f1/a.jpg");
    struct Case {
        const char* name;
        std::vector<storage::PhotoAssetRow> rows;
    } cases[] = {
        {"distinct rows", {b_captured, a, photo("p0", "f0", "/shoot/f0/0.jpg")}},
        {"an id given twice", {a, b, b_elsewhere}},
        {"a path given twice", {a, b, c_at_a}},
    };
    // The rowid is part of the comparison, so the rows must agree in their order of insertion as
    // well as in their values.
    const std::string photos = "SELECT rowid, * FROM photo_assets ORDER BY rowid";
    const std::string folders =
        "SELECT rowid, id, absolute_path, security_bookmark_b64 FROM source_folders ORDER BY rowid";
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path reference = s.path("reference-" + std::to_string(n++) + ".albumproj");
        {
            // The inner block closes the reference database before it is dumped.
            auto database = storage::SqliteStorage::open(reference);
            ASSERT_TRUE(database);
            ASSERT_TRUE(database->sync_photo_assets(c.rows));
        }
        now_ += 1s;
        auto slot = manager_.write_recovery_snapshot(album_with(1), {}, c.rows, {});
        ASSERT_TRUE(slot) << slot.error().message();
        // A slot must be complete in its one file. A log or journal beside it could hold rows that
        // a copy or a rename of the slot would leave behind.
        EXPECT_FALSE(fs::exists(slot->path + "-wal"));
        EXPECT_FALSE(fs::exists(slot->path + "-journal"));
        EXPECT_EQ(dump_rows(slot->path, photos), dump_rows(reference, photos));
        EXPECT_EQ(dump_rows(slot->path, folders), dump_rows(reference, folders));
        // Without this, two empty tables would count as a match.
        EXPECT_FALSE(dump_rows(slot->path, photos).empty());

        // The slot is left in the write-ahead log mode of every project file.
        EXPECT_EQ(dump_rows(slot->path, "PRAGMA journal_mode"), std::vector<std::string>{"3:wal|"});
    }

    // Filling a library that already holds photos follows the sync's rules too.
    const fs::path twice = s.path("twice.albumproj");
    const fs::path synced = s.path("synced.albumproj");
    // Both libraries start with the same two photos. Then one takes the fill and the other the
    // sync, so a difference in the dumps can come only from the second step.
    for (const fs::path& path : {twice, synced}) {
        auto database = storage::SqliteStorage::open(path);
        ASSERT_TRUE(database);
        ASSERT_TRUE(database->sync_photo_assets(std::vector{a, b}));
        // Both rows collide with stored ones: p3 takes the path of p1, and p2 comes back with a
        // new file path and a new folder path.
        const std::vector next{c_at_a, b_elsewhere};
        auto counts = path == twice ? database->fill_empty_photo_assets(next) : database->sync_photo_assets(next);
        ASSERT_TRUE(counts);
        EXPECT_EQ(*counts, (storage::PhotoAssetSyncCounts{2, 2}));
    }
    EXPECT_EQ(dump_rows(twice, photos), dump_rows(synced, photos));
    EXPECT_EQ(dump_rows(twice, folders), dump_rows(synced, folders));
}

// Recovery is on offer if either the marker of a running session or a slot exists. Marking the
// program active also sweeps up temporary files left by writes that did not finish.
TEST_F(Recovery, CrashMarkerAndTemporaryFiles) {
    // Before the folder exists, the questions and the clearing succeed with empty answers instead
    // of failing.
    EXPECT_FALSE(manager_.is_recovery_available());  // no folder at all
    EXPECT_TRUE(manager_.slot_ids()->empty());
    EXPECT_EQ(manager_.clear_recovery_for_project(test_support::guarded_project(s.path("A.albumproj"))), 0u);

    ASSERT_TRUE(fs::create_directories(root_));
    s.file("data/recovery-20250314-091502.albumproj.tmp");
    s.file("data/recovery-20250314-091502.albumproj.tmp-wal");
    s.file("data/recovery-20250314-091503.albumproj.tmp-journal");
    // This one ends in .tmp but lacks the recovery prefix, so the sweep must leave it.
    s.file("data/other.tmp");
    // A write's own temporary files: those of a process that ended go, a running one's stay.
    const std::string ended = "data/.recovery-20250314-091504.albumproj.tmp-999999999-3";
    const std::string running = fmt::format("data/.recovery.albumproj.tmp-{}-0", ::getpid());
    s.file(ended);
    s.file(ended + "-wal");
    s.file(running);
    // The sweep happens in this call. Removing the file of a live process would break a write that
    // another copy of the program has under way.
    ASSERT_TRUE(manager_.mark_app_active());
    EXPECT_FALSE(fs::exists(s.path(ended)));
    EXPECT_FALSE(fs::exists(s.path(ended + "-wal")));
    EXPECT_TRUE(fs::exists(s.path(running)));
    EXPECT_FALSE(fs::exists(root_ / "recovery-20250314-091502.albumproj.tmp"));
    EXPECT_FALSE(fs::exists(root_ / "recovery-20250314-091502.albumproj.tmp-wal"));
    EXPECT_FALSE(fs::exists(root_ / "recovery-20250314-091503.albumproj.tmp-journal"));
    EXPECT_TRUE(fs::exists(root_ / "other.tmp"));
    // No slot has been written yet, so the answer comes from the marker alone.
    EXPECT_TRUE(manager_.is_recovery_available());
    ASSERT_TRUE(manager_.mark_app_clean_exit());
    // The second call finds no marker left to remove and must still succeed.
    ASSERT_TRUE(manager_.mark_app_clean_exit());
    EXPECT_FALSE(manager_.is_recovery_available());
    write();
    // Now the reverse: the marker is gone and the slot alone is enough.
    EXPECT_TRUE(manager_.is_recovery_available());
}

// Two copies of the program writing slots into one folder in the same seconds: every write
// succeeds, every slot listed is whole, and nothing of a write is left under another name.
TEST_F(Recovery, TwoProcessesWritingSlotsAtOnce) {
    ASSERT_TRUE(fs::create_directories(root_));
    constexpr int kWritesEach = 10;
    // The pipe is a starting gate. Both children block on reading it until the parent closes its
    // ends, so that their writes overlap.
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    std::vector<pid_t> writers;
    for (int writer = 0; writer < 2; ++writer) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child first closes its own copy of the writing end. While any copy stays open, the
        // read below gets no end of file and the child would wait for itself.
        if (pid == 0) {
            ::close(start[1]);
            char go = 0;
            (void)::read(start[0], &go, 1);  // returns when the parent closes its end
            // Built without a clock callback, so it does not use the frozen time of the fixture.
            const RecoveryManager manager(root_);
            // The count travels as the exit status, where ten failures at most fit easily. The
            // child leaves through _exit, which skips destructors and exit handlers, so the
            // scratch folder stays in place for the parent.
            int failed = 0;
            for (int n = 0; n < kWritesEach; ++n) {
                // One document per write, so pruning keeps them all.
                if (!manager.write_recovery_snapshot(album_with(2, fmt::format("doc-{}-{}", writer, n)), {}, {}, {}))
                    ++failed;
            }
            ::_exit(failed);
        }
        writers.push_back(pid);
    }
    ::close(start[0]);
    ::close(start[1]);
    // Both children must have ended before the folder is inspected, or a write still under way
    // would look like a leftover.
    for (const pid_t pid : writers) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << "failed writes in one process";
    }

    auto slots = manager_.list_recovery_slots();
    ASSERT_TRUE(slots) << slots.error().message();
    // Two writers with ten writes each make 20. A name taken by both processes would lose a slot
    // and lower the count.
    EXPECT_EQ(slots->size(), 2u * kWritesEach);
    for (const RecoverySlot& slot : *slots) EXPECT_TRUE(slot.readable) << slot.id;
    for (const auto& entry : fs::directory_iterator(root_)) {
        const std::string name = entry.path().filename().string();
        // Temporary names start with a dot and database side files end in -wal or -journal, so
        // neither form passes this check.
        EXPECT_TRUE(name == "recovery.albumproj" || (name.starts_with("recovery-") && name.ends_with(".albumproj")))
            << "left behind: " << name;
    }
    // The link has been replaced by both processes in turn, and at the end it must still open as a
    // whole album.
    auto latest = storage::SqliteStorage::open(root_ / "recovery.albumproj");
    ASSERT_TRUE(latest) << latest.error().message();
    EXPECT_TRUE(latest->load_album());
}

}  // namespace
}  // namespace folio_harbor::project_engine::recovery

namespace folio_harbor::project_engine::recovery {
namespace {

// The rating also sets the day, so rating 3 is dated 2026-01-03 and marks with different ratings
// differ in two columns. It has to stay between 1 and 9 for the date to be valid.
storage::culling::CullingEntry mark_of(const std::string& photo_id, std::uint8_t rating) {
    storage::culling::CullingEntry mark;
    mark.photo_id = photo_id;
    mark.rating = rating;
    mark.updated_at_iso = "2026-01-0" + std::to_string(rating) + "T00:00:00+00:00";
    return mark;
}

// A slot written after another starts from the copy of the newest slot; what it holds must be
// what the same content written into an empty folder holds, whatever the slot before held.
TEST_F(Recovery, ASlotWrittenAfterAnotherHoldsWhatItWouldHoldAlone) {
    const auto a = photo("p1", "f1", "/shoot/f1/a.jpg");
    const auto b = photo("p2", "f2", "/shoot/f2/b.jpg");
    const auto c = photo("p3", "f2", "/shoot/f2/c.jpg");
    // The second content: a gone (and its folder), b changed and its folder moved, c as it
    // was but in the moved folder, d new in a new folder; one mark gone, one changed, one new,
    // and a's mark kept though a left the library (removing a photo removes its mark).
    auto b_changed = b;
    b_changed.captured_at_iso = "2025-06-01T10:00:00+00:00";
    b_changed.source_folder_absolute_path = "/moved/f2";
    auto c_moved = c;
    c_moved.source_folder_absolute_path = "/moved/f2";
    const auto d = photo("p4", "f3", "/shoot/f3/d.jpg");
    const std::vector first_rows{a, b, c};
    const std::vector first_marks{mark_of("p1", 3), mark_of("p2", 1)};
    const std::vector second_rows{d, b_changed, c_moved};
    // p2 is given twice, with ratings 5 and 4. The test does not say which one wins, only that it
    // is the same one as in a slot written alone.
    const std::vector second_marks{mark_of("p2", 5), mark_of("p4", 2), mark_of("p2", 4), mark_of("p1", 3)};
    // The album changes too, from three spreads to one and to another id, so spreads and elements
    // of the earlier slot must not remain.
    Album second_album = album_with(1, "album-2");
    second_album.updated_at_iso = "2026-02-02T00:00:00Z";
    const RecoveryContext second_context{"/p/B.albumproj", "B", 9};

    // The same content written alone.
    RecoveryManager alone(s.path("alone"), [this] { return now_; });
    auto reference = alone.write_recovery_snapshot(second_album, second_context, second_rows, second_marks);
    ASSERT_TRUE(reference) << reference.error().message();
    auto expected = alone.read_recovery_slot_bundle(reference->id);
    ASSERT_TRUE(expected && *expected);

    // Photos, folders and marks are ordered by id and leave out the rowid, because only their
    // content has to agree. Spreads and elements are compared in rowid order.
    const std::string photos = "SELECT * FROM photo_assets ORDER BY id";
    const std::string folders = "SELECT id, absolute_path, security_bookmark_b64 FROM source_folders ORDER BY id";
    const std::string marks = "SELECT * FROM photo_culling ORDER BY photo_id";
    const std::string album_rows = "SELECT * FROM spreads ORDER BY rowid";
    const std::string elements = "SELECT * FROM spread_elements ORDER BY rowid";
    enum class Before { Slot, SameSlot, DamagedSlot, RepeatedRows };
    // The slots of earlier rounds stay in the folder, but each round first writes its own earlier
    // slot, which is then the newest one.
    for (const Before before : {Before::Slot, Before::SameSlot, Before::DamagedSlot, Before::RepeatedRows}) {
        SCOPED_TRACE(static_cast<int>(before));
        // A step of one second here and another before the second write give the two slots
        // different stamps, so which one is newest is plain.
        now_ += 1s;
        std::vector<storage::PhotoAssetRow> rows = first_rows;
        // p9 has the path of p1, so the earlier slot is itself made from rows in conflict.
        if (before == Before::RepeatedRows) rows.push_back(photo("p9", "f1", "/shoot/f1/a.jpg"));
        // With SameSlot the earlier content equals the new content, which covers the case where
        // nothing needs to change.
        auto earlier =
            before == Before::SameSlot
                ? manager_.write_recovery_snapshot(second_album, second_context, second_rows, second_marks)
                : manager_.write_recovery_snapshot(album_with(3), {"/p/A.albumproj", "A", 1}, rows, first_marks);
        ASSERT_TRUE(earlier) << earlier.error().message();
        // The newest slot is no longer a database, so it cannot serve as a start. The next write
        // must still succeed and hold the full content.
        if (before == Before::DamagedSlot) s.file("data/" + earlier->id + ".albumproj", std::string(4096, 'z'));
        now_ += 1s;
        auto slot = manager_.write_recovery_snapshot(second_album, second_context, second_rows, second_marks);
        ASSERT_TRUE(slot) << slot.error().message();
        auto bundle = manager_.read_recovery_slot_bundle(slot->id);
        ASSERT_TRUE(bundle && *bundle);
        EXPECT_EQ((*bundle)->album, (*expected)->album);
        EXPECT_EQ((*bundle)->photo_assets, (*expected)->photo_assets);
        EXPECT_EQ((*bundle)->culling, (*expected)->culling);
        EXPECT_EQ((*bundle)->context, (*expected)->context);
        for (const std::string& select : {photos, folders, marks, album_rows, elements}) {
            EXPECT_EQ(dump_rows(slot->path, select), dump_rows(reference->path, select)) << select;
        }
        EXPECT_EQ(dump_rows(slot->path, "PRAGMA journal_mode"), std::vector<std::string>{"3:wal|"});
        EXPECT_EQ(slot->spread_count, 1u);
        // The description returned by the write must equal the one read back from the file, also
        // for a slot that began as a copy.
        EXPECT_EQ(manager_.slot_metadata(slot->id, true), *slot);
    }
}

// Rows that give one path twice are stored as a fill of an empty library stores them (the
// later row wins), also when the earlier slot already holds one of them unchanged.
TEST_F(Recovery, ASlotWhoseRowsRepeatAPathHoldsWhatItWouldHoldAlone) {
    const auto kept = photo("p1", "f1", "/shoot/f1/a.jpg");
    const auto newcomer = photo("p9", "f1", "/shoot/f1/a.jpg");
    // Both orders are tried because the later row wins: p1 remains in the first round and p9 in
    // the second.
    for (const std::vector<storage::PhotoAssetRow>& rows : {std::vector{newcomer, kept}, std::vector{kept, newcomer}}) {
        // The folder is named after the first row's id, alone-p9 and then alone-p1, so each
        // reference starts without an earlier slot.
        RecoveryManager alone(s.path("alone-" + rows.front().id), [this] { return now_; });
        auto reference = alone.write_recovery_snapshot(album_with(1), {}, rows, {});
        ASSERT_TRUE(reference) << reference.error().message();

        now_ += 1s;
        // The earlier slot already holds p1 exactly as given. Skipping it as unchanged would go
        // wrong in the first round: p9 would then be the last row written for the path and would
        // win in place of p1.
        ASSERT_TRUE(manager_.write_recovery_snapshot(album_with(1), {}, std::vector{kept}, {}));
        now_ += 1s;
        auto slot = manager_.write_recovery_snapshot(album_with(1), {}, rows, {});
        ASSERT_TRUE(slot) << slot.error().message();
        const std::string photos = "SELECT id, absolute_path FROM photo_assets ORDER BY id";
        EXPECT_EQ(dump_rows(slot->path, photos), dump_rows(reference->path, photos)) << rows.front().id;
        // One path may belong to one photo only, so two input rows leave one. The count also rules
        // out a match between two empty tables.
        EXPECT_EQ(dump_rows(slot->path, photos).size(), 1u) << rows.front().id;
    }
}

}  // namespace
}  // namespace folio_harbor::project_engine::recovery
