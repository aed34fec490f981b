#pragma once

// Commands of the support services' session log.

#include <span>

#include "commands/dispatcher.hpp"

namespace folio_harbor::commands {

// log_diagnostic (at once): level ("info", "warn" or "error"), source and message texts;
// records them in the session log and replies null.
void wrap_log_diagnostic(Invoke& invoke);

[[nodiscard]] std::span<const CommandRow> diagnostics_command_rows();

}  // namespace folio_harbor::commands
