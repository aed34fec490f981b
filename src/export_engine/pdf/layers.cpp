#include "export_engine/pdf/layers.hpp"

#include <algorithm>

#include <libdeflate.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <zlib.h>

namespace folio_harbor::export_engine::pdf {

using domain::album::BlendMode;
using domain::album::TextElement;
using rasterizer::OpSummary;

namespace {

// Pixels per band of a layer on its way through the compressors (4 MiB of RGBA): bands are
// converted and compressed in parallel, and only their compressed bytes are kept.
constexpr std::uint32_t kBandPixels = 1U << 20;

// One band's samples as raw deflate data ending on a byte boundary (a sync flush; the last
// band ends the stream), with the checksum of its samples.
struct DeflatedBand {
    std::vector<std::uint8_t> bytes;
    uLong adler = 0;
    std::size_t length = 0;
    bool ok = false;
};

DeflatedBand deflate_band(std::span<const std::uint8_t> raw, bool last) {
    DeflatedBand band;
    band.length = raw.size();
    band.adler = adler32(adler32(0L, Z_NULL, 0), raw.data(), static_cast<uInt>(raw.size()));
    z_stream z{};
    if (deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return band;
    band.bytes.resize(deflateBound(&z, raw.size()) + 64);
    z.next_in = const_cast<Bytef*>(raw.data());
    z.avail_in = static_cast<uInt>(raw.size());
    z.next_out = band.bytes.data();
    z.avail_out = static_cast<uInt>(band.bytes.size());
    const int result = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
    band.ok = z.avail_in == 0 && (last ? result == Z_STREAM_END : result == Z_OK);
    band.bytes.resize(z.total_out);
    band.bytes.shrink_to_fit();
    deflateEnd(&z);
    return band;
}

// The bands joined into one zlib stream (level 6 header, the combined checksum).
std::expected<std::vector<std::uint8_t>, ExportError> join_bands(std::vector<DeflatedBand>& bands) {
    std::size_t size = 6;
    for (const DeflatedBand& band : bands) {
        if (!band.ok) return std::unexpected(ExportError::pdf("compression failed"));
        size += band.bytes.size();
    }
    std::vector<std::uint8_t> out;
    out.reserve(size);
    out.push_back(0x78);
    out.push_back(0x9C);
    uLong adler = adler32(0L, Z_NULL, 0);
    for (DeflatedBand& band : bands) {
        out.insert(out.end(), band.bytes.begin(), band.bytes.end());
        adler = adler32_combine(adler, band.adler, static_cast<z_off_t>(band.length));
        band.bytes = {};
    }
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(adler >> shift));
    return out;
}

const TextElement* text_of(const OpSummary& op) {
    const auto* text = std::get_if<const TextElement*>(&op);
    return text != nullptr ? *text : nullptr;
}

BlendMode blend_of(const OpSummary& op) {
    if (const auto* image = std::get_if<rasterizer::ImageSummary>(&op)) return image->blend_mode;
    if (const auto* shape = std::get_if<rasterizer::ShapeSummary>(&op)) return shape->blend_mode;
    return BlendMode::Normal;
}

}  // namespace

void push_raster(std::vector<PdfLayer>& layers, const std::vector<OpSummary>& ops, std::size_t first, std::size_t end) {
    if (first == 0) {
        layers.emplace_back(layer::Base{end});
        return;
    }
    std::size_t i = first;
    while (i < end) {
        std::size_t j = i;
        while (j < end && (text_of(ops[j]) != nullptr || blend_of(ops[j]) == BlendMode::Normal)) ++j;
        if (j == end) {
            layers.emplace_back(layer::Raster{BlendMode::Normal, i, end});
            return;
        }
        if (i < j) layers.emplace_back(layer::Raster{BlendMode::Normal, i, j});
        layers.emplace_back(layer::Raster{blend_of(ops[j]), j, j + 1});
        i = j + 1;
    }
}

std::vector<PdfLayer> plan_layers(const std::vector<OpSummary>& ops) {
    std::vector<PdfLayer> layers;
    std::vector<const TextElement*> trailing;
    std::size_t first = 0;
    std::optional<std::size_t> top_raster;
    for (std::size_t i = ops.size(); i-- > 0;) {
        if (text_of(ops[i]) == nullptr) {
            top_raster = i;
            break;
        }
    }
    for (std::size_t t = 0; t < ops.size(); ++t) {
        const TextElement* text = text_of(ops[t]);
        if (text == nullptr) continue;
        if (top_raster && t < *top_raster) {
            push_raster(layers, ops, first, t + 1);
            layers.emplace_back(layer::Text{text});
            first = t + 1;
        } else {
            trailing.push_back(text);
        }
    }
    push_raster(layers, ops, first, ops.size());
    for (const TextElement* text : trailing) layers.emplace_back(layer::Text{text});
    return layers;
}

std::expected<std::vector<std::uint8_t>, ExportError> zlib(std::span<const std::uint8_t> bytes) {
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(6);
    if (compressor == nullptr) return std::unexpected(ExportError::pdf("the compressor could not be created"));
    std::vector<std::uint8_t> out(libdeflate_zlib_compress_bound(compressor, bytes.size()));
    const std::size_t size = libdeflate_zlib_compress(compressor, bytes.data(), bytes.size(), out.data(), out.size());
    libdeflate_free_compressor(compressor);
    if (size == 0) return std::unexpected(ExportError::pdf("compression failed"));
    out.resize(size);
    // The bound is about the input's size: a page's held images keep only what they need.
    out.shrink_to_fit();
    return out;
}

std::expected<std::optional<LayerImage>, ExportError> layer_image(std::span<const std::uint8_t> rgba,
                                                                  std::uint32_t width, std::uint32_t height,
                                                                  std::uint32_t dpi, double origin_x, double origin_y,
                                                                  const color::OutputPipeline* pipeline) {
    if (height == 0 || width == 0 || rgba.size() < std::size_t{width} * height * 4) return std::optional<LayerImage>{};
    std::uint32_t left = width, right = 0, top = height, bottom = 0;
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* row = rgba.data() + std::size_t{y} * width * 4;
        for (std::uint32_t x = 0; x < width; ++x) {
            if (row[std::size_t{x} * 4 + 3] == 0) continue;
            left = std::min(left, x);
            right = std::max(right, x + 1);
            top = std::min(top, y);
            bottom = std::max(bottom, y + 1);
        }
    }
    if (left >= right) return std::optional<LayerImage>{};
    const std::uint32_t w = right - left;
    const std::uint32_t h = bottom - top;
    // The crop goes through the compressors a band of rows at a time, so a layer as large
    // as a 600 dpi spread is never copied whole: only its compressed samples are kept.
    const std::uint32_t band_rows = std::max<std::uint32_t>(1, kBandPixels / w);
    const std::size_t band_count = (std::size_t{h} + band_rows - 1) / band_rows;
    std::vector<DeflatedBand> colour_bands(band_count);
    std::vector<DeflatedBand> alpha_bands(band_count);
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, band_count, 1), [&](const tbb::blocked_range<std::size_t>& r) {
        std::vector<std::uint8_t> rgb;
        std::vector<std::uint8_t> alpha;
        for (std::size_t b = r.begin(); b != r.end(); ++b) {
            const auto first_row = static_cast<std::uint32_t>(b * band_rows);
            const std::uint32_t rows = std::min(band_rows, h - first_row);
            rgb.resize(std::size_t{w} * rows * 3);
            alpha.resize(std::size_t{w} * rows);
            std::uint8_t* c = rgb.data();
            std::uint8_t* a = alpha.data();
            for (std::uint32_t y = first_row; y < first_row + rows; ++y) {
                const std::uint8_t* src = rgba.data() + (std::size_t{top + y} * width + left) * 4;
                for (std::uint32_t x = 0; x < w; ++x, src += 4, c += 3, ++a) {
                    c[0] = src[0];
                    c[1] = src[1];
                    c[2] = src[2];
                    *a = src[3];
                }
            }
            if (pipeline != nullptr) pipeline->transform_rgb8_in_place(rgb);
            const bool last = b + 1 == band_count;
            colour_bands[b] = deflate_band(rgb, last);
            alpha_bands[b] = deflate_band(alpha, last);
        }
    });
    auto colour = join_bands(colour_bands);
    if (!colour) return std::unexpected(std::move(colour.error()));
    auto alpha_z = join_bands(alpha_bands);
    if (!alpha_z) return std::unexpected(std::move(alpha_z.error()));
    const double px_per_mm = dpi / 25.4;
    LayerImage image;
    image.colour = std::move(*colour);
    image.alpha = std::move(*alpha_z);
    image.x = origin_x + left / px_per_mm;
    image.y = origin_y + top / px_per_mm;
    image.width = w / px_per_mm;
    image.height = h / px_per_mm;
    image.width_px = w;
    image.height_px = h;
    return std::optional<LayerImage>(std::move(image));
}

}  // namespace folio_harbor::export_engine::pdf
