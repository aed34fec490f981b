/*
 * Keeps photo records by id and decides, at the moment of asking, whether a photo's file may be
 * read. Records come from lists, database rows or the cache; merge layers one source over another,
 * refresh_missing renews the flags from disk and stamp_read_permission marks ids as pending.
 * resolved_path brings these together with the held folders. hold_folders resolves through the
 * same method, so records, flags and pending ids should be settled before it is called.
 */
#include "preflight/assets.hpp"

#include <sys/stat.h>

#include "platform/fs/file_system.hpp"
#include "project_engine/pending_read_roots.hpp"

namespace folio_harbor::preflight::assets {

using json::field;
using json::field_with_default;
using json::optional_field;

const json::Fields<ExportAsset>& json_record(json::Tag<ExportAsset>) {
    // The order of the entries matters: the array form is read by position, so moving one would
    // change the meaning of arrays already written.
    static const json::Fields<ExportAsset> fields{
        "ExportAsset",
        field("photoId", &ExportAsset::photo_id),
        optional_field("absolutePath", &ExportAsset::absolute_path),
        field_with_default("widthPx", &ExportAsset::width_px, 0U),
        field_with_default("heightPx", &ExportAsset::height_px, 0U),
        field_with_default("exifOrientation", &ExportAsset::exif_orientation, static_cast<std::uint16_t>(1)),
        field_with_default("isMissing", &ExportAsset::is_missing, false),
    };
    return fields;
}

bool is_regular_file_now(const std::filesystem::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

AssetIndex::AssetIndex(const std::vector<ExportAsset>& assets) {
    for (const ExportAsset& asset : assets) insert(asset);
}

void AssetIndex::insert(ExportAsset asset) {
    // Copied out first, because the move on the next line takes photo_id away with the rest of the
    // record.
    std::string key = asset.photo_id;
    records_.insert_or_assign(std::move(key), std::move(asset));
}

AssetIndex AssetIndex::from_photo_records(const std::vector<storage::PhotoAssetRecord>& rows) {
    AssetIndex index;
    for (const storage::PhotoAssetRecord& row : rows) {
        index.insert(
            ExportAsset{row.id, row.absolute_path, row.width_px, row.height_px, row.exif_orientation, row.is_missing});
    }
    return index;
}

AssetIndex AssetIndex::from_thumbnail_cache(const domain::album::Album& album, const CachedPhotoLookup& cache) {
    AssetIndex index;
    // Calling an empty std::function throws, so a caller without a cache gets an empty index here.
    if (!cache) return index;
    for (const std::string& id : referenced_photo_ids(album)) {
        const std::optional<CachedPhotoFacts> facts = cache(id);
        if (!facts) continue;
        // Filled by position, so the values must follow the member order of ExportAsset; the two
        // sizes share a type and would swap unnoticed.
        index.insert(ExportAsset{id, facts->source_path, facts->oriented_width, facts->oriented_height,
                                 facts->exif_orientation, !is_regular_file_now(facts->source_path)});
    }
    return index;
}

void AssetIndex::merge(const AssetIndex& other) {
    for (const auto& [id, record] : other.records_) {
        const auto base = records_.find(id);
        // Only the path is inherited, every other field comes from `other`. A base with path
        // /a.jpg and size 0 x 0, merged with a pathless 4000 x 3000 record, gives /a.jpg at 4000 x
        // 3000. The missing flag is also the incoming one and may not describe the inherited path
        // until refresh_missing runs.
        if (base != records_.end() && !record.absolute_path && base->second.absolute_path) {
            ExportAsset inherited = record;
            inherited.absolute_path = base->second.absolute_path;
            base->second = std::move(inherited);
        } else {
            records_.insert_or_assign(id, record);
        }
    }
    // Pending ids are only ever added, so merging cannot release a photo. The held folders are
    // left as they were in this index.
    pending_.insert(other.pending_.begin(), other.pending_.end());
}

AssetIndex AssetIndex::refresh_missing() const {
    AssetIndex out;
    for (const auto& [id, record] : records_) {
        ExportAsset copy = record;
        // A record without a path counts as missing, whatever its flag said before.
        copy.is_missing = !record.absolute_path || !is_regular_file_now(*record.absolute_path);
        out.records_.emplace(id, std::move(copy));
    }
    out.pending_ = pending_;
    out.held_ = held_;
    return out;
}

// Only adds to the pending set: an id marked earlier stays pending even if these roots now allow
// its path.
void AssetIndex::stamp_read_permission(const project_engine::read_roots::ReadRoots& roots) {
    std::vector<std::string> denied;
    for (const auto& [id, record] : records_) {
        if (!record.absolute_path) continue;
        // A photo whose folder is gone is missing, not waiting for permission.
        if (project_engine::read_roots::waits_for_permission(roots, *record.absolute_path)) denied.push_back(id);
    }
    for (std::string& id : denied) pending_.insert(std::move(id));
}

std::expected<void, std::string> AssetIndex::hold_folders(const std::set<std::string>& photo_ids) {
    std::vector<std::filesystem::path> files;
    // Photos that do not resolve now, pending ones included, are left out without an error.
    for (const std::string& id : photo_ids)
        if (auto path = resolved_path(id)) files.push_back(std::move(*path));
    auto held = platform::fs::HeldFolders::hold(files);
    if (!held) return std::unexpected(std::move(held.error()));
    // Reached only on success, so a failed call keeps the folders held before it, and a successful
    // one replaces them. The pointee is const because copies of the index share it.
    held_ = std::make_shared<const platform::fs::HeldFolders>(std::move(*held));
    return {};
}

std::optional<std::filesystem::path> AssetIndex::resolved_path(std::string_view photo_id) const {
    // Comes before any file check: a pending photo gives no path even when its file is there.
    if (is_pending(photo_id)) return std::nullopt;
    const ExportAsset* record = find(photo_id);
    if (record == nullptr || record->is_missing || !record->absolute_path) return std::nullopt;
    std::filesystem::path path(*record->absolute_path);
    // For a held folder the status is asked of the folder itself, since the path may by now lead
    // somewhere else; testing the path on disk could accept or refuse the wrong file.
    if (held_ != nullptr && held_->holds(path)) {
        const auto status = held_->status(path);
        if (!status || status->type != platform::fs::FileType::Regular) return std::nullopt;
    } else if (!is_regular_file_now(path)) {
        return std::nullopt;
    }
    return path;
}

platform::fs::FsResult<platform::fs::OpenedFile> AssetIndex::open_photo(std::string_view photo_id,
                                                                        const std::filesystem::path& path) const {
    // The qualified name calls the base implementation; an unqualified call would dispatch to this
    // override again and never end. Pending and missing flags are not looked at here, so the path
    // should come from resolved_path.
    if (held_ == nullptr || !held_->holds(path)) return PhotoSource::open_photo(photo_id, path);
    return held_->open(path);
}

std::uint16_t AssetIndex::exif_orientation(std::string_view photo_id) const {
    const ExportAsset* record = find(photo_id);
    // Exif defines the orientations 1 to 8, and 1 means no turning or mirroring. A stored 0 or 9
    // is therefore drawn as it lies, as is an unknown photo.
    if (record == nullptr || record->exif_orientation < 1 || record->exif_orientation > 8) return 1;
    return record->exif_orientation;
}

// The returned pointer leads into records_: it must not outlive the index, and a later insert
// under the same id changes the record behind it.
const ExportAsset* AssetIndex::find(std::string_view photo_id) const {
    const auto found = records_.find(photo_id);
    return found == records_.end() ? nullptr : &found->second;
}

bool AssetIndex::is_pending(std::string_view photo_id) const { return pending_.contains(photo_id); }

namespace {

void add_photo_ids(const std::vector<domain::album::SpreadElement>& elements, std::set<std::string>& out) {
    for (const auto& element : elements) {
        // get_if gives null for an element of another kind, which is how elements that are not
        // images are passed over.
        const auto* image = std::get_if<domain::album::ImageElement>(&element);
        if (image != nullptr && image->photo_id && !image->photo_id->empty()) out.insert(*image->photo_id);
    }
}

}  // namespace

std::set<std::string> rendered_photo_ids(const domain::album::Album& album) {
    std::set<std::string> ids = referenced_photo_ids(album);
    const auto add_background = [&ids](const domain::album::SpreadBackground& background) {
        if (const auto* image = std::get_if<domain::album::ImageBackground>(&background);
            image != nullptr && !image->photo_id.empty())
            ids.insert(image->photo_id);
    };
    for (const auto& spread : album.spreads) add_background(spread.background);
    // The cover and its background are both optional, and each is tested before it is
    // dereferenced.
    if (album.cover && album.cover->background) add_background(*album.cover->background);
    return ids;
}

std::set<std::string> referenced_photo_ids(const domain::album::Album& album) {
    std::set<std::string> ids;
    for (const auto& spread : album.spreads) add_photo_ids(spread.elements, ids);
    if (album.cover) add_photo_ids(album.cover->elements, ids);
    return ids;
}

}  // namespace folio_harbor::preflight::assets
