// Every area's command rows, one line each. A command is added in its area's rows file;
// an area with its first commands adds its function here.

#include <array>

#include "commands/account_commands.hpp"
#include "commands/album_commands.hpp"
#include "commands/analysis_commands.hpp"
#include "commands/auto_adjust_commands.hpp"
#include "commands/client_notes.hpp"
#include "commands/collect_commands.hpp"
#include "commands/color_profile_commands.hpp"
#include "commands/command_table.hpp"
#include "commands/culling_window/commands.hpp"
#include "commands/culling_window/gallery_pictures_commands.hpp"
#include "commands/culling_window/output_commands.hpp"
#include "commands/delivery_packages.hpp"
#include "commands/diagnostics_commands.hpp"
#include "commands/editor_detection_commands.hpp"
#include "commands/export_commands.hpp"
#include "commands/export_cover_commands.hpp"
#include "commands/export_jpeg_commands.hpp"
#include "commands/export_psd_commands.hpp"
#include "commands/export_social_commands.hpp"
#include "commands/external_editor_commands.hpp"
#include "commands/gallery_commands.hpp"
#include "commands/help_commands.hpp"
#include "commands/lab_catalog_commands.hpp"
#include "commands/lab_profile_commands.hpp"
#include "commands/live_sync_commands.hpp"
#include "commands/offline_selection/replies.hpp"
#include "commands/offline_selection/selection_files.hpp"
#include "commands/onboarding_commands.hpp"
#include "commands/photo_commands.hpp"
#include "commands/preferences_commands.hpp"
#include "commands/preflight_commands.hpp"
#include "commands/project_access_commands.hpp"
#include "commands/project_file_commands.hpp"
#include "commands/proof_commands.hpp"
#include "commands/proof_package_commands.hpp"
#include "commands/recovery_commands.hpp"
#include "commands/shell_commands.hpp"
#include "commands/t1_commands.hpp"
#include "commands/text_commands.hpp"
#include "commands/updater_commands.hpp"

namespace folio_harbor::commands {

namespace {

using client_notes::client_note_command_rows;
using delivery_packages::delivery_package_command_rows;
using proof_package::proof_package_command_rows;

// The order here is the order of the rows in application_rows(). Each entry is the address of a
// function, not its rows, so the table can be a compile-time constant while the rows are fetched
// when somebody asks. The named element type makes a function with another signature a compile
// error. Including an area's header is not enough: without an entry here the code still compiles,
// but that area's commands are missing from the rows.
constexpr std::array kCommandGroups = std::to_array<CommandRowsFunction>({
    diagnostics_command_rows,
    help_command_rows,
    onboarding_command_rows,
    updater_command_rows,
    project_access_command_rows,
    project_file_command_rows,
    recovery_command_rows,
    album_command_rows,
    preferences_command_rows,
    shell_command_rows,
    text_command_rows,
    color_profile_command_rows,
    proof_command_rows,
    lab_profile_command_rows,
    lab_catalog_command_rows,
    preflight_command_rows,
    collect_command_rows,
    export_command_rows,
    export_jpeg_command_rows,
    export_cover_command_rows,
    export_psd_command_rows,
    photo_command_rows,
    live_sync_command_rows,
    editor_detect::editor_detection_command_rows,
    external_editor::external_editor_command_rows,
    analysis_command_rows,
    culling_window::culling_window_command_rows,
    delivery_package_command_rows,
    client_note_command_rows,
    auto_adjust_command_rows,
    culling_window::output::output_command_rows,
    offline_selection::offline_selection_command_rows,
    offline_selection::selection_file_command_rows,
    gallery_command_rows,
    proof_package_command_rows,
    export_social::export_social_command_rows,
    culling_window::gallery_pictures::gallery_picture_command_rows,
    t1_command_rows,
    account_command_rows,
});

}  // namespace

// Hands out the functions rather than the rows, so a caller can still go through the commands area
// by area. The span views the static table and stays valid for the whole run.
std::span<const CommandRowsFunction> command_groups() { return kCommandGroups; }

// Builds a new vector at each call, so a caller can add rows to its own list and leave the table
// as it is. Nothing is sorted or checked for repeats: groups of three and two rows give five rows,
// the first group's three in front, and a name listed by two groups would appear twice.
std::vector<CommandRow> application_rows() {
    std::vector<CommandRow> rows;
    for (const CommandRowsFunction group : command_groups()) {
        const std::span<const CommandRow> part = group();
        // Copies the CommandRow entries out of the area's view, so the result does not lean on
        // `part`.
        rows.insert(rows.end(), part.begin(), part.end());
    }
    return rows;
}

}  // namespace folio_harbor::commands
