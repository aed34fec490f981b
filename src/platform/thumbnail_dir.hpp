#pragma once

// The thumbnail cache folder, "thumbnails" inside the caches folder, which start-up
// creates before anything reads or writes the cache.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/platform_paths.hpp"

namespace folio_harbor::platform {

// The name of the thumbnail folder inside the caches folder.
inline constexpr std::string_view kThumbnailDirName = "thumbnails";

// The message under which start-up records a failure of create_thumbnail_dir before it
// stops; the detail text returned by create_thumbnail_dir follows it.
inline constexpr std::string_view kThumbnailCacheFatalMessage = "Failed to initialize macOS thumbnail disk cache";

// caches_dir() joined with "thumbnails". Creates nothing.
[[nodiscard]] std::filesystem::path thumbnail_dir(const PlatformPaths& paths);

// Creates the thumbnail folder and every missing parent: the application's caches folder
// privately (0700), the thumbnail folder itself with 0777 less the umask. An existing
// folder is used as it is. On failure the detail is
// "Failed to create thumbnail cache dir " + path + ": " + the system's error text.
[[nodiscard]] std::expected<std::filesystem::path, std::string> create_thumbnail_dir(const PlatformPaths& paths);

}  // namespace folio_harbor::platform
