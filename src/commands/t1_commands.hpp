#pragma once

// The sharing commands: t1_view, t1_status, t1_answer {"share"}, t1_set_sharing {"on"},
// t1_delete {"alsoOff"}, t1_preview and t1_tick. Every one but t1_preview answers the sharing
// view; errors are plain texts beginning "t1.", "t1.off: ", "t1.address: " or "t1.keychain: ".

#include <span>

#include "commands/dispatcher.hpp"

namespace folio_harbor::commands {

[[nodiscard]] std::span<const CommandRow> t1_command_rows();

}  // namespace folio_harbor::commands
