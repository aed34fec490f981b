#pragma once

// The soft-proof commands. Proof pictures need spreads rendered to pixels, which this build
// cannot do yet: render_proof checks its request's form and then answers
// "proof.unavailable: ..."; cancel_proof raises the engine's cancel counter.

#include <span>

#include "commands/dispatcher.hpp"

namespace folio_harbor::commands {

// render_proof: `request` (an object, or an array of 4 to 13 values); for now always the
// error "proof.unavailable: <reason>" once the request's form is accepted.
void wrap_render_proof(Invoke& invoke);
// cancel_proof: no arguments; null.
void wrap_cancel_proof(Invoke& invoke);

[[nodiscard]] std::span<const CommandRow> proof_command_rows();

}  // namespace folio_harbor::commands
