// "updater.json": when a check is due, what a damaged file reads as, and the command's reply.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "support/files.hpp"
#include "support/invoke.hpp"
#include "support/scratch_dir.hpp"
#include "updater/store.hpp"

namespace {

namespace fs = std::filesystem;
namespace up = folio_harbor::updater;
namespace ts = folio_harbor::test_support;

// Checks when an update check counts as due, how the stored time is read and written, and what the
// status command replies. The due rule is tested as a plain function of a stored text and a clock
// value, so its cases don't depend on the real time. The store is then tested on files in a
// scratch folder, and the last test runs the command in its own home.
constexpr std::int64_t kNow = 1'767'000'000;  // 2025-12-29T09:20:00Z

TEST(UpdaterCheckDue, ADayAfterTheLastCheck) {
    struct Case {
        std::optional<std::string> last;
        std::int64_t now;
        bool due;
    };
    // A check is due from 86,400 seconds on: 23 hours are 82,800 and not enough, 24 hours are. In
    // the last row the clock of -5 counts as 0, so the stored time lies in the future and the
    // check is due.
    const Case cases[] = {
        {std::nullopt, kNow, true},
        {"2025-12-28T10:20:00Z", kNow, false},       // 23 hours ago
        {"2025-12-28T09:20:00Z", kNow, true},        // exactly 24 hours ago
        {"2025-12-29T12:20:00+03:00", kNow, false},  // the same moment with an offset
        {"  2025-12-29T09:00:00Z \n", kNow, false},  // blanks around it
        {"2025-12-30T09:20:00Z", kNow, true},        // in the future: the clock went back
        {"yesterday", kNow, true},
        {"1960-01-01T00:00:00Z", 0, false},  // before 1970 counts as 0, as does the clock
        {"2025-12-29T09:00:00Z", -5, true},
    };
    for (const auto& c : cases) EXPECT_EQ(up::check_due(c.last, c.now), c.due) << c.last.value_or("null");
}

TEST(UpdaterStore, DamagedFilesReadAsNeverCheckedAndARecordReadsBack) {
    const ts::ScratchDir dir;
    const auto file = dir.path() / "config" / "updater.json";
    EXPECT_EQ(up::UpdaterStore::load(file), up::UpdaterSettings{});
    // A newer schema, a number for the time, text that is not JSON and a repeated key each read
    // like the missing file above: default settings, no error.
    for (const char* text :
         {"{\"schemaVersion\":2,\"lastCheckAtIso\":\"2025-12-29T09:00:00Z\"}", "{\"lastCheckAtIso\":42}", "not json",
          "{\"lastCheckAtIso\":\"a\",\"lastCheckAtIso\":\"b\"}"}) {
        ts::write_text(file, text);
        EXPECT_EQ(up::UpdaterStore::load(file), up::UpdaterSettings{}) << text;
    }
    // A missing schemaVersion and an unknown key do no harm.
    ts::write_text(file, "{\"lastCheckAtIso\":\" 2025-12-29T09:00:00Z\",\"other\":true}");
    EXPECT_EQ(up::UpdaterStore::load(file).last_check_at_iso, " 2025-12-29T09:00:00Z");  // kept untrimmed

    // With the folder gone, record_check has to create it, and the mode tested below belongs to a
    // newly made file.
    fs::remove_all(dir.path() / "config");
    ASSERT_TRUE(up::UpdaterStore::record_check(file, "2025-12-29T09:00:00Z").has_value());
    EXPECT_EQ(ts::read_text(file), "{\n  \"schemaVersion\": 1,\n  \"lastCheckAtIso\": \"2025-12-29T09:00:00Z\"\n}");
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Twenty minutes have passed since the recorded check, so none is due.
    const auto status = up::status(file, "0.9.3", kNow);
    EXPECT_FALSE(status.check_due);
    EXPECT_EQ(status.interval_seconds, 86400u);
}

TEST(UpdaterStore, TheCommandRepliesTheStatus) {
    ts::InvokeHome home;
    const auto fresh = home.invoke("get_updater_settings");
    ASSERT_TRUE(fresh.ok) << fresh.out;
    EXPECT_EQ(
        fresh.line,
        "{\"ok\":{\"currentVersion\":\"0.9.3\",\"checkDue\":true,\"intervalSeconds\":86400,\"lastCheckAtIso\":null}}");
    // A time ahead of the clock makes the check due, yet the reply still shows the stored text
    // unchanged.
    ts::write_text(home.config_dir() / "updater.json",
                   "{\"schemaVersion\":1,\"lastCheckAtIso\":\"2999-01-01T00:00:00Z\"}");
    const auto future = home.invoke("get_updater_settings");
    EXPECT_EQ(future.value["checkDue"], folio_harbor::json::Value(true));
    EXPECT_EQ(future.value["lastCheckAtIso"], folio_harbor::json::Value("2999-01-01T00:00:00Z"));
}

}  // namespace
