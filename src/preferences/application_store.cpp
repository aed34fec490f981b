/*
 * Connects the settings store to the system's language and gives the storage layer a callback that
 * looks up its refusal text in the language currently set.
 */
#include "preferences/application_store.hpp"

#include "i18n/i18n.hpp"
#include "storage/storage_error.hpp"

namespace folio_harbor::preferences {

LanguagePreference system_fallback_language() {
    const std::string_view code = i18n::first_language(i18n::system_preferred_languages());
    return language_from_code(code).value_or(LanguagePreference::En);
}

PreferencesStore application_preferences_store(const platform::PlatformPaths& paths) {
    return PreferencesStore::in_config_dir(paths, system_fallback_language());
}

void install_newer_project_text(const platform::PlatformPaths& paths) {
    // paths is captured by value because the callback runs after this function has returned, when
    // the caller's object may be gone.
    storage::set_newer_project_text([paths] {
        const LanguagePreference language = application_preferences_store(paths).load().preferences.general.language;
        return i18n::text(language_code(language), storage::kNewerProjectTextKey);
    });
}

}  // namespace folio_harbor::preferences
