// Opens project files made from the input: either the input itself as the whole file, or a
// valid project file with the input's edits applied (offset, length, bytes), which reaches
// the header and schema checks and the album's rows far more often than random bytes do.
// Opening, loading and listing must fail cleanly or succeed; nothing may crash or hang.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "domain/album/create_album.hpp"
#include "storage/sqlite_storage.hpp"

namespace fs = std::filesystem;
namespace storage = folio_harbor::storage;

namespace {

const fs::path& scratch_folder() {
    static const fs::path folder = [] {
        std::string pattern = (fs::temp_directory_path() / "corvane-fuzz-project-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        return fs::path(pattern);
    }();
    return folder;
}

std::string read_all(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void remove_project(const fs::path& path) {
    std::error_code ignored;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(path.string() + suffix, ignored);
    for (const auto& entry : fs::directory_iterator(path.parent_path(), ignored)) {
        if (entry.path().filename().string().find(".bak") != std::string::npos) fs::remove(entry.path(), ignored);
    }
}

// A complete project file holding the default album, made once.
const std::string& valid_project() {
    static const std::string bytes = [] {
        const fs::path path = scratch_folder() / "template.albumproj";
        {
            auto made = storage::SqliteStorage::open(path);
            if (!made) std::abort();
            if (!made->save_album(folio_harbor::domain::album::get_default_album())) std::abort();
            if (!made->checkpoint()) std::abort();
        }
        std::string content = read_all(path);
        remove_project(path);
        return content;
    }();
    return bytes;
}

std::string file_from_input(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return {};
    if (data[0] & 1) return std::string(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string file = valid_project();
    std::size_t at = 1;
    while (at + 5 <= size) {
        std::uint32_t offset = 0;
        std::memcpy(&offset, data + at, 4);
        const std::size_t length = data[at + 4];
        at += 5;
        const std::size_t available = std::min(length, size - at);
        const std::size_t where = offset % (file.size() + 1);
        if (where + available > file.size()) file.resize(where + available);
        std::memcpy(file.data() + where, data + at, available);
        at += available;
    }
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)valid_project();
    const fs::path path = scratch_folder() / "fuzz.albumproj";
    {
        const std::string bytes = file_from_input(data, size);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    if (auto opened = storage::SqliteStorage::open(path)) {
        if (auto album = opened->load_album()) {
            // A damaged file may read and still refuse the write; either way with an error.
            if (auto saved = opened->save_album(*album); !saved && saved.error().message().empty()) __builtin_trap();
        }
        (void)opened->save_generation();
        (void)opened->list_snapshots();
        (void)opened->list_photo_assets();
        (void)opened->list_culling();
    } else if (opened.error().message().empty()) {
        __builtin_trap();
    }
    remove_project(path);
    return 0;
}
