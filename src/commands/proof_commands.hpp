#pragma once

// The soft-proof commands: render_proof checks the request's paths, builds the export asset
// index and renders (or finds in the cache) the proof; the pictures are served from the
// proof cache by the album-asset scheme. cancel_proof raises the engine's cancel counter.

#include <span>

#include "commands/dispatcher.hpp"

namespace folio_harbor::commands {

[[nodiscard]] std::span<const CommandRow> proof_command_rows();

}  // namespace folio_harbor::commands
