#include "preferences/preferences_store.hpp"

#include <system_error>

#include <fmt/format.h>

#include "json/parse.hpp"
#include "json/write.hpp"
#include "platform/fs/atomic_write.hpp"
#include "platform/fs/read.hpp"
#include "platform/platform_paths.hpp"
#include "preferences/tolerant_reader.hpp"
#include "storage/storage_error.hpp"

namespace folio_harbor::preferences {

namespace {

constexpr std::size_t kWriteBufferReserve = 128;
constexpr mode_t kFileMode = 0600;

// A settings file is a few kilobytes; anything past this is not one.
constexpr std::size_t kMaxPreferencesFileBytes = 16 * 1024 * 1024;

enum class FileState { Existed, Created };

struct FileBytes {
    std::string bytes;
    FileState state = FileState::Existed;
};

// The whole file, or why it could not be read. A link is followed, but only to a regular
// file: a FIFO would block the read and a device such as /dev/zero would never end.
std::expected<FileBytes, platform::fs::FsError> read_whole_file(const std::filesystem::path& path) {
    auto read = platform::fs::read_file(path, {.cap = kMaxPreferencesFileBytes});
    if (!read) {
        if (read.error().is_not_found()) return FileBytes{{}, FileState::Created};
        return std::unexpected(std::move(read.error()));
    }
    return FileBytes{std::move(*read), FileState::Existed};
}

struct Inspection {
    LoadedPreferences loaded;
    // The bytes of a file that existed and could be read.
    std::optional<std::string> bytes;
};

Inspection inspect(const std::filesystem::path& path, LanguagePreference fallback_language) {
    Inspection result;
    LoadedPreferences& loaded = result.loaded;
    const auto file = read_whole_file(path);
    if (!file) {
        loaded.warning = PreferencesError::io(file.error().description()).message();
        return result;
    }
    if (file->state == FileState::Created) {
        loaded.preferences = default_preferences(fallback_language);
        loaded.created = true;
        return result;
    }
    result.bytes = file->bytes;
    const auto parsed = json::parse(file->bytes);
    if (!parsed) {
        loaded.warning = fmt::format("{}: {}", PreferencesError::json({}).code(), parsed.error().message());
        return result;
    }
    const json::Object* object = parsed->as_object();
    if (object == nullptr) {
        loaded.warning = fmt::format("{}: root must be a JSON object", PreferencesError::json({}).code());
        return result;
    }
    auto read = parse_preferences_tolerant(*object);
    if (!read) {
        loaded.warning = fmt::format("{}: {}", read.error().code(), read.error().message());
        return result;
    }
    loaded.preferences = std::move(read->preferences);
    loaded.warning = std::move(read->warning);
    return result;
}

}  // namespace

PreferencesStore::PreferencesStore(std::filesystem::path path, LanguagePreference fallback_language)
    : path_(std::move(path)), fallback_language_(fallback_language) {}

PreferencesStore PreferencesStore::in_config_dir(const platform::PlatformPaths& paths,
                                                 LanguagePreference fallback_language) {
    return PreferencesStore(paths.app_config_dir() / kPreferencesFileName, fallback_language);
}

std::filesystem::path PreferencesStore::damaged_copy_path() const {
    std::filesystem::path copy = path_;
    copy += kDamagedCopySuffix;
    return copy;
}

LoadedPreferences PreferencesStore::load() const { return inspect(path_, fallback_language_).loaded; }

std::expected<Preferences, PreferencesError> PreferencesStore::save(const Preferences& preferences,
                                                                    std::string_view time_text) const {
    Preferences stored = preferences;
    stored.schema_version = kPreferencesSchemaVersion;
    if (auto normalized = stored.normalize(); !normalized) return std::unexpected(std::move(normalized.error()));
    stored.updated_at_iso = std::string(time_text);

    std::string text;
    text.reserve(kWriteBufferReserve);
    text += json::write_pretty(stored);

    const platform::fs::AtomicWriteOptions options{.mode = kFileMode};
    // A file that could not be used as it stood is kept before it is replaced; when keeping it
    // fails, nothing is replaced.
    const Inspection current = inspect(path_, fallback_language_);
    if (current.loaded.warning) {
        if (current.bytes) {
            if (auto kept = platform::fs::atomic_write_bytes(damaged_copy_path(), *current.bytes, options); !kept) {
                return std::unexpected(PreferencesError::io(storage::to_storage_error(kept.error()).message()));
            }
        } else {
            // Unreadable where it stands (permissions, a folder, a FIFO or a device in its place,
            // more than a settings file holds): moved aside whole. A link is moved, never
            // what it points to.
            std::error_code moved;
            std::filesystem::rename(path_, damaged_copy_path(), moved);
            if (moved) return std::unexpected(PreferencesError::io(storage::StorageError::io(moved).message()));
        }
    }

    // A missing configuration folder is created private; an existing one is left as it is.
    const std::filesystem::path folder = path_.parent_path();
    std::error_code probe;
    if (!folder.empty() && !std::filesystem::exists(folder, probe)) {
        if (auto made = platform::ensure_private_dir(folder); !made) {
            return std::unexpected(PreferencesError::io(storage::StorageError::io(made.error()).message()));
        }
    }
    if (auto written = platform::fs::atomic_write_bytes(path_, text, options); !written) {
        return std::unexpected(PreferencesError::io(storage::to_storage_error(written.error()).message()));
    }
    return stored;
}

std::expected<Preferences, PreferencesError> PreferencesStore::reset(std::string_view time_text) const {
    Preferences fresh = default_preferences(fallback_language_);
    fresh.getting_started = load().preferences.getting_started;
    return save(fresh, time_text);
}

std::expected<Preferences, PreferencesError> PreferencesStore::mark_onboarding_completed(
    std::string_view time_text) const {
    Preferences current = load().preferences;
    current.onboarding.completed = true;
    current.onboarding.completed_at_iso = std::string(time_text);
    return save(current, time_text);
}

}  // namespace folio_harbor::preferences
