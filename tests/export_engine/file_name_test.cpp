/*
 * Runs slugify and the functions that fit a name into one folder entry over a shared JSON table,
 * then over hand-made inputs. The first table test checks the slug of each row. The second takes
 * the rows that also hold fitted names and passes their slug on to fitted_file_name. The other
 * tests have no fixed expected text and check length, character set and hyphens instead.
 */
#include "export_engine/file_name.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "json/parse.hpp"
#include "platform/fs/target_path.hpp"
#include "text/utf8.hpp"

namespace folio_harbor::export_engine::file_name {
namespace {

using platform::fs::fitted_file_name;
using platform::fs::fitted_name;
using platform::fs::kNameMax;

// The table is shared with the interface's copy of the slug, which must agree on every row.
TEST(Slugify, AgreesWithTheSharedTable) {
    std::ifstream in(std::string(CORVANE_EXPORT_TEST_DATA) + "/slug_cases.json", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    const auto cases = json::parse(text);
    ASSERT_TRUE(cases.has_value());
    ASSERT_NE(cases->as_array(), nullptr);
    // The exact row count makes a lost or added row fail here; an empty array would otherwise pass
    // the loop unseen.
    ASSERT_EQ(cases->as_array()->size(), 19u);
    for (const json::Value& row : *cases->as_array()) {
        const std::string& name = *row.find("name")->as_string();
        EXPECT_EQ(slugify(name), *row.find("slug")->as_string()) << name;
    }
}

// The long names of the table, fitted into one folder entry as each kind of output names them.
TEST(FittedFileName, LongNamesFitAsTheSharedTableSays) {
    std::ifstream in(std::string(CORVANE_EXPORT_TEST_DATA) + "/slug_cases.json", std::ios::binary);
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    const auto cases = json::parse(text);
    ASSERT_TRUE(cases.has_value());
    // A kind maps to its file ending and the suffix put on the cut stem: a pdf name is the cut
    // slug, then _album, then .pdf.
    const std::map<std::string, std::pair<std::string, std::string>> kinds{{"share", {"", "_share"}},
                                                                           {"spread", {".jpg", "_spread_01"}},
                                                                           {"pdf", {".pdf", "_album"}},
                                                                           {"proof", {".html", "-proof"}},
                                                                           {"selection", {".html", "-selection"}}};
    int checked = 0;
    for (const json::Value& row : *cases->as_array()) {
        const json::Value* fitted = row.find("fitted");
        if (fitted == nullptr) continue;
        const std::string slug = slugify(*row.find("name")->as_string());
        for (const auto& [kind, parts] : kinds) {
            const std::string& suffix = parts.second;
            const std::string name =
                fitted_file_name(slug, parts.first, [&](std::string_view cut) { return std::string(cut) + suffix; });
            EXPECT_EQ(name, *fitted->find(kind)->as_string()) << kind;
            EXPECT_LE(name.size(), kNameMax);
            ++checked;
        }
        // A share has no ending, so fitted_name with the bare suffix must give the same name as
        // the callback form.
        EXPECT_EQ(fitted_name(slug, "_share"), *fitted->find("share")->as_string());
    }
    // Three rows with fitted names times five kinds; rows that lose their fitted entry are skipped
    // above and would only show here.
    EXPECT_EQ(checked, 15);
}

// A chosen stem need not be ASCII: the cut never splits a character, the ending stays.
TEST(FittedFileName, CutsAChosenStemOnACharacterBoundary) {
    std::string stem;
    for (int i = 0; i < 100; ++i) stem += "\u00e9t\u00e9";  // 5 bytes each
    const std::string name =
        fitted_file_name(stem, ".html", [](std::string_view cut) { return std::string(cut) + "-2-of-3"; });
    EXPECT_LE(name.size(), kNameMax);
    EXPECT_TRUE(name.ends_with("-2-of-3.html")) << name;
    EXPECT_TRUE(text::is_valid_utf8(name));
    // The stem is 500 bytes, so it must be cut, yet the result may fall at most 3 bytes short of
    // kNameMax.
    EXPECT_GT(name.size(), kNameMax - 4);
}

TEST(Slugify, NeverEmptyAndAlwaysPlainAscii) {
    // Invalid UTF-8, a NUL inside the name (the explicit length 3 keeps it), symbols without a
    // letter, and runs of spaces and hyphens.
    for (const std::string name :
         {std::string("\xff\xfe broken"), std::string("a\0b", 3), std::string("😀 🎉"), std::string("  --  x  --  ")}) {
        const std::string slug = slugify(name);
        // front() and back() are undefined on an empty string, so the test has to stop here.
        ASSERT_FALSE(slug.empty());
        EXPECT_NE(slug.front(), '-');
        EXPECT_NE(slug.back(), '-');
        EXPECT_EQ(slug.find("--"), std::string::npos) << slug;
        for (const char c : slug) EXPECT_TRUE((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-') << slug;
    }
}

}  // namespace
}  // namespace folio_harbor::export_engine::file_name
