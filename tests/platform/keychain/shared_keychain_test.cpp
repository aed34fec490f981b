/*
 * Checks the caching layer over a keychain by counting what reaches the provider beneath it. A key
 * is either unknown, known to be absent or known with a value, and the tests follow how reads,
 * writes, removals and their failures move it between these states. Most work through an in-memory
 * provider whose calls can be made to fail; the last uses a slow provider to bring several threads
 * into the same read.
 */
#include "platform/keychain/shared_keychain.hpp"

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "platform/keychain/memory_keychain.hpp"

namespace folio_harbor::platform::keychain {
namespace {

// A keychain whose reads take a while and count how many are in flight, to catch two threads
// reading the same key from the keychain at once.
class SlowKeychain final : public KeychainProvider {
public:
    std::expected<std::optional<std::string>, PlatformError> get(std::string_view key) override {
        ++reads;
        // The incremented count is above 1 only when another thread is still between this line and
        // the decrement. The sleep widens that window, so unserialised reads would almost surely
        // meet in it.
        if (++in_flight > 1) overlapped = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        --in_flight;
        return inner.get(key);
    }
    std::expected<void, PlatformError> set(std::string_view key, std::string_view value) override {
        return inner.set(key, value);
    }
    std::expected<void, PlatformError> remove(std::string_view key) override { return inner.remove(key); }

    MemoryKeychain inner;
    std::atomic<int> reads{0};
    std::atomic<int> in_flight{0};
    std::atomic<bool> overlapped{false};
};

// Keeps a plain pointer to the provider after handing its ownership to the shared keychain. The
// pointer is valid as long as shared is, so a test must not reset or replace shared and then use
// inner.
struct Fixture {
    Fixture() {
        auto owned = std::make_unique<MemoryKeychain>();
        // Taken before the move, which leaves owned null.
        inner = owned.get();
        shared = std::make_unique<SharedKeychain>(std::move(owned));
    }
    MemoryKeychain* inner;
    std::unique_ptr<SharedKeychain> shared;
};

TEST(SharedKeychain, AMissingItemIsAskedForOnceAndThenKnownAbsent) {
    Fixture f;
    for (int i = 0; i < 3; ++i) {
        auto value = f.shared->get("gallery-pin-abc");
        ASSERT_TRUE(value.has_value());
        EXPECT_FALSE(value->has_value());
    }
    EXPECT_EQ(f.inner->counts().gets, 1);
    // Two layers of optional: the outer one says whether the cache knows the key, the inner one
    // whether an item exists. This value means known to be absent, while a bare nullopt means not
    // known.
    EXPECT_EQ(f.shared->known("gallery-pin-abc"), SharedKeychain::Known(std::optional<std::string>{}));
}

TEST(SharedKeychain, ASetCostsOneWriteAndOneReadBackAndThenServesFromTheCache) {
    Fixture f;
    f.inner->seed("gallery-pin-abc", "1111");
    ASSERT_TRUE(f.shared->set("gallery-pin-abc", "2468").has_value());
    EXPECT_EQ(f.inner->counts().sets, 1);
    // The single read is the one after the write, so the cache holds what the keychain returned
    // rather than what was passed in. The get below adds none.
    EXPECT_EQ(f.inner->counts().gets, 1);
    EXPECT_EQ(f.shared->get("gallery-pin-abc").value(), std::optional<std::string>("2468"));
    EXPECT_EQ(f.inner->counts().gets, 1);
    EXPECT_EQ(f.inner->items().at("gallery-pin-abc"), "2468");
}

TEST(SharedKeychain, ARefusedSetLeavesTheValueTheKeychainStillHolds) {
    Fixture f;
    f.inner->seed("account-session", "old");
    f.inner->fail_sets("write refused (-1)");
    auto written = f.shared->set("account-session", "new");
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().message(), "keychain error: write refused (-1)");
    // Counted after the refused set. The get that follows returns "old" without raising the count,
    // so the set itself must already have put the surviving value in the cache.
    const int reads = f.inner->counts().gets;
    EXPECT_EQ(f.shared->get("account-session").value(), std::optional<std::string>("old"));
    EXPECT_EQ(f.inner->counts().gets, reads);
}

TEST(SharedKeychain, AFailedReadBackOrReadCachesNothing) {
    Fixture f;
    f.inner->fail_gets("bus gone (2)");
    // The write went through, so set succeeds although its read-back fails; the key just stays
    // unknown.
    EXPECT_TRUE(f.shared->set("k", "v").has_value());
    EXPECT_EQ(f.shared->known("k"), std::nullopt);
    EXPECT_FALSE(f.shared->get("k").has_value());
    EXPECT_FALSE(f.shared->get("k").has_value());
    EXPECT_EQ(f.inner->counts().gets, 3);  // the read-back and both reads: an error is never cached
    f.inner->fail_gets(std::nullopt);
    EXPECT_EQ(f.shared->get("k").value(), std::optional<std::string>("v"));
}

TEST(SharedKeychain, DeleteMarksAbsentOnSuccessAndForgetsOnFailure) {
    Fixture f;
    f.inner->seed("k", "v");
    ASSERT_TRUE(f.shared->get("k").has_value());
    ASSERT_TRUE(f.shared->remove("k").has_value());
    EXPECT_EQ(f.shared->known("k"), SharedKeychain::Known(std::optional<std::string>{}));
    // Removing a key that never existed also succeeds, and it leaves the same knowledge as
    // removing a real one.
    ASSERT_TRUE(f.shared->remove("never-there").has_value());
    EXPECT_EQ(f.shared->known("never-there"), SharedKeychain::Known(std::optional<std::string>{}));

    f.inner->seed("k2", "v2");
    ASSERT_TRUE(f.shared->get("k2").has_value());
    f.inner->fail_removes("locked (3)");
    EXPECT_FALSE(f.shared->remove("k2").has_value());
    // After a failed removal the item may or may not remain, so the cached "v2" is dropped and the
    // next get has to ask again.
    EXPECT_EQ(f.shared->known("k2"), std::nullopt);
}

TEST(SharedKeychain, AnEmptyKeyFailsEveryOperationWithoutAskingTheKeychain) {
    Fixture f;
    const std::string expected = "credential key cannot be empty";
    EXPECT_EQ(f.shared->get("").error().message(), expected);
    EXPECT_EQ(f.shared->set("", "v").error().message(), expected);
    EXPECT_EQ(f.shared->remove("").error().message(), expected);
    const auto counts = f.inner->counts();
    EXPECT_EQ(counts.gets + counts.sets + counts.removes, 0);
    EXPECT_EQ(f.shared->known(""), std::nullopt);
}

TEST(SharedKeychain, TwoThreadsReadingOneUncachedKeyCauseOneKeychainRead) {
    auto owned = std::make_unique<SlowKeychain>();
    SlowKeychain* slow = owned.get();
    // Seeded straight into the inner keychain, so it does not add to the read count.
    slow->inner.seed("account-session", "token");
    SharedKeychain shared(std::move(owned));
    std::vector<std::thread> threads;
    std::atomic<int> right{0};
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            if (shared.get("account-session").value() == std::optional<std::string>("token")) ++right;
        });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(right, 4);
    // One thread reads and the other three must wait for its result. Without that, up to four
    // reads would be counted here.
    EXPECT_EQ(slow->reads, 1);
    EXPECT_FALSE(slow->overlapped);
}

}  // namespace
}  // namespace folio_harbor::platform::keychain
