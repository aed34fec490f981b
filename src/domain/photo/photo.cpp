/*
 * Works out the aspect ratio and orientation class of a photo and describes the scan records as
 * JSON. Each json_record function returns a table that pairs a camelCase key with a struct member,
 * json_enum does the same for the orientation names, and json_variant gives the tags of the
 * progress events. The tables are function-local statics, built once on first use and returned by
 * reference, so they stay valid for later callers. A new member reaches the JSON only when it is
 * also added to its table.
 */
#include "domain/photo/photo.hpp"

#include <cmath>

namespace folio_harbor::domain::photo {

// These lower-case names are the JSON form. debug_name gives capitalised ones, so the two are not
// interchangeable.
const json::EnumNames<OrientationClass>& json_enum(json::Tag<OrientationClass>) {
    static const json::EnumNames<OrientationClass> names{
        "OrientationClass",
        {{OrientationClass::Portrait, "portrait"},
         {OrientationClass::Landscape, "landscape"},
         {OrientationClass::Square, "square"},
         {OrientationClass::Panorama, "panorama"}},
    };
    return names;
}

std::string_view debug_name(OrientationClass value) {
    switch (value) {
        case OrientationClass::Portrait: return "Portrait";
        case OrientationClass::Landscape: return "Landscape";
        case OrientationClass::Square: return "Square";
        case OrientationClass::Panorama: return "Panorama";
    }
    // Only a value outside the enumerators gets here; it is named like the default class of
    // OrientationFacts.
    return "Square";
}

// Scales up, rounds to a whole number and scales back: 1.33333 with 4 places becomes 13333.3, then
// 13333, then 1.3333. The halves are those of the binary product, so 1.005 with 2 places gives
// 1.0, because 1.005 * 100 falls just below 100.5.
double round_to_places(double x, int places) {
    const double scale = std::pow(10.0, places);
    return std::round(x * scale) / scale;
}

// Divides width by height and sorts the ratio into bands: 3000x2000 gives 1.5 and Landscape,
// 6000x3000 gives 2.0 and Panorama, 2000x3000 gives 0.6667 and Portrait. Panorama exists only for
// wide pictures; a very tall one such as 1000x5000 stays Portrait. A width of 0 with a non-zero
// height gives 0.0 and Portrait.
OrientationFacts orientation_facts(std::uint32_t width, std::uint32_t height) {
    // Without this return, 0x0 would give NaN, which fails every comparison below and would end as
    // Portrait with a NaN ratio.
    if (height == 0) return {};
    const double r = static_cast<double>(width) / static_cast<double>(height);
    // Portrait is the starting value and remains when no band below matches, that is for ratios
    // under 0.92. The comparisons use r, not the rounded field: 108001x100000 is stored as 1.08
    // but counts as Landscape.
    OrientationFacts facts{round_to_places(r, 4), OrientationClass::Portrait};
    // The widest band has to be tested first, since a ratio of 2.0 or more also exceeds 1.08. The
    // edges 0.92 and 1.08 themselves belong to Square, so 1080x1000 is Square.
    if (r >= 2.0) {
        facts.orientation_class = OrientationClass::Panorama;
    } else if (r > 1.08) {
        facts.orientation_class = OrientationClass::Landscape;
    } else if (r >= 0.92) {
        facts.orientation_class = OrientationClass::Square;
    }
    return facts;
}

// Of the optional members only xmp is marked to lose its key when empty; the others, such as
// captured_at_iso, are plain fields. aspectRatio and orientationClass are written as stored, so
// whoever changes the size must also refresh them with orientation_facts.
const json::Fields<PhotoAsset>& json_record(json::Tag<PhotoAsset>) {
    using R = PhotoAsset;
    static const json::Fields<R> fields{
        "PhotoAsset",
        json::field("id", &R::id),
        json::field("fastFingerprint", &R::fast_fingerprint),
        json::field("absolutePath", &R::absolute_path),
        json::field("fileName", &R::file_name),
        json::field("fileExtension", &R::file_extension),
        json::field("format", &R::format),
        json::field("fileSizeBytes", &R::file_size_bytes),
        json::field("modifiedAtUnix", &R::modified_at_unix),
        json::field("widthPx", &R::width_px),
        json::field("heightPx", &R::height_px),
        json::field("exifOrientation", &R::exif_orientation),
        json::field("aspectRatio", &R::aspect_ratio),
        json::field("orientationClass", &R::orientation_class),
        json::field("capturedAtIso", &R::captured_at_iso),
        json::field("capturedAtSubsec", &R::captured_at_subsec),
        json::field("capturedAtOffset", &R::captured_at_offset),
        json::field("cameraMake", &R::camera_make),
        json::field("cameraModel", &R::camera_model),
        json::field("colorSpace", &R::color_space),
        json::field("thumbUrl", &R::thumb_url),
        json::field("previewUrl", &R::preview_url),
        json::field("cacheHit", &R::cache_hit),
        json::optional_field("xmp", &R::xmp).omit_when_none(),
    };
    return fields;
}

const json::Fields<ScanFileError>& json_record(json::Tag<ScanFileError>) {
    using R = ScanFileError;
    static const json::Fields<R> fields{
        "ScanFileError",
        json::field("fileName", &R::file_name),
        json::field("absolutePath", &R::absolute_path),
        json::field("reason", &R::reason),
    };
    return fields;
}

// Has no path, unlike ScanFileError, so skipped files with the same name, extension and size look
// identical to the receiver.
const json::Fields<SkippedRawFile>& json_record(json::Tag<SkippedRawFile>) {
    using R = SkippedRawFile;
    static const json::Fields<R> fields{
        "SkippedRawFile",
        json::field("fileName", &R::file_name),
        json::field("extension", &R::extension),
        json::field("fileSizeBytes", &R::file_size_bytes),
    };
    return fields;
}

// scanId appears in all four progress events, which lets a receiver match an event to its scan.
const json::Fields<ScanStarted>& json_record(json::Tag<ScanStarted>) {
    using R = ScanStarted;
    static const json::Fields<R> fields{
        "ScanStarted",
        json::field("scanId", &R::scan_id),
        json::field("folderPath", &R::folder_path),
        json::field("totalSupported", &R::total_supported),
        json::field("skippedRawFiles", &R::skipped_raw_files),
        json::field("append", &R::append),
    };
    return fields;
}

// Assets and errors travel as two separate lists in the same event, each item in the form of its
// own table above.
const json::Fields<ScanBatchProcessed>& json_record(json::Tag<ScanBatchProcessed>) {
    using R = ScanBatchProcessed;
    static const json::Fields<R> fields{
        "ScanBatchProcessed",
        json::field("scanId", &R::scan_id),
        json::field("processedCount", &R::processed_count),
        json::field("totalSupported", &R::total_supported),
        json::field("cacheHits", &R::cache_hits),
        json::field("newlyGenerated", &R::newly_generated),
        json::field("batchAssets", &R::batch_assets),
        json::field("batchErrors", &R::batch_errors),
        json::field("rssMemoryMb", &R::rss_memory_mb),
    };
    return fields;
}

// Carries figures only: skippedRawCount is a number here, while ScanStarted lists the skipped
// files themselves.
const json::Fields<ScanCompleted>& json_record(json::Tag<ScanCompleted>) {
    using R = ScanCompleted;
    static const json::Fields<R> fields{
        "ScanCompleted",
        json::field("scanId", &R::scan_id),
        json::field("totalProcessed", &R::total_processed),
        json::field("totalCacheHits", &R::total_cache_hits),
        json::field("totalNewlyGenerated", &R::total_newly_generated),
        json::field("totalErrors", &R::total_errors),
        json::field("skippedRawCount", &R::skipped_raw_count),
        json::field("elapsedMs", &R::elapsed_ms),
        json::field("rssMemoryMb", &R::rss_memory_mb),
    };
    return fields;
}

// This is the progress event; the error kind of the same name in AppError is a separate thing with
// its own code string.
const json::Fields<ScanCancelled>& json_record(json::Tag<ScanCancelled>) {
    using R = ScanCancelled;
    static const json::Fields<R> fields{
        "ScanCancelled",
        json::field("scanId", &R::scan_id),
        json::field("processedBeforeCancel", &R::processed_before_cancel),
        json::field("totalSupported", &R::total_supported),
    };
    return fields;
}

// The tags are given without types, so they pair with the alternatives of ScanProgressEvent by
// position. Reordering either list alone would label events wrongly, for example a completed scan
// as "cancelled".
const json::TaggedVariants<ScanProgressEvent>& json_variant(json::Tag<ScanProgressEvent>) {
    static const json::TaggedVariants<ScanProgressEvent> variants{
        "ScanProgressEvent", "event", {"started", "batchProcessed", "completed", "cancelled"}};
    return variants;
}

// cachedBytes and cacheSizeMb are independent members and neither is derived here, so the code
// that fills the record has to keep them in step.
const json::Fields<RuntimeDiagnostics>& json_record(json::Tag<RuntimeDiagnostics>) {
    using R = RuntimeDiagnostics;
    static const json::Fields<R> fields{
        "RuntimeDiagnostics",
        json::field("rssMemoryMb", &R::rss_memory_mb),
        json::field("cacheDirectory", &R::cache_directory),
        json::field("cachedThumbnailsCount", &R::cached_thumbnails_count),
        json::field("cachedBytes", &R::cached_bytes),
        json::field("cacheSizeMb", &R::cache_size_mb),
        json::field("isScanActive", &R::is_scan_active),
    };
    return fields;
}

}  // namespace folio_harbor::domain::photo
