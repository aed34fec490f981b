/*
 * Pins the kinds, texts and fmt output of the two platform errors, whose wording callers put
 * behind prefixes of their own.
 */
#include "platform/platform_error.hpp"

#include <gtest/gtest.h>

namespace folio_harbor::platform {
namespace {

TEST(PlatformError, MessagesAndFormatting) {
    PlatformError empty = PlatformError::empty_key();
    PlatformError failed = PlatformError::keychain("The specified item could not be found (-25300)");
    EXPECT_EQ(empty.kind(), PlatformError::Kind::EmptyKey);
    EXPECT_EQ(empty.message(), "credential key cannot be empty");
    EXPECT_EQ(failed.kind(), PlatformError::Kind::Keychain);
    EXPECT_EQ(failed.message(), "keychain error: The specified item could not be found (-25300)");
    EXPECT_EQ(fmt::format("account.keychain: {}", failed),
              "account.keychain: keychain error: The specified item could not be found (-25300)");
    // The two stay unequal even when the keychain error carries no detail.
    EXPECT_NE(empty, PlatformError::keychain(""));
}

}  // namespace
}  // namespace folio_harbor::platform
