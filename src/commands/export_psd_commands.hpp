#pragma once

// The layered PSD export commands on the export frame (no output pipeline: the documents are
// sRGB): export_psd writes one file per spread of a scope into a folder with progress and a
// cancel that ends in a summary; export_cover_psd writes the cover, a cancel being the error
// "cancelled".

#include <span>

#include "commands/dispatcher.hpp"

namespace folio_harbor::commands {

[[nodiscard]] std::span<const CommandRow> export_psd_command_rows();

}  // namespace folio_harbor::commands
