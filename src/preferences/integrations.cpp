/*
 * Brings the integrations section into range and supplies the tables that map it to JSON.
 * Normalising runs the polling interval through a rule table, then swaps an unusable chosen
 * application for the system default. The JSON tables are function-local statics, built on the
 * first call and returned by reference afterwards.
 */
#include "preferences/integrations.hpp"

#include "preferences/number_rules.hpp"
#include "text/utf8.hpp"

namespace folio_harbor::preferences::integrations {

namespace {

using I = IntegrationPreferences;

// An interval of 3 becomes 5, 90 becomes 60 and 10 stays. The rule's fallback stays zero, since
// clamping an integer never reads it.
constexpr NumberRule<I, std::uint32_t> kIntegrationCounts[] = {
    clamp_rule(&I::poll_interval_sec, 5u, 60u),
};

// Counts code points rather than bytes, so a name of 512 two-byte letters (1,024 bytes) still
// passes.
bool within_text_limit(std::string_view text) { return text::count_code_points(text) <= kMaxEditorTextChars; }

}  // namespace

bool is_usable_app_editor(const AppEditor& editor) {
    const std::string_view path = editor.app_path;
    // The empty test must come first, because front() on an empty view is undefined.
    if (path.empty() || path.front() != '/') return false;
    // The comparison is case-sensitive: "/a.desktop" passes and "/a.Desktop" does not. A bare
    // "/.desktop" also passes.
    if (path.size() < kEditorEntrySuffix.size() || !path.ends_with(kEditorEntrySuffix)) return false;
    // A std::string can hold a NUL in its middle, so "/a", NUL, ".desktop" would pass both tests
    // above, yet a C interface would read only "/a".
    if (path.find('\0') != std::string_view::npos) return false;
    return within_text_limit(editor.app_path) && within_text_limit(editor.bundle_id) &&
           within_text_limit(editor.display_name);
}

void IntegrationPreferences::normalize() {
    apply_number_rules(*this, std::span<const NumberRule<I, std::uint32_t>>(kIntegrationCounts));
    // get_if yields null for the other two alternatives, which therefore stay as they are. The
    // pointer refers into external_editor, so it must not be used after the assignment below.
    if (const auto* app = std::get_if<AppEditor>(&external_editor); app != nullptr && !is_usable_app_editor(*app)) {
        external_editor = SystemDefaultEditor{};
    }
}

const json::Fields<AutoEditor>& json_record(json::Tag<AutoEditor>) {
    static const json::Fields<AutoEditor> fields{"variant ExternalEditor::Auto"};
    return fields;
}

const json::Fields<SystemDefaultEditor>& json_record(json::Tag<SystemDefaultEditor>) {
    static const json::Fields<SystemDefaultEditor> fields{"variant ExternalEditor::SystemDefault"};
    return fields;
}

const json::Fields<AppEditor>& json_record(json::Tag<AppEditor>) {
    static const json::Fields<AppEditor> fields{
        "variant ExternalEditor::App",
        json::field("appPath", &AppEditor::app_path),
        json::field("bundleId", &AppEditor::bundle_id),
        json::field("displayName", &AppEditor::display_name),
    };
    return fields;
}

const json::TaggedVariants<ExternalEditor>& json_variant(json::Tag<ExternalEditor>) {
    // The names carry no type, so their order has to follow the alternatives of ExternalEditor:
    // automatic, system default, application.
    static const json::TaggedVariants<ExternalEditor> variants{
        "ExternalEditor",
        "kind",
        {"auto", "system_default", "app"},
    };
    return variants;
}

const json::EnumNames<ExternalEditorStrategy>& json_enum(json::Tag<ExternalEditorStrategy>) {
    static const json::EnumNames<ExternalEditorStrategy> names{
        "ExternalEditorStrategy",
        {{ExternalEditorStrategy::Ask, "ask"},
         {ExternalEditorStrategy::Copy, "copy"},
         {ExternalEditorStrategy::Original, "original"}},
        json::EnumUnitForm::null_only,
    };
    return names;
}

const json::Fields<IntegrationPreferences>& json_record(json::Tag<IntegrationPreferences>) {
    // Declared before the table because the table's initialiser reads it. The default editor here
    // is AutoEditor, whereas normalize falls back to SystemDefaultEditor.
    static const I d{};
    static const json::Fields<I> fields{
        "IntegrationPreferences",
        json::field_with_default("externalEditor", &I::external_editor, d.external_editor),
        json::field_with_default("externalEditorStrategy", &I::external_editor_strategy, d.external_editor_strategy),
        json::field_with_default("liveSyncEnabled", &I::live_sync_enabled, d.live_sync_enabled),
        json::field_with_default("pollNetworkVolumes", &I::poll_network_volumes, d.poll_network_volumes),
        json::field_with_default("pollIntervalSec", &I::poll_interval_sec, d.poll_interval_sec),
        json::field_with_default("showExternalEditorNotice", &I::show_external_editor_notice,
                                 d.show_external_editor_notice),
        json::field_with_default("xmpSidecars", &I::xmp_sidecars, d.xmp_sidecars),
    };
    return fields;
}

}  // namespace folio_harbor::preferences::integrations
