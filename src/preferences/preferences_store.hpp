#pragma once

// The one way to read and write `preferences.json`. Every call reads the file afresh; nothing is
// cached between calls, and a store holds nothing but its path and fallback language, so
// callers make one for each use.
//
// Reading never fails and never writes: a missing, unreadable or damaged file gives defaults
// and a warning saying why. Writing normalises the document, stamps it with the caller's time
// and replaces the file atomically (mode 0600, the folder created 0700 when missing). Before a
// file that read with a warning is replaced, its bytes are kept beside it as
// "preferences.json.bad", so what could not be read is never lost.
//
// Writers must not overlap; the settings commands, its only writers, run one at a time.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "preferences/language_preference.hpp"
#include "preferences/preferences.hpp"
#include "preferences/preferences_error.hpp"

namespace folio_harbor::platform {
class PlatformPaths;
}

namespace folio_harbor::preferences {

inline constexpr std::string_view kPreferencesFileName = "preferences.json";
// Appended to the file's name for the copy of a damaged file.
inline constexpr std::string_view kDamagedCopySuffix = ".bad";

struct LoadedPreferences {
    // The document to use.
    Preferences preferences;
    // Set when the file existed but could not be used as it stood; says why.
    std::optional<std::string> warning;
    // True only when there was no file.
    bool created = false;
};

class PreferencesStore {
public:
    PreferencesStore(std::filesystem::path path, LanguagePreference fallback_language);

    // The store of "preferences.json" in the application's configuration folder.
    [[nodiscard]] static PreferencesStore in_config_dir(const platform::PlatformPaths& paths,
                                                        LanguagePreference fallback_language);

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    [[nodiscard]] LanguagePreference fallback_language() const { return fallback_language_; }
    // path() followed by ".bad".
    [[nodiscard]] std::filesystem::path damaged_copy_path() const;

    // No file: defaults in the fallback language, `created` true. Unreadable, not JSON, not an
    // object or a newer schema version: defaults in English and a warning. Otherwise the file's
    // readable fields, normalised (an export resolution outside the allowed values takes 300,
    // with a warning).
    [[nodiscard]] LoadedPreferences load() const;

    // Normalises a copy (schema version 1), stamps `updatedAtIso` with `time_text` and writes it.
    // Invalid (an export resolution outside the allowed values) leaves the file untouched; Io
    // carries the storage error's text and leaves the old file in place. Returns the copy as
    // written.
    [[nodiscard]] std::expected<Preferences, PreferencesError> save(const Preferences& preferences,
                                                                    std::string_view time_text) const;

    // Stores the defaults (language = fallback) keeping the current `gettingStarted` section.
    [[nodiscard]] std::expected<Preferences, PreferencesError> reset(std::string_view time_text) const;

    // Records that the onboarding was completed at `time_text`.
    [[nodiscard]] std::expected<Preferences, PreferencesError> mark_onboarding_completed(
        std::string_view time_text) const;

private:
    std::filesystem::path path_;
    LanguagePreference fallback_language_;
};

}  // namespace folio_harbor::preferences
