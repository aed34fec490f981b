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
        json::field("prompted", &PendingReadRoots::prompted),
        json::field("canPrompt", &PendingReadRoots::can_prompt),
    };
    return fields;
}

PendingReadRoots count_waiting_photos(const ReadRoots& roots, const RootRecord& record,
                                      std::span<const ReadAssetRef> photos) {
    PendingReadRoots pending;
    // std::map over std::string orders keys byte by byte.
    std::map<std::string, std::uint64_t> counts;
    for (const ReadAssetRef& photo : photos) {
        if (!std::holds_alternative<Denied>(roots.resolve(photo.absolute_path))) continue;
        pending.photo_ids.push_back(photo.photo_id);
        const fs::path path(photo.absolute_path);
        const fs::path folder = path.has_parent_path() ? path.parent_path() : path;
        ++counts[path_guard::path_text(folder)];
    }
    for (const auto& [folder, count] : counts) {
        struct stat info {};
        const bool is_folder = ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
        pending.folders.push_back(
            PendingFolder{folder, count, is_folder && !is_protected_root(fs::path(folder), roots.folders())});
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
