/*
 * Checks the three operations on file name templates: deciding whether one is valid, removing its
 * index tokens and rendering it with a project name and a number. Stripping and rendering also
 * take templates that the validity check refuses, and leave malformed tokens as plain text.
 */
#include <gtest/gtest.h>

#include <string>

#include "preferences/file_name_template.hpp"

namespace folio_harbor::preferences::file_name_template {
namespace {

TEST(FileNameTemplate, ValidityRules) {
    struct Case {
        std::string file_template;
        bool valid;
    };
    // The two tokens take 9 + 3 characters, so the tail has 108 and the whole is exactly 120.
    const std::string long_tail(120 - std::string("{project}{n}").size(), 'x');
    // Length counts characters, not bytes: the emoji takes four bytes but one place. The explicit
    // 13 (9 + 1 + 3) carries the zero byte into the string, which would otherwise end there.
    const Case cases[] = {
        {"{project}_spread_{n:02}", true},
        {"{project}-{n}", true},
        {"{project}-{n:02}", true},
        {"{project} spread {n}", true},  // a blank inside is fine
        {"{project}_{n}_{n:03}", true},
        {"альбом_{project}_{n:5}", true},
        {"{project}{n}" + long_tail, true},                                      // exactly 120 characters
        {"{project}{n}" + long_tail + "x", false},                               // 121
        {"{project}{n}" + std::string(long_tail.size() - 1, 'x') + "😀", true},  // one character
        {"", false},
        {"spread_{n:02}", false},  // no project token
        {"{Project}_{n}", false},
        {"{project}_spread", false},  // no index token
        {"{project}_{n:123}", false},
        {"{project}_{n:}", false},
        {" {project}_{n}", false},
        {"{project}_{n} ", false},
        {".{project}_{n}", false},
        {"{project}_{n}.", false},
        {"{project}:{n}", false},
        {"{project}/{n}", false},
        {"{project}\\{n}", false},
        {std::string("{project}\0{n}", 13), false},
        {"{project}_{n:02}_{n:7}", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(is_valid_file_name_template(c.file_template), c.valid) << c.file_template;
    }
}

TEST(FileNameTemplate, StripRemovesOnlyIndexTokens) {
    EXPECT_EQ(strip_index_tokens("{project}_{n}_{n:03}"), "{project}__");
    // Three digits, no digits, a stray letter or an absent brace each make it no index token.
    EXPECT_EQ(strip_index_tokens("{n:123}{n:}{nx}{n"), "{n:123}{n:}{nx}{n");
    EXPECT_EQ(strip_index_tokens("a{n:9}b"), "ab");
}

TEST(FileNameTemplate, Rendering) {
    struct Case {
        std::string file_template;
        std::string project;
        std::uint64_t number;
        std::string expected;
    };
    // The width is a minimum: 123 with width 2 stays 123, and widths 0 and 00 add nothing. The
    // largest number has 20 digits, so width 99 puts 79 zeros before it.
    const Case cases[] = {
        {"{project}_spread_{n:02}", "wedding-anna", 4, "wedding-anna_spread_04"},
        {"{project}_spread_{n:02}", "wedding-anna", 123, "wedding-anna_spread_123"},
        {"{n:5}", "p", 4, "00004"},
        {"{n:0}|{n:00}|{n}", "p", 4, "4|4|4"},
        {"{project}_{n}_{n:03}", "album", 4, "album_4_004"},
        {"{project}{project}", "ab", 1, "abab"},
        {"{n:123}_{n:}_{n", "p", 7, "{n:123}_{n:}_{n"},
        {"plain", "p", 7, "plain"},
        {"{n:99}", "p", 18446744073709551615ULL, std::string(79, '0') + "18446744073709551615"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(render_file_name_template(c.file_template, c.project, c.number), c.expected) << c.file_template;
    }
}

}  // namespace
}  // namespace folio_harbor::preferences::file_name_template
