#pragma once

// The list of every area's command rows: the dispatcher's table, and the test and benchmark
// applications that add rows of their own to it.

#include <span>
#include <vector>

#include "commands/dispatcher.hpp"

namespace folio_harbor::commands {

using CommandRowsFunction = std::span<const CommandRow> (*)();

// One function per area, each returning that area's constant rows.
[[nodiscard]] std::span<const CommandRowsFunction> command_groups();

// Every group's rows in group order.
[[nodiscard]] std::vector<CommandRow> application_rows();

}  // namespace folio_harbor::commands
