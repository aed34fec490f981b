#pragma once

// The one Lanczos3 resampler of the program: thumbnails, proxies, grey bitmaps and the
// rasterizer's region resize all go through it.
//
// Two passes, vertical then horizontal, one output row at a time (so the working memory is
// one float row per thread; rows are shared out over the pool): each output row is the
// weighted sum of a few source rows, and each output pixel of it the weighted sum of a few
// columns. On reduction the kernel is widened by the scale (support 3 × scale), so every
// source pixel contributes; the source box may start and end between pixels; taps outside
// the image are dropped and the rest renormalised. Colours are filtered premultiplied by
// alpha, so transparent pixels do not bleed; only the source pixels the filter reaches are
// read (and premultiplied, when some of them are not opaque). RGB sources are filtered as
// they are and come out opaque.
//
// The row kernels have a plain scalar reference and a Highway variant chosen at run time
// for the machine; tests check that the two agree.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace folio_harbor::image_io {

struct RgbaView {
    const std::uint8_t* pixels = nullptr;  // straight RGBA 8-bit
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::size_t stride = 0;  // bytes from one row to the next
};

// Straight 8-bit pixels of three channels (RGB) or four (RGBA).
struct PixelView {
    const std::uint8_t* pixels = nullptr;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::size_t stride = 0;  // bytes from one row to the next
    std::uint32_t channels = 4;
};

// The part of the source that is scaled onto the output, in source pixels.
struct SourceBox {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
};

enum class ResampleKernels { Dispatch, Scalar };

// The Lanczos kernel with a = 3: 1 at 0, 3 sin(πx) sin(πx/3) / (πx)² within |x| < 3, else 0.
[[nodiscard]] double lanczos3(double x);

// The box of the source resized to out_width × out_height (each at least 1), straight RGBA.
[[nodiscard]] std::vector<std::uint8_t> resize_rgba(const RgbaView& source, SourceBox box, std::uint32_t out_width,
                                                    std::uint32_t out_height,
                                                    ResampleKernels kernels = ResampleKernels::Dispatch);

// The box of an RGB or RGBA source resized to straight RGBA (alpha 255 for RGB).
[[nodiscard]] std::vector<std::uint8_t> resize_to_rgba(const PixelView& source, SourceBox box, std::uint32_t out_width,
                                                       std::uint32_t out_height,
                                                       ResampleKernels kernels = ResampleKernels::Dispatch);

// The whole source resized.
[[nodiscard]] std::vector<std::uint8_t> resize_rgba(const RgbaView& source, std::uint32_t out_width,
                                                    std::uint32_t out_height,
                                                    ResampleKernels kernels = ResampleKernels::Dispatch);

// The size that fits the long edge into max_long_edge keeping the aspect (never larger
// than the source, each side at least 1).
struct FitSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};
[[nodiscard]] FitSize fit_long_edge(std::uint32_t width, std::uint32_t height, std::uint32_t max_long_edge);

namespace resample_detail {

// out[i] = sum over k of weights[k] * rows[k][i], for i in [0, count).
void vertical_scalar(const std::uint8_t* const* rows, const float* weights, std::size_t taps, std::size_t count,
                     float* out);
void vertical_simd(const std::uint8_t* const* rows, const float* weights, std::size_t taps, std::size_t count,
                   float* out);

struct Span {
    std::uint32_t first = 0;  // first input pixel, relative to the row handed in
    std::uint32_t taps = 0;
    std::uint32_t weights = 0;  // offset into the weight array
};

// RGBA float row to RGBA 8-bit: out pixel x = sum of weights * in pixels of spans[x],
// rounded and clamped.
void horizontal_scalar(const float* in, const Span* spans, const float* weights, std::size_t out_width,
                       std::uint8_t* out);
void horizontal_simd(const float* in, const Span* spans, const float* weights, std::size_t out_width,
                     std::uint8_t* out);

}  // namespace resample_detail

}  // namespace folio_harbor::image_io
