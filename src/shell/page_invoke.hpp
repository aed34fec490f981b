#pragma once

// What every host does with one invoke from a page of ours: a command that needs a grant runs
// only when the calling window holds it, and a shell command ("plugin:...") that no row names
// is refused the same way, so a page cannot probe which of them exist. Then the command runs
// from the table, or is refused as not found.

#include <span>

#include "app_config/command_acl.hpp"
#include "commands/dispatcher.hpp"
#include "commands/invoke.hpp"

namespace folio_harbor::shell {

enum class Routed { Dispatched, Refused };

// `invoke.view` names the calling window; the page is on the application's origin (the host
// refused any other before this). A refused invoke is answered with the refusal text.
Routed route_page_invoke(commands::Invoke invoke, const commands::CommandTable& table,
                         std::span<const config::CommandGrant> grants);

}  // namespace folio_harbor::shell
