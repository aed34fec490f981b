#pragma once

// The soft-proof commands: render_proof checks the request's paths, builds the export asset
// index and renders (or finds in the cache) the proof; the pictures are served from the
// proof cache by the album-asset scheme. cancel_proof raises the engine's cancel counter.

#include <span>

#include "commands/dispatcher.hpp"

namespace folio_harbor::commands {

// render_proof: `request` (an object, or an array of 4 to 13 values); the ProofResult, or
// "proof.cancelled", "proof.invalid_request: ...", "proof.color_failed: ...",
// "proof.io_failed: ..." or the path guard's refusal.
void wrap_render_proof(Invoke& invoke);
// cancel_proof: no arguments; null.
void wrap_cancel_proof(Invoke& invoke);

[[nodiscard]] std::span<const CommandRow> proof_command_rows();

}  // namespace folio_harbor::commands
