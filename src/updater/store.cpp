/*
 * Remembers in a small JSON file when updates were last checked for, and decides whether the next
 * check is due. record_check writes the moment; status loads it, passes it to check_due and
 * returns the answer with the interval. Reading reports no errors: a file that cannot be used
 * gives default settings.
 */
#include "updater/store.hpp"

#include "platform/fs/atomic_write.hpp"
#include "platform/fs/read.hpp"
#include "platform/rfc3339.hpp"

namespace folio_harbor::updater {
namespace {

constexpr std::size_t kMaxFileBytes = 64 * 1024;

// Text of nothing but whitespace gives an empty view. For " x\n" first and last are both 1, so the
// length is 1.
std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n\v\f");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n\v\f") - first + 1);
}

}  // namespace

const json::Fields<UpdaterSettings>& json_record(json::Tag<UpdaterSettings>) {
    static const json::Fields<UpdaterSettings> fields{
        "UpdaterSettings",
        json::field_with_default("schemaVersion", &UpdaterSettings::schema_version, std::uint32_t{1}),
        json::optional_field("lastCheckAtIso", &UpdaterSettings::last_check_at_iso),
    };
    return fields;
}

const json::Fields<UpdaterStatus>& json_record(json::Tag<UpdaterStatus>) {
    static const json::Fields<UpdaterStatus> fields{
        "UpdaterStatus",
        json::field("currentVersion", &UpdaterStatus::current_version),
        json::field("checkDue", &UpdaterStatus::check_due),
        json::field("intervalSeconds", &UpdaterStatus::interval_seconds),
        json::field("lastCheckAtIso", &UpdaterStatus::last_check_at_iso),
    };
    return fields;
}

UpdaterSettings UpdaterStore::load(const std::filesystem::path& file) {
    auto text = platform::fs::read_file(file, {.cap = kMaxFileBytes});
    if (!text) return {};
    auto settings = json::read_from_text<UpdaterSettings>(*text);
    // Settings of another schema are dropped whole, not read in part.
    if (!settings || settings->schema_version != 1) return {};
    return *settings;
}

// Rewrites the whole record and does not parse the moment; check_due treats one it cannot read as
// due.
std::expected<void, UpdateError> UpdaterStore::record_check(const std::filesystem::path& file,
                                                            std::string_view moment_iso) {
    const UpdaterSettings settings{1, std::string(moment_iso)};
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) return std::unexpected(UpdateError{UpdateError::Kind::Io, ec.message()});
    if (auto written = platform::fs::atomic_write_bytes(file, json::write_pretty(settings), {.mode = 0600}); !written)
        return std::unexpected(UpdateError{UpdateError::Kind::Io, written.error().message()});
    return {};
}

bool check_due(const std::optional<std::string>& last_check_at_iso, std::int64_t now_unix) {
    if (!last_check_at_iso) return true;
    const auto parsed = platform::parse_rfc3339_unix(trim(*last_check_at_iso));
    if (!parsed) return true;
    // Times before 1970 count as 0, which keeps the subtraction below within range.
    const std::int64_t last = parsed->seconds < 0 ? 0 : parsed->seconds;
    const std::int64_t now = now_unix < 0 ? 0 : now_unix;
    // A last check in the future means the clock was set back; without this line the negative
    // difference would turn into a huge unsigned number.
    if (now < last) return true;
    // Due from exactly the interval onwards: one second less gives false.
    return static_cast<std::uint64_t>(now - last) >= kCheckIntervalSeconds;
}

UpdaterStatus status(const std::filesystem::path& file, std::string_view current_version, std::int64_t now_unix) {
    const auto settings = UpdaterStore::load(file);
    return UpdaterStatus{std::string(current_version), check_due(settings.last_check_at_iso, now_unix),
                         kCheckIntervalSeconds, settings.last_check_at_iso};
}

}  // namespace folio_harbor::updater
