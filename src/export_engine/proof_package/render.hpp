#pragma once

// Building an album proof package: every page rendered (the cover first), encoded into the
// file as data URLs with a small thumbnail, the manifest and the page assembled into one
// HTML file, and re-coding a built package when its code is taken.

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "domain/album/album.hpp"
#include "export_engine/export_error.hpp"
#include "export_engine/progress.hpp"
#include "export_engine/proof_package/manifest.hpp"
#include "export_engine/proof_package/options.hpp"
#include "preflight/assets.hpp"
#include "rasterizer/spread.hpp"

namespace folio_harbor::export_engine::proof_package {

struct ProofPackage {
    std::string html;
    ProofManifest manifest;
    std::uint64_t elapsed_ms = 0;
    bool watermarked = false;

    // Gives the package the code of `attempt` and assembles its page again (the pictures are
    // kept). On failure the manifest already holds the new reply and the HTML is the old one.
    // A package built to be streamed (no HTML kept) only takes the new reply.
    [[nodiscard]] std::expected<void, ExportError> recode(std::uint32_t attempt);
};

using ProofProgress = std::function<void(const ExportProgress&)>;

// The page's DPI: the long edge over the longer side, rounded, within 1..600.
[[nodiscard]] std::uint32_t page_dpi(double width_mm, double height_mm, std::uint32_t long_edge_px);

// The region a cover page shows: the trim when it has a size, else the front (panel and
// window covers) or the box of back, spine and front.
[[nodiscard]] RegionMm cover_region(const domain::album::CoverSpec& cover);

[[nodiscard]] std::expected<rasterizer::RasterizedSpread, ExportError> render_page(
    const domain::album::Album& album, std::size_t spread_index, const ProofPackageOptions& options,
    const preflight::assets::AssetIndex& assets);
[[nodiscard]] std::expected<rasterizer::RasterizedSpread, ExportError> render_cover_page(
    const domain::album::Album& album, const ProofPackageOptions& options, const preflight::assets::AssetIndex& assets);

[[nodiscard]] std::expected<std::string, ExportError> encode_page(const rasterizer::RasterizedSpread& page,
                                                                  ProofImageFormat format, std::uint8_t quality);
[[nodiscard]] std::expected<std::string, ExportError> encode_thumb(const rasterizer::RasterizedSpread& page,
                                                                   ProofImageFormat format, std::uint8_t quality);

// The JSON text made safe inside a script element: "<" and U+2028/U+2029 as \u escapes.
[[nodiscard]] std::string script_safe_json(std::string_view json);

// The finished page, written piece by piece into `sink` (the pictures are large: the command
// streams them into the file), or as one text.
[[nodiscard]] std::expected<void, ExportError> assemble_html_into(const ProofManifest& manifest,
                                                                  const std::function<void(std::string_view)>& sink);
[[nodiscard]] std::expected<std::string, ExportError> assemble_html(const ProofManifest& manifest);

// The viewer page template the package fills in.
[[nodiscard]] std::string_view proof_page_template();

[[nodiscard]] std::expected<ProofPackage, ExportError> render_proof_package(
    const domain::album::Album& album, const ProofPackageOptions& options, const preflight::assets::AssetIndex& assets,
    const ProofProgress& progress, const std::atomic<bool>* cancel, bool keep_html = true);

}  // namespace folio_harbor::export_engine::proof_package
