/*
 * Loads, merges, changes and saves the user's profile list. The import routes narrow to one: a
 * path is opened, its descriptor is read under the size cap and checked as UTF-8, and the text
 * then goes through parsing, validation and the id checks. Import and removal both take the writer
 * lock, read the stored list in its strict mode, change it in memory and hand the whole list to
 * write_profiles. Listing takes no lock and relies on the file being replaced in one step.
 */
#include "preflight/lab_profile_store.hpp"

#include <algorithm>
#include <mutex>

#include "platform/fs/atomic_write.hpp"
#include "platform/fs/read.hpp"
#include "platform/platform_paths.hpp"
#include "preflight/lab_profile_builtin.hpp"
#include "text/utf8.hpp"

namespace folio_harbor::preflight::lab_profile {

namespace fs = platform::fs;

namespace {

// Only the owner may read or write the store file.
constexpr mode_t kFileMode = 0600;

// Serialises the read-change-write of imports and removals in this process.
std::mutex& writer_mutex() {
    // One mutex serves every LabProfileStore object, so two stores opened on the same folder also
    // exclude each other.
    static std::mutex mutex;
    return mutex;
}

// TooLarge keeps its own kind so that callers can tell it apart; every other file error is reduced
// to Io with its text.
LabProfileError io_error(const fs::FsError& error) {
    if (error.kind() == fs::FsError::Kind::TooLarge) return LabProfileError::too_large();
    return LabProfileError::io(error.message());
}

// The text of an opened regular file: its size is checked before it is read, and the read
// stops past the cap should the file grow meanwhile.
std::expected<std::string, LabProfileError> read_capped(int fd, fs::FileSystem& file_system) {
    // The status comes from the descriptor, not from a path, so the file that was checked is the
    // file that is read.
    const auto status = file_system.status_of(fd);
    if (!status) return std::unexpected(io_error(fs::FsError::system(status.error())));
    if (status->type != fs::FileType::Regular) return std::unexpected(io_error(fs::FsError::not_regular()));
    // A file of exactly 262,144 bytes is still accepted.
    if (status->size > kMaxProfileBytes) return std::unexpected(LabProfileError::too_large());
    auto text = fs::read_open_file(fd, {.cap = kMaxProfileBytes, .file_system = &file_system});
    if (!text) return std::unexpected(io_error(text.error()));
    return std::move(*text);
}

}  // namespace

// Reading does not refuse repeated ids, so equal ids can meet here; stability keeps them in the
// order they came in.
void sort_by_id(std::vector<LabProfile>& profiles) {
    std::ranges::stable_sort(profiles, [](const LabProfile& a, const LabProfile& b) { return a.id < b.id; });
}

// The file system is borrowed, not owned: an object passed in has to outlive the store.
LabProfileStore::LabProfileStore(std::filesystem::path folder, fs::FileSystem* file_system)
    : folder_(std::move(folder)), file_system_(file_system != nullptr ? file_system : &fs::default_file_system()) {}

LabProfileStore LabProfileStore::in_config_dir(const platform::PlatformPaths& paths) {
    return LabProfileStore(paths.app_config_dir());
}

std::expected<std::vector<LabProfile>, LabProfileError> LabProfileStore::user_profiles() const {
    return read_profiles(LookupFailure::Empty);
}

std::expected<std::vector<LabProfile>, LabProfileError> LabProfileStore::read_profiles(LookupFailure failure) const {
    const std::filesystem::path path = file_path();
    // A store that was never written, or anything but a regular file in its place, holds
    // none. Before a write only a missing file counts as empty: a file that could not be
    // looked up may hold profiles, and the write would replace them.
    const auto found = file_system_->status(path, fs::FollowLinks::Yes);
    if (!found) {
        const auto code = found.error();
        // The second code arises when a part of the folder's path is itself not a directory, in
        // which case no store file can exist there either.
        const bool missing = code == std::errc::no_such_file_or_directory || code == std::errc::not_a_directory;
        if (failure == LookupFailure::Fail && !missing) return std::unexpected(io_error(fs::FsError::system(code)));
        return std::vector<LabProfile>{};
    }
    if (found->type != fs::FileType::Regular) {
        if (failure == LookupFailure::Fail) return std::unexpected(io_error(fs::FsError::not_regular()));
        return std::vector<LabProfile>{};
    }
    if (found->size > kMaxProfileBytes) return std::unexpected(LabProfileError::too_large());

    // O_NONBLOCK keeps the open from hanging if a pipe has taken the file's place since the
    // lookup, and O_NOCTTY keeps a terminal from becoming the controlling one. read_capped then
    // repeats the type and size checks on what was really opened.
    const auto opened = file_system_->open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0);
    if (!opened) return std::unexpected(io_error(fs::FsError::system(opened.error())));
    const fs::UniqueFd fd(*opened);
    const auto text = read_capped(fd.get(), *file_system_);
    if (!text) return std::unexpected(text.error());
    if (!text::is_valid_utf8(*text)) return std::unexpected(LabProfileError::io("stream did not contain valid UTF-8"));

    auto read = json::read_from_text<std::vector<LabProfile>>(*text);
    if (!read) return std::unexpected(LabProfileError::invalid_json(read.error().message()));
    std::vector<LabProfile> profiles;
    profiles.reserve(read->size());
    // A single invalid entry fails the whole read. Skipping it would make the next import or
    // removal write the list back without it.
    for (LabProfile& profile : *read) {
        auto valid = LabProfile::validated(std::move(profile));
        if (!valid) return std::unexpected(std::move(valid.error()));
        profiles.push_back(std::move(*valid));
    }
    return profiles;
}

std::expected<std::vector<LabProfile>, LabProfileError> LabProfileStore::list() const {
    std::vector<LabProfile> all = builtin_profiles();
    auto users = user_profiles();
    if (!users) return std::unexpected(std::move(users.error()));
    std::ranges::move(*users, std::back_inserter(all));
    sort_by_id(all);
    return all;
}

// Size, syntax, rules and built-in ids are checked before the lock is taken, so bad input never
// waits for another writer. The id checks use the id as validation returned it, not as it was
// typed.
std::expected<LabProfile, LabProfileError> LabProfileStore::import_json(std::string_view text) const {
    if (text.size() > kMaxProfileBytes) return std::unexpected(LabProfileError::too_large());
    auto read = read_lab_profile_text(text);
    if (!read) return std::unexpected(LabProfileError::invalid_json(read.error().message()));
    auto profile = LabProfile::validated(std::move(*read));
    if (!profile) return std::unexpected(std::move(profile.error()));
    if (is_builtin_id(profile->id)) return std::unexpected(LabProfileError::already_exists(profile->id));

    // The lock has to span both the read and the write; released in between, another import could
    // save its profile and have it overwritten by this older list.
    const std::lock_guard lock(writer_mutex());
    auto stored = read_profiles(LookupFailure::Fail);
    if (!stored) return std::unexpected(std::move(stored.error()));
    if (std::ranges::any_of(*stored, [&](const LabProfile& p) { return p.id == profile->id; }))
        return std::unexpected(LabProfileError::already_exists(profile->id));
    // Stored as a copy, because the profile itself is handed back once the write has succeeded.
    stored->push_back(*profile);
    sort_by_id(*stored);
    if (auto written = write_profiles(*stored); !written) return std::unexpected(std::move(written.error()));
    return std::move(*profile);
}

std::expected<LabProfile, LabProfileError> LabProfileStore::import_from_path(const std::filesystem::path& path) const {
    const auto opened = file_system_->open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0);
    if (!opened) return std::unexpected(io_error(fs::FsError::system(opened.error())));
    const fs::UniqueFd fd(*opened);
    return import_from_file(fd.get());
}

// The descriptor is not closed here and stays the caller's. Bad UTF-8 is reported as InvalidJson,
// with the fault's own message, whereas the same fault in the store file is an Io error.
std::expected<LabProfile, LabProfileError> LabProfileStore::import_from_file(int fd) const {
    const auto bytes = read_capped(fd, *file_system_);
    if (!bytes) return std::unexpected(bytes.error());
    if (const auto fault = text::first_utf8_fault(*bytes))
        return std::unexpected(LabProfileError::invalid_json(text::utf8_fault_message(*fault)));
    return import_json(*bytes);
}

// The id is compared as given, without trimming or changing case, so a different spelling ends in
// NotFound.
std::expected<void, LabProfileError> LabProfileStore::remove(std::string_view id) const {
    if (is_builtin_id(id)) return std::unexpected(LabProfileError::built_in_removal(std::string(id)));
    const std::lock_guard lock(writer_mutex());
    auto stored = read_profiles(LookupFailure::Fail);
    if (!stored) return std::unexpected(std::move(stored.error()));
    // Drops every entry with the id, should the file hold repeats. When none matches, the function
    // returns before writing and the file stays untouched; removing the last profile writes an
    // empty array.
    const auto dropped = std::erase_if(*stored, [&](const LabProfile& p) { return p.id == id; });
    if (dropped == 0) return std::unexpected(LabProfileError::not_found(std::string(id)));
    return write_profiles(*stored);
}

// The size is checked on the finished text before the folder or file is touched, so a refused
// write leaves the old list as it was. The folder is prepared only now, which lets reads work on a
// store that does not exist yet.
std::expected<void, LabProfileError> LabProfileStore::write_profiles(const std::vector<LabProfile>& profiles) const {
    const std::string text = json::write_pretty(profiles);
    if (text.size() > kMaxProfileBytes) return std::unexpected(LabProfileError::too_large());
    if (auto made = platform::ensure_private_dir(folder_); !made)
        return std::unexpected(LabProfileError::io(fs::FsError::system(made.error()).message()));
    if (auto written = fs::atomic_write_bytes(file_path(), text, {.mode = kFileMode, .file_system = file_system_});
        !written)
        return std::unexpected(io_error(written.error()));
    return {};
}

}  // namespace folio_harbor::preflight::lab_profile
