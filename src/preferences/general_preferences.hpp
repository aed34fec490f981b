/*
 * Declares four plain value structs whose member initialisers are the built-in defaults, so a
 * default-constructed section is already complete. Preferences::normalize first checks the export
 * resolution held in GeneralPreferences, then calls normalize on the general and performance
 * sections; the other two have none and pass through unchanged. Overloads of json_enum and
 * json_record, told apart by their tag argument, hand out the tables that tie these types to JSON.
 */
#pragma once

// The application-wide sections of the settings document: `general`, `performance`,
// `onboarding` and `gettingStarted`, with their enumerations.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "json/record.hpp"
#include "preferences/language_preference.hpp"

namespace folio_harbor::preferences {

// Unknown strings fail the field.
enum class ThemePreference { Dark, Light, System };
enum class MeasurementUnitPreference { Mm, Inch };
// Unknown strings read as the default value (Preview, Auto, Theme).
enum class PreviewQuality { Thumb, Preview, Hires };
enum class PhotoSurround { Auto, Dark, Mid, Light };
enum class CanvasBackdrop { Theme, Neutral18, Charcoal, LightGray, Black, White };

// Fits the form is_valid_page_preset_id accepts: 15 characters, a digit first, then only
// lower-case letters, digits and underscores.
inline constexpr std::string_view kDefaultPagePresetId = "30x30_cm_square";
// The export resolutions a document may hold; any other makes normalisation fail.
inline constexpr std::array<std::uint32_t, 5> kExportDpiValues{150, 240, 300, 400, 600};
// Must stay one of kExportDpiValues, otherwise a freshly built settings document would fail its
// own normalisation.
inline constexpr std::uint32_t kDefaultExportDpi = 300;

struct GeneralPreferences {
    MeasurementUnitPreference units = MeasurementUnitPreference::Mm;
    // Refused rather than repaired: 200 makes Preferences::normalize return an error before any
    // section changes, instead of moving to 240.
    std::uint32_t export_dpi = kDefaultExportDpi;
    // default_preferences overwrites this one field with its argument; the other fields keep their
    // initialisers.
    LanguagePreference language = LanguagePreference::En;
    ThemePreference theme = ThemePreference::Dark;
    PhotoSurround photo_surround = PhotoSurround::Auto;
    std::string default_page_preset_id{kDefaultPagePresetId};
    double default_bleed_mm = 3.0;
    double default_safe_area_mm = 12.0;
    double default_gutter_mm = 10.0;
    std::uint32_t grid_size_px = 72;
    std::uint32_t autosave_seconds = 30;
    std::uint32_t undo_depth = 100;
    CanvasBackdrop canvas_backdrop = CanvasBackdrop::Theme;
    double default_frame_gap_mm = 6.0;
    bool smart_guides = true;
    std::uint32_t low_dpi_warning = 250;
    bool check_updates_at_launch = true;

    // Brings every field except `export_dpi` into its allowed set or range.
    void normalize();

    // Compares doubles with ==, so a NaN in a millimetre field would make an object unequal to
    // itself.
    friend bool operator==(const GeneralPreferences&, const GeneralPreferences&) = default;
};

struct PerformancePreferences {
    std::uint32_t cache_limit_mb = 5120;
    std::uint32_t analysis_cache_limit_mb = 500;
    std::uint32_t worker_threads = 4;
    bool canvas_anti_aliasing = true;
    PreviewQuality preview_quality = PreviewQuality::Preview;

    void normalize();

    friend bool operator==(const PerformancePreferences&, const PerformancePreferences&) = default;
};

struct OnboardingPreferences {
    bool completed = false;
    // Nothing in this struct ties the time to the flag, so either can be set without the other.
    std::optional<std::string> completed_at_iso;

    friend bool operator==(const OnboardingPreferences&, const OnboardingPreferences&) = default;
};

struct GettingStartedPreferences {
    bool hidden = false;
    bool cull_done = false;
    bool gallery_done = false;
    bool album_done = false;
    bool print_done = false;

    friend bool operator==(const GettingStartedPreferences&, const GettingStartedPreferences&) = default;
};

// Argument-dependent lookup can find these overloads through the tag's template argument, because
// they share a namespace with their enumerations.
const json::EnumNames<ThemePreference>& json_enum(json::Tag<ThemePreference>);
const json::EnumNames<MeasurementUnitPreference>& json_enum(json::Tag<MeasurementUnitPreference>);
const json::EnumNames<PreviewQuality>& json_enum(json::Tag<PreviewQuality>);
const json::EnumNames<PhotoSurround>& json_enum(json::Tag<PhotoSurround>);
const json::EnumNames<CanvasBackdrop>& json_enum(json::Tag<CanvasBackdrop>);

const json::Fields<GeneralPreferences>& json_record(json::Tag<GeneralPreferences>);
const json::Fields<PerformancePreferences>& json_record(json::Tag<PerformancePreferences>);
const json::Fields<OnboardingPreferences>& json_record(json::Tag<OnboardingPreferences>);
const json::Fields<GettingStartedPreferences>& json_record(json::Tag<GettingStartedPreferences>);

}  // namespace folio_harbor::preferences
