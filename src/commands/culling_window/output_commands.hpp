/*
 * Declares a read-only view of the command rows for the cull output.
 */
#pragma once

#include <span>

#include "commands/dispatcher.hpp"

namespace folio_harbor::commands::culling_window::output {

[[nodiscard]] std::span<const CommandRow> output_command_rows();

}  // namespace folio_harbor::commands::culling_window::output
