#pragma once

// Straightening a placed photo by up to 15 degrees either way without showing its corners:
// the crop shrinks and moves so that the turned frame stays inside the photo, then the
// frame's pixels are sampled from the turned photo. The photo is resampled once, to an
// intermediate of two pixels per output pixel around the frame, and every output pixel is
// a 12 × 12-tap Lanczos3 sum over it, measured in output pixels, from a table of the kernel
// at 1/1024 steps. Rows fan out over the pool; the tap sums have a scalar reference and a
// Highway variant chosen at run time, which tests check against each other.

#include <array>
#include <cstdint>
#include <expected>
#include <vector>

#include "domain/spread/photo_crop.hpp"
#include "rasterizer/decode.hpp"
#include "rasterizer/rasterize_error.hpp"

namespace folio_harbor::rasterizer {

// The crop, in fractions of the photo, that a frame of frame_width_mm × frame_height_mm
// turned by angle_deg (clamped to [-15, 15]) can show without leaving the photo: shrunk by
// the turned frame's bounding box and re-centred inside the photo. At 0 degrees, for a
// frame size that is not positive and finite, a non-finite angle or an empty crop, the crop
// comes back unchanged.
[[nodiscard]] domain::album::SpreadPhotoCropRect straightened_crop(const domain::album::SpreadPhotoCropRect& crop,
                                                                   double angle_deg, double frame_width_mm,
                                                                   double frame_height_mm);

enum class StraightenKernels { Dispatch, Scalar };

// The crop of the photo turned by angle_deg (clockwise on the page for a positive angle) as
// straight RGBA of width × height (each at least 1). An empty or non-finite crop is
// InvalidGeometry "straightened crop is empty"; a crop so out of proportion with the output
// that the intermediate would exceed 64 pixels per output pixel is refused as "invalid
// resized image buffer"; errors of resize_region are passed on.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, RasterizeError> render_straightened(
    const DecodedPhoto& photo, const domain::album::SpreadPhotoCropRect& crop, std::uint32_t width,
    std::uint32_t height, double angle_deg, StraightenKernels kernels = StraightenKernels::Dispatch);

// L(i / 1024) for i = 0 .. 3071 and 0 at 3072, L the Lanczos kernel with a = 3.
struct LanczosTable {
    std::array<float, 3073> values;
    [[nodiscard]] static LanczosTable build();
};

// Twelve taps from `first` on, normalised to sum 1 (unless they sum to 0).
struct TapSet {
    std::int64_t first = 0;
    std::array<float, 12> weights{};
};

// The taps of a sample position x (intermediate pixels, two per output pixel): floor(x) - 5
// .. floor(x) + 6.
[[nodiscard]] TapSet taps(const LanczosTable& table, double x);

namespace straighten_detail {

// One output pixel's sources: twelve intermediate rows (clamped, null where the row weight
// is 0) with their weights, and twelve byte offsets of columns within a row with theirs.
struct PixelTaps {
    std::array<const std::uint8_t*, 12> rows;
    std::array<float, 12> row_weights;
    std::array<std::uint32_t, 12> columns;
    std::array<float, 12> column_weights;
};

// sums[i] = the weighted sums of pixel i: R, G, B (the fourth unused) over an opaque intermediate, else
// alpha-weighted R, G, B and the alpha itself.
void sum_taps_scalar(const PixelTaps* pixels, std::size_t count, bool opaque, float* sums);
void sum_taps_simd(const PixelTaps* pixels, std::size_t count, bool opaque, float* sums);

}  // namespace straighten_detail

}  // namespace folio_harbor::rasterizer
