#pragma once

// The statistics frame measuring takes from 8-bit grey renderings: Laplacian statistics of
// a region, the sharpest tile of a grid, the detail in the weakest direction and the
// exposure figures. Pure functions over a borrowed plane: single passes, no heap, no
// state, rows advanced by the stride so padded bitmaps need no copy.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "image_io/culling_image.hpp"

namespace folio_harbor::culling_engine::pixels {

// A read-only view on grey bytes, 0 black to 255 white; pixel (x, y) is the byte at
// y * stride + x.
struct GrayPlane {
    const std::uint8_t* pixels = nullptr;
    std::uint64_t len = 0;  // bytes in `pixels`
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    std::uint64_t stride = 0;  // at least width

    // A view on a grey bitmap of the platform's rendering (which must outlive it).
    [[nodiscard]] static GrayPlane of(const image_io::GrayBitmap& bitmap) {
        return {bitmap.pixels.data(), bitmap.pixels.size(), bitmap.width, bitmap.height, bitmap.bytes_per_row};
    }
};

struct PixelRect {
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    std::uint64_t width = 0;
    std::uint64_t height = 0;
};

struct LapStats {
    double variance = 0;  // of the 4-neighbour Laplacian
    double contrast = 0;  // standard deviation of the grey values
    double mean = 0;      // 0..255
};

struct ExposureStats {
    double mean = 0;   // 0..255
    double blown = 0;  // fraction of pixels at 250 or above
    double range = 0;  // grey levels between the 1st and the 99th percentile
};

// Over the region (the whole plane when absent) clipped one pixel inside the border; none
// when fewer than 8 columns or rows remain or the plane is shorter than its rows.
[[nodiscard]] std::optional<LapStats> lap_stats(const GrayPlane& plane, std::optional<PixelRect> rect = std::nullopt);
// The largest Laplacian variance among the tiles of a columns x rows grid (both above 0).
[[nodiscard]] std::optional<double> sharpest_tile(const GrayPlane& plane, std::uint64_t columns, std::uint64_t rows);
// The smallest of four directional second-difference energies per pixel, relative to the
// squared contrast; none for planes under 8 x 8 or with a contrast below 4.
[[nodiscard]] std::optional<double> weakest_detail(const GrayPlane& plane);
// The same four energies: the weakest and the strongest. A smear along one direction takes
// that direction's detail and leaves the others', where a defocus or a soft face lowers all
// of them alike.
struct DetailDirections {
    double weakest = 0;
    double strongest = 0;
};
[[nodiscard]] std::optional<DetailDirections> detail_directions(const GrayPlane& plane);
// An eye's cut-out, upright, 1.6 eye widths across and one eye width down with the eye in
// its middle: the mean grey of the band just above the lid's edge (the darkest row across
// the eye's middle, the lash line) over that of the skin below the eye. An open eye's upper
// lid folds into the shade of its crease (0.55-0.75 on the labelled set); a lid lowered over
// the iris shows its own lit skin (0.85 and more). None for cut-outs under 16 x 10.
[[nodiscard]] std::optional<double> lid_brightness(const GrayPlane& plane);
// Evidence of an open eye in the same cut-out as lid_brightness, each figure against the
// skin below the eye so that it reads alike in any light; a figure that cannot be read is
// absent. None of them alone says closed: a closed lid shows none of what they look for.
struct EyeCues {
    // The darkest round spot across the eye's middle (an iris or pupil) against the grey on
    // either side of it at about an iris's width (sclera where the eye is open), over the
    // skin: about 0 where a lid, a lash line or a made-up lid runs across evenly.
    std::optional<double> iris;
    // The brightest small patch beside the eye's middle (sclera) over the skin.
    std::optional<double> sclera;
    // Grey changes along the rows across the eye's middle (the upright edges of an iris and
    // of the sclera beside it) over those of the skin below: a lid's edges, crease and lash
    // line run across the rows and add little.
    std::optional<double> upright_edges;
};
[[nodiscard]] EyeCues eye_cues(const GrayPlane& plane);
// A glasses frame's rim below an eye: an eye's cut-out, upright, with the eye in its middle
// `eye_px` wide, is read along arcs below the eye (the lower parts of ellipses as flat as a
// lens, 0.75 to 1.5 eye widths across), and the result is the strongest narrow line across
// those arcs' mean greys (each arc against those 0.075 eye widths either side), over the
// cut-out's grey spread. A rim, dark or bright, runs along one arc and stands out of its
// neighbours'; a lid's lash line lies inside them, and cheeks change slowly across them.
// None for an eye under 16 px, a cut-out too small to hold the arcs, or a flat one.
[[nodiscard]] std::optional<double> rim_line(const GrayPlane& plane, double eye_px);
// An eye's cut-out at a fixed eye width: how much of its edge strength a further, known blur
// (a box of `taps` pixels, odd, 3 or more) removes, in the direction where it removes least
// (of rows, columns and both diagonals): 0 (already as blurred) to 1, about 1 - 1 / taps for
// a step edge. It reads how steep the edges are, not how many there are, so a face with little
// fine detail reads as sharp as a detailed one. None for cut-outs under 4 taps across, or
// with too little edge strength to read (below `min_step` grey levels per pixel on average).
[[nodiscard]] std::optional<double> reblur_sharpness(const GrayPlane& plane, std::uint32_t taps = 3,
                                                     double min_step = 0.5);
// How wide the blur of an eye's cut-out is, from its edges: the cut-out is smoothed at two
// scales f and c = 2f (Gaussian; f is `unit` x 2 px, at least 1.5 px), and on each edge (a
// pixel whose fine gradient is the highest along its direction) among the strongest third of
// those of some contrast, the ratio of the two gradients gives the width (standard deviation)
// of the blur beneath: a step blurred by b has gradient peaks in the ratio
// sqrt((b^2 + c^2) / (b^2 + f^2)). Read in units of `unit` pixels, so that the same blur of a
// frame reads alike at any of its resolutions (`unit` is the picture's long edge over 6,000).
// The smoothing keeps the sensor's grain out of the reading, where the Laplacian's variance
// and the re-blur reading take it for sharpness. `at` is the median of those widths, `across`
// the largest of the medians of their four orientations (a shake blurs the edges across it,
// not those along it). None for cut-outs under 24 px either way, a unit that is not positive,
// or too few edges to read.
struct EdgeBlur {
    double at = 0;
    double across = 0;
};
[[nodiscard]] std::optional<EdgeBlur> edge_blur(const GrayPlane& plane, double unit = 1.0);
// From a 256-bin histogram of the plane (the plane's stride must be above 0).
[[nodiscard]] ExposureStats exposure(const GrayPlane& plane);

}  // namespace folio_harbor::culling_engine::pixels
