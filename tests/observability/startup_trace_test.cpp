/*
 * Checks the start-up trace: mark prints a line to stderr with the milliseconds since start, but
 * only while the trace variable is exactly "1". The environment and the start clock both belong to
 * the whole process, so a guard object restores the variable after each use and the clock
 * arithmetic is tested on a separate StartClock. The process clock keeps its first value, so the
 * test that needs it unset skips itself if another has already started it.
 */
#include "observability/startup_trace.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace folio_harbor::observability::startup_trace {
namespace {

// Sets or unsets the trace variable for one test and restores it afterwards.
class TraceVariable {
public:
    explicit TraceVariable(std::optional<std::string> value) {
        // The old value is copied into a string because the pointer from getenv may not survive
        // the setenv below.
        if (const char* old = std::getenv(kTraceVariable.data())) saved_ = old;
        if (value) {
            setenv(kTraceVariable.data(), value->c_str(), 1);
        } else {
            unsetenv(kTraceVariable.data());
        }
    }
    ~TraceVariable() {
        // An empty optional means the variable was unset before, which is restored as unset and
        // not as an empty value.
        if (saved_) {
            setenv(kTraceVariable.data(), saved_->c_str(), 1);
        } else {
            unsetenv(kTraceVariable.data());
        }
    }

private:
    std::optional<std::string> saved_;
};

std::string captured_mark(const char* label) {
    ::testing::internal::CaptureStderr();
    mark(label);
    return ::testing::internal::GetCapturedStderr();
}

TEST(StartupTrace, OnlyExactlyOneSwitchesTheTraceOn) {
    struct Case {
        std::optional<std::string> value;
        bool prints;
    };
    const Case cases[] = {
        {"1", true}, {"true", false}, {"01", false}, {" 1", false}, {"1 ", false}, {"", false}, {std::nullopt, false},
    };
    for (const Case& c : cases) {
        // Lives for one turn of the loop, so each row starts from the surrounding environment.
        TraceVariable variable(c.value);
        const std::string out = captured_mark("probe");
        if (c.prints) {
            // The number itself is left open, since the process clock may or may not be running by
            // now.
            EXPECT_TRUE(out.starts_with("[startup] probe +")) << out;
            EXPECT_TRUE(out.ends_with("ms\n")) << out;
        } else {
            EXPECT_EQ(out, "") << "value: " << c.value.value_or("<unset>");
        }
    }
}

TEST(StartupTrace, VariableIsReadAfreshAtEveryMark) {
    {
        // The inner block ends this guard before the next one begins, so the two restore in the
        // right order.
        TraceVariable off(std::nullopt);
        EXPECT_EQ(captured_mark("a"), "");
    }
    TraceVariable on("1");
    EXPECT_NE(captured_mark("b"), "");
}

TEST(StartupTrace, ClockIsSetOnceAndCountsWholeMilliseconds) {
    StartClock clock;
    const Clock::time_point t0 = Clock::now();
    EXPECT_EQ(clock.elapsed_ms(t0), 0u);  // empty clock: 0
    EXPECT_TRUE(clock.set(t0));
    EXPECT_FALSE(clock.set(t0 + std::chrono::seconds(5)));  // first value kept
    EXPECT_EQ(clock.get(), t0);
    EXPECT_EQ(clock.elapsed_ms(t0 + std::chrono::microseconds(999)), 0u);
    // Part milliseconds are dropped, not rounded: 2999 microseconds give 2.
    EXPECT_EQ(clock.elapsed_ms(t0 + std::chrono::microseconds(2999)), 2u);
    EXPECT_EQ(clock.elapsed_ms(t0 + std::chrono::seconds(3) + std::chrono::nanoseconds(7)), 3000u);
    EXPECT_EQ(clock.elapsed_ms(t0 - std::chrono::seconds(1)), 0u);  // before the start counts as 0
}

TEST(StartupTrace, MarkBeforeTheProcessClockIsSetShowsZero) {
    // Each test runs in a process of its own under CTest; when run together with the tests
    // below, the clock may already be set.
    if (start_clock().get()) GTEST_SKIP() << "start-up clock already set in this process";
    TraceVariable on("1");
    EXPECT_EQ(captured_mark("early"), "[startup] early +0ms\n");
    EXPECT_FALSE(start_clock().get().has_value());  // marking never sets the clock
}

TEST(StartupTrace, FormatsTheLine) {
    EXPECT_EQ(format_mark("run-start", 0), "[startup] run-start +0ms\n");
    EXPECT_EQ(format_mark("setup-done", 1234), "[startup] setup-done +1234ms\n");
}

TEST(StartupTrace, StartSetsTheProcessClockOnce) {
    start();
    const auto first = start_clock().get();
    ASSERT_TRUE(first.has_value());
    start();
    EXPECT_EQ(start_clock().get(), first);
}

}  // namespace
}  // namespace folio_harbor::observability::startup_trace
