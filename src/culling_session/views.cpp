/*
 * Stores a session's preview JPEGs as files in one folder and finds them again by name. The name
 * joins the session key and the frame's identity, so path, read and write agree on it without an
 * index, and prune and forget pick out a session by its prefix. Without a folder the lookups give
 * none and the other operations do nothing.
 */
#include "culling_session/views.hpp"

#include <sys/statvfs.h>

#include <limits>

#include <fmt/format.h>

#include "culling_session/decisions.hpp"
#include "image_engine/cache_gc.hpp"
#include "platform/fs/atomic_write.hpp"
#include "text/utf8.hpp"

namespace folio_harbor::culling_session::views {

namespace {

constexpr std::string_view kSuffix = "_1600.jpg";
constexpr std::size_t kViewCap = 128ull * 1024 * 1024;

std::string view_name(std::string_view key, const FrameIdentity& identity) {
    return fmt::format("cull{}-{}{}", key, decisions::key_of(identity.name, identity.size, identity.modified_ms),
                       kSuffix);
}

bool valid_utf8(const std::string& name) { return text::utf8_lossy(name) == name; }

}  // namespace

// Counts blocks open to ordinary users, in fragment-size units with the block size as fallback. A
// product too large for 64 bits is reported as the maximum instead of wrapping to a small number.
std::optional<std::uint64_t> free_bytes(const std::filesystem::path& folder) {
    struct statvfs st {};
    if (::statvfs(folder.c_str(), &st) != 0) return std::nullopt;
    const std::uint64_t blocks = st.f_bavail;
    const std::uint64_t size = st.f_frsize != 0 ? st.f_frsize : st.f_bsize;
    if (size != 0 && blocks > std::numeric_limits<std::uint64_t>::max() / size)
        return std::numeric_limits<std::uint64_t>::max();
    return blocks * size;
}

std::optional<std::filesystem::path> path(const Views& views, std::string_view key, const FrameIdentity& identity) {
    if (!views.folder) return std::nullopt;
    return *views.folder / view_name(key, identity);
}

std::optional<std::vector<std::uint8_t>> read(const Views& views, std::string_view key, const FrameIdentity& identity) {
    const auto file = path(views, key, identity);
    if (!file) return std::nullopt;
    // A JPEG begins with FF D8. A file that is too short or begins otherwise counts as no view;
    // the size test must precede the indexing.
    auto bytes = read_capped(*file, kViewCap);
    if (!bytes || bytes->size() < 2 || static_cast<unsigned char>((*bytes)[0]) != 0xFF ||
        static_cast<unsigned char>((*bytes)[1]) != 0xD8)
        return std::nullopt;
    return std::vector<std::uint8_t>(bytes->begin(), bytes->end());
}

void write(const Views& views, std::string_view key, const FrameIdentity& identity,
           const std::vector<std::uint8_t>& jpeg) {
    if (!views.folder || jpeg.empty()) return;
    std::error_code error;
    // The folder must exist before free_bytes asks about it, as statvfs fails on a missing path.
    // Unknown free space also prevents the write.
    std::filesystem::create_directories(*views.folder, error);
    if (error) return;
    const auto free = free_bytes(*views.folder);
    if (!free || *free < kMinFreeBytes) return;
    platform::fs::AtomicWriteOptions options;
    options.mode = 0600;
    (void)platform::fs::atomic_write_bytes(*views.folder / view_name(key, identity),
                                           std::span<const std::uint8_t>(jpeg.data(), jpeg.size()), options);
}

void prune(const Views& views, std::string_view key, std::uint64_t limit_mb) {
    if (!views.folder) return;
    std::error_code error;
    std::filesystem::directory_iterator it(*views.folder, error);
    if (error) return;
    const std::string own = fmt::format("cull{}-", key);
    image_engine::cache_gc::KeySet keep;
    for (const auto& entry : it) {
        const std::string name = entry.path().filename().native();
        if (!valid_utf8(name) || !name.ends_with(kSuffix)) continue;
        std::string file_key = name.substr(0, name.size() - kSuffix.size());
        // Views of other sessions are left out of the keep set. This session's views and files
        // without the cull prefix go in.
        if (file_key.starts_with("cull") && !file_key.starts_with(own)) continue;
        keep.insert(std::move(file_key));
    }
    (void)image_engine::cache_gc::prune_directory(*views.folder, limit_mb * 1024 * 1024, keep);
}

void forget(const Views& views, std::string_view key) {
    if (!views.folder || !is_session_key(key)) return;
    std::error_code error;
    std::filesystem::directory_iterator it(*views.folder, error);
    if (error) return;
    // The closing dash stops a key from matching a longer key that begins with it.
    const std::string own = fmt::format("cull{}-", key);
    std::vector<std::filesystem::path> doomed;
    for (const auto& entry : it) {
        const std::string name = entry.path().filename().native();
        if (valid_utf8(name) && name.starts_with(own) && name.ends_with(kSuffix)) doomed.push_back(entry.path());
    }
    // Removal waits until the listing is done, since it is unspecified whether a directory
    // iterator notices changes made meanwhile. A failed removal does not stop the rest.
    for (const auto& file : doomed) std::filesystem::remove(file, error);
}

}  // namespace folio_harbor::culling_session::views
