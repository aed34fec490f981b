/*
 * Finds, reads and launches desktop entries. The parser turns an entry's text into the few fields
 * that is_application judges, and read_desktop_entry puts a capped file read in front of it.
 * application_folders builds its search list from the environment on each call, and
 * launch_with_file hands an entry's path and one file to GIO, independently of the parser. The
 * functions share no state.
 */
#include "platform/desktop_apps/desktop_apps.hpp"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <cstdlib>
#include <memory>

#include "platform/fs/read.hpp"

namespace folio_harbor::platform::desktop_apps {

namespace {

// Dropping the carriage return lets files with CRLF line ends parse like others. Blanks inside the
// text stay.
std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t' || text.front() == '\r')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

std::optional<std::filesystem::path> env_path(const char* name) {
    const char* value = std::getenv(name);
    // A relative value counts as unset, because it would otherwise depend on the current folder.
    if (value == nullptr || *value == '\0' || value[0] != '/') return std::nullopt;
    return std::filesystem::path(value);
}

}  // namespace

std::optional<DesktopEntry> parse_desktop_entry(std::string_view text) {
    DesktopEntry entry;
    bool in_group = false;
    bool seen_group = false;
    while (!text.empty()) {
        const auto end = text.find('\n');
        // Without a final newline, end is npos and substr takes the rest, so the last line is
        // still parsed.
        std::string_view line = trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line.front() == '#') continue;
        if (line.front() == '[') {
            // Any other group header switches reading off, so the Name or Exec of an action group
            // cannot overwrite the main one.
            in_group = line == "[Desktop Entry]";
            seen_group = seen_group || in_group;
            continue;
        }
        if (!in_group) continue;
        // Only the first "=" splits the line: "Exec=env A=1 app" gives the value "env A=1 app".
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string_view key = trim(line.substr(0, equals));
        const std::string_view value = trim(line.substr(equals + 1));
        // Localised keys (Name[de]) are not the unlocalised value.
        if (key == "Name") {
            entry.name = value;
        } else if (key == "Type") {
            entry.type = value;
        } else if (key == "Exec") {
            entry.exec = value;
        } else if (key == "Hidden") {
            // Only the exact text "true" hides an entry. As with the other keys, a repeated line
            // overrides the earlier one.
            entry.hidden = value == "true";
        }
    }
    // A group without any known key still yields an entry; is_application then rejects it for its
    // empty type.
    if (!seen_group) return std::nullopt;
    return entry;
}

std::optional<DesktopEntry> read_desktop_entry(const std::filesystem::path& path) {
    auto text = fs::read_file(path, fs::ReadOptions{.cap = kDesktopEntryCap});
    if (!text) return std::nullopt;
    return parse_desktop_entry(*text);
}

bool is_application(const DesktopEntry& entry) {
    return entry.type == "Application" && !entry.exec.empty() && !entry.hidden;
}

std::vector<std::filesystem::path> application_folders() {
    std::vector<std::filesystem::path> folders;
    const auto home = env_path("HOME");
    // XDG_DATA_HOME replaces the folder under HOME rather than adding to it. With neither set, no
    // user folder is listed here.
    if (auto data_home = env_path("XDG_DATA_HOME")) {
        folders.push_back(*data_home / "applications");
    } else if (home) {
        folders.push_back(*home / ".local/share/applications");
    }
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    // An empty variable gets the defaults just as an unset one does.
    std::string_view list = dirs != nullptr && *dirs != '\0' ? dirs : "/usr/local/share:/usr/share";
    while (!list.empty()) {
        const auto colon = list.find(':');
        const std::string_view dir = list.substr(0, colon);
        list = colon == std::string_view::npos ? std::string_view() : list.substr(colon + 1);
        // Empty and relative pieces are skipped: "/a::b" adds just "/a/applications". Folders are
        // neither checked for existence nor freed of duplicates.
        if (!dir.empty() && dir.front() == '/') folders.push_back(std::filesystem::path(dir) / "applications");
    }
    if (home) folders.push_back(*home / ".local/share/flatpak/exports/share/applications");
    folders.emplace_back("/var/lib/flatpak/exports/share/applications");
    return folders;
}

std::expected<void, std::string> launch_with_file(const std::filesystem::path& entry_path,
                                                  const std::filesystem::path& file) {
    std::unique_ptr<GDesktopAppInfo, decltype(&g_object_unref)> app(
        g_desktop_app_info_new_from_filename(entry_path.c_str()), g_object_unref);
    if (!app) return std::unexpected(std::string("the desktop entry cannot be loaded"));
    std::unique_ptr<GFile, decltype(&g_object_unref)> target(g_file_new_for_path(file.c_str()), g_object_unref);
    // A one-element list on the stack, borrowing the file that target owns; it must not be passed
    // to g_list_free.
    GList files{target.get(), nullptr, nullptr};
    GError* error = nullptr;
    if (!g_app_info_launch(G_APP_INFO(app.get()), &files, nullptr, &error)) {
        // The message is copied before the GError that holds it is freed.
        std::string text = error != nullptr ? error->message : "the application did not start";
        if (error != nullptr) g_error_free(error);
        return std::unexpected(std::move(text));
    }
    return {};
}

}  // namespace folio_harbor::platform::desktop_apps
