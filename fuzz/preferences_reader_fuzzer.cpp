// Loads a settings file of arbitrary bytes through the store: loading never fails, never
// writes, and what it loads saves and loads back the same.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "preferences/preferences_store.hpp"

namespace prefs = folio_harbor::preferences;

namespace {

std::filesystem::path scratch_folder() {
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "corvane-fuzz-prefs-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        return std::filesystem::path(pattern);
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::filesystem::path file = scratch_folder() / "preferences.json";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const prefs::PreferencesStore store(file, prefs::LanguagePreference::En);
    const prefs::LoadedPreferences loaded = store.load();
    if (loaded.created) __builtin_trap();  // the file was there
    // Loading leaves the file as it was.
    std::ifstream in(file, std::ios::binary);
    const std::string after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (after != std::string(reinterpret_cast<const char*>(data), size)) __builtin_trap();
    std::error_code ignored;

    // A save flushes to the disk, which is slow: one input in eight (by its size, so a
    // failing input replays the same way) also saves and loads again.
    if (size % 8 != 0) return 0;
    auto saved = store.save(loaded.preferences, "2026-01-01T00:00:00Z");
    if (saved) {
        const prefs::LoadedPreferences again = store.load();
        if (again.warning || !(again.preferences == *saved)) __builtin_trap();
    }
    std::filesystem::remove(file, ignored);
    std::filesystem::remove(store.damaged_copy_path(), ignored);
    return 0;
}
