#pragma once

// The updater's commands.

#include <span>

#include "commands/dispatcher.hpp"

namespace folio_harbor::commands {

// get_updater_settings (at once): {"currentVersion","checkDue","intervalSeconds","lastCheckAtIso"}
// for "updater.json" in the configuration folder; never fails.
void wrap_get_updater_settings(Invoke& invoke);

[[nodiscard]] std::span<const CommandRow> updater_command_rows();

}  // namespace folio_harbor::commands
