#include <gtest/gtest.h>

#include "shell/gtk/document_language.hpp"

namespace folio_harbor::shell::gtk {
namespace {

TEST(DocumentLanguage, TheRootElementTakesTheStoredLanguage) {
    struct Case {
        const char* page;
        const char* code;
        const char* served;
    };
    const Case cases[] = {
        {"<!doctype html>\n<html lang=\"en\">\n<head>", "tr", "<!doctype html>\n<html lang=\"tr\">\n<head>"},
        {"<html lang=\"en\"><p lang=\"en\">", "de", "<html lang=\"de\"><p lang=\"en\">"},  // only the root element
        {"<html lang=\"\"><body>", "fr", "<html lang=\"fr\"><body>"},
        {"<html><body>", "ru", "<html><body>"},        // no language to replace
        {"<html lang=\"en", "es", "<html lang=\"en"},  // cut short: left as it was
        {"", "tr", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(in_document_language(c.page, c.code), c.served) << c.page;
}

}  // namespace
}  // namespace folio_harbor::shell::gtk
