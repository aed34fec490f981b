#pragma once

// The album proof package commands: building and writing the package (registered in the
// saved project's delivery register), its size estimate, the share request, reading back a
// client's reply file, and the delivery fingerprints of an album.

#include <atomic>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "commands/dispatcher.hpp"

namespace folio_harbor::commands::proof_package {

// The largest reply file read back.
inline constexpr std::size_t kMaxReplyFileBytes = std::size_t{5} << 20;

// Raises the stop flag of the running size estimate, installs a fresh one and returns it.
[[nodiscard]] std::shared_ptr<std::atomic<bool>> stop_estimate();

// Whether the text is one JSON object whose `format` is "folioharbor.proof".
[[nodiscard]] bool is_proof_reply(std::string_view text);
// The text of a reply file (".albumproof", or ".json" holding a proof reply), or the error text.
[[nodiscard]] std::expected<std::string, std::string> read_proof_text(std::string_view path);

[[nodiscard]] std::span<const CommandRow> proof_package_command_rows();

}  // namespace folio_harbor::commands::proof_package
