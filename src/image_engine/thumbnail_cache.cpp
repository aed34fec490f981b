/*
 * Keeps each photo's cached pictures and JSON record side by side in one folder, under names built
 * from the key, so a lookup needs no index: it builds a path and reads the file there. Failed
 * reads come back as a miss, while failed writes and prunes come back as text. The object holds
 * nothing but the folder path, so the state lives on disk, and clearing and counting walk the
 * folder itself.
 */
#include "image_engine/thumbnail_cache.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "color/untagged.hpp"
#include "platform/fs/atomic_write.hpp"
#include "platform/fs/fs_error.hpp"
#include "platform/fs/read.hpp"
#include "text/utf8.hpp"

namespace folio_harbor::image_engine {
namespace {

// A record is a few hundred bytes; anything far larger is not one of ours.
constexpr std::size_t kRecordCap = std::size_t(1) << 20;

// A link whose target is gone counts as absent here.
bool exists_following_links(const std::filesystem::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

// Calls `each(name, status)` for every entry of the folder (status without following links).
template <class F>
bool for_each_entry(const std::filesystem::path& folder, F&& each) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return false;
    // The descriptor belongs to `dir` and ends with closedir, so `each` may use it only during the
    // walk.
    const int dir_fd = ::dirfd(dir);
    while (const dirent* item = ::readdir(dir)) {
        const std::string_view name = item->d_name;
        if (name == "." || name == "..") continue;
        struct stat status {};
        if (::fstatat(dir_fd, item->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) continue;
        // `name` points into the readdir buffer, which the next round may overwrite; a callback
        // that keeps it must copy it.
        each(dir_fd, name, status);
    }
    ::closedir(dir);
    return true;
}

}  // namespace

const json::Fields<CachedPhotoEntry>& json_record(json::Tag<CachedPhotoEntry>) {
    using R = CachedPhotoEntry;
    // These names are the stored format: renaming one cuts existing records off from the value
    // under the old key.
    static const json::Fields<R> fields{
        "CachedPhotoEntry",
        json::field("metadata", &R::metadata),
        json::field("lastKnownSourcePath", &R::last_known_source_path),
        json::field("xmp", &R::xmp),
        json::field_with_default("xmpVersion", &R::xmp_version),
        json::field_with_default("colorRuleVersion", &R::color_rule_version),
    };
    return fields;
}

std::filesystem::path ThumbnailCache::picture_path(std::string_view key, std::uint32_t edge) const {
    return folder_ / fmt::format("{}_{}.jpg", key, edge);
}
std::filesystem::path ThumbnailCache::thumb_360_path(std::string_view key) const {
    return picture_path(key, kThumbnailEdge);
}
std::filesystem::path ThumbnailCache::preview_1600_path(std::string_view key) const {
    return picture_path(key, kPreviewEdge);
}
std::filesystem::path ThumbnailCache::proxy_3200_path(std::string_view key) const {
    return picture_path(key, kProxyEdge);
}
std::filesystem::path ThumbnailCache::meta_path(std::string_view key) const {
    return folder_ / fmt::format("{}_meta.json", key);
}

std::optional<CachedPhotoEntry> ThumbnailCache::get_metadata(std::string_view key) const {
    auto bytes = platform::fs::read_file(meta_path(key), {.cap = kRecordCap});
    if (!bytes) return std::nullopt;
    auto entry = json::read_from_text<CachedPhotoEntry>(*bytes);
    if (!entry) return std::nullopt;
    return std::move(*entry);
}

std::optional<CachedPhotoEntry> ThumbnailCache::get_cached(std::string_view key) const {
    // A record whose thumbnail is gone is a miss here, though get_metadata would still return it.
    if (!exists_following_links(thumb_360_path(key))) return std::nullopt;
    return get_metadata(key);
}

std::expected<void, std::string> ThumbnailCache::store_metadata(std::string_view key,
                                                                const CachedPhotoEntry& entry) const {
    if (auto written = platform::fs::atomic_write_bytes(meta_path(key), json::write_compact(entry)); !written) {
        return std::unexpected(written.error().message());
    }
    return {};
}

bool ThumbnailCache::refresh_color_rule(std::string_view key, CachedPhotoEntry& entry,
                                        const std::filesystem::path& source) const {
    if (entry.color_rule_version != 0) return false;
    struct stat status {};
    // A source that is away leaves the version at 0, so a later call tries the rule again.
    if (::stat(source.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    const bool untagged = color::untagged::is_untagged_adobe_rgb(source);
    if (untagged) {
        // The pictures go before the record is stored at version 1. If the process ends in
        // between, the record still says 0 and the rule runs again; the other order could keep
        // outdated pictures for good.
        for (const std::uint32_t edge : {kThumbnailEdge, kPreviewEdge, kProxyEdge}) {
            ::unlink(picture_path(key, edge).c_str());
        }
        entry.metadata.color_space = std::string(image_io::kAdobeRgbName);
    }
    // The caller's entry changes even if the store fails; the record on disk then keeps 0 and the
    // work is repeated after the next load.
    entry.color_rule_version = 1;
    (void)store_metadata(key, entry);
    return untagged;
}

void ThumbnailCache::clear() const {
    (void)for_each_entry(folder_, [](int dir_fd, std::string_view name, const struct stat& status) {
        // The status is the link's own, so a link to a folder is removed and its target stays.
        if (!S_ISDIR(status.st_mode)) ::unlinkat(dir_fd, std::string(name).c_str(), 0);
    });
}

std::expected<cache_gc::PruneReport, std::string> ThumbnailCache::prune(std::uint32_t limit_mb,
                                                                        const cache_gc::KeySet& protected_keys,
                                                                        const std::stop_token& stop) const {
    // Widened before multiplying: 4096 MiB is 4,294,967,296 bytes, one more than 32 bits can hold.
    auto report = cache_gc::prune_directory(folder_, std::uint64_t(limit_mb) * 1'048'576, protected_keys, stop);
    if (!report) return std::unexpected(platform::fs::FsError::system(report.error()).message());
    return *report;
}

CacheStats ThumbnailCache::stats() const {
    CacheStats stats;
    (void)for_each_entry(folder_, [&](int, std::string_view name, const struct stat& status) {
        if (!S_ISREG(status.st_mode)) return;
        // Counts records and larger pictures too, not just thumbnails.
        stats.total_bytes += static_cast<std::uint64_t>(status.st_size);
        if (name.ends_with("_360.jpg") && text::is_valid_utf8(name)) stats.thumbnails += 1;
    });
    return stats;
}

}  // namespace folio_harbor::image_engine
