/*
 * Describes how several groups of settings are stored as JSON and brings their values back within
 * what the program accepts. The json_record functions tie each key to a member and its default,
 * and the json_enum functions tie each enumerator to its stored name. The field lists carry no
 * number ranges; those are in the rule tables, which take effect when normalize() is called. Three
 * readers replace an unknown name with a fixed choice, so that one unfamiliar word does not fail
 * the read.
 */
#include "preferences/general_preferences.hpp"

#include "preferences/layout_export_preferences.hpp"
#include "preferences/number_rules.hpp"

namespace folio_harbor::preferences {

namespace {

// The choices offered to the one_of_rule entries below. The fallback given with each list is
// itself in that list (30, 100, 250 and 6.0), and must stay so when a list is edited.
constexpr std::uint32_t kAutosaveSeconds[] = {15, 30, 60, 120};
constexpr std::uint32_t kUndoDepths[] = {50, 100, 200};
constexpr std::uint32_t kLowDpiWarnings[] = {150, 200, 250, 300};
constexpr double kFrameGapsMm[] = {0.0, 2.0, 3.0, 4.0, 6.0, 8.0, 10.0};

using G = GeneralPreferences;
using P = PerformancePreferences;

// A rule holds a pointer to a member of one number type, so the integer and the floating-point
// settings need separate tables, and normalize() has to apply both.
constexpr NumberRule<G, std::uint32_t> kGeneralCounts[] = {
    clamp_rule(&G::grid_size_px, 60u, 200u),
    one_of_rule(&G::autosave_seconds, std::span<const std::uint32_t>(kAutosaveSeconds), 30u),
    one_of_rule(&G::undo_depth, std::span<const std::uint32_t>(kUndoDepths), 100u),
    one_of_rule(&G::low_dpi_warning, std::span<const std::uint32_t>(kLowDpiWarnings), 250u),
};

// The fallbacks here are literals of their own, separate from the member defaults that json_record
// uses. Changing a default in the structure does not change them.
constexpr NumberRule<G, double> kGeneralLengths[] = {
    tenths_rule(&G::default_bleed_mm, 0.0, 50.0, 3.0),
    tenths_rule(&G::default_safe_area_mm, 0.0, 100.0, 12.0),
    tenths_rule(&G::default_gutter_mm, 0.0, 100.0, 10.0),
    one_of_rule(&G::default_frame_gap_mm, std::span<const double>(kFrameGapsMm), 6.0),
};

// These rules give a lower and an upper bound and no fallback value.
constexpr NumberRule<P, std::uint32_t> kPerformanceCounts[] = {
    clamp_rule(&P::cache_limit_mb, 256u, 51200u),
    clamp_rule(&P::analysis_cache_limit_mb, 100u, 51200u),
    clamp_rule(&P::worker_threads, 1u, 32u),
};

// Returns false just when read_string fails, for instance on a value that is not a string. A
// string that names no quality, such as "ultra", counts as read and gives Preview.
bool read_preview_quality(json::Reader& reader, PreviewQuality& out) {
    std::string name;
    if (!reader.read_string(name, "a string")) return false;
    out = json_enum(json::Tag<PreviewQuality>{}).from_name(name).value_or(PreviewQuality::Preview);
    return true;
}

// The same leniency for the photo surround: "blue" is no known name, so it gives Auto and the read
// still succeeds.
bool read_photo_surround(json::Reader& reader, PhotoSurround& out) {
    std::string name;
    if (!reader.read_string(name, "a string")) return false;
    out = json_enum(json::Tag<PhotoSurround>{}).from_name(name).value_or(PhotoSurround::Auto);
    return true;
}

// As above, with Theme as the result for an unknown backdrop. Each of these readers works only
// because its field is given it through read_with in the record below.
bool read_canvas_backdrop(json::Reader& reader, CanvasBackdrop& out) {
    std::string name;
    if (!reader.read_string(name, "a string")) return false;
    out = json_enum(json::Tag<CanvasBackdrop>{}).from_name(name).value_or(CanvasBackdrop::Theme);
    return true;
}

}  // namespace

// Corrects the object in place and reports nothing. An unknown page preset is replaced by the
// default one. The three steps touch different members, so their order does not matter.
void GeneralPreferences::normalize() {
    if (!is_valid_page_preset_id(default_page_preset_id)) default_page_preset_id = std::string(kDefaultPagePresetId);
    apply_number_rules(*this, std::span<const NumberRule<G, std::uint32_t>>(kGeneralCounts));
    apply_number_rules(*this, std::span<const NumberRule<G, double>>(kGeneralLengths));
}

void PerformancePreferences::normalize() {
    apply_number_rules(*this, std::span<const NumberRule<P, std::uint32_t>>(kPerformanceCounts));
}

// The unnamed tag carries no data; its type selects the overload. The table is built on the first
// call, and the returned reference stays valid for the rest of the run.
const json::EnumNames<ThemePreference>& json_enum(json::Tag<ThemePreference>) {
    static const json::EnumNames<ThemePreference> names{
        "ThemePreference",
        {{ThemePreference::Dark, "dark"}, {ThemePreference::Light, "light"}, {ThemePreference::System, "system"}},
    };
    return names;
}

// A new enumerator needs a pair here as well, or it has no stored name.
const json::EnumNames<MeasurementUnitPreference>& json_enum(json::Tag<MeasurementUnitPreference>) {
    static const json::EnumNames<MeasurementUnitPreference> names{
        "MeasurementUnitPreference",
        {{MeasurementUnitPreference::Mm, "mm"}, {MeasurementUnitPreference::Inch, "inch"}},
    };
    return names;
}

// The strings are what saved files contain. Renaming one makes older files hold an unknown name,
// which read_preview_quality then turns into Preview.
const json::EnumNames<PreviewQuality>& json_enum(json::Tag<PreviewQuality>) {
    static const json::EnumNames<PreviewQuality> names{
        "PreviewQuality",
        {{PreviewQuality::Thumb, "thumb"}, {PreviewQuality::Preview, "preview"}, {PreviewQuality::Hires, "hires"}},
    };
    return names;
}

const json::EnumNames<PhotoSurround>& json_enum(json::Tag<PhotoSurround>) {
    static const json::EnumNames<PhotoSurround> names{
        "PhotoSurround",
        {{PhotoSurround::Auto, "auto"},
         {PhotoSurround::Dark, "dark"},
         {PhotoSurround::Mid, "mid"},
         {PhotoSurround::Light, "light"}},
    };
    return names;
}

// "light_gray" is spelt with an underscore, unlike the camel-case record keys; it has to match
// exactly, or the backdrop is read as Theme.
const json::EnumNames<CanvasBackdrop>& json_enum(json::Tag<CanvasBackdrop>) {
    static const json::EnumNames<CanvasBackdrop> names{
        "CanvasBackdrop",
        {{CanvasBackdrop::Theme, "theme"},
         {CanvasBackdrop::Neutral18, "neutral18"},
         {CanvasBackdrop::Charcoal, "charcoal"},
         {CanvasBackdrop::LightGray, "light_gray"},
         {CanvasBackdrop::Black, "black"},
         {CanvasBackdrop::White, "white"}},
    };
    return names;
}

// language, photoSurround and canvasBackdrop have readers of their own; units and theme have none,
// so an unknown name there is handled by the json layer's ordinary enum reading.
const json::Fields<GeneralPreferences>& json_record(json::Tag<GeneralPreferences>) {
    // A default-constructed object supplies every default, so the values are set in one place, the
    // structure itself. It must be declared before fields, whose initialiser reads it.
    static const G d{};
    static const json::Fields<G> fields{
        "GeneralPreferences",
        json::field_with_default("units", &G::units, d.units),
        json::field_with_default("exportDpi", &G::export_dpi, d.export_dpi),
        json::field_with_default("language", &G::language, d.language).read_with(read_language_or_english),
        json::field_with_default("theme", &G::theme, d.theme),
        json::field_with_default("photoSurround", &G::photo_surround, d.photo_surround).read_with(read_photo_surround),
        json::field_with_default("defaultPagePresetId", &G::default_page_preset_id, d.default_page_preset_id),
        json::field_with_default("defaultBleedMm", &G::default_bleed_mm, d.default_bleed_mm),
        json::field_with_default("defaultSafeAreaMm", &G::default_safe_area_mm, d.default_safe_area_mm),
        json::field_with_default("defaultGutterMm", &G::default_gutter_mm, d.default_gutter_mm),
        json::field_with_default("gridSizePx", &G::grid_size_px, d.grid_size_px),
        json::field_with_default("autosaveSeconds", &G::autosave_seconds, d.autosave_seconds),
        json::field_with_default("undoDepth", &G::undo_depth, d.undo_depth),
        json::field_with_default("canvasBackdrop", &G::canvas_backdrop, d.canvas_backdrop)
            .read_with(read_canvas_backdrop),
        json::field_with_default("defaultFrameGapMm", &G::default_frame_gap_mm, d.default_frame_gap_mm),
        json::field_with_default("smartGuides", &G::smart_guides, d.smart_guides),
        json::field_with_default("lowDpiWarning", &G::low_dpi_warning, d.low_dpi_warning),
        json::field_with_default("checkUpdatesAtLaunch", &G::check_updates_at_launch, d.check_updates_at_launch),
    };
    return fields;
}

// The same pattern as for the general settings. The numbers are tied to their members without
// limits here; PerformancePreferences::normalize() applies those.
const json::Fields<PerformancePreferences>& json_record(json::Tag<PerformancePreferences>) {
    static const P d{};
    static const json::Fields<P> fields{
        "PerformancePreferences",
        json::field_with_default("cacheLimitMb", &P::cache_limit_mb, d.cache_limit_mb),
        json::field_with_default("analysisCacheLimitMb", &P::analysis_cache_limit_mb, d.analysis_cache_limit_mb),
        json::field_with_default("workerThreads", &P::worker_threads, d.worker_threads),
        json::field_with_default("canvasAntiAliasing", &P::canvas_anti_aliasing, d.canvas_anti_aliasing),
        json::field_with_default("previewQuality", &P::preview_quality, d.preview_quality)
            .read_with(read_preview_quality),
    };
    return fields;
}

// completedAtIso is declared as an optional field and is given no default, unlike the completed
// flag beside it.
const json::Fields<OnboardingPreferences>& json_record(json::Tag<OnboardingPreferences>) {
    using O = OnboardingPreferences;
    static const O d{};
    static const json::Fields<O> fields{
        "OnboardingPreferences",
        json::field_with_default("completed", &O::completed, d.completed),
        json::optional_field("completedAtIso", &O::completed_at_iso),
    };
    return fields;
}

const json::Fields<GettingStartedPreferences>& json_record(json::Tag<GettingStartedPreferences>) {
    using S = GettingStartedPreferences;
    // Static like the table itself, so the defaults remain alive as long as the field list built
    // from them.
    static const S d{};
    static const json::Fields<S> fields{
        "GettingStartedPreferences",
        json::field_with_default("hidden", &S::hidden, d.hidden),
        json::field_with_default("cullDone", &S::cull_done, d.cull_done),
        json::field_with_default("galleryDone", &S::gallery_done, d.gallery_done),
        json::field_with_default("albumDone", &S::album_done, d.album_done),
        json::field_with_default("printDone", &S::print_done, d.print_done),
    };
    return fields;
}

}  // namespace folio_harbor::preferences
