/*
 * Turns a parsed settings object into a normalised document, salvaging what it can. The version
 * gate runs first, so no section of an unsupported file is read. Sections are then read
 * independently through read_section_tolerant, and the checks that concern the assembled document
 * come last.
 */
#include "preferences/tolerant_reader.hpp"

#include <limits>

namespace folio_harbor::preferences {

std::expected<TolerantRead, PreferencesError> parse_preferences_tolerant(const json::Object& object) {
    if (const json::Value* version = object.find("schemaVersion")) {
        const json::Number* number = version->as_number();
        // The range test must precede the cast: 4294967297 would otherwise wrap to 1 and pass for
        // a supported version. Here it is ignored, like a version that is not a number.
        if (number != nullptr && number->is_u64() && *number->as_u64() <= std::numeric_limits<std::uint32_t>::max()) {
            const auto found = static_cast<std::uint32_t>(*number->as_u64());
            if (found != kPreferencesSchemaVersion)
                return std::unexpected(PreferencesError::unsupported_version(found));
        }
    }

    TolerantRead read;
    Preferences& document = read.preferences;
    document.general = read_section_tolerant<GeneralPreferences>(object.find("general"));
    document.performance = read_section_tolerant<PerformancePreferences>(object.find("performance"));
    document.onboarding = read_section_tolerant<OnboardingPreferences>(object.find("onboarding"));
    document.getting_started = read_section_tolerant<GettingStartedPreferences>(object.find("gettingStarted"));
    document.layout = read_section_tolerant<LayoutPreferences>(object.find("layout"));
    document.export_ = read_section_tolerant<ExportPreferences>(object.find("export"));
    document.studio = read_section_tolerant<StudioPreferences>(object.find("studio"));
    document.integrations = read_section_tolerant<IntegrationPreferences>(object.find("integrations"));
    if (const json::Value* updated = object.find("updatedAtIso"); updated != nullptr && updated->is_string()) {
        document.updated_at_iso = *updated->as_string();
    }
    // Set for every document that gets this far, including one whose version was absent or ignored
    // above.
    document.schema_version = kPreferencesSchemaVersion;

    // An export resolution outside the allowed values is one bad field: it takes the default
    // and the reader says so, instead of discarding every other setting of the file.
    if (auto refused = check_export_dpi(document.general.export_dpi)) {
        read.warning = fmt::format("{}: {}", refused->code(), refused->message());
        // Replaced before normalize runs, so normalisation works on the default and not on the
        // refused value.
        document.general.export_dpi = kDefaultExportDpi;
    }
    if (auto normalized = document.normalize(); !normalized) return std::unexpected(std::move(normalized.error()));
    return read;
}

}  // namespace folio_harbor::preferences
