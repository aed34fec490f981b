/*
 * Opens shared objects with dlopen and finds entry points in them with dlsym. module_entry builds
 * the path from module_folder and keeps the outcome, address or error, in one process-wide map, so
 * a failed open is not tried again. The mutex is held across lookup, open and insert, so threads
 * asking for the same entry at once cause a single open while the others wait.
 */
#include "image_io/module_loader.hpp"

#include <dlfcn.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <system_error>

#include <fmt/format.h>

#include "text/utf8.hpp"

namespace folio_harbor::image_io {

std::filesystem::path module_folder() {
    if (const char* dir = std::getenv("CORVANE_MODULE_DIR"); dir != nullptr && *dir != '\0') return dir;
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path(".") : exe.parent_path();
}

const std::expected<void*, std::string>& module_entry(std::string_view file_name, std::string_view symbol) {
    static std::mutex mutex;
    // Entries are never removed, so the references handed out stay valid. Never destroyed
    // either: a worker still decoding while the process exits may look an entry up.
    static auto& entries = *new std::map<std::string, std::expected<void*, std::string>, std::less<>>();
    // The newline keeps the two parts apart: "ab" with "c" and "a" with "bc" get different keys.
    const std::string key = fmt::format("{}\n{}", file_name, symbol);
    const std::lock_guard lock(mutex);
    if (const auto found = entries.find(key); found != entries.end()) return found->second;
    const std::filesystem::path path = module_folder() / file_name;
    const std::string shown = text::utf8_lossy(path.native());
    std::expected<void*, std::string> entry = std::unexpected(std::string());
    dlerror();
    // RTLD_NOW resolves undefined functions here, so a missing one becomes this error instead of
    // ending the process at its first call.
    if (void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL); handle == nullptr) {
        const char* why = dlerror();
        entry = std::unexpected(fmt::format("the module {} could not be opened: {}", shown, why ? why : "unknown"));
    } else if (void* address = ::dlsym(handle, std::string(symbol).c_str()); address == nullptr) {
        entry = std::unexpected(fmt::format("the module {} has no entry point {}", shown, symbol));
    } else {
        entry = address;
    }
    return entries.emplace(key, std::move(entry)).first->second;
}

}  // namespace folio_harbor::image_io
