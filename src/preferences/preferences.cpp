/*
 * Ties the sections into one settings document: it normalises them in turn, builds the defaults
 * and lists the JSON keys. The export resolution is the only value whose error stops
 * normalisation.
 */
#include "preferences/preferences.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace folio_harbor::preferences {

// For 200 the message reads "exportDpi 200 is not one of [150, 240, 300, 400, 600]".
std::optional<PreferencesError> check_export_dpi(std::uint32_t dpi) {
    for (const std::uint32_t allowed : kExportDpiValues) {
        if (allowed == dpi) return std::nullopt;
    }
    return PreferencesError::invalid(
        fmt::format("exportDpi {} is not one of [{}]", dpi, fmt::join(kExportDpiValues, ", ")));
}

std::expected<void, PreferencesError> Preferences::normalize() {
    // Has to run before the section calls, so that a refusal leaves the whole document untouched.
    if (auto refused = check_export_dpi(general.export_dpi)) return std::unexpected(std::move(*refused));
    general.normalize();
    performance.normalize();
    layout.normalize();
    export_.normalize();
    studio.normalize();
    integrations.normalize();
    return {};
}

Preferences default_preferences(LanguagePreference language) {
    Preferences preferences;
    preferences.general.language = language;
    return preferences;
}

const json::Fields<Preferences>& json_record(json::Tag<Preferences>) {
    using P = Preferences;
    // Default-constructed sections supply the defaults, so changing an initialiser in a section's
    // struct changes them here too.
    static const P d{};
    // The member is `export_` because `export` is a C++ keyword; the JSON key has no underscore.
    static const json::Fields<P> fields{
        "Preferences",
        json::field_with_default("schemaVersion", &P::schema_version, d.schema_version),
        json::field_with_default("general", &P::general, d.general),
        json::field_with_default("performance", &P::performance, d.performance),
        json::field_with_default("onboarding", &P::onboarding, d.onboarding),
        json::field_with_default("gettingStarted", &P::getting_started, d.getting_started),
        json::field_with_default("layout", &P::layout, d.layout),
        json::field_with_default("export", &P::export_, d.export_),
        json::field_with_default("studio", &P::studio, d.studio),
        json::field_with_default("integrations", &P::integrations, d.integrations),
        json::optional_field("updatedAtIso", &P::updated_at_iso),
    };
    return fields;
}

}  // namespace folio_harbor::preferences
