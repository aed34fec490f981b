/*
 * Holds the published language in one optional behind a shared mutex: lookups may run side by
 * side, while a publication waits for them and excludes new ones.
 */
#include "preferences/published_values.hpp"

#include <mutex>
#include <shared_mutex>

namespace folio_harbor::preferences {

namespace {

std::shared_mutex& language_lock() {
    static std::shared_mutex lock;
    return lock;
}

std::optional<LanguagePreference>& language_slot() {
    static std::optional<LanguagePreference> slot;
    return slot;
}

}  // namespace

void publish_typesetting_language(LanguagePreference language) {
    std::unique_lock lock(language_lock());
    language_slot() = language;
}

std::optional<LanguagePreference> published_typesetting_language() {
    std::shared_lock lock(language_lock());
    // Copied out while the lock is held.
    return language_slot();
}

}  // namespace folio_harbor::preferences
