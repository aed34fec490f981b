#pragma once

// The 1600-pixel views of culling frames, kept as flat files in the thumbnail cache folder:
// "cull" + session key + "-" + frame key + "_1600.jpg". A view changes name when its frame's
// file changes size or time. Nothing here reports a failure; a view that cannot be kept is
// made again when asked for.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "culling_session/files.hpp"

namespace folio_harbor::culling_session::views {

// Views are written only while the folder's disk has this much free space.
inline constexpr std::uint64_t kMinFreeBytes = 10ull * 1024 * 1024 * 1024;

struct Views {
    std::optional<std::filesystem::path> folder;
};

[[nodiscard]] std::optional<std::filesystem::path> path(const Views& views, std::string_view key,
                                                        const FrameIdentity& identity);
// The file's bytes when it is a JPEG (begins FF D8), else none.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> read(const Views& views, std::string_view key,
                                                            const FrameIdentity& identity);
void write(const Views& views, std::string_view key, const FrameIdentity& identity,
           const std::vector<std::uint8_t>& jpeg);
// Prunes the folder to the limit, keeping this session's views and every library key.
void prune(const Views& views, std::string_view key, std::uint64_t limit_mb);
// Removes this session's views; the key must be a session key.
void forget(const Views& views, std::string_view key);

// The free space of the folder's file system (saturating), none when it cannot be asked.
[[nodiscard]] std::optional<std::uint64_t> free_bytes(const std::filesystem::path& folder);

}  // namespace folio_harbor::culling_session::views
