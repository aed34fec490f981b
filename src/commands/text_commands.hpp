#pragma once

// The font and text commands: the carried and installed font lists, installed faces for the
// web view, and shaping and measuring text with the native layout.

#include <span>

#include "commands/dispatcher.hpp"

namespace folio_harbor::commands {

[[nodiscard]] std::span<const CommandRow> text_command_rows();

}  // namespace folio_harbor::commands
