#include "storage/file_layer.hpp"

#include <cstring>
#include <string_view>

#include <sqlite3.h>

namespace folio_harbor::storage::file_layer {

namespace {

constexpr std::string_view kDescriptorFolders = "/proc/self/fd/";

// "/proc/self/fd/" followed by digits and a slash.
bool names_a_held_folder(std::string_view name) {
    if (!name.starts_with(kDescriptorFolders)) return false;
    name.remove_prefix(kDescriptorFolders.size());
    std::size_t digits = 0;
    while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9') ++digits;
    return digits > 0 && digits < name.size() && name[digits] == '/';
}

sqlite3_vfs* base_layer();

int full_pathname(sqlite3_vfs*, const char* name, int size, char* out) {
    sqlite3_vfs* base = base_layer();
    const std::string_view text(name);
    if (!names_a_held_folder(text)) return base->xFullPathname(base, name, size, out);
    if (text.size() >= static_cast<std::size_t>(size)) return SQLITE_CANTOPEN;
    std::memcpy(out, name, text.size() + 1);
    return SQLITE_OK;
}

struct Layer {
    sqlite3_vfs* base = nullptr;
    sqlite3_vfs plain{};
};

// Made and registered once (a function-local static is initialised exactly once).
Layer& layer() {
    static Layer made = [] {
        Layer built;
        sqlite3_initialize();
        built.base = sqlite3_vfs_find(nullptr);
        // The copy keeps the base layer's private data, which its functions look up through
        // the layer they are called with.
        built.plain = *built.base;
        built.plain.pNext = nullptr;
        built.plain.zName = "corvane";
        built.plain.xFullPathname = full_pathname;
        return built;
    }();
    static const bool registered = sqlite3_vfs_register(&made.plain, 0) == SQLITE_OK;
    (void)registered;
    return made;
}

sqlite3_vfs* base_layer() { return layer().base; }

}  // namespace

const char* name() { return layer().plain.zName; }

}  // namespace folio_harbor::storage::file_layer
