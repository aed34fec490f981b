/*
 * Builds the thumbnail folder's path and creates the folder, parents first, turning each failure
 * into one message that names the path.
 */
#include "platform/thumbnail_dir.hpp"

#include <sys/stat.h>
#include <cerrno>

namespace folio_harbor::platform {

std::filesystem::path thumbnail_dir(const PlatformPaths& paths) { return paths.caches_dir() / kThumbnailDirName; }

std::expected<std::filesystem::path, std::string> create_thumbnail_dir(const PlatformPaths& paths) {
    const std::filesystem::path caches = paths.caches_dir();
    const std::filesystem::path thumbnails = caches / kThumbnailDirName;
    auto fail = [&](const std::error_code& error) -> std::unexpected<std::string> {
        return std::unexpected("Failed to create thumbnail cache dir " + thumbnails.string() + ": " + error.message());
    };

    // This must come first: mkdir creates just the last part of a path and fails if the parent is
    // absent.
    if (auto made = ensure_private_dir(caches); !made) return fail(made.error());
    if (::mkdir(thumbnails.c_str(), 0777) != 0) {
        // Saved at once because the stat call below may overwrite errno.
        const int saved = errno;
        struct stat info {};
        // stat follows symbolic links, so a link to a folder is accepted; a plain file of that
        // name is reported as file_exists.
        if (saved == EEXIST && ::stat(thumbnails.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return thumbnails;
        return fail(saved == EEXIST ? std::make_error_code(std::errc::file_exists)
                                    : std::error_code(saved, std::generic_category()));
    }
    return thumbnails;
}

}  // namespace folio_harbor::platform
