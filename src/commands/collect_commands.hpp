#pragma once

// The collect commands: an album's photos into a folder, a saved project with its photos
// into a folder, and the cancel that stops the collects running (no export).

#include <span>

#include "commands/dispatcher.hpp"

namespace folio_harbor::commands {

// collect_assets: `album`, `destinationDir`, `progress` (channel), `projectPath`, `assets`
// (optional); the CollectSummary, or "<code>: <text>" / the path guard's text.
void wrap_collect_assets(Invoke& invoke);
// collect_project: `projectPath`, `targetDir`, `options`, `progress`; the CollectResult.
void wrap_collect_project(Invoke& invoke);
// cancel_collect: no arguments; stops every collect job running now and replies null.
void wrap_cancel_collect(Invoke& invoke);

[[nodiscard]] std::span<const CommandRow> collect_command_rows();

}  // namespace folio_harbor::commands
