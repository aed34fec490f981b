#pragma once

// The library of a wedding shoot as photo asset rows, for the benchmarks that sync or list
// many photos: eight cards of 2,500 photos, 45 Mpx landscape frames with camera facts.
// Each fingerprint is `fingerprint_tag` and then the row number in `digits` hex digits, so two
// sets can differ in every row.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "storage/photo_asset.hpp"

namespace folio_harbor::bench {

inline std::vector<storage::PhotoAssetRow> wedding_asset_rows(std::size_t count, std::string_view fingerprint_tag,
                                                              int digits) {
    std::vector<storage::PhotoAssetRow> rows;
    rows.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        storage::PhotoAssetRow row;
        row.id = fmt::format("{:032x}", i * 2654435761u + 17);
        row.source_folder_id = fmt::format("folder-{}", i / 2500);
        row.source_folder_absolute_path = fmt::format("/home/ana/Photos/2026-06-14 Wedding/card-{}", i / 2500);
        row.absolute_path = fmt::format("{}/DSC_{:05}.jpg", row.source_folder_absolute_path, i);
        row.relative_path = fmt::format("DSC_{:05}.jpg", i);
        row.file_name = *row.relative_path;
        row.file_extension = "jpg";
        row.file_size_bytes = 24'000'000 + static_cast<std::int64_t>(i);
        row.modified_at_unix = 1'781'000'000 + static_cast<std::int64_t>(i);
        row.fast_fingerprint = fmt::format("{}{:0{}x}", fingerprint_tag, i, digits);
        row.width_px = 8256;
        row.height_px = 5504;
        row.exif_orientation = 1;
        row.aspect_ratio = 1.5;
        row.orientation_class = "landscape";
        row.captured_at_iso = "2026-06-14T15:30:00";
        row.camera_make = "NIKON CORPORATION";
        row.camera_model = "NIKON Z 8";
        row.color_space_name = "sRGB IEC61966-2.1";
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace folio_harbor::bench
