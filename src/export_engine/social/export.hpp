#pragma once
// The social image export: the items of a run (cover and spreads of the scope), the asset
// check, the logo check, one item's images in the chosen format with the logo and text
// watermark, their file names in the album's share folder, and the run itself; and the
// previews, the first item's images shrunk to 400 pixels.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "export_engine/progress.hpp"
#include "export_engine/scope.hpp"
#include "export_engine/social/compose.hpp"
#include "export_engine/social/options.hpp"
#include "json/record.hpp"

namespace folio_harbor::export_engine::social {

inline constexpr std::string_view kLogoMissing = "social.logo_missing";
inline constexpr std::string_view kLogoUnreadable = "social.logo_unreadable";
inline constexpr std::uint32_t kPreviewEdge = 400;

struct SocialSummary {
    std::vector<std::string> files;  // in writing order
    std::uint32_t spread_count = 0;  // items of the run, the cover counting as one
    std::uint64_t elapsed_ms = 0;
    bool cancelled = false;
    std::vector<std::string> warnings;  // message keys
    friend bool operator==(const SocialSummary&, const SocialSummary&) = default;
};
const json::Fields<SocialSummary>& json_record(json::Tag<SocialSummary>);

[[nodiscard]] std::expected<std::vector<SocialItem>, ExportError> social_items(const domain::album::Album& album,
                                                                               const ExportScope& scope,
                                                                               bool include_cover);
[[nodiscard]] std::expected<void, ExportError> ensure_assets_available(const domain::album::Album& album,
                                                                       const std::vector<SocialItem>& items,
                                                                       const compose::AssetContext& assets);
// The logo to stamp, or none with a warning key when its file is missing or unusable.
[[nodiscard]] std::optional<watermark_logo::LogoWatermark> usable_logo(
    const std::optional<watermark_logo::LogoWatermark>& logo, std::vector<std::string>& warnings);
[[nodiscard]] std::expected<std::vector<compose::Raster>, ExportError> render_outputs(
    const domain::album::Album& album, SocialItem item, const SocialOptions& options,
    const std::optional<watermark_logo::LogoWatermark>& logo, const compose::AssetContext& assets);
// "cover" or "spread_NN" (the one-based position, at least two digits).
[[nodiscard]] std::string base_name(SocialItem item);
[[nodiscard]] std::vector<std::filesystem::path> output_paths(const std::filesystem::path& share_folder,
                                                              const SocialFormat& format, SocialItem item,
                                                              std::size_t count);
// The folder every file of a run goes into: the album name's slug and "_share".
[[nodiscard]] std::filesystem::path share_folder(const std::filesystem::path& output_dir,
                                                 const domain::album::Album& album);

// Runs the export; a cancel seen before an item (or inside the contact sheet) ends it with
// `cancelled` set and every file written so far listed.
[[nodiscard]] std::expected<SocialSummary, ExportError> export_social(
    const domain::album::Album& album, const std::filesystem::path& output_dir, const SocialOptions& options,
    const ExportScope& scope, const compose::AssetContext& assets, const ProgressSink& progress,
    const std::function<bool()>& is_cancelled);

struct SocialPreviewImages {
    std::vector<compose::Raster> images;
    std::vector<std::string> warnings;
};
[[nodiscard]] std::expected<SocialPreviewImages, ExportError> preview_social(const domain::album::Album& album,
                                                                             const SocialOptions& options,
                                                                             const ExportScope& scope,
                                                                             const compose::AssetContext& assets);

}  // namespace folio_harbor::export_engine::social
