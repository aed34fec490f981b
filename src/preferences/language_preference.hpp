#pragma once

// The six interface languages. The settings' `general.language`, the per-language text tables,
// the language of client files, menus and text shaping all use this one type.

#include <optional>
#include <string_view>

#include "json/record.hpp"

namespace folio_harbor::preferences {

enum class LanguagePreference { En, Tr, Es, Ru, De, Fr };

// The language whose code equals `code` exactly ("en", "tr", "es", "ru", "de", "fr"); none for
// any other text (other case, a region suffix, the empty text).
[[nodiscard]] std::optional<LanguagePreference> language_from_code(std::string_view code);

// The two-letter code of the language.
[[nodiscard]] std::string_view language_code(LanguagePreference language);

// Strict JSON form: one of the six codes; any other string is an unknown variant.
const json::EnumNames<LanguagePreference>& json_enum(json::Tag<LanguagePreference>);

// The settings' reading of a language: any string, an unknown one reading as English; a value
// that is not a string fails.
bool read_language_or_english(json::Reader& reader, LanguagePreference& out);

}  // namespace folio_harbor::preferences
