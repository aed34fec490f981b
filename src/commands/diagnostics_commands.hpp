#pragma once

// Commands of the support services: the session log and the diagnostics bundle.

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "commands/command_error.hpp"
#include "commands/dispatcher.hpp"
#include "diagnostics/bundle.hpp"
#include "json/value.hpp"

namespace folio_harbor::commands {

namespace diagnostics {

// The bundle's input, gathered afresh: this machine, the settings in "preferences.json",
// the installed lab catalogs (none when their store fails), the newest 50 log entries and
// the interface's figures when given.
[[nodiscard]] folio_harbor::diagnostics::bundle::BundleInput gather_input(
    std::optional<folio_harbor::diagnostics::bundle::RuntimeStats> runtime);

// Checks the target (".zip" only), builds and packs the files, and writes the archive
// atomically; an earlier file at the path is replaced whole or left as it was.
[[nodiscard]] std::expected<json::Value, CommandError> write_bundle(
    std::string_view path, const folio_harbor::diagnostics::bundle::BundleInput& input);

// The preview reply: {system, files: [{name, bytes}], logEntries}.
[[nodiscard]] json::Value preview_reply(const folio_harbor::diagnostics::bundle::BundleInput& input);

}  // namespace diagnostics

[[nodiscard]] std::span<const CommandRow> diagnostics_command_rows();

}  // namespace folio_harbor::commands
