#pragma once

// The cover's print PDF command on the export frame (one page, no progress, no cancel), and
// the loader of a lab's cover template for the cover editor's overlay.

#include <span>

#include "commands/dispatcher.hpp"

namespace folio_harbor::commands {

// `album`, `path` (a .pdf file), `options`, `projectPath`, `assets`, `color`. Replies the PDF
// summary.
void wrap_export_cover_pdf(Invoke& invoke);

// `path` (a png, jpg, jpeg, tif, tiff or psd file to read). Replies the template picture as
// a PNG data address with its shown and source sizes, or "cover_template_…: " and the text.
void wrap_load_cover_template(Invoke& invoke);

[[nodiscard]] std::span<const CommandRow> export_cover_command_rows();

}  // namespace folio_harbor::commands
