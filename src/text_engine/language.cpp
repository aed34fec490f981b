/*
 * Turns a language preference, either the published one or one named by a command, into an owned
 * tag string. Both routes end in language_tag, which passes an absent language on as no tag.
 */
#include "text_engine/language.hpp"

#include "preferences/published_values.hpp"

namespace folio_harbor::text_engine {

std::optional<std::string> language_tag(std::optional<preferences::LanguagePreference> language) {
    if (!language) return std::nullopt;
    return std::string(preferences::language_code(*language));
}

std::optional<std::string> published_language_tag() {
    return language_tag(preferences::published_typesetting_language());
}

std::optional<std::string> command_language_tag(const std::optional<std::string>& argument) {
    if (!argument) return published_language_tag();
    return language_tag(preferences::language_from_code(*argument));
}

}  // namespace folio_harbor::text_engine
