// The account's pure rules: error codes and texts of failed answers, the rate-limit brake,
// Retry-After, PKCE, names, notices, legal addresses and terms entries.

#include <gtest/gtest.h>

#include "commands/service_errors.hpp"

#include "account/client.hpp"
#include "account/flows.hpp"
#include "account/kvkk.hpp"
#include "account/pkce.hpp"
#include "account/runtime.hpp"
#include "account/store.hpp"
#include "json/parse.hpp"
#include "json/write.hpp"
#include "platform/keychain/memory_keychain.hpp"

using folio_harbor::commands::reply_text;

namespace folio_harbor::account {
namespace {

// Stands in for a received answer without any network. A body that does not parse leaves a.body at
// its default, so "" is how the cases below express an answer with no JSON.
client::Answer answer(std::uint16_t status, std::string_view body, std::optional<std::uint64_t> retry = {}) {
    client::Answer a;
    a.status = status;
    if (auto parsed = json::parse(body)) a.body = *parsed;
    a.retry_after = retry;
    return a;
}

TEST(AnswerRules, ErrorTextsAndCodes) {
    struct Case {
        std::uint16_t status;
        std::string body, text;
    };
    // One letter over the limit: the cases below accept a code of 40 letters and drop this one of
    // 41.
    const std::string long_code(41, 'a');
    // The service's own code reaches the reply only when it has an acceptable form. "forbidden"
    // gives account.server.forbidden, while "Bad" (upper case), "bad1" (a digit) and the 41-letter
    // code fall back to account.server.http. The last body is valid JSON but an array, so it has
    // no error field to read. A 401 without a code means the session has ended, whereas
    // reauth_required only asks for a new sign-in.
    const Case cases[] = {
        {401, R"({"error":"reauth_required"})", "account.reauth_required: sign in again"},
        {401, "", "account.signed_out: the session ended"},
        {403, R"({"error":"account_suspended"})", "account.suspended: the account is suspended"},
        {403, R"({"error":"forbidden"})", "account.server.forbidden: HTTP 403"},
        {500, R"({"error":"Bad"})", "account.server.http: HTTP 500"},
        {500, R"({"error":"bad1"})", "account.server.http: HTTP 500"},
        {500, R"({"error":")" + long_code + R"("})", "account.server.http: HTTP 500"},
        {500, R"({"error":")" + std::string(40, 'a') + R"("})",
         "account.server." + std::string(40, 'a') + ": HTTP 500"},
        {503, R"(["error"])", "account.server.http: HTTP 503"},
    };
    for (const auto& c : cases) EXPECT_EQ(reply_text(answer(c.status, c.body).error()), c.text) << c.body;
}

TEST(AnswerRules, BrakeWaitsOnlyForShortRateLimits) {
    // With no Retry-After the brake falls back to ten seconds.
    EXPECT_EQ(answer(429, "").brake_wait(), 10u);
    EXPECT_EQ(answer(429, R"({"error":"rate_limited"})", 60).brake_wait(), 60u);
    // Zero is a real wait of no length and must stay distinct from nullopt, which means that the
    // brake does not wait at all.
    EXPECT_EQ(answer(429, "", 0).brake_wait(), 0u);
    // 60 seconds is the longest wait taken, so 61 already gives none.
    EXPECT_EQ(answer(429, "", 61).brake_wait(), std::nullopt);
    // A 429 that carries another code than rate_limited is not waited for, even though the same
    // status with an empty body is.
    EXPECT_EQ(answer(429, R"({"error":"quota"})").brake_wait(), std::nullopt);
    // The status decides first: a short Retry-After on a 503 does not start a wait.
    EXPECT_EQ(answer(503, "", 1).brake_wait(), std::nullopt);
}

TEST(AnswerRules, RetryAfterIsWholeSeconds) {
    EXPECT_EQ(client::retry_after(" 12 "), 12u);
    EXPECT_EQ(client::retry_after("+3"), 3u);
    EXPECT_EQ(client::retry_after("\t7"), 7u);
    // Each of these must give no value instead of a partial number: a lone sign, a fraction that
    // could be read as 1, the date form of the header, a number too large for 64 bits, and a digit
    // followed by a control character that does not count as white space.
    for (const char* bad :
         {"", " ", "+", "-1", "1.5", "Wed, 21 Oct 2026 07:28:00 GMT", "99999999999999999999999", "5\x01"})
        EXPECT_EQ(client::retry_after(bad), std::nullopt) << bad;
}

TEST(Pkce, VerifierAndChallengeAreUnpaddedBase64Url) {
    // As `openssl dgst -sha256 -binary | base64` gives it, with the URL-safe alphabet.
    EXPECT_EQ(pkce::challenge("dBjftJeZ4CVP-mJ92K9lhcVt5mf2rpLvE0NXoX-iuUk"),
              "FVycx1QRBnsbNu055RBAYrLq3gUUpACdemONckC2xXg");
    // The last two bytes are chosen to reach the two characters in which the URL-safe alphabet
    // differs. 0xfb 0xff splits into the six-bit groups 62, 63 and 60 (the last filled up with two
    // zero bits), which encode as "-", "_" and "8".
    const std::uint8_t bytes[] = {'f', 'o', 'o', 0xfb, 0xff};
    // One byte yields two characters; ordinary Base64 would add "==" here.
    EXPECT_EQ(pkce::base64url(std::span(bytes, 1)), "Zg");
    EXPECT_EQ(pkce::base64url(std::span(bytes, 3)), "Zm9v");
    EXPECT_EQ(pkce::base64url(std::span(bytes + 3, 2)), "-_8");
    const auto a = pkce::verifier().value();
    const auto b = pkce::verifier().value();
    // 43 characters is the unpadded length of 32 bytes: 256 bits in groups of six need 42 full
    // groups and one partial one.
    EXPECT_EQ(a.size(), 43u);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
              std::string::npos);
}

TEST(Names, CleanedToOneLineOfEightyCharacters) {
    const std::string refused = "account.bad_name: one line of at most 80 characters";
    // Each é takes two bytes in UTF-8, so this name has 80 characters in 160 bytes. It must pass,
    // which shows that the limit counts characters and not bytes.
    std::string accented;
    for (int i = 0; i < 80; ++i) accented += "é";
    struct Case {
        std::string in;
        std::optional<std::string> cleaned;  // none: cleared
        // Needed beside the cleaned value, because a refused name and a cleared one both leave
        // that empty.
        bool ok;
    };
    // White space is trimmed at both ends before the one-line rule applies, and this includes
    // U+2028 and U+3000. Inside the name a tab, a newline, U+2028 or U+0085 is refused, but a
    // no-break space stays as it is. A name that is blank after trimming is valid and asks for the
    // name to be cleared.
    const Case cases[] = {
        {" \t ", std::nullopt, true},     {"  Ada Lovelace \n", "Ada Lovelace", true},
        {accented, accented, true},       {accented + "e", {}, false},
        {"Ada\tLovelace", {}, false},     {"Ada\nLovelace", {}, false},
        {"Ada\u2028Lovelace", {}, false}, {"\u2028Ada\u00A0Lovelace\u3000", "Ada\u00A0Lovelace", true},
        {"Ada\u0085B", {}, false},
    };
    for (const auto& c : cases) {
        auto got = flows::clean_name(c.in);
        // Stops the test on a mismatch, since the lines below read either the error or the value
        // and need to know which is there.
        ASSERT_EQ(got.has_value(), c.ok) << c.in;
        if (!c.ok) {
            EXPECT_EQ(reply_text(got.error()), refused);
            continue;
        }
        if (c.cleaned)
            EXPECT_EQ(std::get<std::string>(*got), *c.cleaned);
        else
            EXPECT_TRUE(std::holds_alternative<flows::ClearName>(*got));
    }
}

TEST(Notices, CleanedByKind) {
    using kvkk::Notice;
    const std::string line = "account.bad_notice: one line of at most 500 characters";
    const std::string https = "account.bad_notice: an https address";
    const std::string address500 = "https://studio.example/" + std::string(500 - 23, 'a');
    struct Case {
        Notice in;
        std::optional<std::string> out;  // the cleaned value; none: no notice
        // An empty text marks a case that must be accepted.
        std::string error;
    };
    // The two kinds are cleaned differently. An address is trimmed, while a text keeps its outer
    // spaces and counts as no notice only when it is entirely blank. The text's length is taken
    // untrimmed: 7,999 letters and two newlines make 8,001 and are refused. A space inside an
    // address is reported by the one-line rule, not by the https rule.
    const Case cases[] = {
        {{Notice::Kind::Url, "  https://studio.example/privacy \n"}, "https://studio.example/privacy", ""},
        {{Notice::Kind::Url, "http://studio.example/privacy"}, {}, https},
        {{Notice::Kind::Url, "https://user:pw@studio.example/"}, {}, https},
        {{Notice::Kind::Url, "studio.example/privacy"}, {}, https},
        {{Notice::Kind::Url, "https://studio.example/a b"}, {}, line},
        {{Notice::Kind::Url, address500}, address500, ""},
        {{Notice::Kind::Url, address500 + "a"}, {}, line},
        {{Notice::Kind::Url, "   "}, std::nullopt, ""},
        {{Notice::Kind::Text, std::string(8000, 'x')}, std::string(8000, 'x'), ""},
        {{Notice::Kind::Text, std::string(7999, 'x') + "\n\n"}, {}, "account.bad_notice: at most 8,000 characters"},
        {{Notice::Kind::Text, " \n\t\n"}, std::nullopt, ""},
        {{Notice::Kind::Text, "  kept as typed  "}, "  kept as typed  ", ""},
    };
    for (const auto& c : cases) {
        auto got = kvkk::clean_notice(c.in);
        if (!c.error.empty()) {
            ASSERT_FALSE(got.has_value()) << c.in.value;
            EXPECT_EQ(reply_text(got.error()), c.error);
            continue;
        }
        // The streamed message is evaluated only when the assertion fails, so error() is not
        // called on a result that holds a value.
        ASSERT_TRUE(got.has_value()) << c.in.value << ": " << reply_text(got.error());
        EXPECT_EQ(got->has_value(), c.out.has_value());
        // The expectation above does not stop the test, so both sides are checked again before
        // they are dereferenced.
        if (c.out && *got) EXPECT_EQ((*got)->value, *c.out);
    }
    // Both keys read as the address; neither is refused.
    const auto both = json::parse(R"({"text":"t","url":"https://a.example/"})").value();
    EXPECT_EQ(kvkk::read_notice(&both).value()->kind, Notice::Kind::Url);
    const auto neither = json::parse(R"({"link":"x"})").value();
    EXPECT_FALSE(kvkk::read_notice(&neither).has_value());
}

TEST(LegalPages, OnlyTheServicesOwnLegalPath) {
    const std::string base = "https://galleries.corvane.app";
    EXPECT_EQ(kvkk::legal_url(base, "/yasal/").value(), "https://galleries.corvane.app/yasal/");
    EXPECT_EQ(kvkk::legal_url(base, " /yasal/v0.9/en/musteri-metinleri ").value(),
              "https://galleries.corvane.app/yasal/v0.9/en/musteri-metinleri");
    // A full address is accepted too, provided that its origin equals the base.
    EXPECT_EQ(kvkk::legal_url(base, "https://galleries.corvane.app/yasal/v1/kullanim-kosullari").value(),
              "https://galleries.corvane.app/yasal/v1/kullanim-kosullari");
    // Besides foreign hosts, this covers the near misses: no slash after yasal, another port or
    // scheme, user information, a query, a fragment, and an address starting with "//". Two dots
    // are refused even inside a segment, as in "a..b", and also when percent-encoded.
    for (const char* refused :
         {"/yasal", "/other/", "https://evil.example/yasal/", "https://galleries.corvane.app:444/yasal/",
          "http://galleries.corvane.app/yasal/", "/yasal/../admin", "/yasal/a..b", "/yasal/%2E%2E/x", "/yasal/?a=1",
          "/yasal/#top", "https://u:p@galleries.corvane.app/yasal/", "//evil.example/yasal/"})
        EXPECT_EQ(reply_text(kvkk::legal_url(base, refused).error()), "account.bad_request: legal page") << refused;
    // The loopback stand-in keeps its port.
    EXPECT_EQ(kvkk::legal_url("http://127.0.0.1:4567", "/yasal/").value(), "http://127.0.0.1:4567/yasal/");
}

TEST(Terms, EntriesCheckedBeforeAnythingIsSent) {
    const std::string sha(64, 'a');
    EXPECT_TRUE(kvkk::check_acceptances({{"kullanim-kosullari", "1.0", sha}}).has_value());
    // An empty list is refused as well. In the other entries one field breaks its form: a digest
    // in upper case or of 63 characters, a document name with a capital or a digit, a version with
    // a letter or without content. In the last list the first entry is good, so one bad entry is
    // enough to refuse the whole list.
    const std::vector<std::vector<kvkk::Acceptance>> refused = {
        {},
        {{"kullanim-kosullari", "1.0", std::string(64, 'A')}},
        {{"Kullanim", "1.0", sha}},
        {{"doc2", "1.0", sha}},
        {{"doc", "1.0a", sha}},
        {{"doc", "", sha}},
        {{"doc", "1.0", sha.substr(1)}},
        {{"doc", "1.0", sha}, {std::string(65, 'a'), "1", sha}},
    };
    for (const auto& list : refused)
        EXPECT_EQ(reply_text(kvkk::check_acceptances(list).error()), "account.bad_request: terms");
}

TEST(AccountRecord, ReadAndWrittenBack) {
    auto read = [](std::string_view text) { return flows::read_account_info(json::parse(text).value()); };
    // Unknown fields are dropped. Absent fields come back as null and absent terms as an empty
    // list, but an absent notice leaves no key at all.
    auto minimal = read(R"({"id":"a1","status":"active","extra":1})").value();
    EXPECT_EQ(json::write_compact(minimal.reply),
              R"({"id":"a1","name":null,"email":null,"status":"active","usage":null,"termsRequired":[]})");
    // A notice sent as null keeps its key, so "no notice" and "not mentioned" stay distinguishable
    // in the reply.
    auto with_null_notice = read(R"({"id":"a1","status":"active","notice":null,"name":"Ada"})").value();
    EXPECT_EQ(
        json::write_compact(with_null_notice.reply),
        R"({"id":"a1","name":"Ada","email":null,"status":"active","usage":null,"notice":null,"termsRequired":[]})");
    EXPECT_EQ(with_null_notice.name, "Ada");
    // The input has its keys in another order than the expected output: the reply is rebuilt field
    // by field, not copied through.
    auto terms =
        read(
            R"({"id":"a","status":"s","termsRequired":[{"version":"1","doc":"d","files":[{"sha256":"x","lang":"en","url":"/yasal/"}]}]})")
            .value();
    EXPECT_EQ(json::write_compact(*terms.reply.find("termsRequired")),
              R"([{"doc":"d","version":"1","files":[{"lang":"en","url":"/yasal/","sha256":"x"}]}])");
    // A null termsRequired is refused although a missing one is accepted, and a name may be null
    // or absent but not a number.
    for (const char* bad :
         {R"({"status":"active"})", R"({"id":"a"})", R"({"id":"a","status":"s","termsRequired":null})",
          R"({"id":"a","status":"s","notice":{"x":1}})", R"({"id":"a","status":"s","name":3})", "[]"})
        EXPECT_EQ(reply_text(read(bad).error()), "account.protocol: answer") << bad;
}

}  // namespace
}  // namespace folio_harbor::account

namespace folio_harbor::account {
namespace {

TEST(FailedAnswers, EndTheSessionOnlyWhenTheServiceSaysSo) {
    const std::string token = "abcdefghijklmnopqrstuvwxyz234567abcdefghijklmnopqrst";
    auto keychain = std::make_shared<platform::keychain::MemoryKeychain>();
    const flows::Ctx ctx{client::Client("http://127.0.0.1:9"), keychain};
    // Puts both halves of a session in place: the stored token and the facts held in memory. A
    // failed ASSERT in here leaves only the lambda, not the test.
    auto signed_in = [&] {
        ASSERT_TRUE(store::set_session(*keychain, token).has_value());
        ctx.state->run.reset();
        ctx.state->run.facts.name = "Ada";
    };

    signed_in();
    EXPECT_EQ(reply_text(ctx.failed(answer(401, R"({"error":"reauth_required"})"))),
              "account.reauth_required: sign in again");
    // Being asked to sign in again must not discard the stored token.
    EXPECT_EQ(store::read(*keychain).session_token, token);

    EXPECT_EQ(reply_text(ctx.failed(answer(403, R"({"error":"account_suspended"})"))),
              "account.suspended: the account is suspended");
    EXPECT_EQ(store::read(*keychain).session_token, token);
    // Suspension keeps the session active and is remembered as a notice, which status then
    // reports.
    EXPECT_EQ(json::write_compact(flows::status(*keychain, ctx.state->run)),
              R"({"state":"active","accountName":"Ada","notice":"account_suspended"})");

    // Runs after the suspension on purpose: the notice is still set, so the null in the final
    // status shows that ending the session clears it together with the name and the token.
    EXPECT_EQ(reply_text(ctx.failed(answer(401, ""))), "account.signed_out: the session ended");
    EXPECT_EQ(store::read(*keychain).session_token, std::nullopt);
    EXPECT_EQ(ctx.state->run.snapshot().name, std::nullopt);
    EXPECT_EQ(json::write_compact(flows::status(*keychain, ctx.state->run)),
              R"({"state":"signed_out","accountName":null,"notice":null})");
}

TEST(FailedAnswers, AnUnreachableServiceIsANetworkError) {
    // Relies on nothing listening on this loopback port, so that the connection fails at once
    // without leaving the machine.
    const flows::Ctx ctx{client::Client("http://127.0.0.1:9"), std::make_shared<platform::keychain::MemoryKeychain>()};
    auto sent = ctx.call("GET", "/healthz", std::nullopt, std::nullopt);
    ASSERT_FALSE(sent.has_value());
    // rfind with position 0 tests for a prefix. The rest of the text depends on the cause of the
    // failure and is not pinned down.
    EXPECT_EQ(reply_text(sent.error()).rfind("account.network: ", 0), 0u) << reply_text(sent.error());
    EXPECT_EQ(reply_text(kvkk::server_check(ctx).error()).rfind("account.network: ", 0), 0u);
}

}  // namespace
}  // namespace folio_harbor::account
