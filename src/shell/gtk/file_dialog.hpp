#pragma once

// The system's open and save panels for the page (GtkFileChooserNative, so portals are used
// where the desktop has them). The answer is the chosen path, a list of paths, or null.

#include "commands/reply.hpp"
#include "commands/shell_contract.hpp"

using GtkWindow = struct _GtkWindow;

namespace folio_harbor::shell::gtk {

// Shows the panel, modal for `parent`, and answers `reply` when it closes. Main thread.
void show_file_dialog(commands::FileDialogRequest request, GtkWindow* parent, commands::ReplyHandle reply);

}  // namespace folio_harbor::shell::gtk
