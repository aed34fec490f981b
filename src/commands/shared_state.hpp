#pragma once

// The shared state objects of the application, registered once at start in a fixed order.
// The application's start-up and the command-line tools call the same function, so both
// run commands against the same objects, made from the same folders. Each host (the
// desktop shell, every headless host) has a registry of its own: two hosts share nothing.

#include <expected>
#include <string>

#include "commands/state_registry.hpp"
#include "platform/platform_paths.hpp"

namespace folio_harbor::commands {

// Registers every shared state object, made from `paths`, in start-up order. Fails (naming
// the type) when an object is registered twice.
[[nodiscard]] std::expected<void, std::string> register_shared_state(StateRegistry& registry,
                                                                     const platform::PlatformPaths& paths);

// Registers the objects every host needs and that no folder decides (the application's
// flags, the job registry, the queue of opened files, the export cancellation token) when
// they are not registered yet.
// Hosts call it as they start.
void ensure_host_state(StateRegistry& registry);

}  // namespace folio_harbor::commands
