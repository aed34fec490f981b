#pragma once

// The culling delivery store (delivery.sqlite in the culling data folder) seen from the
// commands: opening it, the replies clients send to offline selection files, moving an
// export to the open shoot, the picks of a shoot, and forgetting a shoot's selections.
//
//   cull_selection_package     {code}     -> SelectionPackageInfo | null
//   cull_store_selection_reply {request}  -> "new" | "same" | "replaced" | "added"
//   cull_adopt_selection_file  {code}     -> null
//   cull_offline_picks         {key}      -> OfflinePicks
//
// All run on the worker pool: each opens the store for the call and closes it.

#include <expected>
#include <filesystem>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "commands/dispatcher.hpp"
#include "culling_engine/signals.hpp"
#include "storage/connection.hpp"
#include "storage/delivery_packages.hpp"
#include "storage/selection_replies.hpp"

namespace folio_harbor::commands::offline_selection {

[[nodiscard]] std::filesystem::path store_path();
// Creates the culling data folder when missing; "storage_error: <text>" on failure.
[[nodiscard]] std::expected<storage::Connection, std::string> open_store(const std::filesystem::path& path);

// The frame stems of the open session (keyed, as selection files name them), and how many of a package's items are
// among them.
[[nodiscard]] std::set<std::string> open_stems(std::span<const culling_engine::signals::CullFrame> frames);
[[nodiscard]] std::size_t names_in_shoot(const storage::delivery_packages::DeliveryPackage& package,
                                         const std::set<std::string>& stems);

// Removes every selection of the shoot from the store (nothing when there is no store).
// Errors: the opening's text, "culling record: <text>".
[[nodiscard]] std::expected<void, std::string> forget_shoot_selections(std::string_view key);

[[nodiscard]] std::span<const CommandRow> offline_selection_command_rows();

}  // namespace folio_harbor::commands::offline_selection
