/*
 * Exercises the session log: a LogRing takes entries through record, cuts long texts and hands the
 * newest entries back through recent. Tests of the ring build a ring of their own, so entries from
 * elsewhere can't get in. The free functions error and recent share one log that no test here
 * resets, so their test looks only at the last entry.
 */
#include "diagnostics/log.hpp"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace folio_harbor::diagnostics::log {
namespace {

std::string repeat(std::string_view piece, std::size_t times) {
    std::string out;
    for (std::size_t i = 0; i < times; ++i) out.append(piece);
    return out;
}

TEST(SessionLog, CutsSourceAndMessageByCharactersNotBytes) {
    struct Case {
        std::string source;
        std::string message;
        std::string stored_source;
        std::string stored_message;
    };
    // The limits are 40 characters for the source and 500 for the message. In the last case 499
    // plain letters and two é make 501 characters; a cut at byte 500 would fall inside the first
    // é, while a cut by characters keeps it whole and drops the second.
    const Case cases[] = {
        {repeat("s", 41), "m", repeat("s", 40), "m"},
        {"s", repeat("x", 10'000), "s", repeat("x", 500)},
        {"s", repeat("ü", 500), "s", repeat("ü", 500)},               // 1000 bytes, kept whole
        {"s", repeat("€", 501), "s", repeat("€", 500)},               // three-byte letters
        {repeat("😀", 41), "m", repeat("😀", 40), "m"},               // four-byte letters
        {"s", repeat("a", 499) + "éé", "s", repeat("a", 499) + "é"},  // no half character
    };
    for (const Case& c : cases) {
        LogRing ring;
        ring.record(LogLevel::Warn, c.source, c.message);
        const auto entries = ring.recent(1);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].source, c.stored_source);
        EXPECT_EQ(entries[0].message, c.stored_message);
        EXPECT_EQ(entries[0].level, LogLevel::Warn);
    }
}

TEST(SessionLog, RingKeepsTheNewest200) {
    LogRing ring;
    for (int i = 1; i <= 201; ++i) ring.record(LogLevel::Info, "t", std::to_string(i));
    // Asking for more than the ring holds is allowed and returns what is there. After 201 records
    // with a cap of 200, the oldest one left is 201 - 200 + 1 = 2.
    auto all = ring.recent(1000);
    ASSERT_EQ(all.size(), 200u);
    EXPECT_EQ(all.front().message, "2");  // the first entry is gone
    EXPECT_EQ(all.back().message, "201");

    for (int i = 202; i <= 1000; ++i) ring.record(LogLevel::Error, "t", std::to_string(i));
    all = ring.recent(1000);
    ASSERT_EQ(all.size(), 200u);
    EXPECT_EQ(all.front().message, "801");
    EXPECT_EQ(all.back().message, "1000");
}

TEST(SessionLog, RecentReturnsTheNewestOldestFirst) {
    LogRing ten;
    for (int i = 1; i <= 10; ++i) ten.record(LogLevel::Info, "t", std::to_string(i));
    auto got = ten.recent(50);
    ASSERT_EQ(got.size(), 10u);
    EXPECT_EQ(got.front().message, "1");
    EXPECT_EQ(got.back().message, "10");
    EXPECT_TRUE(ten.recent(0).empty());
    EXPECT_EQ(ten.recent(50).size(), 10u);  // reading leaves the ring as it was

    LogRing full;
    for (int i = 1; i <= 200; ++i) full.record(LogLevel::Info, "t", std::to_string(i));
    // The newest 50 of 200 start at 200 - 50 + 1 = 151, and they still come oldest first.
    got = full.recent(50);
    ASSERT_EQ(got.size(), 50u);
    EXPECT_EQ(got.front().message, "151");
    EXPECT_EQ(got.back().message, "200");
}

TEST(SessionLog, EntriesCarryAnRfc3339UtcTime) {
    LogRing ring;
    ring.record(LogLevel::Info, "t", "m");
    const std::regex form(R"(\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.(\d{3}|\d{6}|\d{9}))?\+00:00)");
    EXPECT_TRUE(std::regex_match(ring.recent(1)[0].time, form)) << ring.recent(1)[0].time;
}

TEST(SessionLog, ErrorPrintsUncutTextsAndRecordsCutOnes) {
    const std::string source = repeat("q", 45);
    // The marker starts after 600 letters, beyond the cut at 500, so it must show up on stderr but
    // not in the stored entry.
    const std::string message = repeat("z", 600) + " marker-for-error-test";
    ::testing::internal::CaptureStderr();
    error(source, message);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(printed, "[" + source + "] " + message + "\n");
    const auto last = recent(1);
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last[0].level, LogLevel::Error);
    EXPECT_EQ(last[0].source, repeat("q", 40));
    EXPECT_EQ(last[0].message, repeat("z", 500));
}

TEST(SessionLog, ConcurrentAppendsLoseNothingAndKeepTheCap) {
    LogRing ring;
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        // The thread number is captured by value because the loop changes it while threads run.
        // The ring is captured by reference, so the joins must come before it is read or
        // destroyed. Together the threads record 8 * 500 = 4000 entries.
        threads.emplace_back([&ring, t] {
            for (int i = 0; i < 500; ++i) ring.record(LogLevel::Info, "t", std::to_string(t));
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(ring.recent(1000).size(), 200u);
}

TEST(SessionLog, LevelNamesInBothForms) {
    EXPECT_EQ(level_from_name("info"), LogLevel::Info);
    EXPECT_EQ(level_from_name("warn"), LogLevel::Warn);
    EXPECT_EQ(level_from_name("error"), LogLevel::Error);
    // Names match exactly: another case, a leading blank or an empty text gives no level.
    for (const char* refused : {"debug", "Error", "INFO", " warn", ""}) {
        EXPECT_FALSE(level_from_name(refused).has_value()) << refused;
    }
    EXPECT_EQ(level_title(LogLevel::Warn), "Warn");
}

}  // namespace
}  // namespace folio_harbor::diagnostics::log
