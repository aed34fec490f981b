/*
 * Builds a project on disk from a folder of bundled photos and an album template.
 * materialize_sample_project runs the steps in order: copy the photos, read the template, scan the
 * copies, point the album's placeholders at the scanned photos, save the album, then open the
 * saved project and sync its photo rows. The scan result ties the later steps together, because
 * the album's photo ids and the rows are both taken from it. The first step that fails ends the
 * run with an OnboardingError, and nothing here removes what earlier steps wrote.
 */
#include "onboarding/sample_project.hpp"

#include <unistd.h>

#include <algorithm>
#include <memory>

#include <fmt/format.h>

#include "image_engine/scanner.hpp"
#include "image_engine/thumbnail_cache.hpp"
#include "path_guard/path_guard.hpp"
#include "platform/fs/copy.hpp"
#include "platform/fs/read.hpp"
#include "platform/rfc3339.hpp"
#include "project_engine/persistence_service.hpp"

namespace folio_harbor::onboarding {
namespace {

namespace fs = std::filesystem;
using Kind = OnboardingError::Kind;

constexpr std::string_view kProjectName = "Sample Project.albumproj";
constexpr std::string_view kAlbumId = "folioharbor-sample-project";
constexpr std::string_view kCoverTitle = "cover_title_front";

std::unexpected<OnboardingError> fail(Kind kind, std::string detail) {
    return std::unexpected(OnboardingError{kind, std::move(detail)});
}

// The error_code overloads make a missing or unreadable path count as "no" instead of throwing.
bool is_sample_folder(const fs::path& folder) {
    std::error_code ec;
    return fs::is_directory(folder / "photos", ec) && fs::is_regular_file(folder / "sample-album.json", ec);
}

// Compares in lower case, so "A.JPG" passes. The unsigned char parameter matters: std::tolower is
// undefined for negative char values.
bool copied_extension(const fs::path& path) {
    auto ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return ext == ".jpg" || ext == ".jpeg" || ext == ".png" || ext == ".tif" || ext == ".tiff";
}

// Copies the top level of `from` only, and never removes files that already lie in `to`.
std::expected<void, OnboardingError> copy_photos(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    if (!fs::is_directory(from, ec)) return fail(Kind::SampleMissing, from.string());
    fs::create_directories(to, ec);
    if (ec) return fail(Kind::Io, ec.message());
    std::vector<fs::path> files;
    // A listing error lands in `ec` and ends the loop, so the check after the loop tells a broken
    // listing from a finished one. Each entry has its own error code, so one entry that cannot be
    // examined is left out without stopping the rest.
    for (fs::directory_iterator it(from, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code entry_ec;
        if (it->is_regular_file(entry_ec)) files.push_back(it->path());
    }
    if (ec) return fail(Kind::Io, ec.message());
    // Directory iteration has no defined order; sorting makes the copies happen in the same order
    // on each run.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
        if (!copied_extension(file)) continue;
        const auto destination = to / file.filename();
        std::error_code size_ec;
        const auto source_size = fs::file_size(file, size_ec);
        if (size_ec) continue;  // unreadable entries are skipped
        std::error_code dest_ec;
        // Only sizes are compared, not contents: a destination with the source's byte count is
        // taken as already copied. If its size cannot be read, the copy goes ahead.
        if (fs::exists(destination, dest_ec) && fs::file_size(destination, dest_ec) == source_size && !dest_ec)
            continue;
        if (auto copied = platform::fs::copy_file(file, destination); !copied)
            return fail(Kind::Io, copied.error().description());
    }
    return {};
}

std::expected<std::string, OnboardingError> read_whole(const fs::path& file) {
    // The album of the sample is a few hundred kilobytes; 16 MiB is far beyond any real one.
    auto text = platform::fs::read_file(file, {.cap = 16 * 1024 * 1024});
    if (!text) return fail(Kind::Io, text.error().description());
    return std::move(*text);
}

}  // namespace

std::string_view OnboardingError::code() const {
    switch (kind) {
        case Kind::SampleMissing: return "onboarding.sample_missing";
        case Kind::TemplateInvalid: return "onboarding.template_invalid";
        case Kind::PhotoMismatch: return "onboarding.photo_mismatch";
        case Kind::ScanFailed: return "onboarding.scan_failed";
        case Kind::SaveFailed: return "onboarding.save_failed";
        case Kind::Io: return "onboarding.io";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new Kind lacks its case.
    return "onboarding.io";
}

std::string OnboardingError::message() const {
    switch (kind) {
        case Kind::SampleMissing: return "the bundled sample project is missing: " + detail;
        case Kind::TemplateInvalid: return "the sample album template is invalid: " + detail;
        case Kind::PhotoMismatch: return "the sample photos do not match the template: " + detail;
        case Kind::ScanFailed: return "the sample folder could not be scanned: " + detail;
        case Kind::SaveFailed: return "the sample project could not be saved: " + detail;
        case Kind::Io: return "I/O error: " + detail;
    }
    return detail;
}

std::string OnboardingError::reply_text() const { return fmt::format("{}: {}", code(), message()); }

std::vector<fs::path> sample_folder_candidates() {
    std::error_code ec;
    const auto exe = fs::read_symlink("/proc/self/exe", ec);
    // An executable at /opt/app/bin/prog puts the base below /opt/app/share. If the link cannot be
    // read, the base is empty and both candidates become relative paths.
    const fs::path base = ec ? fs::path() : exe.parent_path().parent_path() / "share" / "corvane";
    return {base / "sample-project", base / "resources" / "sample-project"};
}

fs::path locate_sample_folder(const std::vector<fs::path>& candidates) {
    for (const auto& candidate : candidates)
        if (is_sample_folder(candidate)) return candidate;
    // Falling back to the last candidate gives the later SampleMissing error a path to name.
    return candidates.empty() ? fs::path() : candidates.back();
}

void remap_album(domain::album::Album& album, const std::vector<domain::photo::PhotoAsset>& photos) {
    auto remap = [&](domain::album::SpreadElement& element) {
        auto* image = std::get_if<domain::album::ImageElement>(&element);
        // Text and shape elements give a null pointer here, and an image without a photo id has
        // nothing to replace.
        if (image == nullptr || !image->photo_id) return;
        const auto& name = *image->photo_id;
        // "sample_" and two digits, 01..20.
        if (name.size() != 9 || !name.starts_with("sample_") || !std::isdigit(static_cast<unsigned char>(name[7])) ||
            !std::isdigit(static_cast<unsigned char>(name[8])))
            return;
        // "sample_07" gives 0 * 10 + 7 = 7 and so takes photos[6]. The position in `photos` is the
        // only link between a placeholder and its picture, so the order of that list matters.
        const int n = (name[7] - '0') * 10 + (name[8] - '0');
        // "sample_00", "sample_21" and numbers beyond the end of a shorter list keep their
        // placeholder, which also keeps the index n - 1 in range.
        if (n < 1 || n > static_cast<int>(kSamplePhotos) || static_cast<std::size_t>(n) > photos.size()) return;
        const auto& photo = photos[static_cast<std::size_t>(n - 1)];
        // `name` refers to this same string, so it no longer holds the placeholder after this
        // assignment; the number has to be worked out before.
        image->photo_id = photo.id;
        // The size is taken from the same scanned photo as the id, so the element agrees with the
        // row that asset_rows makes for it.
        image->source_width_px = photo.width_px;
        image->source_height_px = photo.height_px;
    };
    for (auto& spread : album.spreads)
        for (auto& element : spread.elements) remap(element);
    // The cover is optional and held apart from the spreads, so it needs its own pass.
    if (album.cover)
        for (auto& element : album.cover->elements) remap(element);
}

void name_album(domain::album::Album& album, std::string_view name) {
    album.settings.name = std::string(name);
    // Without a cover the new settings name still stands; there is just no title to change.
    if (!album.cover) return;
    for (auto& element : album.cover->elements) {
        auto* text = std::get_if<domain::album::TextElement>(&element);
        if (text != nullptr && text->id == kCoverTitle) text->content = std::string(name);
    }
}

std::vector<storage::PhotoAssetRow> asset_rows(const std::vector<domain::photo::PhotoAsset>& photos,
                                               const fs::path& photo_folder) {
    std::vector<storage::PhotoAssetRow> rows;
    rows.reserve(photos.size());
    const auto folder = photo_folder.string();
    for (const auto& p : photos) {
        storage::PhotoAssetRow row;
        row.id = p.id;
        // The folder's path serves as its id too, so all rows made in one call share the same
        // source folder.
        row.source_folder_id = folder;
        row.source_folder_absolute_path = folder;
        row.absolute_path = p.absolute_path;
        // The bare file name is enough as the relative path, because copy_photos puts the pictures
        // directly into the photo folder.
        row.relative_path = p.file_name;
        row.file_name = p.file_name;
        row.file_extension = p.file_extension;
        row.file_size_bytes = static_cast<std::int64_t>(p.file_size_bytes);
        row.modified_at_unix = p.modified_at_unix;
        row.fast_fingerprint = p.fast_fingerprint;
        row.width_px = p.width_px;
        row.height_px = p.height_px;
        row.exif_orientation = p.exif_orientation;
        row.aspect_ratio = p.aspect_ratio;
        // The row holds the enum's JSON name in lower case: a name such as "Landscape" would be
        // stored as "landscape".
        std::string orientation(json_enum(json::Tag<domain::photo::OrientationClass>{}).to_name(p.orientation_class));
        std::transform(orientation.begin(), orientation.end(), orientation.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        row.orientation_class = orientation;
        row.captured_at_iso = p.captured_at_iso;
        row.camera_make = p.camera_make;
        row.camera_model = p.camera_model;
        row.color_space_name = p.color_space;
        row.is_missing = false;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::expected<SampleProjectInfo, OnboardingError> materialize_sample_project(const fs::path& sample,
                                                                             const fs::path& target,
                                                                             const fs::path& thumbnails,
                                                                             std::string_view album_name) {
    // Checked before anything is written, so a missing sample leaves the target untouched.
    if (!is_sample_folder(sample)) return fail(Kind::SampleMissing, sample.string());
    const auto photo_folder = target / "photos";
    if (auto copied = copy_photos(sample / "photos", photo_folder); !copied) return std::unexpected(copied.error());
    const auto project_path = target / kProjectName;

    // The template is read and parsed before the scan, so a broken one is reported without the
    // work of going through the pictures.
    auto text = read_whole(sample / "sample-album.json");
    if (!text) return std::unexpected(text.error());
    auto album = domain::album::read_album_from_text(*text);
    if (!album) return fail(Kind::TemplateInvalid, album.error().message());

    const image_engine::ThumbnailCache cache(thumbnails);
    // Nothing here sets this flag, so the scan is not cancelled from this function; its progress
    // events are dropped as well.
    const auto cancel = std::make_shared<std::atomic<bool>>(false);
    // Scans the copies, not the bundled originals, so the project refers to pictures in the target
    // folder.
    auto scanned = image_engine::scanner::scan_folder_with_progress(photo_folder, cache, cancel, 0,
                                                                    [](const domain::photo::ScanProgressEvent&) {});
    if (!scanned) return fail(Kind::ScanFailed, scanned.error().display());
    const auto& photos = scanned->assets;
    // The count must match exactly, because remap_album skips numbers it has no photo for: with 19
    // photos "sample_20" would stay in the album as an id that matches no row.
    if (photos.size() != kSamplePhotos)
        return fail(Kind::PhotoMismatch, fmt::format("expected {} photos, scanned {}", kSamplePhotos, photos.size()));

    remap_album(*album, photos);
    const auto now = platform::format_rfc3339_utc(std::chrono::system_clock::now());
    // The id is a constant, so each build of the sample yields an album with the same id,
    // replacing whatever the template held.
    album->id = std::string(kAlbumId);
    album->created_at_iso = now;
    album->updated_at_iso = now;
    name_album(*album, album_name);

    // Saving and opening both take the guarded path rather than the raw one, so this check has to
    // come before them.
    auto guarded = path_guard::ensure_allowed_path(project_path.string(), path_guard::extensions::kProject);
    if (!guarded) return fail(Kind::SaveFailed, guarded.error().message());
    namespace ps = project_engine::persistence_service;
    if (auto saved = ps::save_album_atomic_from(*guarded, *album, ps::FromExisting::No, std::nullopt); !saved)
        return fail(Kind::SaveFailed, saved.error().message());
    // Opens the project just saved, so the rows can only be synced after the save has succeeded.
    auto database = ps::open_existing(*guarded);
    if (!database) return fail(Kind::SaveFailed, database.error().message());
    const auto rows = asset_rows(photos, photo_folder);
    if (auto synced = database->sync_photo_assets(rows); !synced)
        return fail(Kind::SaveFailed, synced.error().message());

    // The constant can stand for the real number of photos here, since any other count has already
    // returned PhotoMismatch.
    return SampleProjectInfo{project_path.string(), photo_folder.string(), static_cast<std::uint32_t>(kSamplePhotos),
                             true};
}

}  // namespace folio_harbor::onboarding
