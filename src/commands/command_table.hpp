#pragma once

// The list of every area's command rows. Only the dispatcher reads it.

#include <span>

#include "commands/dispatcher.hpp"

namespace folio_harbor::commands {

using CommandRowsFunction = std::span<const CommandRow> (*)();

// One function per area, each returning that area's constant rows.
[[nodiscard]] std::span<const CommandRowsFunction> command_groups();

}  // namespace folio_harbor::commands
