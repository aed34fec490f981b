#pragma once

// The lab-profile commands: the built-in and the photographer's own profiles in the
// configuration folder's store. Every error reply is "<code>: <text>" ("lab_profile_builtin:
// built-in profile cannot be removed: <id>"); the import's path guard answers with its own text.

#include <span>

#include "commands/dispatcher.hpp"

namespace folio_harbor::commands {

// list_lab_profiles / list_available_lab_profiles: no arguments; every profile, sorted by id.
void wrap_list_lab_profiles(Invoke& invoke);
// validate_lab_profile: `profile` (LabProfile); null when it passes the checks.
void wrap_validate_lab_profile(Invoke& invoke);
// import_lab_profile: `path` of a ".json" profile file; the stored profile.
void wrap_import_lab_profile(Invoke& invoke);
// remove_lab_profile: `id`; null.
void wrap_remove_lab_profile(Invoke& invoke);

[[nodiscard]] std::span<const CommandRow> lab_profile_command_rows();

}  // namespace folio_harbor::commands
