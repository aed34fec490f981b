/*
 * Checks the pieces of an offline page: HTML escaping, the shell with its style and scripts filled
 * in, fallback words, the view for browsers without scripts, the one-line reply header, short
 * codes and the cyrb53 hash. The tests call free functions with fixed input and share no state, so
 * they can run in any order. Line cleaning and hashing are pinned to exact results because the
 * page's scripts work out the same values; changing one side alone makes the two disagree.
 */
#include "export_engine/offline_viewer/shell.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "export_engine/proof_package/cyrb53.hpp"

namespace folio_harbor::export_engine::offline_viewer {
namespace {

using preferences::LanguagePreference;

// Counts matches that do not overlap, as the search goes on after the whole match. The text
// searched for must not be empty, or the position would never move on.
std::size_t count(std::string_view text, std::string_view what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

TEST(OfflineViewer, EscapesForTextAndDoubleQuotedAttributesOnly) {
    EXPECT_EQ(escape_html("<b>\"x\" & 'y'</b>"), "&lt;b&gt;&quot;x&quot; &amp; 'y'&lt;/b&gt;");
    // Text that is already escaped is escaped again, so a caller must pass raw text and do it
    // once.
    EXPECT_EQ(escape_html("&amp;"), "&amp;amp;");
}

TEST(OfflineViewer, OpensTheHtmlElementWithLanguageAndLock) {
    EXPECT_EQ(html_open(LanguagePreference::En, false), "<html lang=\"en\">");
    EXPECT_EQ(html_open(LanguagePreference::Fr, true), "<html lang=\"fr\" class=\"locked\">");
}

TEST(OfflineViewer, InlinesTheShellAndNeverTheModuleTail) {
    // SHELL_JS stands twice in the template, and the count of 2 below shows that each occurrence
    // is replaced, not just the first.
    const std::string page = inline_shell(
        "<style>/*@@SHELL_CSS*/</style><script>/*@@REPLY_MESSAGE*/\n/*@@SHELL_JS*/\n/*@@SHELL_JS*/</script>");
    EXPECT_EQ(count(page, "var CorvaneReply"), 1U);
    EXPECT_EQ(count(page, "var CorvaneShell"), 2U);
    EXPECT_EQ(count(page, "html.js .nojs"), 1U);
    EXPECT_EQ(page.find("ES_MODULE_EXPORT"), std::string::npos);
    // An export statement is a syntax error in a classic script and would stop the whole block
    // from running.
    EXPECT_EQ(page.find("export {"), std::string::npos);
    EXPECT_EQ(page.find("export default"), std::string::npos);
    EXPECT_EQ(page.find("/*@@"), std::string::npos);
    EXPECT_EQ(inline_shell("no placeholders"), "no placeholders");
}

TEST(OfflineViewer, LooksWordsUpWithTheEnglishFallback) {
    EXPECT_EQ(fallback_word(LanguagePreference::De, "albumHeading"), "Albumantwort");
    EXPECT_EQ(fallback_word(LanguagePreference::Tr, "selectionHeading"), "seçimi");
    EXPECT_EQ(fallback_word(LanguagePreference::Ru, "no-such-key"), "");
    // Every language carries the same keys, and the examples keep the marks the reader takes.
    for (auto lang : {LanguagePreference::Tr, LanguagePreference::Es, LanguagePreference::Ru, LanguagePreference::De,
                      LanguagePreference::Fr}) {
        for (const char* key : {"noteTitle", "noScriptTitle", "manualHow", "locked", "spread", "cover", "section"}) {
            EXPECT_FALSE(fallback_word(lang, key).empty()) << key;
        }
        const std::string example = fallback_word(lang, "manualExample");
        // Searching backwards from position 0 can match only at the start, so this asks whether
        // the example begins with the mark.
        EXPECT_EQ(example.rfind("+ 1-12 ", 0), 0U) << example;
        EXPECT_NE(example.find("\n13: "), std::string::npos);
        EXPECT_NE(example.find("\n= "), std::string::npos);
    }
}

TEST(OfflineViewer, NoScriptViewWithAndWithoutLock) {
    NoScriptSection section{LanguagePreference::En,          "album reply", "<Anna> & \"Tom\"", "A1-7K3FQ2",
                            std::string("Hello <b>\nthere"), false};
    const std::vector<NoScriptPage> pages{{0, "Cover", "data:image/webp;base64,AAA\"x"}, {1, "Spread 1", "data:x"}};
    const std::string open = no_script_section(section, pages);
    EXPECT_NE(open.find("<pre class=\"nojs-line\" data-testid=\"offline-no-script-label\">Corvane album reply \u00b7 "
                        "&lt;Anna&gt; &amp; &quot;Tom&quot; \u00b7 A1-7K3FQ2</pre>"),
              std::string::npos);
    EXPECT_NE(open.find("<p class=\"nojs-note-text\">Hello &lt;b&gt;\nthere</p>"), std::string::npos);
    // The quote inside the address is escaped as well; left as it is, it would end the src
    // attribute early.
    EXPECT_NE(open.find("<img id=\"pg-0\" loading=\"lazy\" decoding=\"async\" alt=\"Cover\" "
                        "src=\"data:image/webp;base64,AAA&quot;x\"><figcaption>Cover</figcaption>"),
              std::string::npos);
    EXPECT_EQ(open.find("nojs-lock"), std::string::npos);

    section.locked = true;
    const std::string locked = no_script_section(section, pages);
    EXPECT_NE(locked.find("<p class=\"nojs-lock\">"), std::string::npos);
    // The lock hides the note and the copy line although section still holds both; the pictures
    // stay. The shorter class name also matches nojs-note-text.
    EXPECT_EQ(locked.find("nojs-note"), std::string::npos);
    EXPECT_EQ(locked.find("nojs-line"), std::string::npos);
    EXPECT_NE(locked.find("id=\"pg-1\""), std::string::npos);

    // Without a title the line is the scripted header's: product and label only.
    section = {LanguagePreference::En, "album reply", "", "A1-7K3FQ2", std::nullopt, false};
    EXPECT_NE(no_script_section(section, {}).find(">Corvane album reply \u00b7 A1-7K3FQ2</pre>"), std::string::npos);

    // A title with line breaks stays on the one copy line, folded as the script folds it.
    section.title = "Anna & Tom\r\nSommer\u20282024\n";
    // CR LF folds to one slash, and the final line break leaves a slash of its own before the dot.
    EXPECT_NE(no_script_section(section, {})
                  .find(">Corvane album reply \u00b7 Anna &amp; Tom / Sommer / 2024 / \u00b7 A1-7K3FQ2</pre>"),
              std::string::npos);
}

// The cases of the reply script's own cleaning, which the copy lines must agree with.
TEST(OfflineViewer, CleansALineAsTheReplyScriptDoes) {
    struct Case {
        std::string text;
        // Upper limit in UTF-16 units, applied after trimming; empty means no limit. An emoji
        // takes two units and is not split: with 2, a plus the emoji is cut to a, with 3 both
        // stay. The cut is not trimmed again, so ab cd with 3 keeps its trailing space.
        std::optional<std::size_t> max;
        std::string line;
    };
    const std::vector<Case> cases{
        {"a\r\nb\rc\nd\u2028e\u2029f\u0085g", {}, "a / b / c / d / e / f / g"},
        {"\n lead and trail \n", {}, "/ lead and trail /"},
        {"A\u200Bn\u00ADn\u202Ea\u2066 \u00A0\t\u3000 b\x01\x7F\u009F", {}, "Anna b"},
        {"  many    spaces  ", {}, "many spaces"},
        {"e\u0301t\u00e9", {}, "\u00e9t\u00e9"},
        {"abcdef", std::size_t{3}, "abc"},
        {"ab cd", std::size_t{3}, "ab "},
        {"a\U0001F600b", std::size_t{2}, "a"},
        {"a\U0001F600b", std::size_t{3}, "a\U0001F600"},
        {"", {}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(clean_line(c.text, c.max), c.line) << c.text;
    EXPECT_EQ(reply_header_line(" album\nreply ", "Ann\na", "A1-7K3FQ2"),
              "Corvane album / reply \u00b7 Ann / a \u00b7 A1-7K3FQ2");
    EXPECT_EQ(reply_header_line("album reply", std::string(100, 'x'), "A1-7K3FQ2"),
              "Corvane album reply \u00b7 " + std::string(80, 'x') + " \u00b7 A1-7K3FQ2");
}

TEST(OfflineViewer, MintsStableCodesOfTheAlphabet) {
    EXPECT_EQ(mint_code("abc", 0), "RBN7ZH");
    std::set<std::string> codes;
    for (std::uint32_t attempt = 0; attempt < 200; ++attempt) {
        const std::string code = mint_code("3f2a9c0d11e4b7a8", attempt);
        ASSERT_EQ(code.size(), 6U);
        EXPECT_EQ(code.find_first_not_of(kCodeAlphabet), std::string::npos) << code;
        codes.insert(code);
    }
    EXPECT_EQ(codes.size(), 200U);
    EXPECT_EQ(mint_code("3f2a9c0d11e4b7a8", 7), mint_code("3f2a9c0d11e4b7a8", 7));
}

TEST(OfflineViewer, Cyrb53MatchesThePagesOverUtf16Units) {
    // Values computed by the shell script in a browser engine.
    EXPECT_EQ(proof_package::cyrb53_hex(""), "bdcb81aee8d83");
    EXPECT_EQ(proof_package::cyrb53_hex("abc"), "11f9f91ac18c8d");
    EXPECT_EQ(proof_package::cyrb53_hex("0a1b2c3d:0427"), "1a9c8ecb447e11");
    // Four units are hashed, one each for é and x and two for the emoji, where UTF-8 would give
    // seven bytes. The 13 digits, where 53 bits can need 14, show that leading zeros are not
    // written.
    EXPECT_EQ(proof_package::cyrb53_hex("\u00e9\U0001F600x"), "afabd67a77f3f");
    EXPECT_LT(proof_package::cyrb53("anything"), 1ULL << 53);
}

}  // namespace
}  // namespace folio_harbor::export_engine::offline_viewer
