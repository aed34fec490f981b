/*
 * Checks how a StorageError describes itself. The first test runs a table of errors and compares
 * kind, message() and the fmt output with fixed English text, then reads back the values that two
 * errors carry. The second covers the newer-project error, whose text comes from a function that
 * can be replaced at run time. That function is shared state, so the test puts the default back
 * before it ends.
 */
#include "storage/storage_error.hpp"

#include <gtest/gtest.h>

#include <cerrno>

namespace folio_harbor::storage {
namespace {

TEST(StorageError, MessagesOfEveryVariant) {
    struct Case {
        StorageError error;
        StorageError::Kind kind;
        std::string message;
    };
    for (const Case& c : {
             // A std::error_code contributes the system's text plus its number, here 2 for ENOENT.
             // The plain string in the next row gets no such suffix.
             Case{StorageError::io(std::error_code(ENOENT, std::generic_category())), StorageError::Kind::Io,
                  "I/O error: No such file or directory (os error 2)"},
             Case{StorageError::io(std::string("failed to write whole buffer")), StorageError::Kind::Io,
                  "I/O error: failed to write whole buffer"},
             Case{StorageError::sqlite("Query returned no rows"), StorageError::Kind::Sqlite,
                  "SQLite error: Query returned no rows"},
             Case{StorageError::json("missing field `id` at line 1 column 2"), StorageError::Kind::Json,
                  "JSON error: missing field `id` at line 1 column 2"},
             Case{StorageError::unsupported_schema_version(1), StorageError::Kind::UnsupportedSchemaVersion,
                  "unsupported project schema version 1 (this build supports v4)"},
             Case{StorageError::unsupported_schema_version(-3), StorageError::Kind::UnsupportedSchemaVersion,
                  "unsupported project schema version -3 (this build supports v4)"},
             Case{StorageError::invalid_database("journal mode is not wal"), StorageError::Kind::InvalidDatabase,
                  "invalid project database: journal mode is not wal"},
             Case{StorageError::project_file_missing("/work/a.albumproj"), StorageError::Kind::ProjectFileMissing,
                  "project file does not exist: /work/a.albumproj"},
             Case{StorageError::invalid_path("parent directory does not exist: /x"), StorageError::Kind::InvalidPath,
                  "invalid path: parent directory does not exist: /x"},
             Case{StorageError::snapshot_not_found("snap_17"), StorageError::Kind::SnapshotNotFound,
                  "snapshot not found: snap_17"},
         }) {
        EXPECT_EQ(c.error.kind(), c.kind) << c.message;
        EXPECT_EQ(c.error.message(), c.message);
        EXPECT_EQ(fmt::format("{}", c.error), c.message);
    }
    // The code must survive as a value that callers can compare, not just as part of the text.
    EXPECT_EQ(StorageError::io(std::error_code(EIO, std::generic_category())).error_code(),
              std::error_code(EIO, std::generic_category()));
    EXPECT_EQ(StorageError::unsupported_schema_version(7).schema_version(), 7);
}

TEST(StorageError, NewerProjectTextIsLookedUpEachTime) {
    const StorageError newer = StorageError::newer_project();
    EXPECT_EQ(newer.kind(), StorageError::Kind::NewerProject);
    EXPECT_EQ(newer.message(), kNewerProjectEnglishText);

    std::string language_text = "Dieses Album wurde mit einer neueren Version gespeichert.";
    // The lambda holds a reference, so the later assignment to language_text changes what it
    // returns. The error was built before this call and still follows it, so its text is looked
    // up, not stored.
    set_newer_project_text([&language_text] { return language_text; });
    EXPECT_EQ(newer.message(), language_text);
    language_text = "Bu albüm daha yeni bir sürümle kaydedildi.";  // the settings changed meanwhile
    EXPECT_EQ(fmt::format("project_newer_version: {}", newer), "project_newer_version: " + language_text);

    // An empty function brings the English text back. Without this reset the lambda would outlive
    // the local string it refers to.
    set_newer_project_text({});
    EXPECT_EQ(newer.message(), kNewerProjectEnglishText);
}

}  // namespace
}  // namespace folio_harbor::storage
