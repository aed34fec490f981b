#include <gtest/gtest.h>

#include <thread>

#include "shell/gtk/invoke_reply.hpp"
#include "shell/gtk/main_loop.hpp"

// The guard every GTK, WebKit and JSC object of the shell goes through: on the main thread it
// lets the call pass; off it, the breach is counted and a debug build aborts at once, naming
// what was touched, before any WebKit call runs (a release off the main thread could tear
// down the page's script context under the main loop).
namespace folio_harbor::shell::gtk {
namespace {

template <typename F>
void off_main(F work) {
    std::thread worker(work);
    worker.join();
}

TEST(MainThreadGuard, PassesOnTheMainThreadAndCountsNothing) {
    adopt_main_thread();
    const auto before = main_thread_breaches();
    expect_main_thread("a test object was released");
    EXPECT_EQ(main_thread_breaches(), before);
}

#ifdef NDEBUG
TEST(MainThreadGuard, OffTheMainThreadAReleaseBuildCountsTheBreachAndGoesOn) {
    adopt_main_thread();
    const auto before = main_thread_breaches();
    off_main([] { expect_main_thread("a test object was released"); });
    EXPECT_EQ(main_thread_breaches(), before + 1);
}
#else
TEST(MainThreadGuardDeathTest, OffTheMainThreadADebugBuildAbortsNamingWhatWasTouched) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            adopt_main_thread();
            off_main([] { expect_main_thread("a test object was released"); });
        },
        "corvane: a test object was released off the main thread");
}

TEST(MainThreadGuardDeathTest, AnInvokeReplyMadeOffTheMainThreadAbortsBeforeTouchingWebKit) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Null objects: the guard must stop the worker before WebKit sees them.
    EXPECT_DEATH(
        {
            adopt_main_thread();
            off_main([] { InvokeReply reply(nullptr, nullptr); });
        },
        "corvane: an invoke reply was created off the main thread");
}
#endif

}  // namespace
}  // namespace folio_harbor::shell::gtk
