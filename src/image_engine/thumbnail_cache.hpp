#pragma once

// The disk cache of small pictures and probed facts of every scanned photo: one folder
// holding, per fast fingerprint K, the thumbnail K_360.jpg, the preview K_1600.jpg and the
// large proxy K_3200.jpg (both made on demand) and the record K_meta.json. No lock is
// taken: records are written whole through the file layer's atomic writer (a unique
// temporary name per writer, then a rename), so readers never see half a record, and a
// record that is missing, unreadable or malformed reads as a miss.
//
// It sits in the image engine rather than in storage because it calls the image and colour
// layers (the untagged Adobe RGB test) above storage.
//
// Keys are joined to the folder as they stand; callers pass fingerprints (hexadecimal
// digits only), so no name reaches outside the folder.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "image_engine/cache_gc.hpp"
#include "image_engine/xmp_metadata.hpp"
#include "image_io/probe.hpp"
#include "json/record.hpp"

namespace folio_harbor::image_engine {

// The reading of embedded XMP that a cached `xmp` comes from: entries of an earlier one are
// read again (2: namespaces matched by URI, as the sidecar editor writes them).
inline constexpr std::uint8_t kXmpReadingVersion = 2;

struct CachedPhotoEntry {
    image_io::ProbedImageMetadata metadata;
    std::string last_known_source_path;
    std::optional<xmp_metadata::XmpCulling> xmp;
    std::uint8_t xmp_version = 0;         // kXmpReadingVersion once the embedded XMP was read into xmp
    std::uint8_t color_rule_version = 0;  // 1 once the untagged Adobe RGB rule was applied

    friend bool operator==(const CachedPhotoEntry&, const CachedPhotoEntry&) = default;
};
// Keys metadata, lastKnownSourcePath, xmp (written as null when none), xmpVersion,
// colorRuleVersion (both 0 when absent).
const json::Fields<CachedPhotoEntry>& json_record(json::Tag<CachedPhotoEntry>);

struct CacheStats {
    std::uint64_t thumbnails = 0;
    std::uint64_t total_bytes = 0;
};

inline constexpr std::uint32_t kThumbnailEdge = 360;
inline constexpr std::uint32_t kPreviewEdge = 1600;
inline constexpr std::uint32_t kProxyEdge = 3200;

class ThumbnailCache {
public:
    explicit ThumbnailCache(std::filesystem::path folder) : folder_(std::move(folder)) {}

    [[nodiscard]] const std::filesystem::path& folder() const { return folder_; }
    [[nodiscard]] std::filesystem::path thumb_360_path(std::string_view key) const;
    [[nodiscard]] std::filesystem::path preview_1600_path(std::string_view key) const;
    [[nodiscard]] std::filesystem::path proxy_3200_path(std::string_view key) const;
    // K followed by "_<edge>.jpg".
    [[nodiscard]] std::filesystem::path picture_path(std::string_view key, std::uint32_t edge) const;
    [[nodiscard]] std::filesystem::path meta_path(std::string_view key) const;

    // The entry when both the thumbnail and the record exist (links followed) and the
    // record reads; else none.
    [[nodiscard]] std::optional<CachedPhotoEntry> get_cached(std::string_view key) const;
    // The entry when the record reads; the thumbnail need not exist.
    [[nodiscard]] std::optional<CachedPhotoEntry> get_metadata(std::string_view key) const;
    // Writes the record whole; the error's text on failure.
    [[nodiscard]] std::expected<void, std::string> store_metadata(std::string_view key,
                                                                  const CachedPhotoEntry& entry) const;
    // Applies the untagged Adobe RGB rule once: when the entry's rule version is 0 and the
    // source is a regular file, an untagged Adobe RGB source loses its cached pictures and
    // gets the colour space "Adobe RGB (1998)"; the entry is stored at version 1 either way.
    // True only when the pictures were discarded.
    bool refresh_color_rule(std::string_view key, CachedPhotoEntry& entry, const std::filesystem::path& source) const;
    // Deletes every file directly in the folder; subfolders and what fails stay.
    void clear() const;
    // See cache_gc::prune_directory, the stop request too.
    [[nodiscard]] std::expected<cache_gc::PruneReport, std::string> prune(std::uint32_t limit_mb,
                                                                          const cache_gc::KeySet& protected_keys,
                                                                          const std::stop_token& stop = {}) const;
    // Regular files directly in the folder: how many are thumbnails, and their total size.
    [[nodiscard]] CacheStats stats() const;

private:
    std::filesystem::path folder_;
};

}  // namespace folio_harbor::image_engine
