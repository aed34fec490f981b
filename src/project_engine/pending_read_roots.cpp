#include "project_engine/pending_read_roots.hpp"

#include <algorithm>
#include <map>

#include <sys/stat.h>

#include "path_guard/path_facts.hpp"

namespace folio_harbor::project_engine::read_roots {

namespace fs = std::filesystem;

const json::Fields<ReadAssetRef>& json_record(json::Tag<ReadAssetRef>) {
    static const json::Fields<ReadAssetRef> fields{
        "ReadAssetRef",
        json::field("photoId", &ReadAssetRef::photo_id),
        json::field("absolutePath", &ReadAssetRef::absolute_path),
    };
    return fields;
}

const json::Fields<PendingFolder>& json_record(json::Tag<PendingFolder>) {
    static const json::Fields<PendingFolder> fields{
        "PendingFolder",
        json::field("path", &PendingFolder::path),
        json::field("photoCount", &PendingFolder::photo_count),
        json::field("grantable", &PendingFolder::grantable),
    };
    return fields;
}

const json::Fields<PendingReadRoots>& json_record(json::Tag<PendingReadRoots>) {
    static const json::Fields<PendingReadRoots> fields{
        "PendingReadRoots",
        json::field("folders", &PendingReadRoots::folders),
        json::field("photoIds", &PendingReadRoots::photo_ids),
        json::field("missingPhotoIds", &PendingReadRoots::missing_photo_ids),
        json::field("prompted", &PendingReadRoots::prompted),
        json::field("canPrompt", &PendingReadRoots::can_prompt),
    };
    return fields;
}

PendingReadRoots count_waiting_photos(const ReadRoots& roots, const RootRecord& record,
                                      std::span<const ReadAssetRef> photos) {
    PendingReadRoots pending;
    // std::map over std::string orders keys byte by byte; the value says whether the folder is
    // there. Only the folder is looked at: nothing inside it is read.
    std::map<std::string, std::uint64_t> counts;
    std::map<std::string, bool> present;
    for (const ReadAssetRef& photo : photos) {
        if (!std::holds_alternative<Denied>(roots.resolve(photo.absolute_path))) continue;
        const fs::path path(photo.absolute_path);
        const std::string folder = path_guard::path_text(path.has_parent_path() ? path.parent_path() : path);
        auto [known, added] = present.try_emplace(folder, false);
        if (added) {
            struct stat info {};
            known->second = ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        }
        if (!known->second) {
            pending.missing_photo_ids.push_back(photo.photo_id);
            continue;
        }
        pending.photo_ids.push_back(photo.photo_id);
        ++counts[folder];
    }
    for (const auto& [folder, count] : counts) {
        pending.folders.push_back(PendingFolder{folder, count, !is_protected_root(fs::path(folder), roots.folders())});
    }
    pending.prompted = record.prompted;
    pending.can_prompt = !pending.folders.empty() && !record.prompted;
    return pending;
}

bool all_grantable(const PendingReadRoots& pending, std::span<const std::string> requested) {
    return std::all_of(requested.begin(), requested.end(), [&](const std::string& root) {
        return std::any_of(pending.folders.begin(), pending.folders.end(),
                           [&](const PendingFolder& folder) { return folder.grantable && folder.path == root; });
    });
}

}  // namespace folio_harbor::project_engine::read_roots
