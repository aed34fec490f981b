#pragma once

// The size of a proof package before it is built: at most 8 spreads (and the cover) are
// rendered and measured in both formats, the others are interpolated by how much of their
// page photos cover, and the page without pictures is assembled once.

#include <atomic>
#include <cstdint>
#include <expected>
#include <vector>

#include "domain/album/album.hpp"
#include "export_engine/export_error.hpp"
#include "export_engine/proof_package/options.hpp"
#include "preflight/assets.hpp"
#include "rasterizer/spread.hpp"

namespace folio_harbor::export_engine::proof_package::estimate {

struct ProofSizes {
    std::uint64_t webp_bytes = 0;
    std::uint64_t jpeg_bytes = 0;
};

struct Sample {
    std::size_t spread = 0;
    std::uint64_t webp = 0;
    std::uint64_t jpeg = 0;
};

// The share of the spread's trim rectangle that visible photo frames cover, 0..1.
[[nodiscard]] double coverage(const domain::album::Spread& spread);
// The spreads to measure: all of at most 8, else 8 spread indices spread evenly over the
// order by coverage.
[[nodiscard]] std::vector<std::size_t> sample(const std::vector<double>& coverages);
// One format's bytes: the skeleton, the cover and every spread (measured or interpolated).
[[nodiscard]] std::uint64_t total(std::uint64_t skeleton, std::uint64_t cover, const std::vector<double>& coverages,
                                  const std::vector<std::pair<std::size_t, double>>& measured);
// The page picture and thumbnail of a rendered page, as data URLs, in bytes.
[[nodiscard]] std::expected<std::uint64_t, ExportError> page_bytes(const rasterizer::RasterizedSpread& page,
                                                                   ProofImageFormat format, std::uint8_t quality);

[[nodiscard]] std::expected<ProofSizes, ExportError> estimate_proof_size(const domain::album::Album& album,
                                                                         const ProofPackageOptions& options,
                                                                         const preflight::assets::AssetIndex& assets,
                                                                         const std::atomic<bool>& stop);

}  // namespace folio_harbor::export_engine::proof_package::estimate
