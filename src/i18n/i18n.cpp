/*
 * Looks up interface texts in six JSON catalogs linked into the program as character arrays. The
 * first lookup parses all six into hash maps held by a function-local static; later lookups only
 * read those maps, so they need no lock. A lookup turns the language code into an index, tries
 * that map, then the English map at index 0. The catalogs are found by position alone, so their
 * order here must match kLanguages.
 */
#include "i18n/i18n.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>

#include "json/text_reader.hpp"
#include "text/ascii_case.hpp"

extern "C" {
extern const char corvane_catalog_en[];
extern const unsigned long corvane_catalog_en_size;
extern const char corvane_catalog_tr[];
extern const unsigned long corvane_catalog_tr_size;
extern const char corvane_catalog_es[];
extern const unsigned long corvane_catalog_es_size;
extern const char corvane_catalog_ru[];
extern const unsigned long corvane_catalog_ru_size;
extern const char corvane_catalog_de[];
extern const unsigned long corvane_catalog_de_size;
extern const char corvane_catalog_fr[];
extern const unsigned long corvane_catalog_fr_size;
}

namespace folio_harbor::i18n {
namespace {

using Catalog = std::unordered_map<std::string, std::string>;

// Fills out from one flat object and returns false at the first thing the reader refuses, which
// can leave out partly filled. When a key occurs twice, the later text wins.
bool read_catalog(std::string_view text, Catalog& out) {
    json::TextReader reader(text);
    if (!reader.begin_object("a map of texts")) return false;
    for (;;) {
        std::string_view key_view;
        const json::Step step = reader.next_key(key_view);
        if (step == json::Step::end) break;
        if (step == json::Step::failed) return false;
        // The key is copied before the value is read, so it does not depend on the view staying
        // valid while the reader moves on.
        std::string key(key_view);
        std::string value;
        if (!reader.read_string(value, "a string")) return false;
        out.insert_or_assign(std::move(key), std::move(value));
    }
    return reader.end_object() && reader.finish();
}

// Initialisation of a local static runs once even when several threads arrive together; the others
// wait until the maps are complete.
const std::array<Catalog, 6>& bundles() {
    static const std::array<Catalog, 6> catalogs = [] {
        const std::array<std::string_view, 6> texts = {std::string_view(corvane_catalog_en, corvane_catalog_en_size),
                                                       std::string_view(corvane_catalog_tr, corvane_catalog_tr_size),
                                                       std::string_view(corvane_catalog_es, corvane_catalog_es_size),
                                                       std::string_view(corvane_catalog_ru, corvane_catalog_ru_size),
                                                       std::string_view(corvane_catalog_de, corvane_catalog_de_size),
                                                       std::string_view(corvane_catalog_fr, corvane_catalog_fr_size)};
        std::array<Catalog, 6> parsed;
        for (std::size_t i = 0; i < texts.size(); ++i) {
            // A catalog that does not parse ends the process at the first lookup, so no caller
            // ever sees a half-filled map.
            if (!read_catalog(texts[i], parsed[i])) {
                std::fputs("locale files are checked by lint:i18n\n", stderr);
                std::abort();
            }
        }
        return parsed;
    }();
    return catalogs;
}

std::size_t language_index(std::string_view language) {
    for (std::size_t i = 0; i < std::size(kLanguages); ++i) {
        if (kLanguages[i] == language) return i;
    }
    return 0;
}

}  // namespace

// The returned view points into kLanguages, not into the argument, so it stays valid after code is
// gone.
std::string_view language_from_code(std::string_view code) {
    for (std::string_view known : kLanguages) {
        if (known == code) return known;
    }
    return {};
}

// With language "xx" the index is 0, so both searches hit the English map and an unknown key "a.b"
// comes back as "a.b". An empty text that is present counts as found.
std::string text(std::string_view language, std::string_view key) {
    const auto& catalogs = bundles();
    const std::string lookup(key);
    const Catalog& chosen = catalogs[language_index(language)];
    if (auto it = chosen.find(lookup); it != chosen.end()) return it->second;
    if (auto it = catalogs[0].find(lookup); it != catalogs[0].end()) return it->second;
    return lookup;
}

// A language without the key yields the English text through the fallback, and the duplicate check
// then drops it. A key unknown everywhere gives one entry, the key itself.
std::vector<std::string> every(std::string_view key) {
    std::vector<std::string> out;
    for (std::string_view language : kLanguages) {
        std::string value = text(language, key);
        bool seen = false;
        for (const auto& existing : out) seen = seen || existing == value;
        if (!seen) out.push_back(std::move(value));
    }
    return out;
}

std::vector<std::string> keys_with_prefix(std::string_view prefix) {
    std::vector<std::string> out;
    for (const auto& [key, value] : bundles()[0]) {
        if (std::string_view(key).starts_with(prefix)) out.push_back(key);
    }
    return out;
}

std::string_view first_language(std::span<const std::string> tags) {
    for (const std::string& tag : tags) {
        // Without a separator find_first_of gives npos, and substr then keeps the whole tag.
        const std::string primary = text::to_ascii_lower(std::string_view(tag).substr(0, tag.find_first_of("-_.@")));
        if (auto language = language_from_code(primary); !language.empty()) return language;
    }
    return kLanguages[0];
}

}  // namespace folio_harbor::i18n
