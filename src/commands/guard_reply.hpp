#pragma once

// The guard's answer for the handlers whose errors are still reply texts: a refusal becomes
// the text of its reply form (CommandError's, "path_not_allowed: <reason>").

#include <expected>
#include <string>

#include "path_guard/path_guard.hpp"

namespace folio_harbor::commands {

[[nodiscard]] std::expected<path_guard::GuardedPath, std::string> guard_replied(path_guard::GuardResult checked);
[[nodiscard]] std::expected<void, std::string> guard_replied(path_guard::TextCheck checked);

}  // namespace folio_harbor::commands
