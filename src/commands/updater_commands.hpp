#pragma once

// The updater's commands.

#include <span>

#include "commands/dispatcher.hpp"

namespace folio_harbor::commands {

[[nodiscard]] std::span<const CommandRow> updater_command_rows();

}  // namespace folio_harbor::commands
