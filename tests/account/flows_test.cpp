// The account flows against the fake account service, with an in-memory keychain and a
// stand-in browser that follows the start address back to the loopback listener.

#include "account/flows.hpp"

#include <cstdlib>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "commands/service_errors.hpp"

#include "account/commands.hpp"
#include "account/kvkk.hpp"
#include "account/runtime.hpp"
#include "account/store.hpp"
#include "json/parse.hpp"
#include "json/write.hpp"
#include "platform/keychain/memory_keychain.hpp"
#include "support/fake_service/fake_service_process.hpp"

using folio_harbor::commands::reply_text;

namespace folio_harbor::account::flows {
namespace {

using namespace std::chrono_literals;

// Each test gets its own fake service, keychain and run state. The order of the members matters:
// ctx is built from fake.base() and keychain, so both are declared before it.
struct Flows : ::testing::Test {
    test_support::FakeService fake;
    std::shared_ptr<platform::keychain::MemoryKeychain> keychain =
        std::make_shared<platform::keychain::MemoryKeychain>();
    std::vector<std::chrono::seconds> slept;
    // The sleep function only records the wait it is asked for, so the rate limit test can check
    // the seconds without spending them.
    Ctx ctx{client::Client(fake.base()), keychain, [this](std::chrono::seconds s) { slept.push_back(s); }};
    std::atomic<bool> cancel{false};
    int browsers = 0;

    // The browser: follows the start address to the callback, as a signed-in user would.
    Opener browser() {
        return [this](std::string_view address) -> std::expected<void, AccountError> {
            ++browsers;
            // The request runs on its own thread so that the opener returns and the sign-in can go
            // on to serve its listener, which curl needs for an answer. The address is copied into
            // the thread because the view may not outlive the call.
            std::thread([a = std::string(address)] {
                const std::string command = "curl -s -L -o /dev/null '" + a + "'";
                (void)std::system(command.c_str());
            }).detach();
            return {};
        };
    }
    std::expected<AccountRef, AccountError> sign_in() { return flows::sign_in(ctx, browser(), cancel); }

    // A failed request or unreadable JSON makes value() throw, which fails the test on the spot.
    json::Value fake_get(const std::string& path) {
        auto raw = ctx.client.perform("GET", fake.base() + path, std::nullopt, std::nullopt, 5s).value();
        return json::parse(raw.body).value();
    }
    // A failed ASSERT here leaves only this helper; the calling test records the failure and goes
    // on.
    void settings(const std::string& body) {
        ASSERT_EQ(ctx.client.perform("POST", fake.base() + "/__fake/account/settings", body, std::nullopt, 5s)->status,
                  200);
    }
    // Counts the entries in the service's own request log whose method and path both match
    // exactly. The log also holds requests made earlier in the test, so some tests take a count
    // before and compare afterwards.
    std::size_t requests(std::string_view method, std::string_view path) {
        std::size_t n = 0;
        const json::Value log = fake_get("/__fake/account/requests");
        for (const auto& e : *log.as_array())
            if (e["method"].as_str() == method && e["path"].as_str() == path) ++n;
        return n;
    }
    // An empty string stands for no stored session.
    std::string stored_token() { return store::read(*keychain).session_token.value_or(""); }
};

TEST_F(Flows, BrowserSignInStoresTheSessionAndReportsTheAccount) {
    // An old device item and a suspension notice are planted first, so that the checks below show
    // sign-in removing the one and clearing the other.
    ASSERT_TRUE(keychain->set(kDeviceItem, "old").has_value());
    ctx.state->run.facts.notice = "account_suspended";
    auto ref = sign_in();
    ASSERT_TRUE(ref.has_value()) << reply_text(ref.error());
    EXPECT_EQ(json::write_compact(to_json(*ref)), R"({"id":"acct_1","name":"Ada Lovelace","email":"ada@example.com"})");
    EXPECT_TRUE(is_session_token(stored_token()));
    EXPECT_EQ(store::read(*keychain).account_id, "acct_1");
    EXPECT_EQ(keychain->get(kDeviceItem).value(), std::nullopt);
    // The name is known here because the same run state saw the sign-in; it is not read back from
    // the keychain.
    EXPECT_EQ(json::write_compact(status(*keychain, ctx.state->run)),
              R"({"state":"active","accountName":"Ada Lovelace","notice":null})");
}

// Takes sign-in through failures at different stages: a refusal by the service, a refused code
// exchange, a malformed token, a cancelled wait and a browser that does not start. The stored
// token must still be empty after them.
TEST_F(Flows, SignInFailuresLeaveTheKeychainAlone) {
    settings(R"({"refusal":"beta_full"})");
    EXPECT_EQ(reply_text(sign_in().error()), "account.beta_full: the server takes no new account now");
    // The earlier refusal is emptied here, or it would end the sign-in before the code exchange is
    // reached.
    settings(R"({"refusal":"","refuseExchange":true})");
    EXPECT_EQ(reply_text(sign_in().error()), "account.sign_in_failed: the sign-in code was refused");
    settings(R"({"refuseExchange":false})");
    settings(R"({"refusal":"","badToken":true})");
    EXPECT_EQ(reply_text(sign_in().error()), "account.protocol: session token");
    EXPECT_EQ(stored_token(), "");

    // A browser that never comes back is stopped by the cancel flag.
    auto idle = [](std::string_view) -> std::expected<void, AccountError> { return {}; };
    // sign_in blocks until the browser returns, so it runs on another thread while this one sets
    // the flag.
    auto waiting = std::async(std::launch::async, [&] { return flows::sign_in(ctx, idle, cancel); });
    // Gives the sign-in time to reach its wait, so that the flag interrupts a wait in progress.
    std::this_thread::sleep_for(200ms);
    cancel = true;
    ASSERT_EQ(waiting.wait_for(2s), std::future_status::ready);
    EXPECT_EQ(reply_text(waiting.get().error()), "account.cancelled: stopped");
    // The next sign-in uses the same flag and must fail because of its opener, not because of a
    // leftover cancel.
    cancel = false;
    auto broken = [](std::string_view) -> std::expected<void, AccountError> {
        return std::unexpected(AccountError{AccountError::Kind::Browser, "could not start xdg-open"});
    };
    EXPECT_EQ(reply_text(flows::sign_in(ctx, broken, cancel).error()), "account.browser: could not start xdg-open");
    EXPECT_EQ(stored_token(), "");
}

TEST_F(Flows, RateLimitsAreWaitedOutTwiceThenReturned) {
    ASSERT_TRUE(sign_in().has_value());
    // Three throttled answers in a row: the first and second are each followed by a wait and
    // another try, the third is handed back as 429. That gives two recorded waits for three
    // requests.
    settings(R"({"throttle":3})");
    auto answer = ctx.call("GET", "/v1/account", std::nullopt, stored_token()).value();
    EXPECT_EQ(answer.status, 429);
    EXPECT_EQ(slept, (std::vector<std::chrono::seconds>{10s, 10s}));
    EXPECT_EQ(reply_text(ctx.failed(answer)), "account.server.http: HTTP 429");
    slept.clear();
    settings(R"({"throttle":1,"retryAfter":"0"})");
    EXPECT_EQ(ctx.call("GET", "/v1/account", std::nullopt, stored_token())->status, 200);
    // A Retry-After of 0 still goes through the sleep function, with zero seconds, and the second
    // try succeeds.
    EXPECT_EQ(slept, (std::vector<std::chrono::seconds>{0s}));
    slept.clear();
    // A wait of 61 seconds is too long to sit out: the 429 comes back after the first try and
    // nothing is recorded.
    settings(R"({"throttle":1,"retryAfter":"61"})");
    EXPECT_EQ(ctx.call("GET", "/v1/account", std::nullopt, stored_token())->status, 429);
    EXPECT_TRUE(slept.empty());
}

TEST_F(Flows, RefreshRenewsOnceForOverlappingCallersAndEndsOnUnauthorized) {
    ASSERT_TRUE(sign_in().has_value());
    const std::string before = stored_token();
    ctx.state->run.facts.notice = "account_suspended";
    // The first refresh is slow at the service, so the second one waits behind it.
    settings(R"({"refreshDelayMs":400})");
    // Both calls overlap on one ctx. The one that waits must notice that the token has been
    // renewed meanwhile and return success without a request of its own, hence the count of 1
    // below.
    auto a = std::async(std::launch::async, [&] { return refresh(ctx); });
    auto b = std::async(std::launch::async, [&] { return refresh(ctx); });
    EXPECT_TRUE(a.get().has_value());
    EXPECT_TRUE(b.get().has_value());
    EXPECT_EQ(requests("POST", "/v1/session/refresh"), 1u);
    settings(R"({"refreshDelayMs":0})");
    EXPECT_NE(stored_token(), before);
    EXPECT_TRUE(is_session_token(stored_token()));
    // A successful refresh clears the notice planted above but keeps the name learned at sign-in.
    EXPECT_EQ(ctx.state->run.snapshot().notice, std::nullopt);
    EXPECT_EQ(ctx.state->run.snapshot().name, "Ada Lovelace");

    // The old token no longer counts at the service: the session ends locally too.
    ASSERT_TRUE(store::set_session(*keychain, before).has_value());
    EXPECT_EQ(reply_text(refresh(ctx).error()), "account.signed_out: the session ended");
    EXPECT_EQ(stored_token(), "");
    EXPECT_EQ(reply_text(refresh(ctx).error()), "account.signed_out: no session");
}

TEST_F(Flows, DetailsRenameNoticeAndTerms) {
    ASSERT_TRUE(sign_in().has_value());
    // Two documents are left open, so the size of termsRequired can be followed from 2 to 1 to 0
    // in this test.
    settings(
        R"({"termsRequired":[{"doc":"kullanim-kosullari","version":"1.0","files":[]},{"doc":"veri-isleme-sozlesmesi","version":"1.0","files":[]}]})");
    auto info = account(ctx).value();
    EXPECT_EQ(info.reply["email"].as_str(), "ada@example.com");
    EXPECT_EQ(info.reply.find("notice")->is_null(), true);
    EXPECT_EQ(info.reply["termsRequired"].as_array()->size(), 2u);

    EXPECT_EQ(rename(ctx, "  Grace Hopper ").value(), "Grace Hopper");
    EXPECT_EQ(ctx.state->run.snapshot().name, "Grace Hopper");
    EXPECT_EQ(account(ctx)->name, "Grace Hopper");
    // A name of blanks is trimmed to nothing, which removes the name: the result is empty and the
    // account then shows null.
    EXPECT_EQ(rename(ctx, " \t").value(), std::nullopt);
    EXPECT_EQ(account(ctx)->reply["name"].is_null(), true);
    // Counted before the bad name and again after it: an equal count shows that the name was
    // refused without a request to the service.
    const auto patches = requests("PATCH", "/v1/account");
    EXPECT_EQ(reply_text(rename(ctx, "a\nb").error()), "account.bad_name: one line of at most 80 characters");
    EXPECT_EQ(requests("PATCH", "/v1/account"), patches);

    using kvkk::Notice;
    // The address is trimmed before it is sent, and both the result and the account show it
    // without the blanks.
    auto held = kvkk::set_notice(ctx, Notice{Notice::Kind::Url, " https://studio.example/privacy "}).value();
    EXPECT_EQ(json::write_compact(kvkk::to_json(held)), R"({"url":"https://studio.example/privacy"})");
    EXPECT_EQ(json::write_compact(*account(ctx)->reply.find("notice")), R"({"url":"https://studio.example/privacy"})");
    // A text of blank lines counts as no notice, so this removes the address set above.
    EXPECT_EQ(kvkk::set_notice(ctx, Notice{Notice::Kind::Text, "\n \n"}).value(), std::nullopt);
    EXPECT_EQ(reply_text(kvkk::set_notice(ctx, Notice{Notice::Kind::Url, "http://x.example/"}).error()),
              "account.bad_notice: an https address");

    // The second entry is refused: the first stays accepted, the third is never sent.
    const std::string sha(64, 'a');
    // Entries are sent one at a time, in order, and the first refusal stops the rest. Of three
    // entries two reach the service, and of the two open documents one stays open, which the call
    // further down then accepts.
    EXPECT_EQ(reply_text(kvkk::accept_terms(ctx, {{"kullanim-kosullari", "1.0", sha},
                                                  {"nope", "1.0", sha},
                                                  {"veri-isleme-sozlesmesi", "1.0", sha}})
                             .error()),
              "account.server.unknown_terms: HTTP 400");
    EXPECT_EQ(requests("POST", "/v1/account/terms"), 2u);
    EXPECT_EQ(account(ctx)->reply["termsRequired"].as_array()->size(), 1u);
    EXPECT_TRUE(kvkk::accept_terms(ctx, {{"veri-isleme-sozlesmesi", "1.0", sha}}).has_value());
    EXPECT_TRUE(account(ctx)->reply["termsRequired"].as_array()->empty());
}

// The cases share one fixture and run in order. Where a case has deleted the account, the next
// signs in again; where the session survives, the next goes on with it.
TEST_F(Flows, DeletionWithReauthentication) {
    auto sign_in_again = [this] { return sign_in(); };
    // Deleted at once: no browser, no session.
    ASSERT_TRUE(sign_in().has_value());
    // The sign-in just above also went through browser(), so the counter is reset to count only
    // what the deletion starts.
    browsers = 0;
    EXPECT_TRUE(delete_with_reauth(ctx, sign_in_again).has_value());
    EXPECT_EQ(browsers, 0);
    EXPECT_EQ(stored_token(), "");
    EXPECT_EQ(ctx.state->run.snapshot().name, std::nullopt);

    // Asked once: two DELETEs and one browser sign-in.
    ASSERT_TRUE(sign_in().has_value());
    // The service asks for one new sign-in: the first DELETE is answered with that request, the
    // browser runs once, and the second DELETE succeeds.
    settings(R"({"reauth":1})");
    browsers = 0;
    const auto deletes = requests("DELETE", "/v1/account");
    EXPECT_TRUE(delete_with_reauth(ctx, sign_in_again).has_value());
    EXPECT_EQ(requests("DELETE", "/v1/account") - deletes, 2u);
    EXPECT_EQ(browsers, 1);

    // Asked twice: the second request is the error, the new session stays.
    ASSERT_TRUE(sign_in().has_value());
    // Now the DELETE after the new sign-in is turned down as well. The flow gives up there instead
    // of opening the browser again, so at most one new sign-in is asked of the user.
    settings(R"({"reauth":2})");
    EXPECT_EQ(reply_text(delete_with_reauth(ctx, sign_in_again).error()), "account.reauth_required: sign in again");
    EXPECT_TRUE(is_session_token(stored_token()));

    // Another account signs in: nothing is deleted and that account stays signed in.
    settings(R"({"reauth":1,"signInAs":{"id":"acct_2","name":"Other","email":null}})");
    EXPECT_EQ(reply_text(delete_with_reauth(ctx, sign_in_again).error()),
              "account.reauth_other_account: signed in with another account; nothing was deleted");
    EXPECT_EQ(store::read(*keychain).account_id, "acct_2");

    // A cancelled sign-in deletes nothing and keeps the session.
    settings(R"({"reauth":1})");
    const std::string kept = stored_token();
    // This callback stands for a user who stops the sign-in. Its error is returned unchanged, and
    // the stored token must equal the one read just before.
    EXPECT_EQ(reply_text(delete_with_reauth(ctx,
                                            [] {
                                                return std::expected<AccountRef, AccountError>(std::unexpected(
                                                    AccountError{AccountError::Kind::Cancelled, "stopped"}));
                                            })
                             .error()),
              "account.cancelled: stopped");
    EXPECT_EQ(stored_token(), kept);
}

TEST_F(Flows, ServerCheck) {
    EXPECT_TRUE(kvkk::server_check(ctx).has_value());
    settings(R"({"healthStatus":503})");
    EXPECT_EQ(reply_text(kvkk::server_check(ctx).error()), "account.server.unavailable: HTTP 503");
    settings(R"({"healthStatus":204,"healthDelayMs":1500})");
    // The service answers after 1500 ms but the check may take 500 ms. Finishing in under 1400 ms
    // shows that the check ended at its own limit and did not wait for the late answer.
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(reply_text(kvkk::server_check(ctx, 500ms).error()), "account.network: the server did not answer in time");
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1400ms);
    settings(R"({"healthDelayMs":0})");
    EXPECT_TRUE(kvkk::server_check(ctx).has_value());
}

}  // namespace
}  // namespace folio_harbor::account::flows

namespace folio_harbor::account::commands {
namespace {

TEST(SignInGuard, ASecondSignInWhileOneWaitsIsRefusedAndLeavesTheFirstAlone) {
    const flows::Ctx ctx{client::Client("http://127.0.0.1:9"), std::make_shared<platform::keychain::MemoryKeychain>()};
    // The flags are set by hand to look like a waiting sign-in, so no thread or browser is needed.
    // The second call has to be refused before it touches either flag or contacts the service.
    ctx.state->signing_in = true;  // a sign-in waits for the browser
    ctx.state->cancel_sign_in = true;
    EXPECT_EQ(reply_text(browser_sign_in(ctx, "en").error()), "account.busy: a sign-in is waiting for the browser");
    EXPECT_TRUE(ctx.state->signing_in.load());
    EXPECT_TRUE(ctx.state->cancel_sign_in.load());  // the waiting one's cancel is not cleared either
}

}  // namespace
}  // namespace folio_harbor::account::commands
