#pragma once

// The preflight command and the acknowledgment commands.

#include <span>

#include "commands/dispatcher.hpp"

namespace folio_harbor::commands {

// run_preflight: `album`, `projectPath`, `assets`, `labProfile`, `labSelection` (all but the
// album optional); the sorted PreflightResult. It has no error reply of its own: a refused
// path or asset list is left out, an unresolved lab becomes the last issue.
void wrap_run_preflight(Invoke& invoke);
// acknowledge_preflight_issue: `projectPath`, `spreadId`, `elementId`, `issueCode`,
// `acknowledgedBy` (optional); the stored acknowledgment, or
// "preflight.acknowledgment_<kind>: <text>" / the path guard's text.
void wrap_acknowledge_preflight_issue(Invoke& invoke);
// list_preflight_acknowledgments: `projectPath`; every stored acknowledgment, oldest first.
void wrap_list_preflight_acknowledgments(Invoke& invoke);

[[nodiscard]] std::span<const CommandRow> preflight_command_rows();

}  // namespace folio_harbor::commands
