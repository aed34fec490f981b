#pragma once

// The lab-profile commands: the built-in and the photographer's own profiles in the
// configuration folder's store. Every error reply is "<code>: <text>" ("lab_profile_builtin:
// built-in profile cannot be removed: <id>"); the import's path guard answers with its own text.

#include <span>

#include "commands/dispatcher.hpp"

namespace folio_harbor::commands {

[[nodiscard]] std::span<const CommandRow> lab_profile_command_rows();

}  // namespace folio_harbor::commands
