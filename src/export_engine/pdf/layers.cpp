#include "export_engine/pdf/layers.hpp"

#include <algorithm>

#include <libdeflate.h>

namespace folio_harbor::export_engine::pdf {

using domain::album::BlendMode;
using domain::album::TextElement;
using rasterizer::OpSummary;

namespace {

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

std::vector<std::uint8_t> flatten_over_white(std::span<const std::uint8_t> rgba) {
    std::vector<std::uint8_t> rgb(rgba.size() / 4 * 3);
    std::uint8_t* out = rgb.data();
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4, out += 3) {
        const std::uint32_t a = rgba[i + 3];
        if (a == 255) {
            out[0] = rgba[i];
            out[1] = rgba[i + 1];
            out[2] = rgba[i + 2];
            continue;
        }
        for (int c = 0; c < 3; ++c) out[c] = static_cast<std::uint8_t>((rgba[i + c] * a + 255 * (255 - a)) / 255);
    }
    return rgb;
}

std::expected<std::vector<std::uint8_t>, ExportError> zlib(std::span<const std::uint8_t> bytes) {
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(6);
    if (compressor == nullptr) return std::unexpected(ExportError::pdf("the compressor could not be created"));
    std::vector<std::uint8_t> out(libdeflate_zlib_compress_bound(compressor, bytes.size()));
    const std::size_t size = libdeflate_zlib_compress(compressor, bytes.data(), bytes.size(), out.data(), out.size());
    libdeflate_free_compressor(compressor);
    if (size == 0) return std::unexpected(ExportError::pdf("compression failed"));
    out.resize(size);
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
    std::vector<std::uint8_t> rgb(std::size_t{w} * h * 3);
    std::vector<std::uint8_t> alpha(std::size_t{w} * h);
    for (std::uint32_t y = 0; y < h; ++y) {
        const std::uint8_t* src = rgba.data() + (std::size_t{top + y} * width + left) * 4;
        std::uint8_t* c = rgb.data() + std::size_t{y} * w * 3;
        std::uint8_t* a = alpha.data() + std::size_t{y} * w;
        for (std::uint32_t x = 0; x < w; ++x, src += 4, c += 3, ++a) {
            c[0] = src[0];
            c[1] = src[1];
            c[2] = src[2];
            *a = src[3];
        }
    }
    if (pipeline != nullptr) pipeline->transform_rgb8_in_place(rgb);
    auto colour = zlib(rgb);
    if (!colour) return std::unexpected(std::move(colour.error()));
    rgb = {};
    auto alpha_z = zlib(alpha);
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
