#pragma once

// The `integrations` section: the external photo editor and live folder sync.
//
// On this platform an external editor is a desktop entry: the `app` case holds the absolute
// path of its ".desktop" file, its desktop-file id and the name shown to the photographer.

#include <cstdint>
#include <string>
#include <variant>

#include "json/record.hpp"

namespace folio_harbor::preferences::integrations {

// The editor is picked among the installed editors that are detected.
struct AutoEditor {
    friend bool operator==(const AutoEditor&, const AutoEditor&) = default;
};

// The file is opened with the system's default application.
struct SystemDefaultEditor {
    friend bool operator==(const SystemDefaultEditor&, const SystemDefaultEditor&) = default;
};

// One chosen application.
struct AppEditor {
    std::string app_path;
    std::string bundle_id;
    std::string display_name;

    friend bool operator==(const AppEditor&, const AppEditor&) = default;
};

// Tagged by `kind`: "auto", "system_default" or "app".
struct ExternalEditor : std::variant<AutoEditor, SystemDefaultEditor, AppEditor> {
    using variant::variant;

    friend bool operator==(const ExternalEditor&, const ExternalEditor&) = default;
};

enum class ExternalEditorStrategy { Ask, Copy, Original };

inline constexpr std::size_t kMaxEditorTextChars = 512;
// The file-name ending an editor's `appPath` must have.
inline constexpr std::string_view kEditorEntrySuffix = ".desktop";

struct IntegrationPreferences {
    ExternalEditor external_editor = AutoEditor{};
    ExternalEditorStrategy external_editor_strategy = ExternalEditorStrategy::Ask;
    bool live_sync_enabled = true;
    bool poll_network_volumes = true;
    std::uint32_t poll_interval_sec = 10;
    bool show_external_editor_notice = true;
    bool xmp_sidecars = true;

    // Clamps the polling interval to 5..60 seconds and replaces an `app` editor that fails its
    // check by `system_default`. Never fails.
    void normalize();

    friend bool operator==(const IntegrationPreferences&, const IntegrationPreferences&) = default;
};

// An `app` editor stays only when its path begins with "/", ends with ".desktop" (exactly),
// holds no NUL, and the path, id and name each have at most 512 characters. An empty id or name
// passes.
[[nodiscard]] bool is_usable_app_editor(const AppEditor& editor);

const json::Fields<AutoEditor>& json_record(json::Tag<AutoEditor>);
const json::Fields<SystemDefaultEditor>& json_record(json::Tag<SystemDefaultEditor>);
const json::Fields<AppEditor>& json_record(json::Tag<AppEditor>);
const json::TaggedVariants<ExternalEditor>& json_variant(json::Tag<ExternalEditor>);
const json::EnumNames<ExternalEditorStrategy>& json_enum(json::Tag<ExternalEditorStrategy>);
const json::Fields<IntegrationPreferences>& json_record(json::Tag<IntegrationPreferences>);

}  // namespace folio_harbor::preferences::integrations
