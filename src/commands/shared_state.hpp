#pragma once

// The shared state objects of the application, registered once at start in a fixed order.
// The application's start-up and the command-line tools call the same function, so both
// run commands against the same objects, made from the same folders.

#include <expected>
#include <string>

#include "commands/state_registry.hpp"
#include "platform/platform_paths.hpp"

namespace folio_harbor::commands {

// Registers every shared state object, made from `paths`, in start-up order. Fails (naming
// the type) when an object is registered twice.
[[nodiscard]] std::expected<void, std::string> register_shared_state(StateRegistry& registry,
                                                                     const platform::PlatformPaths& paths);

}  // namespace folio_harbor::commands
