#pragma once

// The export asset index: how every renderer and exporter turns a photo id found on an
// image element into a readable file, with its pixel size and Exif orientation. It is
// built once per command (commands/export_assets.hpp) from the thumbnail cache, the
// project database and the interface's asset list, checked against the file system, and
// stamped with the photos whose folders are not granted yet. Renderers open photo files
// only through resolved_path and open_photo; a run that reads its photos after it began
// holds their folders first (hold_folders).

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "domain/album/album.hpp"
#include "json/record.hpp"
#include "platform/fs/held_folder.hpp"
#include "project_engine/read_roots.hpp"
#include "rasterizer/photo_source.hpp"
#include "storage/photo_asset.hpp"

namespace folio_harbor::preflight::assets {

// One photo as the exporters see it. JSON: the object form, or an array of one to six
// values in field order (the defaults for the values left off).
struct ExportAsset {
    std::string photo_id;                      // `photoId`, required
    std::optional<std::string> absolute_path;  // `absolutePath`, null = none
    std::uint32_t width_px = 0;
    std::uint32_t height_px = 0;
    std::uint16_t exif_orientation = 1;  // not validated
    bool is_missing = false;

    friend bool operator==(const ExportAsset&, const ExportAsset&) = default;
};
const json::Fields<ExportAsset>& json_record(json::Tag<ExportAsset>);

// What the thumbnail cache knows of a photo, for the index: its last known source path
// and its oriented size. The cache's own look-up is passed as a function, so the index
// does not depend on the cache's area.
struct CachedPhotoFacts {
    std::string source_path;
    std::uint32_t oriented_width = 0;
    std::uint32_t oriented_height = 0;
    std::uint16_t exif_orientation = 1;
};
using CachedPhotoLookup = std::function<std::optional<CachedPhotoFacts>(std::string_view photo_id)>;

// It is the renders' photo source: they open photos only through resolved_path.
class AssetIndex final : public rasterizer::PhotoSource {
public:
    AssetIndex() = default;
    // Each record under its id, in list order: of two with one id the later stays.
    explicit AssetIndex(const std::vector<ExportAsset>& assets);

    [[nodiscard]] static AssetIndex from_photo_records(const std::vector<storage::PhotoAssetRecord>& rows);
    // One record per referenced photo the cache answers for; missing unless the source
    // path is a regular file now.
    [[nodiscard]] static AssetIndex from_thumbnail_cache(const domain::album::Album& album,
                                                         const CachedPhotoLookup& cache);

    // `other` wins; a record of `other` without a path inherits the base record's path.
    // The pending sets join.
    void merge(const AssetIndex& other);
    // A copy with every missing flag taken from the file system now.
    [[nodiscard]] AssetIndex refresh_missing() const;
    // Adds to the pending set every record with a path the read roots deny.
    void stamp_read_permission(const project_engine::read_roots::ReadRoots& roots);

    // Holds, from now on, the folder of each of these photos that resolves now: from then
    // on each is read from the folder its path named here, whatever that path names later
    // (a folder renamed, or replaced by a link or another folder), and one missing here
    // stays missing. Other photos are still read by their paths. The copies of the index
    // share the held folders. The error names the folder that cannot be held.
    [[nodiscard]] std::expected<void, std::string> hold_folders(const std::set<std::string>& photo_ids);
    [[nodiscard]] bool holds_folders() const { return held_ != nullptr; }

    // The path a renderer may open: none for a pending, unknown, missing or pathless photo,
    // or when the path is not a regular file at this moment (in its held folder once held).
    [[nodiscard]] std::optional<std::filesystem::path> resolved_path(std::string_view photo_id) const override;
    // The photo's file through its held folder when it is held, else its path opened now.
    [[nodiscard]] platform::fs::FsResult<platform::fs::OpenedFile> open_photo(
        std::string_view photo_id, const std::filesystem::path& path) const override;
    // The recorded orientation when it is 1..8, else 1.
    [[nodiscard]] std::uint16_t exif_orientation(std::string_view photo_id) const override;

    [[nodiscard]] const ExportAsset* find(std::string_view photo_id) const;
    [[nodiscard]] bool is_pending(std::string_view photo_id) const;

    [[nodiscard]] const std::map<std::string, ExportAsset, std::less<>>& records() const { return records_; }
    [[nodiscard]] const std::set<std::string, std::less<>>& permission_pending() const { return pending_; }
    void insert(ExportAsset asset);
    void mark_pending(std::string photo_id) { pending_.insert(std::move(photo_id)); }

private:
    std::map<std::string, ExportAsset, std::less<>> records_;
    std::set<std::string, std::less<>> pending_;
    std::shared_ptr<const platform::fs::HeldFolders> held_;
};

// The ids on the image elements of the spreads and the cover, ascending, without repeats;
// empty frames are skipped.
[[nodiscard]] std::set<std::string> referenced_photo_ids(const domain::album::Album& album);
// The same with the photos of the spreads' and the cover's backgrounds: every photo a
// render of the album reads.
[[nodiscard]] std::set<std::string> rendered_photo_ids(const domain::album::Album& album);

// A regular file at this moment (following links); any error counts as not.
[[nodiscard]] bool is_regular_file_now(const std::filesystem::path& path);

}  // namespace folio_harbor::preflight::assets
