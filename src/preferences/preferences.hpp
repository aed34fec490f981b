#pragma once

// The settings document `preferences.json`: eight sections, each with its defaults, and the
// normalisation that runs before every write and after every read.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "json/record.hpp"
#include "preferences/general_preferences.hpp"
#include "preferences/integrations.hpp"
#include "preferences/layout_export_preferences.hpp"
#include "preferences/preferences_error.hpp"
#include "preferences/studio_preferences.hpp"

namespace folio_harbor::preferences {

using integrations::IntegrationPreferences;

struct Preferences {
    std::uint32_t schema_version = kPreferencesSchemaVersion;
    GeneralPreferences general;
    PerformancePreferences performance;
    OnboardingPreferences onboarding;
    GettingStartedPreferences getting_started;
    LayoutPreferences layout;
    ExportPreferences export_;
    StudioPreferences studio;
    IntegrationPreferences integrations;
    // RFC 3339 time of the last save, as the saving caller gave it; none until the first save.
    std::optional<std::string> updated_at_iso;

    // Fails with Invalid, changing nothing, when `general.export_dpi` is not one of
    // kExportDpiValues; otherwise brings every field into its allowed set or range.
    [[nodiscard]] std::expected<void, PreferencesError> normalize();

    friend bool operator==(const Preferences&, const Preferences&) = default;
};

// The built-in defaults with the given interface language.
[[nodiscard]] Preferences default_preferences(LanguagePreference language = LanguagePreference::En);

// The Invalid error of an export resolution outside the allowed values; none for an allowed one.
[[nodiscard]] std::optional<PreferencesError> check_export_dpi(std::uint32_t dpi);

// Keys in file order; every key always written. Reading is strict (a value of the wrong type
// anywhere fails) except for the enumerations that read an unknown string as their default.
const json::Fields<Preferences>& json_record(json::Tag<Preferences>);

}  // namespace folio_harbor::preferences
