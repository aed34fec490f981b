/*
 * Checks how client_note sorts an optional text into one of three results: the trimmed text,
 * Refused or NoNote. Forbidden characters lead to refusal wherever they stand, while the length
 * limit applies to what is left after trimming. A missing text and one with nothing visible both
 * count as no note.
 */
#include "domain/client_note/client_note.hpp"

#include <gtest/gtest.h>

#include <string>

namespace folio_harbor::domain::client_note {
namespace {

ClientNote note(const std::string& text) { return client_note(text); }

std::string repeat(std::string_view unit, std::size_t n) {
    std::string out;
    for (std::size_t i = 0; i < n; ++i) out += unit;
    return out;
}

TEST(ClientNote, TrimsTheEndsAndKeepsTabsAndLineFeedsInside) {
    EXPECT_EQ(note(" \n\u3000Dear Anna,\n\tthe album\u00a0is ready. \n\n"),
              ClientNote(std::string("Dear Anna,\n\tthe album\u00a0is ready.")));
    // A zero-width space is invisible but not trimmed: before visible text it stays.
    EXPECT_EQ(note("\u200bHi"), ClientNote(std::string("\u200bHi")));
}

TEST(ClientNote, RefusesControlsSeparatorsAndDirectionCharactersAnywhere) {
    // A carriage return or line separator at the very end is refused too, so it is not trimmed
    // away first like a space or line feed.
    for (const char* text : {"a\rb", "text\r", "\r", "a\x0b", "a\x1f", "a\x7f", "a\u0085", "a\u2028b", "a\u2029",
                             "a\u202eb", "a\u202a", "\u2066x", "x\u2069", "a\x01"}) {
        EXPECT_EQ(note(text), ClientNote(Refused{})) << text;
    }
    EXPECT_EQ(note("not utf-8 \xff"), ClientNote(Refused{}));
}

TEST(ClientNote, CountsTheLimitInCodePointsAfterTrimming) {
    // 604 characters go in and 600 remain after trimming, which is still allowed. The 600 emoji
    // below take 2400 bytes and pass as well.
    EXPECT_EQ(note("  " + repeat("a", 600) + "  "), ClientNote(repeat("a", 600)));
    EXPECT_EQ(note(repeat("a", 601)), ClientNote(Refused{}));
    EXPECT_EQ(note(repeat("\U0001F600", 600)), ClientNote(repeat("\U0001F600", 600)));
    EXPECT_EQ(note(repeat("\U0001F600", 601)), ClientNote(Refused{}));
}

TEST(ClientNote, ATextThatShowsNothingIsNoNote) {
    EXPECT_EQ(client_note(std::nullopt), ClientNote(NoNote{}));
    for (const char* text : {"", "   ", "\u200b\u200b", "\ufeff", "\u00ad", " \u2060 \u034f ", "\U000E0001"}) {
        EXPECT_EQ(note(text), ClientNote(NoNote{})) << text;
    }
}

}  // namespace
}  // namespace folio_harbor::domain::client_note
