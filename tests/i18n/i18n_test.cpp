/*
 * Checks the lookup of native texts against the real catalogs, so a reworded translation of a key
 * used here has to be changed here too. A lookup goes from the language asked for to English and
 * then to the key itself, and the list of all translations is built on the same fallback. The
 * choice of a language from system tags is tested apart from the catalogs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "i18n/i18n.hpp"

namespace folio_harbor::i18n {
namespace {

TEST(NativeTranslations, FallsBackToEnglishThenToTheKey) {
    EXPECT_EQ(text("tr", "menu.native.save"), "Kaydet");
    EXPECT_EQ(text("de", "menu.native.save"), "Speichern");
    EXPECT_EQ(text("tr", "ws.noticeLog.count_one"), "{count} notice");  // Turkish lacks "_one" forms: English
    EXPECT_EQ(text("xx", "menu.native.save"), "Save");                  // no such catalog: English
    EXPECT_EQ(text("de", "no.such.key"), "no.such.key");
    EXPECT_EQ(text("en", "window.title"), "Corvane — Professional Photo Album Design");
}

TEST(NativeTranslations, EveryListsDistinctTextsInLanguageOrder) {
    EXPECT_EQ(every("menu.native.save"),
              (std::vector<std::string>{"Save", "Kaydet", "Guardar", "Сохранить", "Speichern", "Enregistrer"}));
    EXPECT_EQ(every("app.productName"), (std::vector<std::string>{"Corvane"}));
    // Turkish falls back to the English text, which is already listed; a repeated text is listed once.
    EXPECT_EQ(every("ws.noticeLog.count_one"),
              (std::vector<std::string>{"{count} notice", "{count} aviso", "{count} уведомление", "{count} Hinweis",
                                        "{count} notification"}));
    // Texts are compared exactly: the Cyrillic and the accented spelling count as distinct from
    // "Beta".
    EXPECT_EQ(every("beta.badge"), (std::vector<std::string>{"Beta", "Бета", "Bêta"}));
}

TEST(NativeTranslations, KeysWithPrefix) {
    EXPECT_TRUE(keys_with_prefix("no.such.prefix.").empty());
    auto menu_keys = keys_with_prefix("menu.native.");
    // The exact count has to be changed whenever a key with this prefix is added or removed.
    EXPECT_EQ(menu_keys.size(), 112u);
    EXPECT_GE(keys_with_prefix("").size(), menu_keys.size());
}

TEST(NativeTranslations, FirstSupportedPreferredLanguage) {
    struct Case {
        std::vector<std::string> tags;
        std::string_view expected;
    };
    // The first tag with a supported language wins, so "pt-BR" is passed over and "de_AT" chosen
    // before "en-US". Case is ignored, and a region, encoding or modifier after the language does
    // not matter.
    const Case cases[] = {
        {{"pt-BR", "de_AT", "en-US"}, "de"},
        {{"DE-de"}, "de"},
        {{"zh-Hans-CN"}, "en"},
        {{}, "en"},
        {{""}, "en"},
        {{"tr_TR.UTF-8"}, "tr"},
        {{"fr_FR@euro"}, "fr"},
        {{"english"}, "en"},
    };
    for (const auto& c : cases) EXPECT_EQ(first_language(c.tags), c.expected);
}

}  // namespace
}  // namespace folio_harbor::i18n
