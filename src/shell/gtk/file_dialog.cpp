/*
 * Builds a native file panel from a request and turns the user's choice into the JSON answer.
 * Showing the panel does not block: a heap-allocated job carries the reply and the chooser from
 * show_file_dialog to on_response, which runs from the main loop when the panel closes. That
 * handler answers in each outcome and then releases both, so nothing else may free them.
 */
#include "shell/gtk/file_dialog.hpp"

#include <gtk/gtk.h>

#include "json/value.hpp"

namespace folio_harbor::shell::gtk {
namespace {

struct DialogJob {
    GtkFileChooserNative* chooser = nullptr;
    commands::ReplyHandle reply;
    bool multiple = false;
};

// File names are plain bytes to the system, but JSON text must be UTF-8, so invalid bytes become
// replacement characters.
json::Value path_value(const gchar* name) {
    gchar* valid = g_utf8_make_valid(name, -1);
    json::Value value{std::string(valid)};
    g_free(valid);
    return value;
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer user) {
    auto* job = static_cast<DialogJob*>(user);
    // Cancelling or closing the panel arrives as another response code and answers null, also when
    // several files were allowed.
    if (response != GTK_RESPONSE_ACCEPT) {
        job->reply.ok(nullptr);
    } else if (job->multiple) {
        json::Array paths;
        GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
        for (GSList* f = files; f != nullptr; f = f->next)
            paths.push_back(path_value(static_cast<const gchar*>(f->data)));
        g_slist_free_full(files, g_free);
        job->reply.ok(json::Value(std::move(paths)));
    } else {
        gchar* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
        if (name == nullptr) {
            job->reply.ok(nullptr);
        } else {
            job->reply.ok(path_value(name));
            g_free(name);
        }
    }
    // Drops the reference that show_file_dialog got when it created the chooser; the job goes last
    // because it holds that pointer.
    g_object_unref(job->chooser);
    delete job;
}

}  // namespace

void show_file_dialog(commands::FileDialogRequest request, GtkWindow* parent, commands::ReplyHandle reply) {
    // Save wins over the directory flag, which matters only for the other kind of request.
    const GtkFileChooserAction action = request.kind == commands::FileDialogKind::Save ? GTK_FILE_CHOOSER_ACTION_SAVE
                                        : request.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER
                                                            : GTK_FILE_CHOOSER_ACTION_OPEN;
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(request.title.empty() ? nullptr : request.title.c_str(),
                                                                parent, action, nullptr, nullptr);
    GtkFileChooser* as_chooser = GTK_FILE_CHOOSER(chooser);
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
    gtk_file_chooser_set_select_multiple(as_chooser, request.multiple);
    if (request.kind == commands::FileDialogKind::Save)
        gtk_file_chooser_set_do_overwrite_confirmation(as_chooser, TRUE);
    if (!request.default_path.empty()) {
        // A default path that is an existing folder is simply opened. For a save, /home/a/book.pdf
        // is split into the folder /home/a and the proposed name book.pdf, since the file need not
        // exist yet; when the folder is missing, the name is still proposed. An open panel gets
        // the whole path to select.
        if (g_file_test(request.default_path.c_str(), G_FILE_TEST_IS_DIR)) {
            gtk_file_chooser_set_current_folder(as_chooser, request.default_path.c_str());
        } else if (request.kind == commands::FileDialogKind::Save) {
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
            // Extensions are given without a dot: "pdf" becomes "*.pdf", while "*" stays as it is
            // and matches every name.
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
