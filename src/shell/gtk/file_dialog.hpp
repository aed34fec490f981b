#pragma once

// The system's open and save panels for the page (GtkFileChooserNative, so portals are used
// where the desktop has them). The answer is the chosen path, a list of paths, or null.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "shell/gtk/invoke_reply.hpp"

using GtkWindow = struct _GtkWindow;

namespace folio_harbor::shell::gtk {

enum class FileDialogKind { Open, Save };

struct FileDialogFilter {
  std::string name;
  std::vector<std::string> extensions;
};

struct FileDialogRequest {
  FileDialogKind kind = FileDialogKind::Open;
  std::string title;
  std::string default_path;
  bool directory = false;
  bool multiple = false;
  std::vector<FileDialogFilter> filters;
};

// Reads the page's options ({"options": {...}} or the options themselves); unknown or ill-typed
// entries are left at their defaults.
FileDialogRequest read_file_dialog_request(FileDialogKind kind, std::string_view args_json);

// Shows the panel, modal for `parent`, and answers `reply` when it closes.
void show_file_dialog(FileDialogRequest request, GtkWindow* parent, std::shared_ptr<InvokeReply> reply);

}  // namespace folio_harbor::shell::gtk
