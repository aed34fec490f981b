#pragma once

// The pictures of a client gallery made from a culling session, shown inside the program
// through "/gallery/<gallery id>/<picture id>[/view]" addresses: each photo item is tied to
// its shoot's frame (or to the session's cached view of it) and rendered on demand.
//
//   gallery_pictures {id} -> {"items": [picture ids with a source], "missing": status | null}

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "asset_protocol/album_asset.hpp"
#include "culling_engine/signals.hpp"
#include "culling_session/views.hpp"

namespace folio_harbor::gallery {
struct GalleryRecord;
}

namespace folio_harbor::culling_session::gallery_pictures {

// Why some pictures have no source, worst first.
enum class Status { NoShoot, FolderMissing, RecordGone, FolderUnreadable, FramesMissing };
[[nodiscard]] std::string_view status_name(Status status);

using Source = std::variant<std::filesystem::path, culling_engine::signals::CullFrame>;

struct Pictures {
    std::vector<std::string> ids;  // photo items with a stem, in record order
    std::map<std::string, Source> sources;
    std::optional<Status> status;
    std::string key;
};

// 26 characters, each a-z or 2-7.
[[nodiscard]] bool is_gallery_id(std::string_view id);

[[nodiscard]] Pictures build(const gallery::GalleryRecord& record, const std::filesystem::path& culling_folder,
                             const views::Views& views);
// Builds afresh and keeps the gallery among the four known last; none when its record
// cannot be read.
[[nodiscard]] std::shared_ptr<const Pictures> load(std::string_view id, const views::Views& views);

[[nodiscard]] asset_protocol::AssetResponse handle_gallery_asset_request(std::string_view path,
                                                                         const views::Views& views);

}  // namespace folio_harbor::culling_session::gallery_pictures
