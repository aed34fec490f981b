#pragma once

// The photo folders of a document that wait for permission: the photos that resolve Denied
// against the roots, grouped by their folder. A photo whose folder is gone waits for no
// permission: it is missing, and is told apart so it can be relinked.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "json/record.hpp"
#include "project_engine/read_roots.hpp"

namespace folio_harbor::project_engine::read_roots {

// One photo as the pending commands take it; also the argument record of the commands.
struct ReadAssetRef {
    std::string photo_id;
    std::string absolute_path;
    friend bool operator==(const ReadAssetRef&, const ReadAssetRef&) = default;
};
const json::Fields<ReadAssetRef>& json_record(json::Tag<ReadAssetRef>);

struct PendingFolder {
    std::string path;
    std::uint64_t photo_count = 0;
    bool grantable = false;
    friend bool operator==(const PendingFolder&, const PendingFolder&) = default;
};
const json::Fields<PendingFolder>& json_record(json::Tag<PendingFolder>);

struct PendingReadRoots {
    std::vector<PendingFolder> folders;          // ascending byte order of their paths
    std::vector<std::string> photo_ids;          // in the order the photos were examined
    std::vector<std::string> missing_photo_ids;  // denied photos whose folder is gone, same order
    bool prompted = false;
    bool can_prompt = false;
    friend bool operator==(const PendingReadRoots&, const PendingReadRoots&) = default;
};
const json::Fields<PendingReadRoots>& json_record(json::Tag<PendingReadRoots>);

// Whether the photo at `path` waits for permission: it resolves Denied and its folder exists.
// A photo whose folder is gone is missing instead. Only the folder is looked at.
[[nodiscard]] bool waits_for_permission(const ReadRoots& roots, std::string_view path);

// Counts the photos that resolve Denied, each in its parent folder. A folder is grantable
// when it is not protected; a folder that does not exist as a folder is not waiting at all,
// and its photos are listed as missing.
[[nodiscard]] PendingReadRoots count_waiting_photos(const ReadRoots& roots, const RootRecord& record,
                                                    std::span<const ReadAssetRef> photos);

// Whether every requested root is, byte for byte, the path of a grantable pending folder.
[[nodiscard]] bool all_grantable(const PendingReadRoots& pending, std::span<const std::string> requested);

}  // namespace folio_harbor::project_engine::read_roots
