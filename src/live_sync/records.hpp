#pragma once

// The live-sync records: the photos the interface asks to watch, the new state of a photo
// whose file changed, and the events sent to the interface over the session's channel.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "domain/photo/photo.hpp"
#include "json/record.hpp"
#include "json/value.hpp"

namespace folio_harbor::live_sync {

// One library photo to watch. All five keys are required when read.
struct WatchedAsset {
    std::string photo_id;
    std::string absolute_path;
    std::string fast_fingerprint;
    std::uint64_t file_size_bytes = 0;
    std::int64_t modified_at_unix = 0;

    friend bool operator==(const WatchedAsset&, const WatchedAsset&) = default;
};
const json::Fields<WatchedAsset>& json_record(json::Tag<WatchedAsset>);

// The new state of a watched photo, from its fresh scan.
struct AssetRevision {
    std::string photo_id;
    std::string previous_fingerprint;
    std::string fast_fingerprint;
    std::uint64_t file_size_bytes = 0;
    std::int64_t modified_at_unix = 0;
    std::uint32_t width_px = 0;
    std::uint32_t height_px = 0;
    std::uint16_t exif_orientation = 1;
    double aspect_ratio = 1.0;
    domain::photo::OrientationClass orientation_class = domain::photo::OrientationClass::Square;
    std::optional<std::string> color_space;  // written as null when none
    std::string thumb_url;
    std::string preview_url;
    std::string hires_url;
    std::optional<json::Value> xmp;  // the key is left out when none

    friend bool operator==(const AssetRevision&, const AssetRevision&) = default;
};
const json::Fields<AssetRevision>& json_record(json::Tag<AssetRevision>);

inline constexpr std::string_view kHiresUrlPrefix = "album-asset://localhost/hires/";

// The revision of `asset` from its fresh scan `scanned`.
[[nodiscard]] AssetRevision make_revision(const WatchedAsset& asset, const domain::photo::PhotoAsset& scanned);

struct PendingEvent {
    std::string photo_id;
};
struct RevisionEvent {
    AssetRevision revision;
};
struct MissingEvent {
    std::string photo_id;
    std::string absolute_path;
};
// reason: "network_volume", "watch_failed" or "cloud_placeholder".
struct DegradedEvent {
    std::string root;
    std::string reason;
};
// code: "decode_failed" or "unstable".
struct ErrorEvent {
    std::string photo_id;
    std::string code;
};

using LiveSyncEvent = std::variant<PendingEvent, RevisionEvent, MissingEvent, DegradedEvent, ErrorEvent>;

// The event as the interface reads it: `kind` first, then the variant's keys.
[[nodiscard]] json::Value to_json(const LiveSyncEvent& event);

}  // namespace folio_harbor::live_sync
