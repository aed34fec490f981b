#pragma once

// The account commands: browser sign-in, refresh, sign-out and status, the account details,
// deletion, terms, the client notice, legal pages and the server check.

#include <span>

#include "commands/dispatcher.hpp"

namespace folio_harbor::commands {

[[nodiscard]] std::span<const CommandRow> account_command_rows();

}  // namespace folio_harbor::commands
