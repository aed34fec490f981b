#pragma once

// The album-asset picture scheme as the shells serve it: an address is routed to its family
// and answered from the shared state (the photo-scan state's thumbnail cache and the granted
// folders). The desktop shell calls it on its picture workers, never on the main loop, and
// corvane-invoke's script lines call it too, so both serve through the same router.

#include <string_view>

#include "asset_protocol/album_asset.hpp"
#include "commands/state_registry.hpp"

namespace folio_harbor::commands {

using asset_protocol::AssetResponse;

// The path (the query left out) and the query (empty when there is none).
[[nodiscard]] asset_protocol::AssetResponse serve_album_asset(StateRegistry& states, std::string_view path,
                                                              std::string_view query);

// The query of a whole address: what follows the first "?" up to a "#"; empty without one.
[[nodiscard]] std::string_view address_query(std::string_view uri);

}  // namespace folio_harbor::commands
