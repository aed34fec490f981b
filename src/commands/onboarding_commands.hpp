#pragma once

// The sample project for a first try of the album designer.

#include <span>

#include "commands/dispatcher.hpp"

namespace folio_harbor::commands {

// get_sample_project (at once): builds the sample project in the data folder and replies
// {"projectPath","folderPath","photoCount","created"}, or "onboarding.<code>: <message>".
void wrap_get_sample_project(Invoke& invoke);

[[nodiscard]] std::span<const CommandRow> onboarding_command_rows();

}  // namespace folio_harbor::commands
