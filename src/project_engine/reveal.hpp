#pragma once

// Showing a file or folder in the desktop's file manager: the file manager's D-Bus
// interface (org.freedesktop.FileManager1.ShowItems) when a session bus offers it, else the
// folder opened with xdg-open. Nothing waits for the file manager.

#include <expected>
#include <string>
#include <string_view>

namespace folio_harbor::project_engine::reveal {

enum class RevealRoute { FileManager, FolderOpener };

// `path` must be absolute (the path guard has passed it), so it can never be read as an
// option by the opener. The error is the system's text of a failed start of the opener.
[[nodiscard]] std::expected<RevealRoute, std::string> reveal_in_file_manager(std::string_view path);

}  // namespace folio_harbor::project_engine::reveal
