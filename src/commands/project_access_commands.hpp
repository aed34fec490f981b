#pragma once

// The project commands that need no project database: the lock warning and release, the
// folder-access commands, the project-file test, output-name conflicts, recent projects and
// showing a file in the file manager. All are answered at once.

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "commands/command_error.hpp"
#include "commands/dispatcher.hpp"
#include "json/value.hpp"
#include "project_engine/active_read_roots.hpp"
#include "project_engine/pending_read_roots.hpp"

namespace folio_harbor::commands {

// ---- handlers ----

// The guard, then whether the path is an existing regular file; never an error.
[[nodiscard]] bool project_file_exists(std::string_view path);

[[nodiscard]] std::expected<project_engine::read_roots::PendingReadRoots, CommandError> pending_read_folders(
    project_engine::read_roots::ActiveReadRoots& active, std::string_view project_path);
[[nodiscard]] project_engine::read_roots::PendingReadRoots pending_read_assets(
    project_engine::read_roots::ActiveReadRoots& active,
    std::span<const project_engine::read_roots::ReadAssetRef> assets);
[[nodiscard]] std::expected<project_engine::read_roots::RootRecord, CommandError> grant_read_roots(
    project_engine::read_roots::ActiveReadRoots& active, std::string_view project_path,
    std::span<const std::string> roots, project_engine::read_roots::RootSource source);
[[nodiscard]] std::expected<project_engine::read_roots::RootRecord, CommandError> grant_session_read_roots(
    project_engine::read_roots::ActiveReadRoots& active, std::span<const std::string> roots,
    std::span<const project_engine::read_roots::ReadAssetRef> assets);
[[nodiscard]] std::expected<void, CommandError> dismiss_read_roots(project_engine::read_roots::ActiveReadRoots& active,
                                                                   std::string_view project_path);
[[nodiscard]] std::expected<std::vector<std::string>, CommandError> list_read_roots(
    project_engine::read_roots::ActiveReadRoots& active, std::string_view project_path);

[[nodiscard]] std::span<const CommandRow> project_access_command_rows();

}  // namespace folio_harbor::commands
