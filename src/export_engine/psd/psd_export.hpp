#pragma once

// The layered PSD export: a spread or the cover built into a document where the background,
// each element (and its shadow), the element groups and the text watermark are layers of
// their own over the merged image, with the print guides; then written as a file, or one
// file per spread of a scope into a folder.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "domain/album/album.hpp"
#include "export_engine/export_error.hpp"
#include "export_engine/metadata.hpp"
#include "export_engine/output_target.hpp"
#include "export_engine/progress.hpp"
#include "export_engine/psd/document.hpp"
#include "export_engine/psd/layers.hpp"
#include "export_engine/scope.hpp"
#include "json/record.hpp"
#include "preflight/assets.hpp"

namespace folio_harbor::export_engine::psd {

struct PsdExportOptions {
    std::uint32_t dpi = 300;
    bool editable_masks = true;
    bool uncropped_pixels = false;
    bool guides = true;
    std::optional<Watermark> watermark;
    ExportMetadata metadata;
    PsdLabels labels;
};

struct PsdFileSummary {
    std::string path;
    std::uint32_t width_px = 0;
    std::uint32_t height_px = 0;
    std::uint32_t dpi = 0;
    std::uint64_t bytes = 0;
    std::uint32_t layers = 0;
    bool watermarked = false;

    friend bool operator==(const PsdFileSummary&, const PsdFileSummary&) = default;
};

const json::Fields<PsdExportOptions>& json_record(json::Tag<PsdExportOptions>);
const json::Fields<PsdFileSummary>& json_record(json::Tag<PsdFileSummary>);

struct CoverSurface {};
// The cover, or the spread at a 0-based index.
using PsdSurface = std::variant<CoverSurface, std::size_t>;

// The document of one surface. A cancel (between elements or inside the merged render) is the
// "cancelled" error.
[[nodiscard]] std::expected<PsdDocument, ExportError> build_psd_document(const domain::album::Album& album,
                                                                         const PsdSurface& surface,
                                                                         const PsdExportOptions& options,
                                                                         const preflight::assets::AssetIndex& assets,
                                                                         const std::atomic<bool>* cancel);

// Builds and writes one surface.
[[nodiscard]] std::expected<PsdFileSummary, ExportError> export_surface(
    const domain::album::Album& album, const PsdSurface& surface, const OutputTarget& target,
    const PsdExportOptions& options, const preflight::assets::AssetIndex& assets, const std::atomic<bool>* cancel);

// One file per spread of the scope ("<slug>_spread_<nn>.psd" or the template's name), with
// progress "layers" and "encoded". A cancel is a summary with `cancelled` set.
[[nodiscard]] std::expected<ExportSummary, ExportError> export_spreads_psd(
    const domain::album::Album& album, const std::filesystem::path& output_dir, const PsdExportOptions& options,
    const preflight::assets::AssetIndex& assets, const ExportScope& scope,
    const std::optional<std::string>& file_template, const ProgressSink& progress, const std::atomic<bool>* cancel);

}  // namespace folio_harbor::export_engine::psd
