#pragma once

// The reply of a path the guard refused: "path_not_allowed: <reason>".

#include <expected>
#include <string>
#include <string_view>

#include "path_guard/path_guard.hpp"

namespace folio_harbor::commands {

inline constexpr std::string_view kPathNotAllowed = "path_not_allowed: ";

// "path_not_allowed: path must be absolute".
[[nodiscard]] std::string guard_reply(const path_guard::GuardError& error);

// The guard's answer with a refusal turned into its reply text.
[[nodiscard]] std::expected<path_guard::GuardedPath, std::string> guard_replied(path_guard::GuardResult checked);
[[nodiscard]] std::expected<void, std::string> guard_replied(path_guard::TextCheck checked);

}  // namespace folio_harbor::commands
