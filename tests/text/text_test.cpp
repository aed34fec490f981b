/*
 * Checks the text helpers by comparing what they return with literal expected strings: trimming,
 * counting, case mapping, quoting, escaping, base64, UTF-8 decoding and normalization. The tests
 * share no state, so their order does not matter. Larger ones walk a table of cases in a loop.
 * Some tie two functions together: repaired text has to pass the validator, the fault finder has
 * to agree with the validator, and base64 runs both ways over one table.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "text/ascii_case.hpp"
#include "text/base64.hpp"
#include "text/quote.hpp"
#include "text/unicode_case.hpp"
#include "text/unicode_normalize.hpp"
#include "text/utf8.hpp"
#include "text/white_space.hpp"

namespace folio_harbor::text {
namespace {

TEST(Text, TrimUsesWhiteSpaceProperty) {
    // The trailing run mixes spaces of two bytes (U+00A0, U+0085) and three bytes (U+3000,
    // U+2028), so trimming at the end has to step back by whole code points, not by bytes.
    EXPECT_EQ(trim_white_space(" \t\n\r\v\f abc \u00a0\u3000\u2028\u0085"), "abc");
    EXPECT_EQ(trim_white_space("\u200babc\u200b"), "\u200babc\u200b");  // zero width space is not White_Space
    EXPECT_EQ(trim_white_space("\u2003 a b \u202f"), "a b");
    EXPECT_EQ(trim_white_space("   "), "");
    EXPECT_EQ(trim_white_space(""), "");
    EXPECT_EQ(trim_white_space_start("  x "), "x ");
    EXPECT_EQ(trim_white_space_end("  x \u00a0"), "  x");
    // A malformed byte at the end stops the trim and stays.
    EXPECT_EQ(trim_white_space(std::string("a \x80")), std::string("a \x80"));
}

TEST(Text, CountAndTruncateNeverSplitSequences) {
    // The characters take 1, 2, 4 and 1 bytes, 8 in all. A helper that counted bytes would return
    // 8, and the cut after 2 code points falls after byte 3.
    const std::string text = "aé😀z";
    EXPECT_EQ(count_code_points(text), 4u);
    EXPECT_EQ(truncate_code_points(text, 0), "");
    EXPECT_EQ(truncate_code_points(text, 2), "aé");
    EXPECT_EQ(truncate_code_points(text, 3), "aé😀");
    EXPECT_EQ(truncate_code_points(text, 99), text);
    // A byte that can start no sequence counts as one code point, so counting works on text that
    // was not validated first.
    EXPECT_EQ(count_code_points(std::string("a\xff")), 2u);
}

TEST(Text, Validation) {
    EXPECT_TRUE(is_valid_utf8("plain é 😀"));
    EXPECT_FALSE(is_valid_utf8("\xc0\xaf"));          // overlong
    EXPECT_FALSE(is_valid_utf8("\xed\xa0\x80"));      // surrogate
    EXPECT_FALSE(is_valid_utf8("\xf4\x90\x80\x80"));  // past U+10FFFF
    EXPECT_FALSE(is_valid_utf8("\xe2\x82"));          // cut short
    std::string out;
    append_utf8(out, 0x1F600);
    EXPECT_EQ(out, "😀");
}

TEST(Text, LossyDecodingReplacesEachMaximalIllFormedPieceOnce) {
    struct Case {
        // Held as std::string so that a case can carry a NUL. The length 3 given in the last case
        // is what keeps the NUL and the b after it.
        std::string bytes;
        std::string text;
    };
    for (const Case& c : {
             // After ED only 80 to 9F may follow, so in ED A0 80 the first piece ends after one
             // byte and each remaining byte is a piece of its own, three in all. F0 9F 98 is a
             // legal start that lacks its last byte, so it is a single piece.
             Case{"caf\xC3\xA9", "caf\xC3\xA9"},
             Case{"caf\xE9", "caf\xEF\xBF\xBD"},
             Case{"\xE2\x82.x\xFF", "\xEF\xBF\xBD.x\xEF\xBF\xBD"},          // a cut sequence is one replacement
             Case{"\xFF\xFE", "\xEF\xBF\xBD\xEF\xBF\xBD"},                  // two bad bytes are two
             Case{"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate: no valid prefix
             Case{"\xF0\x9F\x98", "\xEF\xBF\xBD"},
             Case{std::string("a\0b", 3), std::string("a\0b", 3)},
         }) {
        EXPECT_EQ(utf8_lossy(c.bytes), c.text);
        EXPECT_TRUE(is_valid_utf8(utf8_lossy(c.bytes)));
    }
}

TEST(Text, AsciiCaseFoldingLeavesEverythingButAToZ) {
    EXPECT_EQ(to_ascii_lower("JPEG.Jpg-\xC3\x89"), "jpeg.jpg-\xC3\x89");  // É stays as it is
    EXPECT_TRUE(equals_ignoring_ascii_case("WAL", "wal"));
    EXPECT_FALSE(equals_ignoring_ascii_case("wal", "wa"));
    // The two differ only in bit 0x20 (5B and 7B), just as 'A' and 'a' do. A fold that set that
    // bit without checking for a letter first would call them equal.
    EXPECT_FALSE(equals_ignoring_ascii_case("[", "{"));  // only letters fold
    EXPECT_TRUE(starts_with_ignoring_ascii_case("HTTPS://example.org", "https://"));
    // Here the text is shorter than the prefix yet agrees with it as far as it goes, so the length
    // has to count too.
    EXPECT_FALSE(starts_with_ignoring_ascii_case("http", "https://"));
    EXPECT_TRUE(ends_with_ignoring_ascii_case("/work/Wedding.ALBUMPROJ", ".albumproj"));
    EXPECT_FALSE(ends_with_ignoring_ascii_case("proj", ".albumproj"));
}

TEST(Text, QuotedForMessageShowsWhatTheTextHolds) {
    struct Case {
        std::string text;
        std::string quoted;
    };
    for (const Case& c : {
             Case{"plain é", "\"plain é\""},
             Case{"a\"b\\c", "\"a\\\"b\\\\c\""},
             Case{"l1\nl2\r\t", "\"l1\\nl2\\r\\t\""},
             Case{std::string("nul\0", 4), "\"nul\\0\""},
             Case{"\x01\x7F", "\"\\u{1}\\u{7f}\""},
             Case{"zero\u200bwidth\u00ad", "\"zero\\u{200b}width\\u{ad}\""},
             Case{"bad\xFF", "\"bad\\u{fffd}\""},
         }) {
        EXPECT_EQ(quoted_for_message(c.text), c.quoted) << c.text;
    }
}

TEST(Text, EscapedForMarkupReplacesOnlyTheFourMarkupCharacters) {
    struct Case {
        std::string text;
        std::string escaped;
    };
    // The ampersands that escaping itself adds are not escaped again: '<' gives "&lt;", not
    // "&amp;lt;".
    for (const Case& c : {
             Case{"", ""},
             Case{"Anna & Tom", "Anna &amp; Tom"},
             Case{"<b>\"x\"</b>", "&lt;b&gt;&quot;x&quot;&lt;/b&gt;"},
             // Already escaped text is escaped again; apostrophes, UTF-8 and bad bytes stay.
             Case{"&amp; it's é\xFF", "&amp;amp; it's é\xFF"},
             Case{std::string("a\0b", 3), std::string("a\0b", 3)},
         }) {
        EXPECT_EQ(escaped_for_markup(c.text), c.escaped) << c.text;
    }
}

TEST(Text, Base64FollowsTheStandardAlphabetWithPadding) {
    // RFC 4648's vectors, and bytes above 0x7f.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\xfb\xff\x00", 3), "+/8A"},
    };
    // The last row splits FB FF 00 into the six-bit values 62, 63, 60 and 0, which is how '+' and
    // '/' get covered.
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(encode_base64(bytes), text);
        EXPECT_EQ(decode_base64(text), bytes) << text;
    }
    // In order: a length that is no multiple of four, padding before the end, a lone digit with
    // too few bits for a byte, a character outside the alphabet, and a digit after padding.
    for (const char* bad : {"Zg=", "Zg==Zg==", "Z===", "Zm9v!A==", "Zm=v"}) EXPECT_FALSE(decode_base64(bad)) << bad;
}

TEST(Text, FirstUtf8FaultNamesTheDecodersPlaceAndLength) {
    // The length counts the bytes that formed a legal start, or 1 if the second byte already
    // cannot follow: E2 82 before an x gives 2, ED A0 gives 1. The same E2 82 at the end of the
    // text is called incomplete and has no length.
    const struct {
        std::string bytes;
        std::string message;  // empty: well-formed
    } cases[] = {
        {"plain caf\xC3\xA9 \xF0\x9F\x93\xB7", ""},
        {"ab\xFF", "invalid utf-8 sequence of 1 bytes from index 2"},
        {"\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
        {"\xC0\xAF", "invalid utf-8 sequence of 1 bytes from index 0"},
        {"\xE0\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
        {"\xED\xA0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
        {"\xE2\x82x", "invalid utf-8 sequence of 2 bytes from index 0"},
        {"a\xF0\x9F\x93x", "invalid utf-8 sequence of 3 bytes from index 1"},
        {"\xF4\x90\x80\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
        {"ok\xE2\x82", "incomplete utf-8 byte sequence from index 2"},
        {"\xF0", "incomplete utf-8 byte sequence from index 0"},
    };
    for (const auto& c : cases) {
        const auto fault = first_utf8_fault(c.bytes);
        EXPECT_EQ(fault ? utf8_fault_message(*fault) : std::string(), c.message) << c.bytes;
        EXPECT_EQ(fault.has_value(), !is_valid_utf8(c.bytes)) << c.bytes;
    }
}

TEST(Text, FullLowerCaseFollowsUnicode) {
    EXPECT_EQ(to_lower_full("Lab-30X30"), "lab-30x30");
    // The Kelvin sign takes three bytes and becomes a one-byte k, so a result can also be shorter
    // than its text.
    EXPECT_EQ(to_lower_full("\u212A"), "k");
    EXPECT_EQ(to_lower_full("\u00C9COLE"), "\u00E9cole");
    // One character that lower-cases to two: I with a dot above.
    EXPECT_EQ(to_lower_full("\u0130"), "i\u0307");
    EXPECT_EQ(to_lower_full(""), "");
}

// Mappings whose result is longer than the text (in UTF-16 units) keep all of it, and
// malformed bytes come out as U+FFFD.
TEST(Text, UnicodeMappingsKeepResultsLongerThanTheTextAndReplaceMalformedBytes) {
    const std::string dotted_i = "\u0130", e_acute = "\u00E9", fi = "\uFB01";
    const std::string i_dot = "i\u0307", e_and_accent = "e\u0301";
    // Four UTF-16 units become eight, so a buffer sized by the input would be too small.
    EXPECT_EQ(to_lower_full(dotted_i + dotted_i + dotted_i + dotted_i), i_dot + i_dot + i_dot + i_dot);
    // The literal is split because a hex escape takes in every hex digit after it: unsplit, the B
    // would become part of the escape.
    EXPECT_EQ(to_lower_full("A\xFF"
                            "B"),
              "a\uFFFDb");
    struct Case {
        std::string text;
        NormalizationForm form;
        std::string expected;
    };
    // U+FB01 has only a compatibility decomposition, so form KC turns it into f and i while form C
    // keeps it.
    const std::vector<Case> cases{
        {e_acute + e_acute + e_acute + e_acute, NormalizationForm::D,
         e_and_accent + e_and_accent + e_and_accent + e_and_accent},
        {fi + fi + fi, NormalizationForm::KC, "fififi"},
        {fi, NormalizationForm::C, fi},
        {e_and_accent + "cole", NormalizationForm::C, e_acute + "cole"},
        {"\xC3", NormalizationForm::C, "\uFFFD"},
        {"", NormalizationForm::KD, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(normalized(c.text, c.form), c.expected) << c.text;
}

}  // namespace
}  // namespace folio_harbor::text
