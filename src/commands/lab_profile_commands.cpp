#include "commands/lab_profile_commands.hpp"

#include <array>
#include <string>

#include "commands/args.hpp"
#include "commands/command_error.hpp"
#include "path_guard/path_guard.hpp"
#include "platform/platform_paths.hpp"
#include "preflight/lab_profile_store.hpp"

namespace folio_harbor::commands {

namespace lp = preflight::lab_profile;
namespace guard = path_guard;

namespace {

// The reply code of each error kind.
std::string_view code_of(const lp::LabProfileError& error) {
    using Kind = lp::LabProfileError::Kind;
    switch (error.kind()) {
        case Kind::InvalidJson: return "lab_profile_invalid_json";
        case Kind::Invalid: return "lab_profile_invalid";
        case Kind::AlreadyExists: return "lab_profile_duplicate";
        case Kind::NotFound: return "lab_profile_not_found";
        case Kind::BuiltInRemoval: return "lab_profile_builtin";
        case Kind::TooLarge: return "lab_profile_too_large";
        case Kind::Io: return "io_error";
    }
    return "io_error";
}

CommandError profile_error(const lp::LabProfileError& error) {
    return CommandError(std::string(code_of(error)) + ": " + error.display());
}

template <class T>
std::expected<T, CommandError> answered(std::expected<T, lp::LabProfileError> result) {
    if (!result) return std::unexpected(profile_error(result.error()));
    if constexpr (std::is_void_v<T>)
        return {};
    else
        return std::move(*result);
}

lp::LabProfileStore config_store() {
    return lp::LabProfileStore::in_config_dir(platform::PlatformPaths::from_environment());
}

std::expected<lp::LabProfile, CommandError> import_lab_profile(const std::string& path) {
    const auto source = CORVANE_TRY(guard::ensure_allowed_read_path(path, guard::extensions::kLabProfile));
    // Read through the folder the guard holds, so a name swapped after the check is not
    // what gets read.
    return answered(config_store().import_from_path(source.descriptor_path()));
}

// list_lab_profiles / list_available_lab_profiles: no arguments; every profile, sorted by id.
void wrap_list_lab_profiles(Invoke& invoke) { reply(invoke, answered(config_store().list())); }

// validate_lab_profile: `profile` (LabProfile); null when it passes the checks.
void wrap_validate_lab_profile(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, profile, args.required<lp::LabProfile>("profile"));
    auto valid = lp::LabProfile::validated(std::move(profile));
    if (!valid) return reply(invoke, std::expected<void, CommandError>(std::unexpected(profile_error(valid.error()))));
    invoke.reply.ok(nullptr);
}

// import_lab_profile: `path` of a ".json" profile file; the stored profile.
void wrap_import_lab_profile(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, path, args.required<std::string>("path"));
    reply(invoke, import_lab_profile(path));
}

// remove_lab_profile: `id`; null.
void wrap_remove_lab_profile(Invoke& invoke) {
    const Args args(invoke);
    CORVANE_TRY_ARG(invoke, id, args.required<std::string>("id"));
    reply(invoke, answered(config_store().remove(id)));
}

// Every body reads or writes one small file, so all of them answer inside the dispatch.
constexpr std::array kRows = std::to_array<CommandRow>({
    {"import_lab_profile", CommandMode::AtOnce, wrap_import_lab_profile},
    {"list_available_lab_profiles", CommandMode::AtOnce, wrap_list_lab_profiles},
    {"list_lab_profiles", CommandMode::AtOnce, wrap_list_lab_profiles},
    {"remove_lab_profile", CommandMode::AtOnce, wrap_remove_lab_profile},
    {"validate_lab_profile", CommandMode::AtOnce, wrap_validate_lab_profile},
});

}  // namespace

std::span<const CommandRow> lab_profile_command_rows() { return kRows; }

}  // namespace folio_harbor::commands
