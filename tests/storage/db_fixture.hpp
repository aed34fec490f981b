#pragma once

// Helpers of the project database tests: a scratch folder, raw SQLite access that bypasses
// the code under test (to build fixture files and look at what was stored), file snapshots
// to prove a file was left untouched, and a freshly opened project.

#include <sqlite3.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <gtest/gtest.h>

#include "storage/sqlite_storage.hpp"
#include "support/files.hpp"
#include "support/scratch_dir.hpp"

namespace folio_harbor::storage::db_test {

// The one scratch folder of the tests, named here for the suites of this folder.
using folio_harbor::test_support::read_text;
using folio_harbor::test_support::ScratchDir;
using folio_harbor::test_support::write_text;

// A plain SQLite connection with no settings; throws on failure (test code only).
class RawDb {
public:
    explicit RawDb(const std::filesystem::path& path, int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) {
        if (sqlite3_open_v2(path.c_str(), &db_, flags, nullptr) != SQLITE_OK) {
            std::string message = sqlite3_errmsg(db_);
            sqlite3_close(db_);
            throw std::runtime_error("open failed: " + message);
        }
    }
    ~RawDb() { sqlite3_close(db_); }
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;

    void exec(std::string_view sql) {
        std::string text(sql);
        char* message = nullptr;
        if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
            std::string detail = message != nullptr ? message : "?";
            sqlite3_free(message);
            throw std::runtime_error("exec failed: " + detail + " in: " + text);
        }
    }

    // Runs a statement and reports SQLite's error text, or nothing when it succeeded.
    std::optional<std::string> try_exec(std::string_view sql) {
        std::string text(sql);
        char* message = nullptr;
        if (sqlite3_exec(db_, text.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return std::nullopt;
        std::string detail = message != nullptr ? message : "?";
        sqlite3_free(message);
        return detail;
    }

    // Each row's columns as text ("NULL" for SQL NULL).
    std::vector<std::vector<std::string>> rows(std::string_view sql) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &statement, nullptr) != SQLITE_OK) {
            throw std::runtime_error(std::string("prepare failed: ") + sqlite3_errmsg(db_));
        }
        std::vector<std::vector<std::string>> result;
        int rc = 0;
        while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
            std::vector<std::string> row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, i));
                row.emplace_back(text != nullptr ? text : "NULL");
            }
            result.push_back(std::move(row));
        }
        std::string error = rc == SQLITE_DONE ? "" : sqlite3_errmsg(db_);
        sqlite3_finalize(statement);
        if (!error.empty()) throw std::runtime_error("step failed: " + error);
        return result;
    }

    std::string text(std::string_view sql) {
        auto result = rows(sql);
        if (result.empty() || result[0].empty()) throw std::runtime_error("no row: " + std::string(sql));
        return result[0][0];
    }
    std::int64_t integer(std::string_view sql) { return std::stoll(text(sql)); }

    // One column of every row.
    std::vector<std::string> column(std::string_view sql) {
        std::vector<std::string> values;
        for (auto& row : rows(sql)) values.push_back(row.at(0));
        return values;
    }

private:
    sqlite3* db_ = nullptr;
};

// The bytes and modification time of a file, to show it was not changed.
struct FileState {
    std::string bytes;
    std::int64_t mtime_ns = 0;
    friend bool operator==(const FileState&, const FileState&) = default;
};

inline FileState file_state(const std::filesystem::path& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return {read_text(path), static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec};
}

inline bool path_exists(const std::filesystem::path& path) {
    std::error_code ignored;
    return std::filesystem::exists(path, ignored);
}

inline std::filesystem::path sidecar(const std::filesystem::path& path, std::string_view suffix) {
    return std::filesystem::path(path.string() + std::string(suffix));
}

// A new project file in a scratch folder of its own, opened.
struct Project {
    ScratchDir dir;
    std::filesystem::path path = dir / "album.albumproj";
    SqliteStorage storage = SqliteStorage::open(path).value();
};

}  // namespace folio_harbor::storage::db_test
