#pragma once

// The print export commands: cancel_export now, the writers' commands as they come.

#include <span>

#include "commands/dispatcher.hpp"

namespace folio_harbor::commands {

// cancel_export: no arguments; sets the cancel flag of every export and collect running
// now and replies null.
void wrap_cancel_export(Invoke& invoke);

[[nodiscard]] std::span<const CommandRow> export_command_rows();

}  // namespace folio_harbor::commands
