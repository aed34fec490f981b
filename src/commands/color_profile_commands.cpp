#include "commands/color_profile_commands.hpp"

#include <array>
#include <filesystem>
#include <string>

#include "color/profiles.hpp"
#include "commands/args.hpp"
#include "commands/command_error.hpp"
#include "path_guard/path_guard.hpp"
#include "platform/platform_paths.hpp"

namespace folio_harbor::color::profiles {

[[maybe_unused]] const json::Fields<IccProfileInfo>& json_record(json::Tag<IccProfileInfo>) {
    static const json::Fields<IccProfileInfo> fields{
        "IccProfileInfo",
        json::field("sha256", &IccProfileInfo::sha256),
        json::field("name", &IccProfileInfo::name),
    };
    return fields;
}

}  // namespace folio_harbor::color::profiles

namespace folio_harbor::commands {

namespace profiles = color::profiles;
namespace guard = path_guard;

namespace {

std::filesystem::path imported_folder() {
    return platform::PlatformPaths::from_environment().app_data_dir() / std::string(profiles::kImportedFolder);
}

std::expected<profiles::IccProfileInfo, CommandError> import_icc_profile(const std::string& path) {
    const auto source = CORVANE_TRY(guard::ensure_allowed_read_path(path, guard::extensions::kIccProfile));
    // Read through the folder the guard holds, so a name swapped after the check is not
    // what gets read.
    auto imported = profiles::import_into(imported_folder(), source.descriptor_path());
    if (!imported) return std::unexpected(CommandError(std::move(imported).error()));
    return std::move(*imported);
}

std::expected<void, CommandError> remove_icc_profile(const std::string& sha256) {
    auto removed = profiles::remove_from(imported_folder(), sha256);
    if (!removed) return std::unexpected(CommandError(std::move(removed).error()));
    return {};
}

// import_icc_profile: `path` (an .icc or .icm file); {sha256, name}, or the path guard's
// text, or "color.profile_invalid: <reason>".
void wrap_import_icc_profile(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, path, args.required<std::string>("path"));
    reply(invoke, import_icc_profile(path));
}

// list_icc_profiles: no arguments; [{sha256, name}] sorted by name.
void wrap_list_icc_profiles(Invoke& invoke) { invoke.reply.ok(json::to_value(profiles::list_in(imported_folder()))); }

// remove_icc_profile: `sha256` (64 hexadecimal characters); null, also when no such file
// exists, or "color.profile_invalid: <reason>".
void wrap_remove_icc_profile(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, sha256, args.required<std::string>("sha256"));
    reply(invoke, remove_icc_profile(sha256));
}

constexpr std::array kRows = std::to_array<CommandRow>({
    {"import_icc_profile", CommandMode::AtOnce, wrap_import_icc_profile},
    {"list_icc_profiles", CommandMode::AtOnce, wrap_list_icc_profiles},
    {"remove_icc_profile", CommandMode::AtOnce, wrap_remove_icc_profile},
});

}  // namespace

std::span<const CommandRow> color_profile_command_rows() { return kRows; }

}  // namespace folio_harbor::commands
