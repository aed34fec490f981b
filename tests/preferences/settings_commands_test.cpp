// The settings commands' outcomes and the process-wide values they publish.

#include <gtest/gtest.h>

#include <string>

#include "json/record.hpp"
#include "preferences/published_values.hpp"
#include "preferences/settings_commands.hpp"
#include "support/files.hpp"
#include "support/scratch_dir.hpp"

namespace folio_harbor::preferences::commands {
namespace {

using test_support::read_text;
using test_support::ScratchDir;

// The commands take the time as an argument, so a fixed text can be compared with what they store.
constexpr const char* kTime = "2026-03-01T10:00:00+00:00";

// The published threshold and language belong to the process and outlive a single test, whereas
// the fixture and its folder are made anew for each one. Tests therefore set or publish those
// values themselves before checking them.
class SettingsCommands : public ::testing::Test {
protected:
    // Every call builds another store on the same file, so what one command leaves for the next
    // has to travel through that file. Spanish is the fallback language that the tests below
    // expect.
    PreferencesStore store() const {
        return PreferencesStore(folder_.path() / "preferences.json", LanguagePreference::Es);
    }

    // Callers pass 1 and Russian, which differ from the 250 and Spanish that a default document
    // publishes. A value that was left alone can thus be told from one that was published again.
    void publish(std::uint32_t threshold, LanguagePreference language) {
        LOW_DPI_WARNING.store(threshold);
        publish_typesetting_language(language);
    }

    ScratchDir folder_;
};

TEST_F(SettingsCommands, GetPublishesAndNeverWrites) {
    publish(1, LanguagePreference::Ru);
    const PreferencesPayload payload = get_preferences(store());
    EXPECT_TRUE(payload.created);
    EXPECT_EQ(payload.path, store().path().string());
    EXPECT_EQ(LOW_DPI_WARNING.load(), 250u);
    EXPECT_EQ(published_typesetting_language(), LanguagePreference::Es);
    EXPECT_FALSE(std::filesystem::exists(store().path()));
    const std::string reply = json::write_compact(payload);
    // The path is pasted in without JSON escaping, which works as long as the folder's path has no
    // quotes, backslashes or control characters.
    EXPECT_TRUE(reply.ends_with(R"(,"path":")" + store().path().string() + R"(","created":true})")) << reply;
}

TEST_F(SettingsCommands, SetPublishesTheStoredValuesOnlyOnSuccess) {
    Preferences document;
    document.general.low_dpi_warning = 300;
    document.general.language = LanguagePreference::De;
    ASSERT_TRUE(set_preferences(store(), document, kTime));
    EXPECT_EQ(LOW_DPI_WARNING.load(), 300u);
    EXPECT_EQ(published_typesetting_language(), LanguagePreference::De);
    // The file's text is kept to show further down that a refused document changes neither the
    // published values nor a single byte on disk.
    const std::string file = read_text(store().path());

    Preferences refused = document;
    refused.general.export_dpi = 500;
    refused.general.low_dpi_warning = 150;
    refused.general.language = LanguagePreference::Fr;
    const auto outcome = set_preferences(store(), refused, kTime);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error().message(),
              "invalid preferences value: exportDpi 500 is not one of [150, 240, 300, 400, 600]");
    EXPECT_EQ(LOW_DPI_WARNING.load(), 300u);
    EXPECT_EQ(published_typesetting_language(), LanguagePreference::De);
    EXPECT_EQ(read_text(store().path()), file);

    // Only the resolution is changed, and the same document now passes. The other two edits were
    // therefore not the cause of the refusal.
    refused.general.export_dpi = 600;
    ASSERT_TRUE(set_preferences(store(), refused, kTime));
    EXPECT_EQ(LOW_DPI_WARNING.load(), 150u);
}

TEST_F(SettingsCommands, ResetPublishesTheFallbackLanguage) {
    publish(1, LanguagePreference::Ru);
    const auto reset = reset_preferences(store(), kTime);
    ASSERT_TRUE(reset);
    EXPECT_EQ(reset->general.language, LanguagePreference::Es);
    EXPECT_EQ(published_typesetting_language(), LanguagePreference::Es);
    EXPECT_EQ(LOW_DPI_WARNING.load(), 250u);
}

TEST_F(SettingsCommands, OnboardingStateAndCompletion) {
    publish(1, LanguagePreference::Ru);
    const OnboardingStatePayload first = get_onboarding_state(store());
    EXPECT_TRUE(first.first_launch);
    EXPECT_EQ(json::write_compact(first), R"({"state":{"completed":false},"firstLaunch":true,"preferencesPath":")" +
                                              store().path().string() + R"("})");

    const auto marked = mark_onboarding_completed(store(), kTime);
    ASSERT_TRUE(marked);
    EXPECT_FALSE(marked->first_launch);
    EXPECT_EQ(marked->state.completed_at_iso, kTime);
    // Asked through a new store, so the completion must have been written to the file and not just
    // returned by the command.
    EXPECT_FALSE(get_onboarding_state(store()).first_launch);
    // Neither onboarding command publishes.
    EXPECT_EQ(LOW_DPI_WARNING.load(), 1u);
    EXPECT_EQ(published_typesetting_language(), LanguagePreference::Ru);
}

}  // namespace
}  // namespace folio_harbor::preferences::commands
