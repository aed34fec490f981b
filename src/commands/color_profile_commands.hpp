#pragma once

// The ICC profile commands of the colour pane: import a profile file into the data
// folder's "icc-profiles", list the imported profiles, remove one by its hash.

#include <span>

#include "commands/dispatcher.hpp"

namespace folio_harbor::commands {

[[nodiscard]] std::span<const CommandRow> color_profile_command_rows();

}  // namespace folio_harbor::commands
