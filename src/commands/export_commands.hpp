#pragma once

// The print export commands: export_pdf runs the export frame (arguments, path checks, the
// running-export count, the asset index, studio metadata, the job's cancel flag, the output
// colour pipeline) around the PDF writer; cancel_export stops the exports and collects
// running now.

#include <span>
#include <string>

#include "commands/dispatcher.hpp"
#include "export_engine/metadata.hpp"

namespace folio_harbor::commands {

// The metadata to embed: the request's when either cleaned text is not empty, else the
// studio's creator and copyright notice from the preferences, read afresh.
[[nodiscard]] export_engine::ExportMetadata studio_metadata_fallback(const export_engine::ExportMetadata& requested);

[[nodiscard]] std::span<const CommandRow> export_command_rows();

}  // namespace folio_harbor::commands
