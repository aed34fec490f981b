#include "shell/gtk/file_dialog.hpp"

#include <gtk/gtk.h>

#include "json/parse.hpp"

namespace folio_harbor::shell::gtk {
namespace {

const json::Value* member(const json::Value& object, std::string_view key) {
  const json::Object* o = object.as_object();
  return o ? o->find(key) : nullptr;
}

std::string string_or(const json::Value& object, std::string_view key, std::string fallback = {}) {
  const json::Value* value = member(object, key);
  const std::string* text = value ? value->as_string() : nullptr;
  return text ? *text : fallback;
}

bool bool_or(const json::Value& object, std::string_view key) {
  const json::Value* value = member(object, key);
  return value && value->as_bool().value_or(false);
}

struct DialogJob {
  GtkFileChooserNative* chooser = nullptr;
  std::shared_ptr<InvokeReply> reply;
  bool multiple = false;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer user) {
  auto* job = static_cast<DialogJob*>(user);
  if (response != GTK_RESPONSE_ACCEPT) {
    job->reply->ok("null");
  } else if (job->multiple) {
    std::string out = "[";
    GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    for (GSList* f = files; f != nullptr; f = f->next) {
      if (out.size() > 1) out += ",";
      gchar* valid = g_utf8_make_valid(static_cast<const gchar*>(f->data), -1);
      out += json_string(valid);
      g_free(valid);
    }
    g_slist_free_full(files, g_free);
    job->reply->ok(out + "]");
  } else {
    gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
    if (name == nullptr) {
      job->reply->ok("null");
    } else {
      gchar* valid = g_utf8_make_valid(name, -1);
      job->reply->ok(json_string(valid));
      g_free(valid);
      g_free(name);
    }
  }
  g_object_unref(job->chooser);
  delete job;
}

}  // namespace

FileDialogRequest read_file_dialog_request(FileDialogKind kind, std::string_view args_json) {
  FileDialogRequest request;
  request.kind = kind;
  auto parsed = json::parse(args_json);
  if (!parsed) return request;
  const json::Value* options = member(*parsed, "options");
  const json::Value& source = options && options->is_object() ? *options : *parsed;
  request.title = string_or(source, "title");
  request.default_path = string_or(source, "defaultPath");
  request.directory = bool_or(source, "directory");
  request.multiple = kind == FileDialogKind::Open && bool_or(source, "multiple");
  if (const json::Value* filters = member(source, "filters"); filters && filters->as_array()) {
    for (const json::Value& entry : *filters->as_array()) {
      FileDialogFilter filter;
      filter.name = string_or(entry, "name");
      if (const json::Value* extensions = member(entry, "extensions"); extensions && extensions->as_array()) {
        for (const json::Value& extension : *extensions->as_array()) {
          if (const std::string* text = extension.as_string(); text && !text->empty()) filter.extensions.push_back(*text);
        }
      }
      if (!filter.extensions.empty()) request.filters.push_back(std::move(filter));
    }
  }
  return request;
}

void show_file_dialog(FileDialogRequest request, GtkWindow* parent, std::shared_ptr<InvokeReply> reply) {
  const GtkFileChooserAction action = request.kind == FileDialogKind::Save ? GTK_FILE_CHOOSER_ACTION_SAVE
                                      : request.directory                ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                                         : GTK_FILE_CHOOSER_ACTION_OPEN;
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(request.title.empty() ? nullptr : request.title.c_str(), parent,
                                                              action, nullptr, nullptr);
  GtkFileChooser* as_chooser = GTK_FILE_CHOOSER(chooser);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  gtk_file_chooser_set_select_multiple(as_chooser, request.multiple);
  if (request.kind == FileDialogKind::Save) gtk_file_chooser_set_do_overwrite_confirmation(as_chooser, TRUE);
  if (!request.default_path.empty()) {
    if (g_file_test(request.default_path.c_str(), G_FILE_TEST_IS_DIR)) {
      gtk_file_chooser_set_current_folder(as_chooser, request.default_path.c_str());
    } else if (request.kind == FileDialogKind::Save) {
      gchar* folder = g_path_get_dirname(request.default_path.c_str());
      gchar* base = g_path_get_basename(request.default_path.c_str());
      if (g_file_test(folder, G_FILE_TEST_IS_DIR)) gtk_file_chooser_set_current_folder(as_chooser, folder);
      gtk_file_chooser_set_current_name(as_chooser, base);
      g_free(folder);
      g_free(base);
    } else {
      gtk_file_chooser_set_filename(as_chooser, request.default_path.c_str());
    }
  }
  for (const auto& filter : request.filters) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (const auto& extension : filter.extensions) {
      const std::string pattern = extension == "*" ? "*" : "*." + extension;
      gtk_file_filter_add_pattern(gtk_filter, pattern.c_str());
    }
    gtk_file_chooser_add_filter(as_chooser, gtk_filter);  // takes the floating reference
  }
  auto* job = new DialogJob{chooser, std::move(reply), request.multiple};
  g_signal_connect(chooser, "response", G_CALLBACK(on_response), job);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

}  // namespace folio_harbor::shell::gtk
