/*
 * Checks that work handed to run_on_large_stack runs on a separate thread of sufficient stack
 * size, and not at all when that thread cannot be created.
 */
#include <pthread.h>

#include <gtest/gtest.h>

#include "app/config_thread.hpp"

namespace folio_harbor::app {
namespace {

TEST(ConfigThread, RunsTheWorkOnAThreadWithTheRequestedStackAndWaits) {
    std::size_t stack_size = 0;
    bool other_thread = false;
    const pthread_t caller = pthread_self();
    auto result = run_on_large_stack([&] {
        pthread_attr_t attributes;
        // A failed ASSERT leaves only the lambda; stack_size then stays 0 and fails the check
        // below.
        ASSERT_EQ(pthread_getattr_np(pthread_self(), &attributes), 0);
        ASSERT_EQ(pthread_attr_getstacksize(&attributes, &stack_size), 0);
        pthread_attr_destroy(&attributes);
        other_thread = !pthread_equal(caller, pthread_self());
    });
    ASSERT_TRUE(result.has_value());
    // Joined before returning: the values written by the thread are visible here.
    EXPECT_TRUE(other_thread);
    EXPECT_GE(stack_size, kConfigThreadStackBytes);
}

TEST(ConfigThread, AnImpossibleStackIsReportedNotIgnored) {
    bool ran = false;
    // One byte is below the smallest stack pthreads accept.
    auto result = run_on_large_stack([&] { ran = true; }, 1);
    EXPECT_FALSE(result.has_value());
    EXPECT_FALSE(ran);
}

}  // namespace
}  // namespace folio_harbor::app
