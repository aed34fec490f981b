/*
 * Converts between languages and their codes by scanning one small table, which also feeds the
 * strict JSON names. The lenient reader goes through the same lookup but turns an unknown code
 * into English.
 */
#include "preferences/language_preference.hpp"

#include <array>
#include <string>
#include <utility>

namespace folio_harbor::preferences {

namespace {

// A new language needs a row here, a larger array size and another entry in json_enum, which lists
// the rows by index.
constexpr std::array<std::pair<LanguagePreference, std::string_view>, 6> kCodes{{
    {LanguagePreference::En, "en"},
    {LanguagePreference::Tr, "tr"},
    {LanguagePreference::Es, "es"},
    {LanguagePreference::Ru, "ru"},
    {LanguagePreference::De, "de"},
    {LanguagePreference::Fr, "fr"},
}};

}  // namespace

std::optional<LanguagePreference> language_from_code(std::string_view code) {
    for (const auto& [language, text] : kCodes) {
        if (text == code) return language;
    }
    return std::nullopt;
}

std::string_view language_code(LanguagePreference language) {
    for (const auto& [candidate, text] : kCodes) {
        if (candidate == language) return text;
    }
    // Reached only for a value without a row in the table.
    return "en";
}

const json::EnumNames<LanguagePreference>& json_enum(json::Tag<LanguagePreference>) {
    static const json::EnumNames<LanguagePreference> names{
        "LanguagePreference",
        {kCodes[0], kCodes[1], kCodes[2], kCodes[3], kCodes[4], kCodes[5]},
    };
    return names;
}

bool read_language_or_english(json::Reader& reader, LanguagePreference& out) {
    std::string code;
    // On failure `out` keeps its previous value.
    if (!reader.read_string(code, "a string")) return false;
    out = language_from_code(code).value_or(LanguagePreference::En);
    return true;
}

}  // namespace folio_harbor::preferences
