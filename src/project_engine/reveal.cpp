#include "project_engine/reveal.hpp"

#include <filesystem>

#include <sys/stat.h>

#include <gio/gio.h>

#include "path_guard/path_facts.hpp"
#include "platform/process/spawn.hpp"

namespace folio_harbor::project_engine::reveal {
namespace {

// A call that has not answered by then was still delivered; the file manager may just be
// starting, so it is not repeated through the opener.
constexpr int kShowItemsTimeoutMs = 3000;

enum class BusOutcome { Shown, Delivered, Unavailable };

BusOutcome show_items(const std::string& path) {
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (bus == nullptr) {
        g_clear_error(&error);
        return BusOutcome::Unavailable;
    }
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
    if (uri == nullptr) {
        g_clear_error(&error);
        g_object_unref(bus);
        return BusOutcome::Unavailable;
    }
    GVariantBuilder items;
    g_variant_builder_init(&items, G_VARIANT_TYPE("as"));
    g_variant_builder_add(&items, "s", uri);
    GVariant* reply =
        g_dbus_connection_call_sync(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
                                    "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(ass)", &items, ""),
                                    nullptr, G_DBUS_CALL_FLAGS_NONE, kShowItemsTimeoutMs, nullptr, &error);
    g_free(uri);
    g_object_unref(bus);
    if (reply != nullptr) {
        g_variant_unref(reply);
        return BusOutcome::Shown;
    }
    const bool timed_out = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT);
    g_clear_error(&error);
    return timed_out ? BusOutcome::Delivered : BusOutcome::Unavailable;
}

// The folder to open: the path itself when the checked entry is a folder, else its parent.
std::string folder_of(const path_guard::GuardedPath& path) {
    struct stat info {};
    if (::fstat(path.file_fd(), &info) == 0 && S_ISDIR(info.st_mode)) return path.text();
    const std::filesystem::path parent = std::filesystem::path(path.text()).parent_path();
    return parent.empty() ? std::string("/") : parent.string();
}

}  // namespace

std::expected<RevealRoute, std::string> reveal_in_file_manager(const path_guard::GuardedPath& path) {
    if (show_items(path.text()) != BusOutcome::Unavailable) return RevealRoute::FileManager;
    // xdg-open takes no "--"; an absolute folder path begins with "/" and so is never an option.
    if (auto spawned = platform::process::spawn_and_reap("xdg-open", {folder_of(path)}); !spawned)
        return std::unexpected(path_guard::os_error_text(spawned.error()));
    return RevealRoute::FolderOpener;
}

}  // namespace folio_harbor::project_engine::reveal
