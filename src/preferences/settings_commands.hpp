#pragma once

// What the five settings commands do, apart from reading arguments and replying: one store
// operation each, and the process-wide values that follow the stored document (the preflight's
// low-resolution threshold and the typesetting language), set only on success.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "json/record.hpp"
#include "preferences/preferences.hpp"
#include "preferences/preferences_error.hpp"
#include "preferences/preferences_store.hpp"

namespace folio_harbor::preferences::commands {

// Reply of get_preferences.
struct PreferencesPayload {
    Preferences preferences;
    std::string path;
    bool created = false;
    // Left out of the reply when none.
    std::optional<std::string> warning;
};

// Reply of the two onboarding commands; `state` leaves out `completedAtIso` when there is none.
struct OnboardingStatePayload {
    OnboardingPreferences state;
    bool first_launch = false;
    std::string preferences_path;
};

const json::Fields<PreferencesPayload>& json_record(json::Tag<PreferencesPayload>);
const json::Fields<OnboardingStatePayload>& json_record(json::Tag<OnboardingStatePayload>);

// Sets the threshold and publishes the language of a stored or loaded document.
void publish_document_values(const Preferences& preferences);

// Loads, publishes, replies. Never fails, never writes.
[[nodiscard]] PreferencesPayload get_preferences(const PreferencesStore& store);

// Saves the argument at `time_text`; publishes on success, nothing on an error.
[[nodiscard]] std::expected<Preferences, PreferencesError> set_preferences(const PreferencesStore& store,
                                                                           const Preferences& preferences,
                                                                           std::string_view time_text);

[[nodiscard]] std::expected<Preferences, PreferencesError> reset_preferences(const PreferencesStore& store,
                                                                             std::string_view time_text);

// Publishes nothing.
[[nodiscard]] OnboardingStatePayload get_onboarding_state(const PreferencesStore& store);

// Publishes nothing; `first_launch` is false on success.
[[nodiscard]] std::expected<OnboardingStatePayload, PreferencesError> mark_onboarding_completed(
    const PreferencesStore& store, std::string_view time_text);

}  // namespace folio_harbor::preferences::commands
