#pragma once

// The cover's print PDF command on the export frame (one page, no progress, no cancel), and
// the loader of a lab's cover template for the cover editor's overlay.

#include <span>

#include "commands/dispatcher.hpp"

namespace folio_harbor::commands {

[[nodiscard]] std::span<const CommandRow> export_cover_command_rows();

}  // namespace folio_harbor::commands
