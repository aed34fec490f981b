#pragma once

// The sample project for a first try of the album designer.

#include <span>

#include "commands/dispatcher.hpp"

namespace folio_harbor::commands {

[[nodiscard]] std::span<const CommandRow> onboarding_command_rows();

}  // namespace folio_harbor::commands
