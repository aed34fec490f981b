#pragma once

// The records a folder scan or a path import hands to the interface: the photo record, the
// files it skipped or failed on, the progress events of a scan and the runtime figures of
// the cache commands. They are only written to JSON; nothing on the native side reads them.

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "json/record.hpp"
#include "json/value.hpp"

namespace folio_harbor::domain::photo {

enum class OrientationClass { Portrait, Landscape, Square, Panorama };
const json::EnumNames<OrientationClass>& json_enum(json::Tag<OrientationClass>);
// "Portrait", "Landscape", "Square", "Panorama".
[[nodiscard]] std::string_view debug_name(OrientationClass value);

// The aspect ratio to four decimals and the class, from the oriented size; a height of 0
// gives 1.0 and square. The class is decided on the unrounded ratio.
struct OrientationFacts {
    double aspect_ratio = 1.0;
    OrientationClass orientation_class = OrientationClass::Square;
};
[[nodiscard]] OrientationFacts orientation_facts(std::uint32_t width, std::uint32_t height);

inline constexpr std::string_view kThumbUrlPrefix = "album-asset://localhost/thumb/";
inline constexpr std::string_view kPreviewUrlPrefix = "album-asset://localhost/preview/";

struct PhotoAsset {
    std::string id;
    std::string fast_fingerprint;
    std::string absolute_path;
    std::string file_name;
    std::string file_extension;
    std::string format;  // "jpeg", "png", "tiff" or "heic"
    std::uint64_t file_size_bytes = 0;
    std::int64_t modified_at_unix = 0;
    std::uint32_t width_px = 0;
    std::uint32_t height_px = 0;
    std::uint16_t exif_orientation = 1;
    double aspect_ratio = 1.0;
    OrientationClass orientation_class = OrientationClass::Square;
    std::optional<std::string> captured_at_iso;
    std::optional<std::string> captured_at_subsec;
    std::optional<std::string> captured_at_offset;
    std::optional<std::string> camera_make;
    std::optional<std::string> camera_model;
    std::optional<std::string> color_space;
    std::string thumb_url;
    std::string preview_url;
    bool cache_hit = false;
    // The rating and label object ({"rating":…,"label":…}); the key is left out when none.
    std::optional<json::Value> xmp;

    friend bool operator==(const PhotoAsset&, const PhotoAsset&) = default;
};
const json::Fields<PhotoAsset>& json_record(json::Tag<PhotoAsset>);

struct ScanFileError {
    std::string file_name;
    std::string absolute_path;
    std::string reason;
    friend bool operator==(const ScanFileError&, const ScanFileError&) = default;
};
const json::Fields<ScanFileError>& json_record(json::Tag<ScanFileError>);

struct SkippedRawFile {
    std::string file_name;
    std::string extension;  // upper case: "NEF"
    std::uint64_t file_size_bytes = 0;
    friend bool operator==(const SkippedRawFile&, const SkippedRawFile&) = default;
};
const json::Fields<SkippedRawFile>& json_record(json::Tag<SkippedRawFile>);

// The progress events of one scan, tagged by "event".
struct ScanStarted {
    std::uint64_t scan_id = 0;
    std::string folder_path;
    std::uint64_t total_supported = 0;
    std::vector<SkippedRawFile> skipped_raw_files;
    bool append = false;
};
const json::Fields<ScanStarted>& json_record(json::Tag<ScanStarted>);

struct ScanBatchProcessed {
    std::uint64_t scan_id = 0;
    std::uint64_t processed_count = 0;
    std::uint64_t total_supported = 0;
    std::uint64_t cache_hits = 0;
    std::uint64_t newly_generated = 0;
    std::vector<PhotoAsset> batch_assets;
    std::vector<ScanFileError> batch_errors;
    double rss_memory_mb = 0.0;
};
const json::Fields<ScanBatchProcessed>& json_record(json::Tag<ScanBatchProcessed>);

struct ScanCompleted {
    std::uint64_t scan_id = 0;
    std::uint64_t total_processed = 0;
    std::uint64_t total_cache_hits = 0;
    std::uint64_t total_newly_generated = 0;
    std::uint64_t total_errors = 0;
    std::uint64_t skipped_raw_count = 0;
    std::uint64_t elapsed_ms = 0;
    double rss_memory_mb = 0.0;
};
const json::Fields<ScanCompleted>& json_record(json::Tag<ScanCompleted>);

struct ScanCancelled {
    std::uint64_t scan_id = 0;
    std::uint64_t processed_before_cancel = 0;
    std::uint64_t total_supported = 0;
};
const json::Fields<ScanCancelled>& json_record(json::Tag<ScanCancelled>);

struct ScanProgressEvent : std::variant<ScanStarted, ScanBatchProcessed, ScanCompleted, ScanCancelled> {
    using variant::variant;
};
// "started", "batchProcessed", "completed", "cancelled".
const json::TaggedVariants<ScanProgressEvent>& json_variant(json::Tag<ScanProgressEvent>);

struct RuntimeDiagnostics {
    double rss_memory_mb = 0.0;
    std::string cache_directory;
    std::uint64_t cached_thumbnails_count = 0;
    std::uint64_t cached_bytes = 0;
    double cache_size_mb = 0.0;
    bool is_scan_active = false;
};
const json::Fields<RuntimeDiagnostics>& json_record(json::Tag<RuntimeDiagnostics>);

// x rounded to `places` decimals, halves away from zero.
[[nodiscard]] double round_to_places(double x, int places);

}  // namespace folio_harbor::domain::photo
