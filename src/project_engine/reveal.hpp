#pragma once

// Showing a file or folder in the desktop's file manager: the file manager's D-Bus
// interface (org.freedesktop.FileManager1.ShowItems) when a session bus offers it, else the
// folder opened with xdg-open. Nothing waits for the file manager.

#include <expected>
#include <string>
#include <string_view>

#include "path_guard/guarded_path.hpp"

namespace folio_harbor::project_engine::reveal {

enum class RevealRoute { FileManager, FolderOpener };

// The file manager is handed the checked path's text (it is absolute, so it can never be
// read as an option by the opener); whether it names a folder is judged by the entry the
// guard held. The error is the system's text of a failed start of the opener.
[[nodiscard]] std::expected<RevealRoute, std::string> reveal_in_file_manager(const path_guard::GuardedPath& path);

}  // namespace folio_harbor::project_engine::reveal
