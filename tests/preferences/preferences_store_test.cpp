// The settings file on disk: loading every kind of file, saving, reset, onboarding completion
// and keeping a damaged file before it is replaced.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "preferences/preferences_store.hpp"
#include "support/fifo.hpp"
#include "support/files.hpp"
#include "support/scratch_dir.hpp"

namespace folio_harbor::preferences {
namespace {

namespace fs = std::filesystem;
using test_support::read_text;
using test_support::ScratchDir;
using test_support::write_text;

// Callers pass the time in, so the stamp in a saved document can be compared exactly. The second
// value shows which of two writes made the stamp.
constexpr const char* kTime = "2026-03-01T10:00:00+00:00";
constexpr const char* kLaterTime = "2026-03-02T11:30:00+00:00";

// Each test gets its own scratch folder. The config folder inside does not exist until a test or a
// save creates it.
class Store : public ::testing::Test {
protected:
    fs::path file() const { return folder_.path() / "config" / "preferences.json"; }
    // A new store on every call means that a load after a save sees what is on disk, not what an
    // earlier object remembered. The Turkish fallback differs from English on purpose in the
    // checks below: no file gives Turkish, an unusable file gives English.
    PreferencesStore store() const { return PreferencesStore(file(), LanguagePreference::Tr); }

    // Names of everything beside the settings file, used to show that no temporary or damaged copy
    // is left over. They are sorted because directory order is unspecified, and an absent folder
    // gives an empty list instead of an exception.
    std::vector<std::string> entries() const {
        std::vector<std::string> names;
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(file().parent_path(), ignored)) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    ScratchDir folder_;
};

TEST_F(Store, MissingFileGivesFallbackLanguageAndWritesNothing) {
    const LoadedPreferences loaded = store().load();
    EXPECT_TRUE(loaded.created);
    EXPECT_FALSE(loaded.warning);
    EXPECT_EQ(loaded.preferences, default_preferences(LanguagePreference::Tr));
    // Loading must not create even the config folder.
    EXPECT_FALSE(fs::exists(file().parent_path()));
}

TEST_F(Store, UnusableFilesGiveEnglishDefaultsAndAWarningAndStayUntouched) {
    struct Case {
        std::string content;
        std::string warning_start;
    };
    // Only the start of the warning is compared, as parser detail may follow it. The version 2 row
    // holds a readable theme, yet none of it is taken over: the result must equal the plain
    // defaults.
    const Case cases[] = {
        {"", "preferences.corrupt: "},
        {"{\"general\": {", "preferences.corrupt: "},
        {"[]", "preferences.corrupt: root must be a JSON object"},
        {"\"text\"", "preferences.corrupt: root must be a JSON object"},
        {R"({"schemaVersion": 2, "general": {"theme": "light"}})",
         "preferences.unsupported_version: unsupported preferences schema version 2 (expected 1)"},
    };
    for (const auto& c : cases) {
        write_text(file(), c.content);
        const LoadedPreferences loaded = store().load();
        EXPECT_FALSE(loaded.created);
        ASSERT_TRUE(loaded.warning) << c.content;
        EXPECT_TRUE(loaded.warning->starts_with(c.warning_start)) << *loaded.warning;
        // English, not the store's Turkish fallback, which is kept for the case of no file.
        EXPECT_EQ(loaded.preferences, default_preferences(LanguagePreference::En)) << c.content;
        EXPECT_EQ(read_text(file()), c.content);
    }
    // The value 5 for "general" is valid JSON, so the first syntax error is the bare word on the
    // third line, and the warning has to point there.
    write_text(file(), "{\n  \"general\": 5,\n  oops\n}");
    const auto located = store().load().warning.value_or("");
    EXPECT_NE(located.find(" at line 3 column "), std::string::npos) << located;
}

TEST_F(Store, UnreadableFileGivesTheIoWarning) {
    // A folder is reported with the system's own error text, unlike the FIFO in the next test,
    // which is called not a regular file.
    fs::create_directories(file());  // a folder where the file should be
    const LoadedPreferences loaded = store().load();
    EXPECT_FALSE(loaded.created);
    EXPECT_EQ(loaded.warning, "preferences file could not be read: Is a directory");
    EXPECT_EQ(loaded.preferences.general.language, LanguagePreference::En);
}

// Reading these without a check could hang or exhaust memory: a plain open of a FIFO waits for a
// writer, and /dev/zero has no end.
TEST_F(Store, WhatIsNotARegularFileOfSettingsSizeReadsAsDamagedAndIsMovedAsideWhole) {
    struct Case {
        std::string name;
        std::function<void()> make;
        std::string warning;
        fs::file_type kept_as;
    };
    // Declared outside the loop so that the FIFO made inside a lambda lives on through the load
    // and the save. It is released at the end of its round.
    std::optional<test_support::Fifo> fifo;
    const Case cases[] = {
        {"FIFO", [&] { fifo.emplace(file()); }, "preferences file could not be read: not a regular file",
         fs::file_type::fifo},
        {"link to /dev/zero", [&] { fs::create_symlink("/dev/zero", file()); },
         "preferences file could not be read: not a regular file", fs::file_type::symlink},
        {"huge file",
         [&] {
             write_text(file(), "{}");
             // 17 MiB is 17'825'792 bytes, just over the limit of 16'777'216 named in the warning.
             fs::resize_file(file(), 17 * 1024 * 1024);  // sparse: nothing is written
         },
         "preferences file could not be read: file is larger than 16777216 bytes", fs::file_type::regular},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous round's settings file and damaged copy, so the checks below see only
        // this round's.
        fs::remove_all(file().parent_path());
        fs::create_directories(file().parent_path());
        c.make();
        const LoadedPreferences loaded = store().load();
        EXPECT_FALSE(loaded.created);
        EXPECT_EQ(loaded.warning, c.warning);
        EXPECT_EQ(loaded.preferences, default_preferences(LanguagePreference::En));
        ASSERT_TRUE(store().save(loaded.preferences, kTime));
        // symlink_status does not follow links, so the link itself is examined. An unchanged type
        // shows that the entry was moved whole; copying its content would have left a regular
        // file.
        EXPECT_EQ(fs::symlink_status(store().damaged_copy_path()).type(), c.kept_as);
        EXPECT_EQ(fs::symlink_status(file()).type(), fs::file_type::regular);
        EXPECT_FALSE(store().load().warning);
        if (c.kept_as == fs::file_type::symlink) EXPECT_EQ(fs::read_symlink(store().damaged_copy_path()), "/dev/zero");
        fifo.reset();
    }
}

TEST_F(Store, ALinkToARegularFileIsReadThroughIt) {
    write_text(folder_.path() / "dotfiles" / "preferences.json", R"({"general": {"theme": "light"}})");
    fs::create_directories(file().parent_path());
    // The file type is judged at the far end of the link, so this one loads while the link to
    // /dev/zero is refused.
    fs::create_symlink(folder_.path() / "dotfiles" / "preferences.json", file());
    const LoadedPreferences loaded = store().load();
    EXPECT_FALSE(loaded.warning);
    EXPECT_EQ(loaded.preferences.general.theme, ThemePreference::Light);
}

TEST_F(Store, SaveWritesThePrettyNormalisedStampedDocument) {
    Preferences document = default_preferences(LanguagePreference::De);
    // Three values that a save corrects without refusing: version 7 becomes 1, grid size 10
    // becomes 60 and bleed 3.04 becomes 3.0.
    document.schema_version = 7;
    document.general.grid_size_px = 10;
    document.general.default_bleed_mm = 3.04;
    const Preferences before = document;

    const auto saved = store().save(document, kTime);
    ASSERT_TRUE(saved) << saved.error().message();
    EXPECT_EQ(document, before);  // the argument is not changed
    // The corrections and the time stamp appear in the returned document, so a caller that needs
    // the stored values must take this one and not its own argument.
    EXPECT_EQ(saved->schema_version, 1u);
    EXPECT_EQ(saved->general.grid_size_px, 60u);
    EXPECT_EQ(saved->general.default_bleed_mm, 3.0);
    EXPECT_EQ(saved->updated_at_iso, kTime);

    const std::string text = read_text(file());
    // Key order, two-space indent, the decimal in 3.0 and the absence of a final newline are all
    // part of the expected text.
    EXPECT_TRUE(text.starts_with("{\n  \"schemaVersion\": 1,\n  \"general\": {\n    \"units\": \"mm\",\n"));
    EXPECT_NE(text.find("\n    \"defaultBleedMm\": 3.0,\n"), std::string::npos);
    EXPECT_NE(text.find("\n    \"gridSizePx\": 60,\n"), std::string::npos);
    EXPECT_TRUE(text.ends_with("\n  \"updatedAtIso\": \"2026-03-01T10:00:00+00:00\"\n}"));

    struct stat info {};
    ASSERT_EQ(::stat(file().c_str(), &info), 0);
    // Only the owner may read the file or enter its folder.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(file().parent_path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    const LoadedPreferences loaded = store().load();
    EXPECT_FALSE(loaded.warning);
    // What save returns equals what a later load reads, so no reload is needed after saving.
    EXPECT_EQ(loaded.preferences, *saved);
    EXPECT_EQ(entries(), std::vector<std::string>{"preferences.json"});
}

TEST_F(Store, UnknownKeysAreGoneAfterTheNextSave) {
    // None of these keys counts as damage, nor does the absent schemaVersion. The second "theme"
    // sits under "export" and must not override the one in "general".
    write_text(file(), R"({"general": {"theme": "light", "legacyZoom": 3}, "export": {"theme": "dark"},
                          "plugins": {"a": 1}})");
    const LoadedPreferences loaded = store().load();
    ASSERT_FALSE(loaded.warning);
    ASSERT_TRUE(store().save(loaded.preferences, kTime));
    const std::string text = read_text(file());
    EXPECT_EQ(text.find("legacyZoom"), std::string::npos);
    EXPECT_EQ(text.find("plugins"), std::string::npos);
    EXPECT_EQ(store().load().preferences.general.theme, ThemePreference::Light);
    EXPECT_EQ(entries(), std::vector<std::string>{"preferences.json"});  // nothing was damaged
}

TEST_F(Store, RefusedSaveLeavesTheFileAsItWas) {
    ASSERT_TRUE(store().save(default_preferences(), kTime));
    const std::string before = read_text(file());
    Preferences document;
    // Unlike an odd grid size, a resolution of 123 is not corrected on saving but refuses the
    // whole document.
    document.general.export_dpi = 123;
    document.general.theme = ThemePreference::Light;
    // The new theme and the later time would both show in the file if any part of this save had
    // reached it.
    const auto saved = store().save(document, kLaterTime);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().kind(), PreferencesError::Kind::Invalid);
    EXPECT_EQ(read_text(file()), before);
}

TEST_F(Store, WriteFailureIsAnIoErrorAndReplacesNothing) {
    // A damaged file whose copy cannot be written (a folder holds the copy's name) is not
    // replaced: what could not be kept is not lost.
    write_text(file(), "{ damaged");
    // The folder is not empty, so it cannot simply be replaced by a file or removed with a plain
    // rmdir.
    fs::create_directories(store().damaged_copy_path() / "occupied");
    Preferences document;
    document.general.theme = ThemePreference::Light;
    const auto saved = store().save(document, kTime);
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().code(), "preferences.io");
    EXPECT_TRUE(saved.error().message().starts_with("preferences file could not be read: I/O error: "))
        << saved.error().message();
    EXPECT_EQ(read_text(file()), "{ damaged");
    // No temporary file stays behind after the failure either.
    EXPECT_EQ(entries(), (std::vector<std::string>{"preferences.json", "preferences.json.bad"}));
}

TEST_F(Store, DamagedFileIsKeptBesideBeforeItIsReplaced) {
    struct Case {
        std::string content;
    };
    // Text that is no JSON, a schema version that is not supported, and a single bad value all
    // count as damage worth keeping. The row with the bad resolution has to stay last, because the
    // checks after the loop read the file it leaves behind.
    const Case cases[] = {
        {"{ not json"},
        {R"({"schemaVersion": 2, "general": {"theme": "system"}, "futureSection": {}})"},
        {R"({"general": {"exportDpi": 123, "theme": "light"}, "studio": {"creator": "Anna"}})"},
    };
    for (const auto& c : cases) {
        fs::remove_all(file().parent_path());
        write_text(file(), c.content);
        // Loads and saves straight away, as a caller would: the repaired settings replace the
        // file, and the original bytes must be in the copy.
        const auto saved = store().save(store().load().preferences, kTime);
        ASSERT_TRUE(saved) << saved.error().message();
        EXPECT_EQ(read_text(store().damaged_copy_path()), c.content);
        EXPECT_FALSE(store().load().warning);
        struct stat info {};
        ASSERT_EQ(::stat(store().damaged_copy_path().c_str(), &info), 0);
        // The copy holds the same personal settings, so it gets the same owner-only mode.
        EXPECT_EQ(info.st_mode & 0777, 0600u);
    }
    // With only the resolution bad, every other setting survived the repair.
    const Preferences repaired = store().load().preferences;
    // Here 123 is replaced by the default of 300 because it came from the file; given to save
    // directly, it would be refused.
    EXPECT_EQ(repaired.general.export_dpi, 300u);
    EXPECT_EQ(repaired.general.theme, ThemePreference::Light);
    EXPECT_EQ(repaired.studio.creator, "Anna");
}

TEST_F(Store, UnreadableFileIsMovedAsideBeforeItIsReplaced) {
    fs::create_directories(file());
    // The content shows that the folder is moved as a whole, not deleted or recreated empty.
    write_text(file() / "inside.txt", "kept");
    ASSERT_TRUE(store().save(default_preferences(), kTime));
    EXPECT_EQ(read_text(store().damaged_copy_path() / "inside.txt"), "kept");
    EXPECT_FALSE(store().load().warning);
}

TEST_F(Store, ResetKeepsGettingStartedAndUsesTheFallbackLanguage) {
    // Language, theme, onboarding and creator are given values of their own so that the reset has
    // something to undo.
    Preferences document;
    document.general.language = LanguagePreference::Fr;
    document.general.theme = ThemePreference::Light;
    document.onboarding = {true, std::string(kTime)};
    document.getting_started = {true, true, true, true, true};
    document.studio.creator = "Anna";
    ASSERT_TRUE(store().save(document, kTime));

    const auto reset = store().reset(kLaterTime);
    ASSERT_TRUE(reset);
    // Only the getting-started flags carry over. The language becomes the Turkish fallback, not
    // the stored French, and the stamp is the time of the reset.
    Preferences expected = default_preferences(LanguagePreference::Tr);
    expected.getting_started = document.getting_started;
    expected.updated_at_iso = kLaterTime;
    EXPECT_EQ(*reset, expected);
    EXPECT_EQ(store().load().preferences, expected);
}

TEST_F(Store, MarkOnboardingCompletedOverADamagedFile) {
    // The escape ends at the g, which is no hex digit. A letter from a to f in its place would be
    // read as part of the number.
    write_text(file(), "\x01garbage");
    const auto marked = store().mark_onboarding_completed(kTime);
    ASSERT_TRUE(marked);
    // Nothing can be taken from the damaged file, so the result is a default document plus the
    // completed onboarding and the time stamp.
    Preferences expected;
    expected.onboarding = {true, std::string(kTime)};
    expected.updated_at_iso = kTime;
    EXPECT_EQ(*marked, expected);
    EXPECT_EQ(store().load().preferences, expected);
    // The unreadable bytes must be kept on this path too, not only when save is called directly.
    EXPECT_EQ(read_text(store().damaged_copy_path()), "\x01garbage");
}

}  // namespace
}  // namespace folio_harbor::preferences
