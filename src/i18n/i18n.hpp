#pragma once

// The native translation lookup over the six catalogs carried in the program
// (resources/i18n/<lang>.json: flat objects of dotted keys to texts). Built once on first use,
// read-only afterwards: any thread may call these.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace folio_harbor::i18n {

// The six interface languages, in their order.
inline constexpr std::string_view kLanguages[] = {"en", "tr", "es", "ru", "de", "fr"};

// The language whose code is exactly `code`, or "" for any other text.
std::string_view language_from_code(std::string_view code);

// The key's text in `language`; else its English text; else the key itself. A language that
// is not one of the six counts as English. Placeholders ("{name}") are left for the caller.
std::string text(std::string_view language, std::string_view key);

// The key's distinct texts over the six languages (through `text`), in language order.
std::vector<std::string> every(std::string_view key);

// Every key of the English catalog that begins with `prefix`, in no particular order.
std::vector<std::string> keys_with_prefix(std::string_view prefix);

// The first supported language among preferred language tags ("pt-BR", "de_AT.UTF-8"): the
// part before the first "-" or "_" (and any ".codeset" or "@modifier"), lower-cased; "en" when
// none is supported.
std::string_view first_language(std::span<const std::string> tags);

// The user's preferred languages from LANGUAGE (a ":" list), then LC_ALL, LC_MESSAGES and
// LANG; "C" and "POSIX" are no language. Read once per process.
const std::vector<std::string>& system_preferred_languages();

}  // namespace folio_harbor::i18n
