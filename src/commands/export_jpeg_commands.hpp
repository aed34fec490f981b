#pragma once

// The JPEG print export commands, on the export frame of export_pdf: export_spread_jpeg and
// export_page_jpeg write one file (a .jpg, .jpeg or .jpe path; no cancel, no progress),
// export_all_spreads_jpeg writes every spread of a scope into a folder with progress on a
// channel and a cancel flag, and export_cover_jpeg writes the cover.

#include <span>

#include "commands/dispatcher.hpp"

namespace folio_harbor::commands {

[[nodiscard]] std::span<const CommandRow> export_jpeg_command_rows();

}  // namespace folio_harbor::commands
