/*
 * Keeps crash-recovery copies of open albums as timestamped slot databases in one folder, beside a
 * crash marker and a link to the newest slot. write_recovery_snapshot picks a free name, has the
 * database written, points the link at it and then prunes old slots of each document. The state is
 * in the folder itself: slot_ids lists it afresh, newest first, and the other operations rely on
 * that order. Slot ids become file names, so slot_path checks their form before a path is built.
 * Whoever removes the newest slot has to repoint the link as well.
 */
#include "project_engine/recovery.hpp"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <map>
#include <system_error>

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "json/write.hpp"
#include "path_guard/path_facts.hpp"
#include "platform/civil_time.hpp"
#include "platform/fs/atomic_write.hpp"
#include "platform/fs/temporary_file.hpp"
#include "platform/rfc3339.hpp"
#include "storage/database_file.hpp"
#include "storage/migration.hpp"
#include "storage/recovery_slot.hpp"
#include "storage/save_generation.hpp"
#include "storage/sqlite_storage.hpp"
#include "storage/storage_try.hpp"
#include "text/quote.hpp"
#include "text/utf8.hpp"

namespace folio_harbor::project_engine::recovery {

namespace fs = std::filesystem;
using storage::SqliteStorage;

// The key strings are what readers of this record see, so a renamed member may keep its key but a
// renamed key changes the format.
const json::Fields<RecoverySlot>& json_record(json::Tag<RecoverySlot>) {
    static const json::Fields<RecoverySlot> fields{
        "RecoverySlot",
        json::field("id", &RecoverySlot::id),
        json::field("path", &RecoverySlot::path),
        json::field("timestampIso", &RecoverySlot::timestamp_iso),
        json::field("spreadCount", &RecoverySlot::spread_count),
        json::field("sizeBytes", &RecoverySlot::size_bytes),
        json::field("isLatest", &RecoverySlot::is_latest),
        json::field("readable", &RecoverySlot::readable),
        json::field("projectPath", &RecoverySlot::project_path),
        json::field("projectName", &RecoverySlot::project_name),
        json::field("projectSaveGeneration", &RecoverySlot::project_save_generation),
        json::field("projectExists", &RecoverySlot::project_exists),
        json::field("projectSavedSinceSlot", &RecoverySlot::project_saved_since_slot),
    };
    return fields;
}

namespace {

constexpr std::string_view kNotListed = "slot is not in the recovery list";

StorageError io_error(int error_number) {
    return StorageError::io(std::error_code(error_number, std::generic_category()));
}

// Accepts ASCII digits only, whatever the locale, so a sign or a space makes it fail. number
// relies on this having been checked first.
bool all_digits(std::string_view text, std::size_t count) {
    return text.size() == count && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Does no checking of its own: the text must be digits and short enough for an int. parse_stamp
// passes at most four digits.
int number(std::string_view digits) {
    int value = 0;
    for (char c : digits) value = value * 10 + (c - '0');
    return value;
}

// from_chars takes no leading plus, so one is removed first: "+7" gives 7. The whole text must be
// used up, so "7x", "-1", an empty text and "4294967296", which is one too large, all give none.
std::optional<std::uint32_t> parse_u32(std::string_view text) {
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Seconds since the epoch of "YYYYMMDD" and "HHMMSS", or none when not a real moment.
std::optional<std::int64_t> parse_stamp(std::string_view date, std::string_view time) {
    if (!all_digits(date, 8) || !all_digits(time, 6)) return std::nullopt;
    // "20240309" and "070502" become 9 March 2024, 07:05:02. The digit checks above say nothing
    // about ranges, so month 13 gets this far and is left to the conversion to turn down.
    const platform::CivilTime moment{{number(date.substr(0, 4)), static_cast<unsigned>(number(date.substr(4, 2))),
                                      static_cast<unsigned>(number(date.substr(6, 2)))},
                                     static_cast<unsigned>(number(time.substr(0, 2))),
                                     static_cast<unsigned>(number(time.substr(2, 2))),
                                     static_cast<unsigned>(number(time.substr(4, 2)))};
    return platform::unix_seconds_of(moment);
}

// Keeps empty parts, so n dashes give n + 1 parts: "20240309-070502-2" gives three and "a--b"
// gives "a", "" and "b". There is at least one part even for an empty text, which is why callers
// may read parts[0] unchecked. The parts point into the given text and must not outlive it.
std::vector<std::string_view> split_dashes(std::string_view text) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dash = text.find('-', start);
        parts.push_back(text.substr(start, dash == std::string_view::npos ? std::string_view::npos : dash - start));
        if (dash == std::string_view::npos) break;
        start = dash + 1;
    }
    return parts;
}

// Missing stands for any failed status call, so a file that may not be looked at counts the same
// as one that is not there.
enum class Entry { Missing, Regular, Other };

Entry entry_kind(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return Entry::Missing;
    return S_ISREG(info.st_mode) ? Entry::Regular : Entry::Other;
}

// Whether a listed entry is a regular file (a link is followed), from the listing's type
// where it tells, else from the file's status.
bool names_regular_file(const dirent& entry, const fs::path& folder) {
    // The type in the listing settles most names without a status call. A link, or a file system
    // that reports no type, needs the look at the target below.
    if (entry.d_type == DT_REG) return true;
    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return false;
    return entry_kind(folder / entry.d_name) == Entry::Regular;
}

bool exists_no_follow(const fs::path& path) {
    struct stat info {};
    // A link whose target is gone still occupies its name, so the link itself is examined and not
    // what it points to.
    return ::lstat(path.c_str(), &info) == 0;
}

bool ends_with(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// A path for comparing documents: canonical when it resolves, names joined otherwise.
std::string comparable(std::string_view path, bool canonical) {
    std::string text(path);
    if (canonical) {
        // A path that does not resolve, such as that of a deleted project, keeps its text and is
        // compared by names alone.
        if (auto resolved = path_guard::canonicalize(path)) text = std::move(*resolved);
    }
    // The leading slash is put back because the names do not carry it; without it "/a/b" and "a/b"
    // would compare equal. Repeated joining by single slashes makes "/a/b/" and "/a/b" the same.
    std::string joined = !text.empty() && text.front() == '/' ? "/" : "";
    bool first = true;
    for (std::string_view name : path_guard::path_names(text)) {
        if (!first) joined.push_back('/');
        joined.append(name);
        first = false;
    }
    return joined;
}

// The group a slot belongs to when pruning: its project path, else its project id, else
// the common group of slots that say nothing.
std::string document_key(const fs::path& slot_file) {
    // A slot of this schema is read as it stands, without the journal files a writable
    // open creates and removes; any other is opened as a project is (migrated, or unknown).
    auto database = SqliteStorage::open_read_only(slot_file);
    if (!database) database = SqliteStorage::open(slot_file);
    // Slots that cannot be opened share one group, so together they are held to the limit of a
    // single document.
    if (!database) return "unknown";
    if (auto context = storage::read_recovery_context(*database); context && context->project_path) {
        // The "path:" and "uuid:" prefixes keep the two kinds of key apart, so a path can never
        // match an id.
        return "path:" + comparable(*context->project_path, true);
    }
    auto uuid = storage::read_project_uuid(*database);
    if (!uuid) return "unknown";
    return "uuid:" + *uuid;
}

StorageResult remove_file(const fs::path& path) { return storage::remove_if_exists(path); }

// "<slot>.albumproj.tmp" and its journal files, as earlier versions wrote slots.
bool is_fixed_temporary(std::string_view name) {
    if (!name.starts_with(kSlotPrefix)) return false;
    return ends_with(name, ".albumproj.tmp") || ends_with(name, ".albumproj.tmp-wal") ||
           ends_with(name, ".albumproj.tmp-shm") || ends_with(name, ".albumproj.tmp-journal");
}

// A slot's or the latest link's own temporary file (".<name>.albumproj.tmp-<pid>-<n>", with
// its journal files) whose writer is no longer running. A running copy's file is its
// write in progress and stays.
bool is_unique_temporary_of_ended_process(std::string_view name) {
    if (!name.starts_with(".recovery")) return false;
    constexpr std::string_view kMarker = ".albumproj.tmp-";
    const std::size_t at = name.find(kMarker);
    if (at == std::string_view::npos) return false;
    const std::string_view rest = name.substr(at + kMarker.size());
    // For ".recovery-20240309-070502.albumproj.tmp-4321-7" the remaining text is "4321-7", and
    // parsing stops at the dash with 4321. Zero and negative numbers are turned away because kill
    // would take them as process groups.
    std::int64_t pid = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), pid);
    if (error != std::errc{} || end == rest.data() || pid <= 0) return false;
    // The caller reads the folder and looks at errno afterwards: leave it as it was.
    const int saved_errno = errno;
    // Signal 0 delivers nothing and only asks whether the process exists. Just ESRCH counts as
    // ended: a refusal for lack of permission means the process is there, so its file stays.
    const bool ended = ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
    errno = saved_errno;
    return ended;
}

// What the slot's name and file say: id, path, size, time.
RecoverySlot file_facts(std::string_view id, const fs::path& path, bool is_latest) {
    RecoverySlot slot;
    slot.id = std::string(id);
    slot.path = path_guard::path_text(path);
    slot.is_latest = is_latest;
    struct stat info {};
    // If the file has gone since it was listed, the size keeps its default and the other facts are
    // still filled in.
    if (::stat(path.c_str(), &info) == 0) slot.size_bytes = static_cast<std::uint64_t>(info.st_size);
    // An id without a readable time shows the epoch, so the field holds a valid time in every
    // case.
    slot.timestamp_iso = "1970-01-01T00:00:00+00:00";
    if (id.starts_with(kSlotPrefix)) {
        if (const auto key = slot_sort_key(id.substr(kSlotPrefix.size()))) {
            // The collision suffix is not part of the time: "-070502" and "-070502-2" show the
            // same moment and differ only in sort order.
            slot.timestamp_iso =
                platform::format_rfc3339_utc(std::chrono::system_clock::time_point(std::chrono::seconds(key->first)));
        }
    }
    return slot;
}

// Whether the slot's project still exists and was saved since the slot was written.
void fill_project_facts(RecoverySlot& slot) {
    // Without a regular file at the project path both flags keep their defaults, and no generation
    // is read.
    if (!slot.project_path || entry_kind(fs::path(*slot.project_path)) != Entry::Regular) return;
    slot.project_exists = true;
    const auto generation = storage::peek_save_generation(*slot.project_path);
    // Only two known and equal generations mean "not saved since". A slot taken at generation 7
    // gives false while the project is at 7, and true once it is at 8 or when either number cannot
    // be read.
    slot.project_saved_since_slot =
        !(generation && slot.project_save_generation && *generation == *slot.project_save_generation);
}

}  // namespace

std::optional<SlotSortKey> slot_sort_key(std::string_view rest) {
    // With no dash there is no time part, and parts[1] below would not exist.
    if (rest.find('-') == std::string_view::npos) return std::nullopt;
    const auto parts = split_dashes(rest);
    const auto seconds = parse_stamp(parts[0], parts[1]);
    if (!seconds) return std::nullopt;
    std::uint32_t suffix = 0;
    // A suffix that is not a number counts as 0 here, the same as no suffix. Strictness is the
    // task of slot_id_problem, which slot_ids applies before it asks for a key.
    if (parts.size() > 2) suffix = parse_u32(parts[2]).value_or(0);
    return SlotSortKey{*seconds, suffix};
}

StorageError invalid_slot(std::string_view id, std::string_view reason) {
    return StorageError::invalid_path(
        fmt::format("invalid recovery slot id {}: {}", text::quoted_for_message(id), reason));
}

// Returns the reason as text, or none for a well-formed id; the views refer to string literals and
// stay valid. It judges the form only, not whether such a slot exists. The part count has to be
// tested before parts[1] is read, and the range check comes last because it needs both parts to be
// digits: "recovery-20241301-000000" passes as digits and fails on month 13.
std::optional<std::string_view> slot_id_problem(std::string_view id) {
    if (id.empty()) return "empty id";
    if (id.find('\0') != std::string_view::npos) return "NUL byte";
    if (id.find('/') != std::string_view::npos || id.find('\\') != std::string_view::npos) return "path separator";
    if (!id.starts_with(kSlotPrefix)) return "missing recovery- prefix";
    const auto parts = split_dashes(id.substr(kSlotPrefix.size()));
    if (parts.size() > 3) return "too many separators";
    if (!all_digits(parts[0], 8)) return "date is not YYYYMMDD";
    if (parts.size() < 2 || !all_digits(parts[1], 6)) return "time is not HHMMSS";
    if (parts.size() == 3 && !parse_u32(parts[2])) return "collision suffix is not a u32";
    if (!parse_stamp(parts[0], parts[1])) return "date/time is out of range";
    return std::nullopt;
}

// The zero padding makes the result readable by parse_stamp, which insists on eight and six
// digits: 9 March 2024, 07:05:02 becomes "20240309-070502".
std::string format_stamp(std::int64_t unix_seconds) {
    const platform::CivilTime moment = platform::civil_time_of(unix_seconds);
    return fmt::format("{:04}{:02}{:02}-{:02}{:02}{:02}", moment.date.year, moment.date.month, moment.date.day,
                       moment.hour, moment.minute, moment.second);
}

RecoveryManager::RecoveryManager(fs::path root, Clock clock) : root_(std::move(root)), clock_(std::move(clock)) {}

RecoveryManager RecoveryManager::for_application(const platform::PlatformPaths& paths) {
    return RecoveryManager(paths.app_data_dir());
}

std::chrono::system_clock::time_point RecoveryManager::now() const {
    // An empty clock means the system time. Slot names and the marker take their time from here,
    // so a supplied clock governs both.
    return clock_ ? clock_() : std::chrono::system_clock::now();
}

// ---- crash marker ----

StorageResult RecoveryManager::mark_app_active() const {
    if (auto made = platform::ensure_private_dir(root_); !made) return std::unexpected(StorageError::io(made.error()));
    // Leftovers are cleared before the marker is written, so an error in the cleanup leaves the
    // marker as it was.
    CORVANE_STORAGE_TRY(cleanup_temporary_slots());
    const std::string text = fmt::format("pid={}\nstarted_at_iso={}\n", static_cast<std::uint32_t>(::getpid()),
                                         platform::format_rfc3339_utc(now()));
    return storage::to_storage_result(
        platform::fs::atomic_write_bytes(root_ / kCrashMarkerName, std::string_view(text)));
}

// A marker that is already absent is no error, so this may be called more than once.
StorageResult RecoveryManager::mark_app_clean_exit() const { return remove_file(root_ / kCrashMarkerName); }

bool RecoveryManager::is_recovery_available() const {
    // Any one of the three signs is enough. Ask this before mark_app_active, because the marker
    // written there makes this first test true for the current run as well.
    if (entry_kind(root_ / kCrashMarkerName) == Entry::Regular) return true;
    if (entry_kind(latest_link()) == Entry::Regular) return true;
    auto ids = slot_ids();
    // A folder that cannot be listed counts as holding no slots, since the answer has no room for
    // an error.
    return ids && !ids->empty();
}

std::expected<std::uint64_t, StorageError> RecoveryManager::cleanup_temporary_slots() const {
    DIR* dir = ::opendir(root_.c_str());
    if (dir == nullptr) {
        // No folder yet means nothing to clean, as on a first run.
        if (errno == ENOENT) return 0;
        return std::unexpected(io_error(errno));
    }
    // Names are only collected while the folder is open and deleted afterwards, because deleting
    // during a listing can affect which entries readdir still returns.
    std::vector<std::string> doomed;
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (!is_fixed_temporary(name) && !is_unique_temporary_of_ended_process(name)) continue;
        struct stat info {};
        // The link itself is examined, so a link or folder that merely has such a name is left
        // alone.
        if (::lstat((root_ / name).c_str(), &info) == 0 && S_ISREG(info.st_mode)) doomed.emplace_back(name);
    }
    const int read_error = errno;
    ::closedir(dir);
    if (read_error != 0) return std::unexpected(io_error(read_error));
    std::uint64_t removed = 0;
    for (const std::string& name : doomed) {
        if (::unlink((root_ / name).c_str()) != 0) {
            // Another copy of the program may have deleted it first; that is fine, but it is not
            // counted as removed here.
            if (errno == ENOENT) continue;
            return std::unexpected(io_error(errno));
        }
        ++removed;
    }
    return removed;
}

// ---- slots ----

std::expected<std::vector<std::string>, StorageError> RecoveryManager::slot_ids() const {
    DIR* dir = ::opendir(root_.c_str());
    if (dir == nullptr) {
        if (errno == ENOENT) return std::vector<std::string>{};
        return std::unexpected(io_error(errno));
    }
    std::vector<std::pair<SlotSortKey, std::string>> slots;
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (!text::is_valid_utf8(name) || !name.starts_with(kSlotPrefix) || name.size() < 19 ||
            !ends_with(name, kSlotExtension)) {
            continue;
        }
        // This view points into the directory entry, which the next readdir may overwrite, so the
        // id is copied into a string when it is kept.
        const std::string_view id = name.substr(0, name.size() - kSlotExtension.size());
        // A stray file whose name is not a slot id would otherwise break every listing.
        if (slot_id_problem(id)) continue;
        // Only a regular file is a slot: opening a FIFO would wait for a writer forever.
        if (!names_regular_file(*entry, root_)) continue;
        const auto key = slot_sort_key(id.substr(kSlotPrefix.size()));
        if (!key) continue;
        slots.emplace_back(*key, std::string(id));
    }
    const int read_error = errno;
    ::closedir(dir);
    if (read_error != 0) return std::unexpected(io_error(read_error));
    // Keys compare by seconds first and then by suffix as a number, so within one second suffix 10
    // comes before 9, which a comparison of names would get wrong. The first id is therefore the
    // newest, and prune, repoint_latest and list_recovery_slots depend on that.
    std::stable_sort(slots.begin(), slots.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::vector<std::string> ids;
    ids.reserve(slots.size());
    for (auto& slot : slots) ids.push_back(std::move(slot.second));
    return ids;
}

std::optional<std::string> RecoveryManager::newest_slot_id() const {
    auto ids = slot_ids();
    // A failed listing and an empty folder both give none, so callers cannot tell them apart.
    if (!ids || ids->empty()) return std::nullopt;
    return ids->front();
}

bool RecoveryManager::is_latest_id(std::string_view id) const {
    const auto newest = newest_slot_id();
    return newest && *newest == id;
}

// Checks the form of the id and builds the path without touching the disk, so the file may not
// exist. As a valid id holds no separator, the result names an entry directly in the root folder.
std::expected<fs::path, StorageError> RecoveryManager::slot_path(std::string_view id) const {
    if (const auto problem = slot_id_problem(id)) return std::unexpected(invalid_slot(id, *problem));
    return root_ / (std::string(id) + std::string(kSlotExtension));
}

std::expected<fs::path, StorageError> RecoveryManager::validated_existing_slot_path(std::string_view id) const {
    CORVANE_STORAGE_TRY_ASSIGN(fs::path path, slot_path(id));
    CORVANE_STORAGE_TRY_ASSIGN(std::vector<std::string> ids, slot_ids());
    // Beyond the form, the id must be in the current listing, which leaves out anything that is
    // not a regular file.
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) return std::unexpected(invalid_slot(id, kNotListed));
    return path;
}

std::expected<RecoverySlot, StorageError> RecoveryManager::write_recovery_snapshot(
    const domain::album::Album& album, const RecoveryContext& context,
    std::span<const storage::PhotoAssetRow> photo_assets,
    std::span<const storage::culling::CullingEntry> culling) const {
    if (auto made = platform::ensure_private_dir(root_); !made) return std::unexpected(StorageError::io(made.error()));

    // Slot names hold whole seconds, so the clock is cut to seconds before it is compared with the
    // newest slot.
    const std::int64_t current = std::chrono::duration_cast<std::chrono::seconds>(now().time_since_epoch()).count();
    SlotSortKey chosen{current, 0};
    bool with_suffix = false;
    // The newest slot is the base the new one is copied from: most often the same document a
    // few edits ago.
    std::optional<fs::path> earlier;
    if (auto ids = slot_ids(); ids && !ids->empty()) {
        if (auto newest_path = slot_path(ids->front())) earlier = std::move(*newest_path);
        const auto newest = slot_sort_key(std::string_view(ids->front()).substr(kSlotPrefix.size()));
        // Covers a second save within one second and also a clock that was set back. If the newest
        // slot is 20240309-070502-2 and the clock says 07:05:01, the new one becomes
        // 20240309-070502-3, so it still sorts as newest.
        if (newest && newest->first >= current) {
            chosen = {newest->first, newest->second + 1};
            with_suffix = true;
        }
    }
    const std::string base = std::string(kSlotPrefix) + format_stamp(chosen.first);

    // The names to try, in order: the chosen one, then base-1 ... base-999, then base-pid.
    std::vector<std::string> candidates;
    candidates.push_back(with_suffix ? fmt::format("{}-{}", base, chosen.second) : base);
    for (int n = 1; n <= 999; ++n) candidates.push_back(fmt::format("{}-{}", base, n));
    candidates.push_back(fmt::format("{}-{}", base, static_cast<std::uint32_t>(::getpid())));

    std::optional<std::string> written;
    for (const std::string& id : candidates) {
        const fs::path path = root_ / (id + std::string(kSlotExtension));
        // Skips names that are already taken without writing a database for them. It cannot rule
        // out a writer who comes right after, which is what NoReplace below is for.
        if (exists_no_follow(path)) continue;
        auto result = recovery_snapshot::write_slot_database(path, album, context, photo_assets, culling,
                                                             recovery_snapshot::ExistingSlot::NoReplace, earlier);
        if (result) {
            written = id;
            break;
        }
        // Another writer took the name in the meantime: move on to the next.
        if (!recovery_snapshot::is_slot_taken(result.error())) return std::unexpected(std::move(result.error()));
    }
    if (!written) return std::unexpected(StorageError::io("no free recovery slot name for " + base));

    const fs::path path = root_ / (*written + std::string(kSlotExtension));
    // The link moves only after the slot is completely written, and old slots go only after that,
    // so a failed write costs no earlier copy. An error from either step is returned although the
    // new slot is already in the folder.
    CORVANE_STORAGE_TRY(point_latest_at(path));
    CORVANE_STORAGE_TRY(prune());
    // The description of the slot just written, from what was written into it.
    RecoverySlot slot = file_facts(*written, path, is_latest_id(*written));
    slot.readable = true;
    slot.spread_count = static_cast<std::uint32_t>(album.spreads.size());
    slot.project_path = context.project_path;
    slot.project_name = context.project_name;
    slot.project_save_generation = context.project_save_generation;
    fill_project_facts(slot);
    return slot;
}

std::expected<RecoverySlot, StorageError> RecoveryManager::slot_metadata(std::string_view id, bool is_latest) const {
    CORVANE_STORAGE_TRY_ASSIGN(fs::path path, slot_path(id));
    RecoverySlot slot = file_facts(id, path, is_latest);
    // A slot that cannot be opened is still described, from its name and file alone, and readable
    // keeps its default. The context and the spread count are read independently, so one can be
    // filled in without the other.
    if (auto database = SqliteStorage::open(path)) {
        if (auto context = storage::read_recovery_context(*database)) {
            slot.project_path = std::move(context->project_path);
            slot.project_name = std::move(context->project_name);
            slot.project_save_generation = context->project_save_generation;
        }
        // The list needs the number of spreads, not the album.
        if (auto spreads = storage::read_spread_count(*database)) {
            slot.readable = true;
            slot.spread_count = *spreads;
        }
    }
    // Has to come after the context is read, since it works from the project path and generation
    // set there.
    fill_project_facts(slot);
    return slot;
}

std::expected<std::vector<RecoverySlot>, StorageError> RecoveryManager::list_recovery_slots() const {
    CORVANE_STORAGE_TRY_ASSIGN(std::vector<std::string> ids, slot_ids());
    std::vector<RecoverySlot> slots;
    slots.reserve(ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        // The listing is newest first, so index 0 is the latest and no further listing is needed
        // for each slot.
        CORVANE_STORAGE_TRY_ASSIGN(RecoverySlot slot, slot_metadata(ids[i], i == 0));
        slots.push_back(std::move(slot));
    }
    return slots;
}

std::expected<std::optional<domain::album::Album>, StorageError> RecoveryManager::read_recovery_slot(
    std::string_view id) const {
    CORVANE_STORAGE_TRY_ASSIGN(fs::path path, validated_existing_slot_path(id));
    // An id that was never listed is an error above; a file that vanished between the listing and
    // this point gives an empty result instead.
    if (entry_kind(path) != Entry::Regular) return std::optional<domain::album::Album>{};
    CORVANE_STORAGE_TRY_ASSIGN(SqliteStorage database, SqliteStorage::open(path));
    CORVANE_STORAGE_TRY_ASSIGN(domain::album::Album album, database.load_album());
    return std::optional<domain::album::Album>(std::move(album));
}

std::expected<std::optional<RecoveryBundle>, StorageError> RecoveryManager::read_recovery_slot_bundle(
    std::string_view id) const {
    CORVANE_STORAGE_TRY_ASSIGN(fs::path path, validated_existing_slot_path(id));
    // As in read_recovery_slot, a file that has just vanished is an empty result and not an error.
    if (entry_kind(path) != Entry::Regular) return std::optional<RecoveryBundle>{};
    CORVANE_STORAGE_TRY_ASSIGN(RecoveryBundle bundle, recovery_snapshot::read_bundle(path));
    return std::optional<RecoveryBundle>(std::move(bundle));
}

// The link is made under a name of its own and renamed over the old one, so a copy of the
// program pointing it at the same moment never finds it missing or half copied.
StorageResult RecoveryManager::point_latest_at(const fs::path& slot_file) const {
    const fs::path latest = latest_link();
    const fs::path temp = root_ / platform::fs::unique_temporary_name(kLatestLinkName);
    CORVANE_STORAGE_TRY(remove_file(temp));
    // A hard link shares the slot's data and costs no copying. Where the file system refuses one,
    // a full copy takes its place.
    if (::link(slot_file.c_str(), temp.c_str()) != 0) {
        std::error_code copy_error;
        fs::copy_file(slot_file, temp, fs::copy_options::overwrite_existing, copy_error);
        if (copy_error) {
            (void)remove_file(temp);
            return std::unexpected(StorageError::io(copy_error));
        }
    }
    // Side files left by the previous database under this name would be matched by SQLite to the
    // new one, as it finds them by name, so they have to go before the rename.
    CORVANE_STORAGE_TRY(remove_file(storage::temp_path_for(latest)));
    CORVANE_STORAGE_TRY(storage::remove_sqlite_sidecars(latest));
    if (::rename(temp.c_str(), latest.c_str()) != 0) {
        // The removal below can change errno, so the reason for the failed rename is kept first.
        const int error_number = errno;
        (void)remove_file(temp);
        return std::unexpected(io_error(error_number));
    }
    return {};
}

StorageResult RecoveryManager::repoint_latest() const {
    CORVANE_STORAGE_TRY_ASSIGN(std::vector<std::string> ids, slot_ids());
    // With no slot left the link has to go too, or is_recovery_available would go on reporting
    // something to recover.
    if (ids.empty()) {
        CORVANE_STORAGE_TRY(remove_file(latest_link()));
        return storage::remove_sqlite_sidecars(latest_link());
    }
    CORVANE_STORAGE_TRY_ASSIGN(fs::path newest, slot_path(ids.front()));
    return point_latest_at(newest);
}

StorageResult RecoveryManager::prune() const {
    CORVANE_STORAGE_TRY_ASSIGN(std::vector<std::string> ids, slot_ids());
    std::map<std::string, std::size_t> counts;
    for (const std::string& id : ids) {
        CORVANE_STORAGE_TRY_ASSIGN(fs::path path, slot_path(id));
        // Ids come newest first, so the count passes the limit only at a document's older slots.
        // For slots of documents A, A, B, A the counts are 1, 2, 1, 3, and a limit of 2 would drop
        // just the last. The key is read from the database, so it must be taken before the files
        // are removed.
        const std::size_t count = ++counts[document_key(path)];
        if (count > kSlotsPerDocument) CORVANE_STORAGE_TRY(remove_project_files(path));
    }
    return {};
}

StorageResult RecoveryManager::remove_project_files(const fs::path& database) const {
    // The database goes first: once it is gone the slot is no longer listed, even if a later step
    // fails. Companion files that do not exist are passed over.
    CORVANE_STORAGE_TRY(remove_file(database));
    CORVANE_STORAGE_TRY(remove_file(storage::temp_path_for(database)));
    CORVANE_STORAGE_TRY(storage::remove_sqlite_sidecars(database));
    CORVANE_STORAGE_TRY(remove_file(storage::versioned_backup_path(database, 2)));
    CORVANE_STORAGE_TRY(remove_file(storage::versioned_backup_path(database, 3)));
    return {};
}

StorageResult RecoveryManager::clear_recovery() const {
    // The link may be a second name for a slot's data, so removing the slots alone would leave
    // that album on disk. An error stops the run and leaves the remaining slots in place.
    CORVANE_STORAGE_TRY(remove_project_files(latest_link()));
    CORVANE_STORAGE_TRY_ASSIGN(std::vector<std::string> ids, slot_ids());
    for (const std::string& id : ids) {
        CORVANE_STORAGE_TRY_ASSIGN(fs::path path, slot_path(id));
        CORVANE_STORAGE_TRY(remove_project_files(path));
    }
    return {};
}

StorageResult RecoveryManager::clear_recovery_slot(std::string_view id) const {
    CORVANE_STORAGE_TRY_ASSIGN(fs::path path, slot_path(id));
    CORVANE_STORAGE_TRY_ASSIGN(std::vector<std::string> ids, slot_ids());
    const auto found = std::find(ids.begin(), ids.end(), id);
    if (found == ids.end()) return std::unexpected(invalid_slot(id, kNotListed));
    // The position has to be noted before the files are removed. Only the newest slot is behind
    // the link, so removing an older one leaves the link as it is.
    const bool was_newest = found == ids.begin();
    CORVANE_STORAGE_TRY(remove_project_files(path));
    if (was_newest) return repoint_latest();
    return {};
}

std::expected<std::uint64_t, StorageError> RecoveryManager::clear_recovery_for_project(
    const path_guard::GuardedPath& project) const {
    CORVANE_STORAGE_TRY_ASSIGN(std::vector<std::string> ids, slot_ids());
    // The slots name their project by text: the checked path is compared as the interface gave it.
    const std::string& wanted_text = project.text();
    // Resolving needs the project to be present on disk, so this is false for one that was moved
    // or deleted. It is worked out once, as it is the same for every slot.
    const bool wanted_resolves = static_cast<bool>(path_guard::canonicalize(wanted_text));
    std::uint64_t removed = 0;
    for (const std::string& id : ids) {
        CORVANE_STORAGE_TRY_ASSIGN(fs::path path, slot_path(id));
        std::optional<std::string> slot_project;
        {
            // The inner block closes the database before clear_recovery_slot deletes its files.
            // Slots that cannot be opened or that name no project are skipped and kept, since
            // nothing ties them to this one.
            auto database = SqliteStorage::open(path);
            if (!database) continue;
            auto context = storage::read_recovery_context(*database);
            if (!context || !context->project_path) continue;
            slot_project = std::move(context->project_path);
        }
        // Both sides are compared in the same form: canonical if both resolve, plain names if
        // either does not. Mixing the two would set a resolved link target against an unresolved
        // spelling and miss a match.
        const bool both_resolve = wanted_resolves && static_cast<bool>(path_guard::canonicalize(*slot_project));
        if (comparable(*slot_project, both_resolve) != comparable(wanted_text, both_resolve)) continue;
        // This lists the folder again and repoints the link whenever the newest slot goes, so the
        // link stays right between removals. If one fails, the error is returned in place of the
        // count, and slots removed before it stay removed.
        CORVANE_STORAGE_TRY(clear_recovery_slot(id));
        ++removed;
    }
    return removed;
}

}  // namespace folio_harbor::project_engine::recovery
