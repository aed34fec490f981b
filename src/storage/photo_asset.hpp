#pragma once

// The photo library of a project as it crosses the project database's boundary: the row a
// sync is given, the record a listing returns, and the new location of a relinked photo.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "json/record.hpp"

namespace folio_harbor::storage {

// One photo handed to sync_photo_assets. Values are stored as given: paths, names and the
// fingerprint are neither checked nor normalised here.
struct PhotoAssetRow {
    std::string id;
    std::string source_folder_id;
    std::string source_folder_absolute_path;
    std::string absolute_path;
    std::optional<std::string> relative_path;
    std::string file_name;
    std::string file_extension;
    std::int64_t file_size_bytes = 0;
    std::int64_t modified_at_unix = 0;
    std::string fast_fingerprint;
    std::uint32_t width_px = 0;
    std::uint32_t height_px = 0;
    std::uint16_t exif_orientation = 1;
    double aspect_ratio = 0.0;
    std::string orientation_class;
    std::optional<std::string> captured_at_iso;
    std::optional<std::string> camera_make;
    std::optional<std::string> camera_model;
    std::optional<std::string> color_space_name;
    bool is_missing = false;

    friend bool operator==(const PhotoAssetRow&, const PhotoAssetRow&) = default;
};

// One stored photo: the row's fields without the folder path.
struct PhotoAssetRecord {
    std::string id;
    std::string source_folder_id;
    std::string absolute_path;
    std::optional<std::string> relative_path;
    std::string file_name;
    std::string file_extension;
    std::int64_t file_size_bytes = 0;
    std::int64_t modified_at_unix = 0;
    std::string fast_fingerprint;
    std::uint32_t width_px = 0;
    std::uint32_t height_px = 0;
    std::uint16_t exif_orientation = 1;
    double aspect_ratio = 0.0;
    std::string orientation_class;
    std::optional<std::string> captured_at_iso;
    std::optional<std::string> camera_make;
    std::optional<std::string> camera_model;
    std::optional<std::string> color_space_name;
    bool is_missing = false;

    friend bool operator==(const PhotoAssetRecord&, const PhotoAssetRecord&) = default;
};

// A stored photo's id and path, for the questions that need no more of it (no JSON form).
struct PhotoAssetPath {
    std::string id;
    std::string absolute_path;
    friend bool operator==(const PhotoAssetPath&, const PhotoAssetPath&) = default;
};

// The new location of one stored photo (no JSON form).
struct AssetRelinkUpdate {
    std::string id;
    std::string absolute_path;
    std::optional<std::string> relative_path;
    bool is_missing = false;
};

// Object form (unknown keys skipped, optional texts missing or null) or an array of exactly
// the twenty values in field order. Optional values are written as null, never left out.
const json::Fields<PhotoAssetRow>& json_record(json::Tag<PhotoAssetRow>);
// All nineteen keys written in field order, absent values as null.
const json::Fields<PhotoAssetRecord>& json_record(json::Tag<PhotoAssetRecord>);

// A JSON array of rows; one bad row makes the whole list unreadable.
[[nodiscard]] std::expected<std::vector<PhotoAssetRow>, json::JsonError> read_photo_asset_rows(
    const json::Value& value);
// The compact JSON array of records.
[[nodiscard]] std::string write_photo_asset_records(const std::vector<PhotoAssetRecord>& records);

}  // namespace folio_harbor::storage
