#pragma once

// The preflight command and the acknowledgment commands.

#include <span>

#include "commands/dispatcher.hpp"

namespace folio_harbor::commands {

[[nodiscard]] std::span<const CommandRow> preflight_command_rows();

}  // namespace folio_harbor::commands
