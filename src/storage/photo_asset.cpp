/*
 * Describes how photo rows and records map to JSON, and reads and writes lists of them through
 * those descriptions. Each json_record overload pairs keys with struct members, and the json
 * templates use the one for the element type, so the two list functions need no per-field code.
 */
#include "storage/photo_asset.hpp"

namespace folio_harbor::storage {

const json::Fields<PhotoAssetRow>& json_record(json::Tag<PhotoAssetRow>) {
    using R = PhotoAssetRow;
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // stays valid. The order of the entries matters: the array form is matched by position, and a
    // field inserted in the middle shifts the meaning of those after it.
    static const json::Fields<R> fields{
        "PhotoAssetRow",
        json::field("id", &R::id),
        json::field("sourceFolderId", &R::source_folder_id),
        json::field("sourceFolderAbsolutePath", &R::source_folder_absolute_path),
        json::field("absolutePath", &R::absolute_path),
        json::optional_field("relativePath", &R::relative_path),
        json::field("fileName", &R::file_name),
        json::field("fileExtension", &R::file_extension),
        json::field("fileSizeBytes", &R::file_size_bytes),
        json::field("modifiedAtUnix", &R::modified_at_unix),
        json::field("fastFingerprint", &R::fast_fingerprint),
        json::field("widthPx", &R::width_px),
        json::field("heightPx", &R::height_px),
        json::field("exifOrientation", &R::exif_orientation),
        json::field("aspectRatio", &R::aspect_ratio),
        json::field("orientationClass", &R::orientation_class),
        json::optional_field("capturedAtIso", &R::captured_at_iso),
        json::optional_field("cameraMake", &R::camera_make),
        json::optional_field("cameraModel", &R::camera_model),
        json::optional_field("colorSpaceName", &R::color_space_name),
        json::field("isMissing", &R::is_missing),
    };
    return fields;
}

// write_photo in the photo store writes these same keys by hand, straight from the query, for the
// JSON listing. A key added, renamed or moved here needs the same change there, or the two outputs
// differ.
const json::Fields<PhotoAssetRecord>& json_record(json::Tag<PhotoAssetRecord>) {
    using R = PhotoAssetRecord;
    static const json::Fields<R> fields{
        "PhotoAssetRecord",
        json::field("id", &R::id),
        json::field("sourceFolderId", &R::source_folder_id),
        json::field("absolutePath", &R::absolute_path),
        json::optional_field("relativePath", &R::relative_path),
        json::field("fileName", &R::file_name),
        json::field("fileExtension", &R::file_extension),
        json::field("fileSizeBytes", &R::file_size_bytes),
        json::field("modifiedAtUnix", &R::modified_at_unix),
        json::field("fastFingerprint", &R::fast_fingerprint),
        json::field("widthPx", &R::width_px),
        json::field("heightPx", &R::height_px),
        json::field("exifOrientation", &R::exif_orientation),
        json::field("aspectRatio", &R::aspect_ratio),
        json::field("orientationClass", &R::orientation_class),
        json::optional_field("capturedAtIso", &R::captured_at_iso),
        json::optional_field("cameraMake", &R::camera_make),
        json::optional_field("cameraModel", &R::camera_model),
        json::optional_field("colorSpaceName", &R::color_space_name),
        json::field("isMissing", &R::is_missing),
    };
    return fields;
}

// An empty array gives an empty list, not an error.
std::expected<std::vector<PhotoAssetRow>, json::JsonError> read_photo_asset_rows(const json::Value& value) {
    return json::read_from_value<std::vector<PhotoAssetRow>>(value);
}

std::string write_photo_asset_records(const std::vector<PhotoAssetRecord>& records) {
    return json::write_compact(records);
}

}  // namespace folio_harbor::storage
