/*
 * Gathers what the sample project needs (its source folder, a thumbnail folder, a name in the
 * user's language), has the onboarding module build it, and turns the outcome into one reply
 * through a single-row command table.
 */
#include "commands/onboarding_commands.hpp"

#include <array>

#include "commands/command_error.hpp"
#include "i18n/i18n.hpp"
#include "json/record.hpp"
#include "onboarding/sample_project.hpp"
#include "platform/platform_paths.hpp"
#include "platform/thumbnail_dir.hpp"
#include "preferences/application_store.hpp"

namespace folio_harbor::commands {
namespace {

// get_sample_project (at once): builds the sample project in the data folder and replies
// {"projectPath","folderPath","photoCount","created"}, or "onboarding.<code>: <message>".
void wrap_get_sample_project(Invoke& invoke) {
    const auto paths = platform::PlatformPaths::from_environment();
    const auto sample = onboarding::locate_sample_folder(onboarding::sample_folder_candidates());
    auto thumbnails = platform::create_thumbnail_dir(paths);
    // Checked before the build because the folder is dereferenced there; a failure here replies at
    // once, with no project built.
    if (!thumbnails) return reply_error(invoke, CommandError(std::move(thumbnails.error())));
    // Preferences are loaded anew on each call, so the name follows the language saved at that
    // moment.
    const auto language = preferences::application_preferences_store(paths).load().preferences.general.language;
    const std::string code(json_enum(json::Tag<preferences::LanguagePreference>{}).to_name(language));
    const auto name = i18n::text(code, "diskName.sampleAlbum");
    auto info =
        onboarding::materialize_sample_project(sample, paths.app_data_dir() / "sample-project", *thumbnails, name);
    if (!info) return reply_error(invoke, CommandError(info.error().reply_text()));
    json::Object o;
    o.insert_or_assign("projectPath", json::Value(info->project_path));
    o.insert_or_assign("folderPath", json::Value(info->folder_path));
    // The cast picks the unsigned 64-bit JSON number whatever integer type the count has.
    o.insert_or_assign("photoCount", json::Value(static_cast<std::uint64_t>(info->photo_count)));
    o.insert_or_assign("created", json::Value(info->created));
    invoke.reply.ok(json::Value(std::move(o)));
}

constexpr std::array kRows = std::to_array<CommandRow>({
    {"get_sample_project", CommandMode::AtOnce, wrap_get_sample_project},
});

}  // namespace

// The span stays valid after the return because kRows has static storage.
std::span<const CommandRow> onboarding_command_rows() { return kRows; }

}  // namespace folio_harbor::commands
