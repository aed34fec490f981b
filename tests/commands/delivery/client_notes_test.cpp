// The client-note commands on a saved project, through corvane-invoke.

#include <gtest/gtest.h>

#include <string>

#include "json/write.hpp"
#include "storage/connection.hpp"
#include "storage/sqlite_storage.hpp"
#include "support/invoke.hpp"

namespace folio_harbor::client_notes_test {
namespace {

using test_support::InvokeHome;

// Imports, ticks and lists client notes through corvane-invoke and checks what a saved project
// keeps of them. The fixture first creates the project on disk, and its helpers each run one
// command on that path, so a later call sees an earlier one's effect through the project file.
// Request JSON is joined from plain strings without escaping, so ids and texts here must hold no
// quotes or backslashes.
std::string note(const std::string& id, const std::string& text, const std::string& extra = "",
                 const std::string& at = "2026-02-01T10:00:00Z") {
    return R"({"id":")" + id + R"(","spreadId":"s1","elementId":null,"kind":"changes","text":")" + text +
           R"(","photoIndex":2,"packageId":"pkg","createdAtIso":")" + at + R"(","resolved":true)" + extra + "}";
}

class ClientNotes : public ::testing::Test {
protected:
    // The opened storage is a temporary that is gone by the end of the statement, so the fixture
    // holds no handle while the commands run.
    ClientNotes() {
        project_ = home_.scratch().folder("projects") + "/Book.albumproj";
        EXPECT_TRUE(storage::SqliteStorage::open(project_).has_value());
    }
    test_support::InvokeReply import(const std::string& notes) const {
        return home_.invoke("import_client_notes", R"({"path":")" + project_ + R"(","notes":[)" + notes + "]}");
    }
    // On failure the raw reply line comes back instead of the counts, so a failed comparison
    // prints the error itself.
    std::string imported(const std::string& notes) const {
        const auto reply = import(notes);
        return reply.ok ? json::write_compact(reply.value) : reply.line;
    }
    // A refused listing records a failure but still returns an empty array, so callers must assert
    // the size before indexing rows.
    json::Array list() const {
        const auto reply = home_.invoke("list_client_notes", R"({"path":")" + project_ + R"("})");
        EXPECT_TRUE(reply.ok) << reply.line;
        return reply.ok ? *reply.value.as_array() : json::Array{};
    }
    test_support::InvokeReply resolve(const std::string& id, bool resolved) const {
        return home_.invoke("set_client_note_resolved", R"({"path":")" + project_ + R"(","id":")" + id +
                                                            R"(","resolved":)" + (resolved ? "true" : "false") + "}");
    }
    // The key must exist, as the lookup is dereferenced unchecked. Values stay in JSON form: a
    // string compares with its quotes, null and false without.
    static std::string field(const json::Value& row, const std::string& key) {
        return json::write_compact(*row.as_object()->find(key));
    }

    InvokeHome home_;
    std::string project_;
};

TEST_F(ClientNotes, ImportIsIdempotentAndAChangedNoteReopens) {
    const std::string both = note("a", "Brighter please", R"(,"request":"edit")") + "," + note("b", "Lovely");
    // Both notes arrive with resolved set to true, which the import must ignore for the ticks
    // below to mean anything.
    EXPECT_EQ(imported(both), R"({"inserted":2,"total":2})");
    ASSERT_TRUE(resolve("a", true).value == json::Value(true));
    ASSERT_TRUE(resolve("b", true).value == json::Value(true));
    // The same answer again changes nothing, and the ticks stay.
    EXPECT_EQ(imported(both), R"({"inserted":0,"total":2})");
    auto rows = list();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(field(rows[0], "resolved"), "true");
    EXPECT_EQ(field(rows[0], "request"), R"("edit")");
    // Stored resolved flags are never taken from an import.
    EXPECT_EQ(field(rows[1], "resolved"), "true");
    // Another text, or another request, reopens the note.
    EXPECT_EQ(imported(note("a", "Brighter please") + "," + note("b", "Lovely!")), R"({"inserted":2,"total":2})");
    rows = list();
    // Note a kept its text and lost only its request, which is enough to clear the tick. Changed
    // notes count as inserted, hence 2 above although both ids were already stored.
    EXPECT_EQ(field(rows[0], "resolved"), "false");
    EXPECT_EQ(field(rows[0], "request"), "null");
    EXPECT_EQ(field(rows[1], "text"), R"("Lovely!")");
    EXPECT_EQ(imported(""), R"({"inserted":0,"total":0})");
    // Ticking an unknown id is no error; the command answers false.
    EXPECT_TRUE(resolve("nobody", true).value == json::Value(false));
}

// A valid note precedes the bad one in the first two imports, so the empty list afterwards shows
// that one bad note keeps the whole import out.
TEST_F(ClientNotes, RefusedImportsStoreNothing) {
    EXPECT_EQ(import(note("a", "x") + "," + note("b", "y", R"(,"request":"redo")")).error_text(),
              "storage_error: invalid project database: client note b: unknown request");
    const std::string bad_kind = note("c", "z");
    // Swaps the kind for an unknown one. The first "changes" in the JSON is the kind value, since
    // the id and text do not contain it, and 7 is its length.
    const std::string wrong =
        bad_kind.substr(0, bad_kind.find("changes")) + "maybe" + bad_kind.substr(bad_kind.find("changes") + 7);
    EXPECT_TRUE(import(note("a", "x") + "," + wrong).error_text().starts_with("storage_error: SQLite error: "));
    EXPECT_TRUE(list().empty());
    EXPECT_TRUE(import(note(std::string(513, 'i'), "x")).error_text().starts_with("client_notes.bad_id: "));
}

// Note z is a month older and lists first; m and a share a time and keep import order, which
// sorting by id would reverse.
TEST_F(ClientNotes, LongTextsSameTimesAndOldProjects) {
    const std::string long_text(2500, 'w');
    EXPECT_EQ(imported(note("z", long_text, "", "2026-01-01T00:00:00Z") + "," + note("m", "same time") + "," +
                       note("a", "same time too")),
              R"({"inserted":3,"total":3})");
    // The stored text is cut from 2500 to 2000 characters, yet the same long text still counts as
    // unchanged. The total covers this request alone, and the rows below show that m and a stay
    // stored.
    EXPECT_EQ(imported(note("z", long_text, "", "2026-01-01T00:00:00Z")), R"({"inserted":0,"total":1})");
    auto rows = list();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].as_object()->find("text")->as_string()->size(), 2000u);
    EXPECT_EQ(field(rows[1], "id"), R"("m")");
    EXPECT_EQ(field(rows[2], "id"), R"("a")");

    // A project written before the request and old-version columns reads with neither.
    {
        // The inner scope closes this connection before the next command opens the project.
        auto connection = storage::Connection::open(project_, storage::OpenMode::ReadWriteCreate);
        ASSERT_TRUE(connection);
        ASSERT_TRUE(
            connection->execute_batch("ALTER TABLE client_notes DROP COLUMN request; "
                                      "ALTER TABLE client_notes DROP COLUMN old_version;"));
    }
    rows = list();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(field(rows[0], "request"), "null");
    EXPECT_EQ(field(rows[0], "oldVersion"), "false");
}

TEST_F(ClientNotes, UnsavedAndRefusedPaths) {
    const std::string unsaved = home_.scratch().folder("projects") + "/New.albumproj";
    const auto at = [&](const std::string& path) {
        return home_.invoke("list_client_notes", R"({"path":")" + path + R"("})").error_text();
    };
    EXPECT_EQ(at(unsaved), "project_not_saved: save the project before importing client notes");
    EXPECT_TRUE(at(home_.scratch().file("projects/notes.txt")).starts_with("path_not_allowed: "));
}

}  // namespace
}  // namespace folio_harbor::client_notes_test
