#pragma once

// How the application builds its settings store: "preferences.json" in the configuration
// folder, with the first supported language among the system's preferred languages as the
// language of a new or reset document.

#include "platform/platform_paths.hpp"
#include "preferences/language_preference.hpp"
#include "preferences/preferences_store.hpp"

namespace folio_harbor::preferences {

// The first of the system's preferred languages (LANGUAGE, LC_ALL, LC_MESSAGES, LANG) that the
// interface speaks; English when none is.
[[nodiscard]] LanguagePreference system_fallback_language();

// PreferencesStore::in_config_dir(paths, system_fallback_language()).
[[nodiscard]] PreferencesStore application_preferences_store(const platform::PlatformPaths& paths);

// Makes the project database's newer-project refusal speak the photographer's language:
// each time the error is formatted, the settings are loaded afresh from the application
// store and the refusal's text is looked up in their interface language. Called at start.
void install_newer_project_text(const platform::PlatformPaths& paths);

}  // namespace folio_harbor::preferences
