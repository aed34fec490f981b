/*
 * Checks how a colour label becomes a tag in a file's extended attribute, beside the tags the user
 * made. The fixture's tests put a value into the attribute, call the setter, then look at the
 * result both through the parser and as raw bytes. The other tests need no file: they cover the
 * choice of language and the text form of the list.
 */
#include "image_engine/finder_tags.hpp"

#include <sys/xattr.h>

#include <gtest/gtest.h>

#include "support/scratch_dir.hpp"

namespace folio_harbor::image_engine::finder_tags {
namespace {

using preferences::LanguagePreference;
using storage::culling::ColorLabel;
using Tags = std::vector<std::string>;

class FinderTagsTest : public ::testing::Test {
protected:
    void SetUp() override { file = dir.file("photo.jpg"); }

    // A failed assertion here ends this helper, not the test that called it.
    void store(const Tags& tags) {
        const auto value = format_tag_list(tags);
        ASSERT_EQ(::setxattr(file.c_str(), kTagsAttribute, value.data(), value.size(), 0), 0);
    }
    // Any failure of getxattr reads as an absent attribute, also a value over 4096 bytes, so test
    // values must stay below that.
    std::optional<std::string> raw_value() {
        std::string buffer(4096, '\0');
        const ssize_t n = ::getxattr(file.c_str(), kTagsAttribute, buffer.data(), buffer.size());
        if (n < 0) return std::nullopt;
        buffer.resize(static_cast<std::size_t>(n));
        return buffer;
    }

    test_support::ScratchDir dir;
    std::string file;
};

// Colour names of every tested language are removed, whichever language is being written: "Желтый"
// goes under En. The name decides, not the number: "Important\n6" stays, and so does "red", which
// differs in case.
TEST_F(FinderTagsTest, LabelsReplaceOnlyColourTags) {
    struct Case {
        const char* name;
        Tags before;
        std::optional<ColorLabel> label;
        LanguagePreference language;
        std::optional<Tags> after;  // none: the attribute is absent
    } cases[] = {
        // Names alone are written; the other system's "name\nnumber" form is read and replaced.
        {"Work + Red, green", {"Work", "Red"}, ColorLabel::Green, LanguagePreference::En, Tags{"Work", "Green"}},
        {"old form replaced", {"Work", "Red\n6"}, ColorLabel::Green, LanguagePreference::En, Tags{"Work", "Green"}},
        {"German red removed", {"Rot", "Client"}, std::nullopt, LanguagePreference::En, Tags{"Client"}},
        {"old German red removed", {"Rot\n6", "Client"}, std::nullopt, LanguagePreference::En, Tags{"Client"}},
        {"colour tag moved last", {"Red", "Work"}, ColorLabel::Red, LanguagePreference::En, Tags{"Work", "Red"}},
        {"user's tags stay",
         {"Important\n6", "Redish", "red"},
         ColorLabel::Red,
         LanguagePreference::En,
         Tags{"Important\n6", "Redish", "red", "Red"}},
        {"every colour name goes", {"Red", "Red", "Blau\n4"}, ColorLabel::Blue, LanguagePreference::De, Tags{"Blau"}},
        {"only tag removed", {"Желтый"}, std::nullopt, LanguagePreference::En, std::nullopt},
        {"Turkish", {}, ColorLabel::Purple, LanguagePreference::Tr, Tags{"Mor"}},
        {"commas and backslashes",
         {"a,b", "c\\d"},
         ColorLabel::Yellow,
         LanguagePreference::Fr,
         Tags{"a,b", "c\\d", "Jaune"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::removexattr(file.c_str(), kTagsAttribute);
        // An empty list stores nothing, so the Turkish case starts without the attribute and also
        // covers its creation.
        if (!c.before.empty()) store(c.before);
        ASSERT_TRUE(set_label_tag_in(file, c.label, c.language).has_value());
        if (c.after) {
            EXPECT_EQ(read_tags(file).value(), *c.after);
            // The parser accepts more than one spelling of a list, so the exact bytes are compared
            // too.
            EXPECT_EQ(raw_value(), format_tag_list(*c.after));
        } else {
            // Removing the last tag must remove the attribute itself, and reading a file without
            // it gives an empty list, not an error.
            EXPECT_EQ(raw_value(), std::nullopt);
            EXPECT_EQ(read_tags(file).value(), Tags{});
        }
    }
}

TEST_F(FinderTagsTest, NothingIsWrittenWhenNothingChanges) {
    // No tags and no label: no attribute is made.
    ASSERT_TRUE(set_label_tag_in(file, std::nullopt, LanguagePreference::En).has_value());
    EXPECT_EQ(raw_value(), std::nullopt);
    // The same label again leaves the stored bytes, even in another spelling of the list.
    const std::string odd = "Work,,Green";
    ASSERT_EQ(::setxattr(file.c_str(), kTagsAttribute, odd.data(), odd.size(), 0), 0);
    ASSERT_TRUE(set_label_tag_in(file, ColorLabel::Green, LanguagePreference::En).has_value());
    // The stored text already parses to Work and Green, as the empty entry is dropped. A needless
    // rewrite would lose the double comma and show here.
    EXPECT_EQ(raw_value(), odd);
}

TEST_F(FinderTagsTest, ErrorsCarryTheSystemText) {
    const auto missing = read_tags(dir / "missing.jpg");
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error(), "No such file or directory (os error 2)");
    EXPECT_EQ(set_label_tag_in(dir / "missing.jpg", ColorLabel::Red, LanguagePreference::En).error(),
              "No such file or directory (os error 2)");
    // The explicit length keeps the zero byte inside the string; the literal alone would end at
    // "a".
    EXPECT_EQ(read_tags(std::string("a\0b", 3)).error(), "path");
}

// German in second place does not count, so the first case falls back to English. Region, encoding
// and letter case are ignored.
TEST(TagLanguage, FirstPreferredLanguageOnly) {
    struct Case {
        Tags preferred;
        LanguagePreference language;
    } cases[] = {{{"pt-BR", "de-DE"}, LanguagePreference::En},
                 {{"de-DE"}, LanguagePreference::De},
                 {{"tr_TR.UTF-8"}, LanguagePreference::Tr},
                 {{"RU"}, LanguagePreference::Ru},
                 {{}, LanguagePreference::En},
                 {{""}, LanguagePreference::En}};
    for (const auto& c : cases) EXPECT_EQ(tag_language(c.preferred), c.language);
}

TEST(TagList, ParseAndFormatRoundTrip) {
    // An escaped comma or backslash loses its escape, the empty entry is dropped, and a backslash
    // before another character or at the end stays as it is.
    EXPECT_EQ(parse_tag_list(R"(a\,b,c\\d,,e\x,f\)"), (Tags{"a,b", "c\\d", "e\\x", "f\\"}));
    // An entry that is not valid UTF-8 is dropped alone; its neighbours stay.
    EXPECT_EQ(parse_tag_list("ok,\xFF\xFE,fine"), (Tags{"ok", "fine"}));
    const Tags tags{"Grün\n2", "x,y", "back\\slash"};
    EXPECT_EQ(parse_tag_list(format_tag_list(tags)), tags);
    EXPECT_TRUE(is_color_tag("Фиолетовый\n3"));
    // One different letter, ё for е, already makes it a user's tag.
    EXPECT_FALSE(is_color_tag("Фиолётовый\n3"));
    EXPECT_FALSE(is_color_tag("red\n6"));
    EXPECT_TRUE(is_color_tag("Фиолетовый"));
    EXPECT_EQ(color_tag(ColorLabel::Green, LanguagePreference::De), "Grün");
}

}  // namespace
}  // namespace folio_harbor::image_engine::finder_tags
