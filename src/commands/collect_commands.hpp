#pragma once

// The collect commands: an album's photos into a folder, a saved project with its photos
// into a folder, and the cancel that stops the collects running (no export).

#include <span>

#include "commands/dispatcher.hpp"

namespace folio_harbor::commands {

[[nodiscard]] std::span<const CommandRow> collect_command_rows();

}  // namespace folio_harbor::commands
