/*
 * Checks the functions that clean free text and those that accept or refuse contact details, each
 * through a table or a few direct calls. The cleaners return a text for whatever they are given,
 * possibly an empty one, while the contact checks return no value when the input does not qualify.
 * The cleaners differ in which control characters and separators they keep.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "preferences/contact_checks.hpp"
#include "preferences/text_cleaning.hpp"

namespace folio_harbor::preferences {
namespace {

TEST(OneLine, RemovesControlsTrimsAndCutsByCharacters) {
    struct Case {
        std::string text;
        std::size_t max_chars;
        std::string expected;
    };
    // Controls vanish without leaving a blank, so "Studio\r\nLumen" becomes one word. The limit
    // counts code points: the seven letters of "Ünïcödé", the blank and "Ж" make nine, and the
    // emoji falls off.
    const Case cases[] = {
        {"ab\tc\nd", 100, "abcd"},
        {"ab cd", 3, "ab"},  // the blank left at the cut is trimmed
        {"  Studio\r\nLumen  ", 80, "StudioLumen"},
        {"a\u2028b\u2029c\u0085d\u007f", 100, "abcd"},  // separators and C1 controls go
        {"\u00a0 padded \u3000", 100, "padded"},        // Unicode white space is trimmed
        {"Ünïcödé Ж😀", 9, "Ünïcödé Ж"},                // characters, not bytes
        {"😀😀😀", 2, "😀😀"},
        {std::string("x\xff"
                     "y"),
         100, "x\uFFFDy"},  // a malformed byte never passes through
        {"", 10, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(one_line(c.text, c.max_chars), c.expected) << c.text;
    }
}

TEST(MetadataText, DropsControlsKeepsSeparatorsAndTrimsAfterTheCut) {
    EXPECT_EQ(sanitize_metadata_text("  Anna\tLumen \u2028Studio "), "AnnaLumen \u2028Studio");
    // 600 characters with a tab: the tab goes, 500 stay, and the blank ending the cut is trimmed.
    std::string creator = "\t" + std::string(498, 'a') + " " + std::string(101, 'b');
    // The tab is removed before counting. The 498 letters, the blank and a single "b" then fill
    // the 500 exactly, which is why the result ends in " b".
    const std::string cleaned = sanitize_metadata_text(creator);
    EXPECT_EQ(cleaned, std::string(498, 'a') + " b");
    // The cut comes before the trim: leading blanks count towards the 500.
    EXPECT_EQ(sanitize_metadata_text("  " + std::string(499, 'z') + "   "), std::string(498, 'z'));
}

TEST(MessageTemplate, KeepsLineFeedsOnly) {
    EXPECT_EQ(message_template("  Dear\r\n\tclient \n"), "Dear\nclient");
    // A lone carriage return counts as a line break, and a pair with a line feed counts as one.
    // The empty line between the two pairs is kept.
    EXPECT_EQ(message_template("a\rb\r\n\r\nc"), "a\nb\n\nc");
    EXPECT_EQ(message_template("x\u2028y\u0001z"), "xyz");
    EXPECT_EQ(message_template(std::string(1200, 'm')), std::string(1000, 'm'));
}

TEST(PlainEmail, AcceptsOnlyPlainAddresses) {
    struct Case {
        std::string text;
        std::optional<std::string> expected;
    };
    // The part before the "@" may have 64 characters but not 65. Outer blanks are trimmed and the
    // case is kept, while a blank inside refuses the address, the non-breaking one included.
    const Case cases[] = {
        {"  hello@studio.example  ", "hello@studio.example"},
        {"Anna.Lumen+prints@Studio.Example", "Anna.Lumen+prints@Studio.Example"},
        {"a@b@studio.example", std::nullopt},
        {"anna@localhost", std::nullopt},
        {"anna@.studio.example", std::nullopt},
        {"anna@studio.example.", std::nullopt},
        {std::string(65, 'a') + "@studio.example", std::nullopt},
        {std::string(64, 'a') + "@studio.example", std::string(64, 'a') + "@studio.example"},
        {"@studio.example", std::nullopt},
        {"anna@", std::nullopt},
        {"an na@studio.example", std::nullopt},
        {"anna@stu\u00a0dio.example", std::nullopt},
        {"<anna@studio.example>", std::nullopt},
        {"anna;x@studio.example", std::nullopt},
        {"anna@" + std::string(245, 'd') + ".example", std::nullopt},  // 255 bytes
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(plain_email(c.text), c.expected) << c.text;
    }
}

TEST(WhatsappDigits, AcceptsEightToFifteenDigitsNotStartingWithZero) {
    struct Case {
        std::string text;
        std::optional<std::string> expected;
    };
    // One leading plus, blanks, brackets, hyphens and dots are skipped, so "+90 (532) 123-45.67"
    // gives 905321234567. A slash, a letter or a second plus refuses the number. The texts of 7
    // and 16 digits sit just outside the permitted length.
    const Case cases[] = {
        {"+90 (532) 123-45.67", "905321234567"},
        {" 4915112345678 ", "4915112345678"},
        {"12345678", "12345678"},
        {"1234567", std::nullopt},
        {"1234567890123456", std::nullopt},
        {"0532 123 45 67", std::nullopt},
        {"+", std::nullopt},
        {"+90/532123456", std::nullopt},
        {"90532123456x", std::nullopt},
        {"++905321234567", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(whatsapp_digits(c.text), c.expected) << c.text;
    }
}

}  // namespace
}  // namespace folio_harbor::preferences
