/*
 * Describes the live-sync records as JSON and builds a revision from a scan. Field lists tie the
 * members of the two records to their keys, while the events, which differ in shape, are written
 * out by EventWriter with a kind that tells them apart.
 */
#include "live_sync/records.hpp"

namespace folio_harbor::live_sync {

const json::Fields<WatchedAsset>& json_record(json::Tag<WatchedAsset>) {
    using R = WatchedAsset;
    // Built once, at the first call, and returned by reference from then on; the language makes
    // that first initialisation thread-safe.
    static const json::Fields<R> fields{
        "WatchedAsset",
        json::field("photoId", &R::photo_id),
        json::field("absolutePath", &R::absolute_path),
        json::field("fastFingerprint", &R::fast_fingerprint),
        json::field("fileSizeBytes", &R::file_size_bytes),
        json::field("modifiedAtUnix", &R::modified_at_unix),
    };
    return fields;
}

const json::Fields<AssetRevision>& json_record(json::Tag<AssetRevision>) {
    using R = AssetRevision;
    // The string keys, not the member names, are what the JSON shows, so renaming a member leaves
    // the document as it is while changing a key does not.
    static const json::Fields<R> fields{
        "AssetRevision",
        json::field("photoId", &R::photo_id),
        json::field("previousFingerprint", &R::previous_fingerprint),
        json::field("fastFingerprint", &R::fast_fingerprint),
        json::field("fileSizeBytes", &R::file_size_bytes),
        json::field("modifiedAtUnix", &R::modified_at_unix),
        json::field("widthPx", &R::width_px),
        json::field("heightPx", &R::height_px),
        json::field("exifOrientation", &R::exif_orientation),
        json::field("aspectRatio", &R::aspect_ratio),
        json::field("orientationClass", &R::orientation_class),
        json::field("colorSpace", &R::color_space),
        json::field("thumbUrl", &R::thumb_url),
        json::field("previewUrl", &R::preview_url),
        json::field("hiresUrl", &R::hires_url),
        json::optional_field("xmp", &R::xmp).omit_when_none(),
    };
    return fields;
}

// The photo id and the previous fingerprint come from the watched record, the rest from the scan.
// The high-resolution address is the prefix followed by the new fingerprint, so it changes
// whenever the fingerprint does: ab12 gives an address ending in ab12.
AssetRevision make_revision(const WatchedAsset& asset, const domain::photo::PhotoAsset& scanned) {
    return AssetRevision{
        .photo_id = asset.photo_id,
        .previous_fingerprint = asset.fast_fingerprint,
        .fast_fingerprint = scanned.fast_fingerprint,
        .file_size_bytes = scanned.file_size_bytes,
        .modified_at_unix = scanned.modified_at_unix,
        .width_px = scanned.width_px,
        .height_px = scanned.height_px,
        .exif_orientation = scanned.exif_orientation,
        .aspect_ratio = scanned.aspect_ratio,
        .orientation_class = scanned.orientation_class,
        .color_space = scanned.color_space,
        .thumb_url = scanned.thumb_url,
        .preview_url = scanned.preview_url,
        .hires_url = std::string(kHiresUrlPrefix) + scanned.fast_fingerprint,
        .xmp = scanned.xmp,
    };
}

namespace {

// std::visit needs a matching overload for each alternative of LiveSyncEvent, so an event added to
// the variant without one here does not compile.
struct EventWriter {
    json::Value operator()(const PendingEvent& e) const {
        return json::Object{{"kind", "pending"}, {"photoId", e.photo_id}};
    }
    json::Value operator()(const RevisionEvent& e) const {
        // Nested under its own key, so the revision's fields do not mix with kind.
        return json::Object{{"kind", "revision"}, {"revision", json::to_value(e.revision)}};
    }
    json::Value operator()(const MissingEvent& e) const {
        return json::Object{{"kind", "missing"}, {"photoId", e.photo_id}, {"absolutePath", e.absolute_path}};
    }
    json::Value operator()(const DegradedEvent& e) const {
        return json::Object{{"kind", "degraded"}, {"root", e.root}, {"reason", e.reason}};
    }
    json::Value operator()(const ErrorEvent& e) const {
        return json::Object{{"kind", "error"}, {"photoId", e.photo_id}, {"code", e.code}};
    }
};

}  // namespace

json::Value to_json(const LiveSyncEvent& event) { return std::visit(EventWriter{}, event); }

}  // namespace folio_harbor::live_sync
