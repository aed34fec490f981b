/*
 * Matches a fixed table of editors against desktop entries read from disk, and turns a stored
 * editor preference into one concrete editor. Detection walks the table row by row, so the result
 * keeps table order whatever the folders hold. Resolution takes such a list as its input and reads
 * no files itself. The command runs detection afresh on each invoke and keeps no result between
 * calls.
 */
#include "commands/editor_detection_commands.hpp"

#include <array>
#include <string_view>

#include "platform/desktop_apps/desktop_apps.hpp"

namespace folio_harbor::commands::editor_detect {

namespace {

namespace apps = platform::desktop_apps;

struct KnownEditor {
    std::string_view id;
    std::array<std::string_view, 2> entries;  // desktop-file names; empty where none
};

constexpr std::array<KnownEditor, 8> kEditors = {{
    {"photoshop", {}},
    {"lightroom", {}},
    {"affinity", {}},
    {"captureone", {}},
    {"gimp", {"gimp.desktop", "org.gimp.GIMP.desktop"}},
    {"krita", {"org.kde.krita.desktop", "krita.desktop"}},
    {"darktable", {"darktable.desktop", "org.darktable.Darktable.desktop"}},
    {"rawtherapee", {"rawtherapee.desktop", "com.rawtherapee.RawTherapee.desktop"}},
}};

// Chosen by "auto", in this order.
constexpr std::array<std::string_view, 5> kAutoOrder = {"photoshop", "lightroom", "affinity", "gimp", "krita"};

// Folders form the outer loop, so folder precedence beats name order: org.gimp.GIMP.desktop in the
// first folder wins over gimp.desktop in the second.
std::optional<DetectedEditor> find_row(const KnownEditor& row, const std::vector<std::filesystem::path>& folders) {
    for (const auto& folder : folders) {
        for (const std::string_view name : row.entries) {
            // Without this skip, an empty slot would make `path` name the folder itself.
            if (name.empty()) continue;
            const std::filesystem::path path = folder / name;
            const auto entry = apps::read_desktop_entry(path);
            // An entry that cannot be used does not end the search; the next name, then the next
            // folder, is tried.
            if (!entry || !apps::is_application(*entry)) continue;
            // Relies on each name in kEditors ending in ".desktop": "org.kde.krita.desktop" has 21
            // characters, and dropping 8 leaves "org.kde.krita".
            std::string id(name.substr(0, name.size() - std::string_view(".desktop").size()));
            return DetectedEditor{std::string(row.id), entry->name.empty() ? id : entry->name, path.string(), id};
        }
    }
    return std::nullopt;
}

}  // namespace

const json::Fields<DetectedEditor>& json_record(json::Tag<DetectedEditor>) {
    using R = DetectedEditor;
    static const json::Fields<R> fields{
        "DetectedEditor",
        json::field("id", &R::id),
        json::field("displayName", &R::display_name),
        json::field("appPath", &R::app_path),
        json::field("bundleId", &R::bundle_id),
    };
    return fields;
}

std::vector<DetectedEditor> detect_in(const std::vector<std::filesystem::path>& folders) {
    std::vector<DetectedEditor> found;
    for (const KnownEditor& row : kEditors) {
        if (auto editor = find_row(row, folders)) found.push_back(std::move(*editor));
    }
    return found;
}

std::vector<DetectedEditor> detect_installed() { return detect_in(apps::application_folders()); }

std::optional<ResolvedEditor> resolve_editor(const preferences::integrations::ExternalEditor& preference,
                                             const std::vector<DetectedEditor>& detected) {
    namespace integ = preferences::integrations;
    if (std::holds_alternative<integ::SystemDefaultEditor>(preference)) return std::nullopt;
    if (const auto* app = std::get_if<integ::AppEditor>(&preference)) {
        // The stored application is returned as it is, without looking for it in `detected`.
        return ResolvedEditor{app->app_path, app->bundle_id, app->display_name};
    }
    // The preference order drives the outer loop, so the order of `detected` does not matter: with
    // krita listed before gimp, gimp is still chosen. A list holding just darktable and
    // rawtherapee resolves to none.
    for (const std::string_view id : kAutoOrder) {
        for (const DetectedEditor& editor : detected) {
            if (editor.id == id) return ResolvedEditor{editor.app_path, editor.bundle_id, editor.display_name};
        }
    }
    return std::nullopt;
}

namespace {

void wrap_detect_installed_editors(Invoke& invoke) {
    json::Array editors;
    for (const DetectedEditor& editor : detect_installed()) editors.push_back(json::to_value(editor));
    invoke.reply.ok(json::Value(std::move(editors)));
}

constexpr std::array kRows = std::to_array<CommandRow>({
    {"detect_installed_editors", CommandMode::AtOnce, wrap_detect_installed_editors},
});
}  // namespace

std::span<const CommandRow> editor_detection_command_rows() { return kRows; }

}  // namespace folio_harbor::commands::editor_detect
