#pragma once

// The one-time data migration: the earlier edition kept its folders under the identifier
// "com.folioharbor.desktop"; this one keeps them under "com.corvane.mac", in the same XDG
// homes. The previous folders are copied into a hidden staging folder in each home, the copy is
// counted and checked, stored paths that point into the previous folders are rewritten (text
// files and SQLite databases), a current folder in the way is set aside under a dated name, and
// only then are the staging folders renamed into place. "migration.json" in the data folder
// marks it done; while it is missing every start tries again. The previous folders are only
// read, and links are recreated, never followed.
//
// The storage layer has no session log of its own: every function that logs adds its entries
// to a list that the caller writes under the source "migration".

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "json/record.hpp"
#include "platform/platform_paths.hpp"

namespace folio_harbor::storage::data_migration {

inline constexpr std::string_view kLogSource = "migration";
inline constexpr std::string_view kRecordName = "migration.json";

struct Spot {
    std::filesystem::path old_dir;
    std::filesystem::path new_dir;
    std::filesystem::path staging_dir;
};
// The spot of one XDG home: the previous and current identifiers' folders in it and
// ".com.corvane.mac.migrating".
[[nodiscard]] Spot spot_in(const std::filesystem::path& base);

enum class EntryKind { Dir, File, Symlink };
struct Entry {
    std::filesystem::path path;  // relative to the listed folder
    EntryKind kind;
    friend bool operator==(const Entry&, const Entry&) = default;
};

struct Tally {
    std::uint64_t files = 0;
    std::uint64_t bytes = 0;
    std::uint64_t rewritten = 0;
    friend bool operator==(const Tally&, const Tally&) = default;
};
const json::Fields<Tally>& json_record(json::Tag<Tally>);

struct MigrationRecord {
    std::uint32_t version = 1;
    std::string source{platform::kPreviousBundleIdentifier};
    std::string target{platform::kBundleIdentifier};
    std::string app_version;
    std::string at_iso;
    std::string result = "nothing_to_copy";
    std::optional<Tally> application_support;
    std::optional<Tally> preferences;
    std::optional<Tally> caches;
    std::vector<std::string> set_aside;
};
const json::Fields<MigrationRecord>& json_record(json::Tag<MigrationRecord>);

enum class OutcomeKind { Migrated, AlreadyDone, NothingToCopy };
struct MigrationOutcome {
    OutcomeKind kind;
    std::optional<MigrationRecord> record;  // with Migrated
};

enum class LogLevel { Info, Warn, Error };
struct LogEntry {
    LogLevel level;
    std::string message;
};
using Log = std::vector<LogEntry>;

using PathPairs = std::vector<std::pair<std::string, std::string>>;
using Filter = std::function<bool(const std::filesystem::path& relative)>;

[[nodiscard]] bool everything(const std::filesystem::path& relative);
// Only the analysis database at the top and its companions ("analysis.sqlite-wal", …).
[[nodiscard]] bool analysis_only(const std::filesystem::path& relative);

// The entries under root (which may be reached through a link), classified without following
// links, sorted component by component; sockets, pipes and devices are left out.
[[nodiscard]] std::expected<std::vector<Entry>, std::string> list(const std::filesystem::path& root,
                                                                  const Filter& filter);

// Copies, checks and rewrites one spot into its staging folder.
[[nodiscard]] std::expected<Tally, std::string> copy_checked(const std::filesystem::path& source,
                                                             const std::filesystem::path& staging, const Filter& filter,
                                                             const PathPairs& pairs, Log& log);

// Replaces the old folder texts in every text value of every ordinary table; whether any
// value changed.
[[nodiscard]] std::expected<bool, std::string> rewrite_sqlite(const std::filesystem::path& database,
                                                              const PathPairs& pairs);

// Moves what is at `path` aside to "<name>.before-copy-<seconds>"; the new name, or nothing
// when nothing is there.
[[nodiscard]] std::expected<std::optional<std::string>, std::string> set_aside(const std::filesystem::path& path,
                                                                               std::int64_t now_seconds);

// The XDG homes of the migration: data, configuration, caches, in that order.
struct Homes {
    std::filesystem::path data;
    std::filesystem::path config;
    std::filesystem::path caches;
};
[[nodiscard]] Homes homes_of(const platform::PlatformPaths& paths);

[[nodiscard]] std::expected<MigrationOutcome, std::string> migrate(const Homes& homes, std::string_view app_version,
                                                                   Log& log);

// What a start does: migrate, and the entries for the session log (an information entry
// after a copy, an error entry after a failure, nothing otherwise). `outcome`, when given,
// receives the outcome or the error.
[[nodiscard]] Log run_at_startup(const Homes& homes, std::string_view app_version,
                                 std::expected<MigrationOutcome, std::string>* outcome = nullptr);

}  // namespace folio_harbor::storage::data_migration
