#pragma once

// The external photo editors the program knows by name, found among the desktop entries
// of the installed applications, and the editor that the preference "auto" stands for.
// The table keeps the four editors of the other desktop platform first (no desktop entry
// names them here, so they are never found), then GIMP, Krita, darktable and RawTherapee,
// each with the desktop-file names of its packages (distribution, then flatpak).

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "commands/dispatcher.hpp"
#include "json/record.hpp"
#include "preferences/integrations.hpp"

namespace folio_harbor::commands::editor_detect {

struct DetectedEditor {
    std::string id;
    std::string display_name;  // the entry's unlocalised Name
    std::string app_path;      // the entry's path
    std::string bundle_id;     // the desktop-file id: the file name without ".desktop"

    friend bool operator==(const DetectedEditor&, const DetectedEditor&) = default;
};
const json::Fields<DetectedEditor>& json_record(json::Tag<DetectedEditor>);

// The known editors in table order, at most one each: for each row, the first folder (in
// precedence order) holding one of its entries that is a launchable application wins.
[[nodiscard]] std::vector<DetectedEditor> detect_in(const std::vector<std::filesystem::path>& folders);
// The same over the desktop's application folders.
[[nodiscard]] std::vector<DetectedEditor> detect_installed();

struct ResolvedEditor {
    std::string app_path;
    std::string bundle_id;
    std::string display_name;
};
// "system_default": none; "app": the stored one; "auto": the first detected of photoshop,
// lightroom, affinity, gimp, krita; none without one.
[[nodiscard]] std::optional<ResolvedEditor> resolve_editor(const preferences::integrations::ExternalEditor& preference,
                                                           const std::vector<DetectedEditor>& detected);

[[nodiscard]] std::span<const CommandRow> editor_detection_command_rows();

}  // namespace folio_harbor::commands::editor_detect
