// The diagnostics bundle's files: fixed README, the log file's window and scrubbing, the
// figures' defaults and number forms, and the machine facts read from os-release.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "diagnostics/bundle.hpp"
#include "json/record.hpp"

namespace folio_harbor::diagnostics::bundle {
namespace {

using log::LogEntry;
using log::LogLevel;

// Leaves the runtime figures, the log entries and the lab catalog unset, so a test sees their
// defaults unless it fills them in. The system facts are given by position: app version, OS
// version, architecture, cores, memory in GB.
BundleInput sample_input() {
    BundleInput input;
    input.system = {"0.9.3", "12", "x86_64", 8, 16.0};
    input.preferences.language = "de";
    input.preferences.theme = "dark";
    input.preferences.units = "mm";
    input.preferences.preview_quality = "preview";
    return input;
}

// Returns a reference into the given list, which has to outlive it. The fallback is static for the
// same reason, and its odd text makes a missing file show up in a failed comparison.
const std::string& file(const std::vector<zip::ZipFile>& files, std::string_view name) {
    for (const auto& f : files)
        if (f.name == name) return f.bytes;
    static const std::string none = "<missing>";
    return none;
}

TEST(DiagnosticsBundle, FilesInOrderWithRuntimeOnlyWhenGiven) {
    auto input = sample_input();
    const auto without = build_files(input);
    std::vector<std::string> names;
    for (const auto& f : without) names.push_back(f.name);
    // Comparing the whole list pins the order of the files as well as their names.
    EXPECT_EQ(names, (std::vector<std::string>{"README.txt", "system.json", "preferences.json", "lab_catalog.json",
                                               "logs.txt"}));
    EXPECT_EQ(file(without, "lab_catalog.json"), "[]");
    EXPECT_EQ(file(without, "logs.txt"), "(no warnings or errors recorded in this session)\n");
    EXPECT_EQ(file(without, "system.json"),
              "{\n  \"appVersion\": \"0.9.3\",\n  \"osVersion\": \"12\",\n  \"arch\": \"x86_64\",\n"
              "  \"cpuCores\": 8,\n  \"memoryGb\": 16.0\n}");

    // Only one figure is given; the others take their zero defaults, as the expected JSON below
    // shows. Counts print as whole numbers and sizes with a decimal.
    input.runtime = json::read_from_text<RuntimeStats>(R"({"lastScanMs":1200})").value();
    input.log_entries.push_back({"2026-12-27T10:00:00+00:00", "ui", "started", LogLevel::Info});
    const auto with = build_files(input);
    ASSERT_EQ(with.size(), 6u);
    EXPECT_EQ(with.back().name, "runtime.json");
    EXPECT_EQ(with.back().bytes,
              "{\n  \"rssMemoryMb\": 0.0,\n  \"cachedThumbnails\": 0,\n  \"thumbnailCacheMb\": 0.0,\n"
              "  \"analysisCacheMb\": 0.0,\n  \"lastScanMs\": 1200,\n  \"photosPerSecond\": 0.0\n}");
    // The README never changes with the input, and names no system of another vendor.
    EXPECT_EQ(file(with, "README.txt"), file(without, "README.txt"));
    EXPECT_NE(file(with, "README.txt").find("Linux version"), std::string::npos);
    EXPECT_EQ(file(with, "README.txt").find("macOS"), std::string::npos);
    // The closing brace in the searched text makes previewQuality the last key.
    EXPECT_NE(file(with, "preferences.json").find("\"previewQuality\": \"preview\"\n}"), std::string::npos);
}

TEST(DiagnosticsBundle, RuntimeFiguresAreRefusedWhenMalformed) {
    // In turn: a negative count, a fraction for a whole number, null for a number, a key given
    // twice, and text for a number. A whole number for a decimal figure is fine, as the 3 further
    // down shows.
    for (const char* text : {R"({"cachedThumbnails":-1})", R"({"lastScanMs":1.5})", R"({"rssMemoryMb":null})",
                             R"({"lastScanMs":1,"lastScanMs":2})", R"({"photosPerSecond":"fast"})"}) {
        EXPECT_FALSE(json::read_from_text<RuntimeStats>(text).has_value()) << text;
    }
    const auto whole = json::read_from_text<RuntimeStats>(
        R"({"rssMemoryMb":812.5,"cachedThumbnails":40,"thumbnailCacheMb":3,"analysisCacheMb":0.25,"lastScanMs":9,"photosPerSecond":18.2})");
    ASSERT_TRUE(whole.has_value());
    EXPECT_EQ(whole->cached_thumbnails, 40u);
    EXPECT_DOUBLE_EQ(whole->thumbnail_cache_mb, 3.0);
}

TEST(DiagnosticsBundle, LogsKeepTheNewestFiftyOnOneLineWithoutPaths) {
    std::vector<LogEntry> entries;
    for (int i = 0; i < 120; ++i)
        entries.push_back({fmt::format("2026-12-27T10:00:{:02}+00:00", i % 60), "import", fmt::format("entry {}", i),
                           i % 2 == 0 ? LogLevel::Warn : LogLevel::Error});
    // Entry number 121, so the newest fifty start at "entry 71". Its second is 71 % 60 = 11 and
    // its level Error because 71 is odd, which gives the first line expected below.
    entries.push_back({"2026-12-27T11:00:00+00:00", "scan",
                       "could not read /home/anna/Photos/wedding/IMG_1.CR3\nretrying\r", LogLevel::Error});
    EXPECT_EQ(logged_count(entries), 50u);
    const auto text = render_logs(entries);
    std::vector<std::string> lines;
    // Relies on each line ending in a line break, the last one included, since the next start is
    // taken from its position.
    for (std::size_t start = 0; start < text.size();) {
        const auto end = text.find('\n', start);
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    ASSERT_EQ(lines.size(), 50u);
    EXPECT_EQ(lines.front(), "2026-12-27T10:00:11+00:00 Error [import] entry 71");  // oldest of the newest 50
    EXPECT_EQ(lines.back().find("/home/anna"), std::string::npos);
    EXPECT_NE(lines.back().find("<REDACTED_PATH>"), std::string::npos);
    // The line break and the carriage return both became spaces, and the path's replacement
    // stopped short of the word after it.
    EXPECT_NE(lines.back().find(" retrying "), std::string::npos);
    EXPECT_TRUE(lines.back().starts_with("2026-12-27T11:00:00+00:00 Error [scan] could not read "));
}

TEST(DiagnosticsBundle, MachineFacts) {
    struct Case {
        const char* os_release;
        const char* version;
    };
    // Quotes around the value are optional and are stripped. A missing key and an empty value both
    // give "unknown".
    for (const Case c : {Case{"PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nVERSION_ID=\"12\"\n", "12"},
                         Case{"ID=arch\nVERSION_ID=2024.01.01", "2024.01.01"}, Case{"ID=debian\n", "unknown"},
                         Case{"", "unknown"}, Case{"VERSION_ID=\"\"\n", "unknown"}}) {
        EXPECT_EQ(os_version_of(c.os_release), c.version) << c.os_release;
    }
    // The divisor is 1024 cubed: 17179869184 is 2 to the power 34, hence exactly 16.
    EXPECT_EQ(memory_gb_of(17179869184ULL), 16.0);
    EXPECT_EQ(memory_gb_of(8589934592ULL), 8.0);
    EXPECT_EQ(memory_gb_of(0), 0.0);
    // Reads the machine running the test, so the figures are only checked for being plausible,
    // while the architecture has to be x86_64.
    const auto here = collect_system_info("0.9.3");
    EXPECT_GE(here.cpu_cores, 1u);
    EXPECT_GT(here.memory_gb, 0.0);
    EXPECT_EQ(here.arch, "x86_64");
}

}  // namespace
}  // namespace folio_harbor::diagnostics::bundle
