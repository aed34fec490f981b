#pragma once

// The client gallery commands.

#include <span>

#include "commands/dispatcher.hpp"

namespace folio_harbor::commands {

[[nodiscard]] std::span<const CommandRow> gallery_command_rows();

}  // namespace folio_harbor::commands
