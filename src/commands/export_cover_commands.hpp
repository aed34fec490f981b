#pragma once

// The cover's print PDF command on the export frame: one page, no progress, no cancel.

#include <span>

#include "commands/dispatcher.hpp"

namespace folio_harbor::commands {

// `album`, `path` (a .pdf file), `options`, `projectPath`, `assets`, `color`. Replies the PDF
// summary.
void wrap_export_cover_pdf(Invoke& invoke);

[[nodiscard]] std::span<const CommandRow> export_cover_command_rows();

}  // namespace folio_harbor::commands
