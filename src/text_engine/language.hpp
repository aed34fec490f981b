#pragma once

// The typesetting language: the language tag text is shaped in. The process-wide value is the
// preferences' published cell; a command may name its own.

#include <optional>
#include <string>
#include <string_view>

#include "preferences/language_preference.hpp"

namespace folio_harbor::text_engine {

// "en", "tr", "es", "ru", "de" or "fr"; none for none.
[[nodiscard]] std::optional<std::string> language_tag(std::optional<preferences::LanguagePreference> language);

// The tag of the published typesetting language (read before any font system is locked).
[[nodiscard]] std::optional<std::string> published_language_tag();

// A command's `language` argument: absent means the published language; present, one of the
// six codes gives its tag and any other text gives no language.
[[nodiscard]] std::optional<std::string> command_language_tag(const std::optional<std::string>& argument);

}  // namespace folio_harbor::text_engine
