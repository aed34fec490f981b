#pragma once

// The ICC profile commands of the colour pane: import a profile file into the data
// folder's "icc-profiles", list the imported profiles, remove one by its hash.

#include <span>

#include "commands/dispatcher.hpp"

namespace folio_harbor::commands {

// import_icc_profile: `path` (an .icc or .icm file); {sha256, name}, or the path guard's
// text, or "color.profile_invalid: <reason>".
void wrap_import_icc_profile(Invoke& invoke);
// list_icc_profiles: no arguments; [{sha256, name}] sorted by name.
void wrap_list_icc_profiles(Invoke& invoke);
// remove_icc_profile: `sha256` (64 hexadecimal characters); null, also when no such file
// exists, or "color.profile_invalid: <reason>".
void wrap_remove_icc_profile(Invoke& invoke);

[[nodiscard]] std::span<const CommandRow> color_profile_command_rows();

}  // namespace folio_harbor::commands
