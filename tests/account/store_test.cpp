/*
 * Checks how the account's session token and identifier are kept in a keychain, and how the facts
 * held in memory are emptied. The tests seed an in-memory keychain, call the store and then look
 * at the returned items, the stored entries or the number of calls. Reading is lenient: whatever
 * is not a well-formed token counts as signed out. Writing is strict: the form is checked first
 * and the stored value is read back afterwards.
 */
#include "account/store.hpp"

#include <gtest/gtest.h>

#include "commands/service_errors.hpp"

#include "account/runtime.hpp"
#include "platform/keychain/memory_keychain.hpp"

using folio_harbor::commands::reply_text;

namespace folio_harbor::account {
namespace {

using platform::keychain::MemoryKeychain;

// 26 letters, the digits 2 to 7 and the first 20 letters again: 52 characters that use the whole
// alphabet.
const std::string kToken = "abcdefghijklmnopqrstuvwxyz234567abcdefghijklmnopqrst";

TEST(SessionToken, FormIsFiftyTwoLowerCaseBase32Characters) {
    ASSERT_EQ(kToken.size(), 52u);
    struct Case {
        std::string text;
        bool valid;
    };
    const Case cases[] = {
        {kToken, true},
        {kToken.substr(1), false},        // 51
        {kToken + "a", false},            // 53
        {"A" + kToken.substr(1), false},  // upper case
        {"0" + kToken.substr(1), false},  // 0, 1, 8, 9 are not in the alphabet
        {"8" + kToken.substr(1), false},
        {kToken.substr(0, 51) + "=", false},  // padding
        {kToken.substr(0, 25) + " " + kToken.substr(26), false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_session_token(c.text), c.valid) << c.text;
}

TEST(AccountStore, ReadTrimsTheStoredValueAndTreatsAnyOtherFormAsSignedOut) {
    struct Case {
        std::optional<std::string> stored;
        std::optional<std::string> token;
    };
    // Only surrounding white space is forgiven. One capital letter makes the stored value
    // unusable, and it is then reported like a missing one, without an error.
    const Case cases[] = {
        {kToken, kToken},
        {kToken + "\n", kToken},
        {"  " + kToken + "\t", kToken},
        {"B" + kToken.substr(1), std::nullopt},
        {"   ", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        MemoryKeychain keychain;
        if (c.stored) keychain.seed("account-session", *c.stored);
        keychain.seed("account-id", "acct_9");
        const auto items = store::read(keychain);
        EXPECT_EQ(items.session_token, c.token) << c.stored.value_or("<none>");
        // The identifier only counts beside a session.
        EXPECT_EQ(items.account_id, c.token ? std::optional<std::string>("acct_9") : std::nullopt);
    }
}

TEST(AccountStore, AKeychainThatCannotBeReadReadsAsSignedOut) {
    MemoryKeychain keychain;
    keychain.seed("account-session", kToken);
    // The valid token is still stored, so the empty result comes from the failed read alone.
    keychain.fail_gets("locked (1)");
    EXPECT_EQ(store::read(keychain).session_token, std::nullopt);
}

TEST(AccountStore, SetSessionRefusesAWrongTokenAndWritesNothing) {
    MemoryKeychain keychain;
    keychain.seed("account-session", kToken);
    EXPECT_EQ(reply_text(store::set_session(keychain, kToken.substr(1)).error()), "account.protocol: session token");
    // The form is checked before the keychain is touched, so a bad token cannot replace a good
    // one.
    EXPECT_EQ(keychain.counts().sets, 0);
    EXPECT_EQ(keychain.items().at("account-session"), kToken);
}

TEST(AccountStore, SetReportsARefusedWriteAndAValueThatDoesNotReadBack) {
    MemoryKeychain refusing;
    refusing.fail_sets("denied (5)");
    EXPECT_EQ(reply_text(store::set_session(refusing, kToken).error()), "account.keychain: keychain error: denied (5)");

    // A keychain that accepts the write but gives back something else.
    class Mangling final : public platform::keychain::KeychainProvider {
    public:
        std::expected<std::optional<std::string>, platform::PlatformError> get(std::string_view) override {
            return std::optional<std::string>("other");
        }
        std::expected<void, platform::PlatformError> set(std::string_view, std::string_view) override { return {}; }
        std::expected<void, platform::PlatformError> remove(std::string_view) override { return {}; }
    } mangling;
    // A successful return from set is not enough: the store reads the item again and compares, and
    // here it gets "other" back.
    EXPECT_EQ(reply_text(store::set(mangling, "account-session", kToken).error()),
              "account.keychain: the item did not read back");

    MemoryKeychain keychain;
    ASSERT_TRUE(store::set_session(keychain, kToken).has_value());
    EXPECT_EQ(keychain.items().at("account-session"), kToken);
}

TEST(AccountStore, ClearRemovesSessionAndIdentifierAndIgnoresFailures) {
    MemoryKeychain keychain;
    keychain.seed("account-session", kToken);
    keychain.seed("account-id", "acct_9");
    keychain.seed("gallery-pin-x", "1234");
    store::clear(keychain);
    // Entries that belong to other features must survive signing out.
    EXPECT_EQ(keychain.items(), (std::map<std::string, std::string>{{"gallery-pin-x", "1234"}}));
    store::clear(keychain);  // nothing left to delete: still fine

    MemoryKeychain failing;
    failing.fail_removes("locked (1)");
    store::clear(failing);
    // Two attempts show that a failure on the first item does not keep the second from being
    // tried.
    EXPECT_EQ(failing.counts().removes, 2);
}

TEST(AccountRuntime, ResetEmptiesBothFacts) {
    runtime::Facts run;
    {
        // The inner block releases this lock before snapshot and reset are called on the same
        // object.
        const auto guard = run.lock();
        run.facts.name = "Ada";
        run.facts.notice = "account_suspended";
    }
    EXPECT_EQ(run.snapshot().name, std::optional<std::string>("Ada"));
    run.reset();
    const auto facts = run.snapshot();
    EXPECT_EQ(facts.name, std::nullopt);
    EXPECT_EQ(facts.notice, std::nullopt);
}

}  // namespace
}  // namespace folio_harbor::account
