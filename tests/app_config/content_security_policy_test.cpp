/*
 * Checks how secure_page turns a page and a base policy into the text and the policy that are
 * served together. Each nonce placeholder in the page is replaced by a fresh nonce, the same
 * number is added to the script or style directive, and script digests follow the nonces.
 * CountingNonces makes the numbers predictable, BrokenNonces covers the failure path, and
 * SystemNonceSource is tested directly for repeats.
 */
#include "app_config/content_security_policy.hpp"

#include <gtest/gtest.h>

#include <vector>

#include <fmt/format.h>

#include "app_config/test_nonces.hpp"

namespace folio_harbor::config {
namespace {

using testing::BrokenNonces;
using testing::CountingNonces;

TEST(SecurePage, RewritesTheScriptAndStyleDirectivesAsThePageNeeds) {
    const std::string_view S = kScriptNoncePlaceholder;
    const std::string_view T = kStyleNoncePlaceholder;
    // Digests are passed with their single quotes, ready to be placed in the directive as they
    // stand.
    const std::vector<std::string_view> two_digests = {"'sha256-AAAA'", "'sha256-BBBB'"};
    struct Case {
        const char* what;
        std::string base;
        std::string page;
        std::vector<std::string_view> digests;
        std::string policy;
        std::string text;
    };
    // Expected nonces count up from 7. Script placeholders are filled before style ones wherever
    // they stand in the page: in the mixed case the style tag comes first in the text but gets 8,
    // while the script gets 7. A directive that the base lacks is added at the end.
    const std::vector<Case> cases = {
        {"nothing to admit leaves the policy text as it is",
         std::string(kContentSecurityPolicy),
         "<p>plain</p>",
         {},
         std::string(kContentSecurityPolicy),
         "<p>plain</p>"},
        {"digests create a script directive led by 'self'", "default-src 'self'", "<p></p>", two_digests,
         "default-src 'self'; script-src 'self' 'sha256-AAAA' 'sha256-BBBB'", "<p></p>"},
        {"every placeholder gets a nonce of its own, nonces before digests", "script-src 'self'",
         fmt::format("<script nonce=\"{0}\">a()</script><script nonce=\"{0}\">b()</script>", S), two_digests,
         "script-src 'self' 'nonce-7' 'nonce-8' 'sha256-AAAA' 'sha256-BBBB'",
         "<script nonce=\"7\">a()</script><script nonce=\"8\">b()</script>"},
        {"'self' is put first when the directive lacks it, never twice",
         "style-src 'unsafe-inline'; script-src blob:",
         fmt::format("<style nonce=\"{}\"></style>", T),
         {},
         "style-src 'self' 'unsafe-inline' 'nonce-7'; script-src blob:",
         "<style nonce=\"7\"></style>"},
        {"script and style placeholders in one page",
         "default-src 'self'; style-src 'self' 'unsafe-inline'",
         fmt::format("<style nonce=\"{}\"></style><script nonce=\"{}\"></script>", T, S),
         {},
         "default-src 'self'; style-src 'self' 'unsafe-inline' 'nonce-8'; script-src 'self' 'nonce-7'",
         "<style nonce=\"8\"></style><script nonce=\"7\"></script>"},
        {"extra blanks and empty directives are normalised",
         "  default-src   'self' ;; img-src data:  ",
         "",
         {},
         "default-src 'self'; img-src data:",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new source for each case restarts the count, so cases can be added or reordered
        // without changing the expected numbers.
        CountingNonces nonces(7);
        auto secured = secure_page(c.page, c.digests, nonces, c.base);
        ASSERT_TRUE(secured.has_value());
        EXPECT_EQ(secured->policy, c.policy);
        EXPECT_EQ(secured->text, c.text);
    }
}

TEST(SecurePage, FailsWhenNoNonceCanBeMadeButNeedsNoneWithoutPlaceholders) {
    BrokenNonces broken;
    auto needs_nonce = secure_page(fmt::format("<style nonce=\"{}\">", kStyleNoncePlaceholder), {}, broken);
    ASSERT_FALSE(needs_nonce.has_value());
    EXPECT_EQ(needs_nonce.error(), "entropy source unavailable: test");

    const std::vector<std::string_view> digest = {"'sha256-AAAA'"};
    // Passing the same broken source shows that no nonce is drawn unless a placeholder asks for
    // one. The base argument is left out, so the policy starts from kContentSecurityPolicy.
    auto no_placeholder = secure_page("<p></p>", digest, broken);
    ASSERT_TRUE(no_placeholder.has_value());
    EXPECT_EQ(no_placeholder->policy, std::string(kContentSecurityPolicy) + "; script-src 'self' 'sha256-AAAA'");
}

TEST(SystemNonceSource, GivesDifferentNoncesEachTime) {
    SystemNonceSource source;
    std::vector<std::uint64_t> seen;
    for (int i = 0; i < 16; ++i) {
        auto nonce = source.next_nonce();
        ASSERT_TRUE(nonce.has_value());
        // Each nonce is compared with all earlier ones, so a repeat is caught even when the two
        // are not adjacent.
        for (std::uint64_t earlier : seen) EXPECT_NE(*nonce, earlier);
        seen.push_back(*nonce);
    }
}

}  // namespace
}  // namespace folio_harbor::config
