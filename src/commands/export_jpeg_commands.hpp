#pragma once

// The JPEG print export commands, on the export frame of export_pdf: export_spread_jpeg and
// export_page_jpeg write one file (a .jpg, .jpeg or .jpe path; no cancel, no progress),
// export_all_spreads_jpeg writes every spread of a scope into a folder with progress on a
// channel and a cancel flag, and export_cover_jpeg writes the cover.

#include <span>

#include "commands/dispatcher.hpp"

namespace folio_harbor::commands {

// `album`, `spreadIndex`, `path`, `options`, then `projectPath`, `assets`, `color` (each
// optional). Replies the file's summary.
void wrap_export_spread_jpeg(Invoke& invoke);
// As export_spread_jpeg with `side` ("left" or "right") after `spreadIndex`.
void wrap_export_page_jpeg(Invoke& invoke);
// `album`, `outputDir`, `options`, `scope` (or null), `progress` (a channel), `projectPath`,
// `assets`, `color`, `fileNameTemplate` (or null). Replies the export summary; a cancel is a
// summary with `cancelled` true.
void wrap_export_all_spreads_jpeg(Invoke& invoke);
// `album`, `path`, `options`, `projectPath`, `assets`, `color`. Replies the file's summary.
void wrap_export_cover_jpeg(Invoke& invoke);

[[nodiscard]] std::span<const CommandRow> export_jpeg_command_rows();

}  // namespace folio_harbor::commands
