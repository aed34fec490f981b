#pragma once

// The updater's commands.

#include <span>

#include "commands/dispatcher.hpp"

namespace folio_harbor::commands {

// get_updater_settings (at once): {"currentVersion","checkDue","intervalSeconds","lastCheckAtIso"}
// for "updater.json" in the configuration folder; never fails.
void wrap_get_updater_settings(Invoke& invoke);
// check_for_update (task), {"automatic"}: {"checked","currentVersion","version","notes"}.
void wrap_check_for_update(Invoke& invoke);
// install_update (task), {"progress"}: {"downloaded","total"} records, then {"restarting"}.
void wrap_install_update(Invoke& invoke);
// cancel_update_download (at once): stops a running download within a tick; null.
void wrap_cancel_update_download(Invoke& invoke);

[[nodiscard]] std::span<const CommandRow> updater_command_rows();

}  // namespace folio_harbor::commands
