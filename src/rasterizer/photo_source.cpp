/*
 * Answers photo lookups from an in-memory map and supplies the default way to open a photo's file
 * by its path.
 */
#include "rasterizer/photo_source.hpp"

#include <system_error>

namespace folio_harbor::rasterizer {

platform::fs::FsResult<platform::fs::OpenedFile> PhotoSource::open_photo(std::string_view,
                                                                         const std::filesystem::path& path) const {
    return platform::fs::open_regular_file(path, platform::fs::FollowLinks::Yes);
}

std::optional<std::filesystem::path> MemoryPhotoSource::resolved_path(std::string_view photo_id) const {
    const auto it = entries_.find(photo_id);
    if (it == entries_.end() || it->second.missing || !it->second.path) {
        return std::nullopt;
    }
    // With an error code the check does not throw on a file system failure; the photo then counts
    // as unavailable.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(*it->second.path, ec)) {
        return std::nullopt;
    }
    return it->second.path;
}

std::uint16_t MemoryPhotoSource::exif_orientation(std::string_view photo_id) const {
    const auto it = entries_.find(photo_id);
    // The missing flag is not consulted: an entry flagged missing still reports its recorded
    // orientation.
    return it == entries_.end() ? 1 : it->second.exif_orientation;
}

}  // namespace folio_harbor::rasterizer
