#pragma once

// The sample project: the photos and album shipped beside the program, turned into a
// ready-to-open project in the data folder so a new photographer can try the designer on real
// pictures. Every call builds it afresh (the photos already copied are kept when their size
// matches); edits to an earlier sample project are replaced.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "domain/album/album.hpp"
#include "domain/photo/photo.hpp"
#include "storage/photo_asset.hpp"

namespace folio_harbor::onboarding {

inline constexpr std::size_t kSamplePhotos = 20;

struct SampleProjectInfo {
    std::string project_path;
    std::string folder_path;
    std::uint32_t photo_count = kSamplePhotos;
    bool created = true;
};

struct OnboardingError {
    enum class Kind { SampleMissing, TemplateInvalid, PhotoMismatch, ScanFailed, SaveFailed, Io };
    Kind kind = Kind::Io;
    std::string detail;

    // "onboarding.sample_missing" ... "onboarding.io".
    [[nodiscard]] std::string_view code() const;
    // The English message with the detail: "the bundled sample project is missing: /path".
    [[nodiscard]] std::string message() const;
    // code() + ": " + message(), the command's error reply.
    [[nodiscard]] std::string reply_text() const;
};

// The first of `candidates` holding a "photos" folder and a regular "sample-album.json"; the
// last candidate when none does (the materialisation then reports it missing).
[[nodiscard]] std::filesystem::path locate_sample_folder(const std::vector<std::filesystem::path>& candidates);
// Where the program looks: share/corvane/sample-project beside the folder of the running
// executable (build/bin → build/share), then resources/sample-project there.
[[nodiscard]] std::vector<std::filesystem::path> sample_folder_candidates();

// "sample_01" ... "sample_20" become the scanned photos in scan order (id and pixel size);
// other photos, and text and shape elements, are left as they are.
void remap_album(domain::album::Album& album, const std::vector<domain::photo::PhotoAsset>& photos);
// The album's settings name, and every cover text "cover_title_front".
void name_album(domain::album::Album& album, std::string_view name);
// The project's photo rows of the scanned photos, from the photo folder.
[[nodiscard]] std::vector<storage::PhotoAssetRow> asset_rows(const std::vector<domain::photo::PhotoAsset>& photos,
                                                             const std::filesystem::path& photo_folder);

// Copies the photos, scans them into the thumbnail folder, saves the album as
// "Sample Project.albumproj" in `target` and registers its photos.
[[nodiscard]] std::expected<SampleProjectInfo, OnboardingError> materialize_sample_project(
    const std::filesystem::path& sample, const std::filesystem::path& target, const std::filesystem::path& thumbnails,
    std::string_view album_name);

}  // namespace folio_harbor::onboarding
