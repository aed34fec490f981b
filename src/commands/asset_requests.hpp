#pragma once

// The album-asset picture scheme as the shells serve it: an address is routed to its family
// and answered from the shared state (the photo-scan state's thumbnail cache, the granted
// folders and the turned views). The desktop shell calls it on its picture workers, never on
// the main loop, and corvane-invoke's script lines call it too, so both serve through the
// same router.

#include <functional>
#include <optional>
#include <string_view>

#include "asset_protocol/album_asset.hpp"
#include "commands/state_registry.hpp"

namespace folio_harbor::commands {

using asset_protocol::AssetResponse;
using AssetReply = std::move_only_function<void(AssetResponse)>;

// Answers the path (without its query) and query (none when the address has none). Cache
// pictures are answered before it returns; turned views may be answered later from another
// thread.
void serve_album_asset(StateRegistry& states, std::string_view path, std::optional<std::string_view> query,
                       AssetReply reply);
// The same, waiting for the answer.
[[nodiscard]] AssetResponse serve_album_asset_now(StateRegistry& states, std::string_view path,
                                                  std::optional<std::string_view> query);

// The query of a whole address: what follows the first "?" up to a "#"; none without a "?".
[[nodiscard]] std::optional<std::string_view> address_query(std::string_view uri);

}  // namespace folio_harbor::commands
