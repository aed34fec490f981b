/*
 * Runs the UTF-8 helpers on short literals and compares exact bytes: trimming at either end,
 * counting and cutting by code point, validation and encoding. Malformed input matters as much as
 * good text here, since trimming and counting must also give a defined result for stray bytes.
 */
#include <string>

#include <gtest/gtest.h>

#include "json/unicode.hpp"

namespace folio_harbor::json::unicode {
namespace {

TEST(Unicode, TrimUsesWhiteSpaceProperty) {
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

TEST(Unicode, CountAndTruncateNeverSplitSequences) {
  // The four characters take 1, 2, 4 and 1 bytes, so a limit of 3 keeps 7 bytes.
  const std::string text = "aé😀z";
  EXPECT_EQ(count_code_points(text), 4u);
  EXPECT_EQ(truncate_code_points(text, 0), "");
  EXPECT_EQ(truncate_code_points(text, 2), "aé");
  EXPECT_EQ(truncate_code_points(text, 3), "aé😀");
  EXPECT_EQ(truncate_code_points(text, 99), text);
  // The stray byte counts as one code point, giving 2 with the letter.
  EXPECT_EQ(count_code_points(std::string("a\xff")), 2u);
}

TEST(Unicode, Validation) {
  EXPECT_TRUE(is_valid_utf8("plain é 😀"));
  EXPECT_FALSE(is_valid_utf8("\xc0\xaf"));          // overlong
  EXPECT_FALSE(is_valid_utf8("\xed\xa0\x80"));      // surrogate
  EXPECT_FALSE(is_valid_utf8("\xf4\x90\x80\x80"));  // past U+10FFFF
  EXPECT_FALSE(is_valid_utf8("\xe2\x82"));          // cut short
  std::string out;
  append_utf8(out, 0x1F600);
  EXPECT_EQ(out, "😀");
}

}  // namespace
}  // namespace folio_harbor::json::unicode
