/*
 * Resizes a box of an 8-bit image with separable Lanczos weights. resize_to_rgba does the work:
 * axis_weights builds one weight table per axis and finds the source window the taps reach, then
 * output rows are shared out over the TBB pool. Each output row is summed vertically into a float
 * row and then horizontally into bytes, by the dispatched or the scalar kernels. If the window
 * holds a pixel that is not opaque, its colours are multiplied by alpha before the passes and
 * divided by it afterwards. The resize_rgba overloads forward here.
 */
#include "image_io/resample.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <numbers>

#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>

namespace folio_harbor::image_io {
namespace {

using resample_detail::Span;

// The filter of one axis: spans[i] names the source pixels of output pixel i and the place in the
// shared weights array where its taps begin. Together min and max bound the source window for the
// whole axis.
struct Axis {
    std::vector<Span> spans;
    std::vector<float> weights;
    std::uint32_t min = 0;  // first source index any span uses
    std::uint32_t max = 0;  // one past the last
};

// Reducing 100 pixels to 50 gives scale 2 and support 6: output pixel 10 is centred at 21 and
// reads source pixels 15 to 26. source_size must not be 0, since the clamps below subtract 1 from
// it; resize_to_rgba returns early in that case.
Axis axis_weights(double start, double length, std::uint32_t source_size, std::uint32_t out_size) {
    Axis axis;
    axis.spans.resize(out_size);
    const double scale = length / out_size;
    // On enlargement the scale falls below 1, but the kernel stays at its natural width of 3
    // source pixels a side; a narrower one could fall between pixel centres.
    const double filter_scale = std::max(scale, 1.0);
    const double support = 3.0 * filter_scale;
    axis.min = source_size;
    std::vector<double> taps;
    for (std::uint32_t i = 0; i < out_size; ++i) {
        const double center = start + (i + 0.5) * scale;
        auto left = static_cast<std::int64_t>(std::floor(center - support));
        auto right = static_cast<std::int64_t>(std::ceil(center + support));
        left = std::clamp<std::int64_t>(left, 0, source_size - 1);
        // At least one tap remains even when the box lies beyond the edge, so taps is not empty
        // below.
        right = std::clamp<std::int64_t>(right, left + 1, source_size);
        taps.clear();
        double sum = 0;
        for (std::int64_t j = left; j < right; ++j) {
            // At equal size, away from the edges, the arguments run over the whole numbers -3 to
            // 3, and the outer two weights are exactly 0; the trim below leaves five of the seven
            // taps.
            const double w = lanczos3((j + 0.5 - center) / filter_scale);
            taps.push_back(w);
            sum += w;
        }
        // Trim zero taps at both ends so the kernels do no useless work.
        std::size_t first = 0, last = taps.size();
        while (first + 1 < last && taps[first] == 0.0) ++first;
        while (last - 1 > first && taps[last - 1] == 0.0) --last;
        // Dividing by a sum near zero would blow the weights up, so this case is replaced before
        // the normalisation.
        if (std::abs(sum) < 1e-12) {
            // A box wholly outside the image: take the nearest pixel.
            taps.assign(1, 1.0);
            first = 0;
            last = 1;
            sum = 1.0;
            left = std::clamp<std::int64_t>(static_cast<std::int64_t>(center), 0, source_size - 1);
        }
        Span& span = axis.spans[i];
        span.first = static_cast<std::uint32_t>(left + first);
        span.taps = static_cast<std::uint32_t>(last - first);
        span.weights = static_cast<std::uint32_t>(axis.weights.size());
        // Dividing by the sum makes the weights add up to 1, so a flat area keeps its value and
        // taps lost at the image edge are made up for by the others.
        for (std::size_t k = first; k < last; ++k) axis.weights.push_back(static_cast<float>(taps[k] / sum));
        axis.min = std::min(axis.min, span.first);
        axis.max = std::max(axis.max, span.first + span.taps);
    }
    return axis;
}

// Whether any pixel of the window [x0, x1) × [y0, y1) of an RGBA source is not opaque; bands
// of rows are read over the pool and stop once one has found such a pixel.
bool has_transparency(const PixelView& source, std::uint32_t x0, std::uint32_t x1, std::uint32_t y0, std::uint32_t y1) {
    // Relaxed order is enough inside the loop: the flag guards no other data, and parallel_for has
    // finished all its work before the final load.
    std::atomic<bool> found{false};
    tbb::parallel_for(tbb::blocked_range<std::uint32_t>(y0, y1, 64), [&](const auto& range) {
        for (std::uint32_t y = range.begin(); y < range.end() && !found.load(std::memory_order_relaxed); ++y) {
            const std::uint8_t* row = source.pixels + source.stride * y;
            // The AND of the alpha bytes stays 255 only if all of them are 255, so the row needs
            // no branch per pixel.
            unsigned all = 255;
            for (std::uint32_t x = x0; x < x1; ++x) all &= row[x * 4 + 3];
            if (all != 255) found.store(true, std::memory_order_relaxed);
        }
    });
    return found.load();
}

// Rows of output handed to one work item: enough to amortise its row buffers.
constexpr std::size_t kRowsPerItem = 8;

}  // namespace

double lanczos3(double x) {
    x = std::abs(x);
    // The formula would divide zero by zero at 0, where the limit is 1.
    if (x < 1e-9) return 1.0;
    if (x >= 3.0) return 0.0;
    const double px = std::numbers::pi * x;
    return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

// A limit of 0 means no limit. 6000 x 4000 with a limit of 1500 gives 1500 x 1000; 10000 x 3 with
// a limit of 100 would round the short side to 0, and the clamp lifts it to 1.
FitSize fit_long_edge(std::uint32_t width, std::uint32_t height, std::uint32_t max_long_edge) {
    const std::uint32_t long_edge = std::max(width, height);
    if (max_long_edge == 0 || long_edge <= max_long_edge) return {width, height};
    const double scale = double(max_long_edge) / long_edge;
    auto side = [&](std::uint32_t v) {
        return std::clamp<std::uint32_t>(static_cast<std::uint32_t>(std::lround(v * scale)), 1, max_long_edge);
    };
    return {side(width), side(height)};
}

std::vector<std::uint8_t> resize_to_rgba(const PixelView& source, SourceBox box, std::uint32_t out_width,
                                         std::uint32_t out_height, ResampleKernels kernels) {
    out_width = std::max<std::uint32_t>(out_width, 1);
    out_height = std::max<std::uint32_t>(out_height, 1);
    // The buffer starts zeroed, so a source, box or channel count that cannot be sampled yields a
    // transparent black picture of the requested size.
    std::vector<std::uint8_t> out(std::size_t(out_width) * out_height * 4);
    if (source.width == 0 || source.height == 0 || box.width <= 0 || box.height <= 0 ||
        (source.channels != 3 && source.channels != 4)) {
        return out;
    }
    const Axis columns = axis_weights(box.x, box.width, source.width, out_width);
    const Axis rows = axis_weights(box.y, box.height, source.height, out_height);
    const std::size_t channels = source.channels;

    // The window of source pixels the taps reach. When one of its pixels is not opaque (photos
    // seldom have any), each work item premultiplies the source rows its output rows read
    // into a buffer of its own, so no copy of the whole window is made.
    const std::uint32_t window_width = columns.max - columns.min;
    PixelView view = source;
    // Moves the view's origin to the top left of the window. Its width and height still describe
    // the whole source and are not used below.
    view.pixels = source.pixels + source.stride * rows.min + std::size_t(columns.min) * channels;
    const bool transparent = channels == 4 && has_transparency(source, columns.min, columns.max, rows.min, rows.max);
    const std::size_t premultiplied_stride = std::size_t(window_width) * 4;

    std::vector<Span> spans = columns.spans;
    // The horizontal kernels get a row that starts at columns.min, so the column spans are made
    // relative to it; the row spans stay absolute.
    for (auto& span : spans) span.first -= columns.min;
    const std::size_t used_bytes = std::size_t(window_width) * channels;
    const bool simd = kernels == ResampleKernels::Dispatch;
    // Neighbouring items read overlapping source rows, and each premultiplies its own copy; a
    // grain of 32 rows instead of 8 repeats less of that work.
    const std::size_t grain = transparent ? kRowsPerItem * 4 : kRowsPerItem;
    tbb::parallel_for(tbb::blocked_range<std::uint32_t>(0, out_height, grain), [&](const auto& range) {
        // These buffers belong to one work item, so threads share nothing they write except
        // separate rows of out.
        std::vector<float> row(used_bytes);
        std::vector<float> widened(channels == 3 ? std::size_t(window_width) * 4 : 0);
        std::vector<const std::uint8_t*> taps;
        // The source rows [first, last) of the window that these output rows read.
        std::uint32_t first = rows.spans[range.begin()].first, last = first;
        for (std::uint32_t y = range.begin(); y < range.end(); ++y) {
            first = std::min(first, rows.spans[y].first);
            last = std::max(last, rows.spans[y].first + rows.spans[y].taps);
        }
        const std::uint8_t* base = view.pixels + view.stride * (first - rows.min);
        std::size_t stride = view.stride;
        std::vector<std::uint8_t> premultiplied;
        if (transparent) {
            premultiplied.resize(premultiplied_stride * (last - first));
            for (std::uint32_t y = 0; y < last - first; ++y) {
                const std::uint8_t* in = base + view.stride * y;
                std::uint8_t* to = premultiplied.data() + premultiplied_stride * y;
                for (std::uint32_t x = 0; x < window_width; ++x) {
                    const unsigned a = in[x * 4 + 3];
                    // Adding 127 rounds to nearest: colour 200 at alpha 128 becomes 100, and the
                    // division after filtering brings it back as 199.
                    for (int c = 0; c < 3; ++c)
                        to[x * 4 + c] = static_cast<std::uint8_t>((in[x * 4 + c] * a + 127) / 255);
                    to[x * 4 + 3] = static_cast<std::uint8_t>(a);
                }
            }
            base = premultiplied.data();
            stride = premultiplied_stride;
        }
        for (std::uint32_t y = range.begin(); y < range.end(); ++y) {
            const Span& span = rows.spans[y];
            taps.resize(span.taps);
            for (std::uint32_t k = 0; k < span.taps; ++k) taps[k] = base + stride * (span.first - first + k);
            const float* weights = rows.weights.data() + span.weights;
            std::uint8_t* to = out.data() + std::size_t(out_width) * 4 * y;
            if (simd) {
                resample_detail::vertical_simd(taps.data(), weights, span.taps, used_bytes, row.data());
            } else {
                resample_detail::vertical_scalar(taps.data(), weights, span.taps, used_bytes, row.data());
            }
            const float* rgba = row.data();
            // The horizontal kernels read four floats per pixel, so RGB rows gain an alpha of 255
            // here; as the weights sum to 1, it comes out as 255.
            if (channels == 3) {
                for (std::size_t x = 0; x < window_width; ++x) {
                    std::copy_n(&row[x * 3], 3, &widened[x * 4]);
                    widened[x * 4 + 3] = 255.0f;
                }
                rgba = widened.data();
            }
            if (simd) {
                resample_detail::horizontal_simd(rgba, spans.data(), columns.weights.data(), out_width, to);
            } else {
                resample_detail::horizontal_scalar(rgba, spans.data(), columns.weights.data(), out_width, to);
            }
            if (transparent) {
                // Undoes the premultiplication. Alpha 0 has no colour to recover and would divide
                // by zero. Lanczos overshoot and rounding can leave a colour above its alpha, such
                // as 130 at alpha 128, which gives 259 and is capped at 255.
                for (std::size_t i = 0; i < std::size_t(out_width) * 4; i += 4) {
                    const unsigned a = to[i + 3];
                    if (a == 0) {
                        to[i] = to[i + 1] = to[i + 2] = 0;
                    } else if (a != 255) {
                        for (int c = 0; c < 3; ++c)
                            to[i + c] = static_cast<std::uint8_t>(std::min(255u, (to[i + c] * 255u + a / 2) / a));
                    }
                }
            }
        }
    });
    return out;
}

std::vector<std::uint8_t> resize_rgba(const RgbaView& source, SourceBox box, std::uint32_t out_width,
                                      std::uint32_t out_height, ResampleKernels kernels) {
    return resize_to_rgba(PixelView{source.pixels, source.width, source.height, source.stride, 4}, box, out_width,
                          out_height, kernels);
}

std::vector<std::uint8_t> resize_rgba(const RgbaView& source, std::uint32_t out_width, std::uint32_t out_height,
                                      ResampleKernels kernels) {
    return resize_rgba(source, SourceBox{0, 0, double(source.width), double(source.height)}, out_width, out_height,
                       kernels);
}

}  // namespace folio_harbor::image_io
