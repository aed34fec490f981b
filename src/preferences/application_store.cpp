#include "preferences/application_store.hpp"

#include "i18n/i18n.hpp"

namespace folio_harbor::preferences {

LanguagePreference system_fallback_language() {
    const std::string_view code = i18n::first_language(i18n::system_preferred_languages());
    return language_from_code(code).value_or(LanguagePreference::En);
}

PreferencesStore application_preferences_store(const platform::PlatformPaths& paths) {
    return PreferencesStore::in_config_dir(paths, system_fallback_language());
}

}  // namespace folio_harbor::preferences
