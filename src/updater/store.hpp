#pragma once

// "updater.json": when the program last looked for a new version, so it looks by itself at
// most once a day. Reading never fails: a missing or damaged file only makes a check due.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "json/record.hpp"
#include "updater/update_error.hpp"

namespace folio_harbor::updater {

inline constexpr std::string_view kUpdaterFileName = "updater.json";
inline constexpr std::uint64_t kCheckIntervalSeconds = 86400;

struct UpdaterSettings {
    std::uint32_t schema_version = 1;
    std::optional<std::string> last_check_at_iso;

    friend bool operator==(const UpdaterSettings&, const UpdaterSettings&) = default;
};
const json::Fields<UpdaterSettings>& json_record(json::Tag<UpdaterSettings>);

struct UpdaterStatus {
    std::string current_version;
    bool check_due = true;
    std::uint64_t interval_seconds = kCheckIntervalSeconds;
    std::optional<std::string> last_check_at_iso;
};
const json::Fields<UpdaterStatus>& json_record(json::Tag<UpdaterStatus>);

class UpdaterStore {
public:
    // The file's settings; the defaults when it is missing, unreadable, not the form or not
    // schema version 1.
    [[nodiscard]] static UpdaterSettings load(const std::filesystem::path& file);
    // Stores schema version 1 with the moment as given, atomically (0600); the folder is made
    // when missing. An io error with the cause on failure, the old file left as it was.
    [[nodiscard]] static std::expected<void, UpdateError> record_check(const std::filesystem::path& file,
                                                                       std::string_view moment_iso);
};

// Whether a check is due at `now_unix` (whole seconds; a clock before 1970 gives 0): no
// recorded check, one that does not read as RFC 3339 once trimmed, one in the future, or one
// at least a day old.
[[nodiscard]] bool check_due(const std::optional<std::string>& last_check_at_iso, std::int64_t now_unix);

[[nodiscard]] UpdaterStatus status(const std::filesystem::path& file, std::string_view current_version,
                                   std::int64_t now_unix);

}  // namespace folio_harbor::updater
