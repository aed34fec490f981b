#pragma once

// How a PDF page is cut into layers that keep the album's stacking: a base picture at the
// bottom, then live text wherever it lies, and further raster pictures where raster content
// lies above a text; and the pieces the layers become (cropped, compressed images).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "color/pipeline.hpp"
#include "domain/spread/enums.hpp"
#include "domain/spread/text_element.hpp"
#include "export_engine/export_error.hpp"
#include "rasterizer/plan.hpp"

namespace folio_harbor::export_engine::pdf {

namespace layer {
// The background and the operations 0..end-1 in one opaque picture.
struct Base {
    std::size_t end = 0;
    friend bool operator==(const Base&, const Base&) = default;
};
// The operations start..end-1 in one transparent picture, drawn with the blend mode.
struct Raster {
    domain::album::BlendMode blend = domain::album::BlendMode::Normal;
    std::size_t start = 0;
    std::size_t end = 0;
    friend bool operator==(const Raster&, const Raster&) = default;
};
// One text element drawn as live text.
struct Text {
    const domain::album::TextElement* element = nullptr;
    friend bool operator==(const Text&, const Text&) = default;
};
}  // namespace layer

using PdfLayer = std::variant<layer::Base, layer::Raster, layer::Text>;

// The layers of a page from its sorted operations: exactly one Base first; text operations
// below the topmost non-text operation close a raster range and become Text; the texts
// above it trail, in order. A non-normal blend mode above a text gets a layer of its own.
[[nodiscard]] std::vector<PdfLayer> plan_layers(const std::vector<rasterizer::OpSummary>& ops);
// The raster layers of ops[first..end), appended.
void push_raster(std::vector<PdfLayer>& layers, const std::vector<rasterizer::OpSummary>& ops, std::size_t first,
                 std::size_t end);

// Bytes kept in the pieces they were made in and written one after another, so that a large
// layer's compressed samples are never copied into one buffer beside its picture.
struct BytePieces {
    std::vector<std::vector<std::uint8_t>> pieces;
    [[nodiscard]] std::size_t size() const;
    [[nodiscard]] std::vector<std::uint8_t> joined() const;
};

// A transparent picture cropped to its visible pixels, its samples compressed.
struct LayerImage {
    BytePieces colour;  // zlib of the RGB rows, each under PNG's Sub filter (Predictor 15)
    BytePieces alpha;   // zlib of the alpha samples
    double x = 0;       // top left in mm
    double y = 0;
    double width = 0;  // mm
    double height = 0;
    std::uint32_t width_px = 0;
    std::uint32_t height_px = 0;
};

// A layer image made from its picture's rows as they are painted, columns left..left+width of
// them: rows up to the first one with a visible pixel in those columns, and after the last,
// are left out; the rows between go through the compressors a band at a time (on the pool),
// so that only compressed samples are kept.
class LayerImageStream {
public:
    LayerImageStream(std::uint32_t left, std::uint32_t width, const color::OutputPipeline* pipeline);
    // Straight RGBA rows [top, top + rows) of a picture `picture_width` pixels wide, following
    // the rows given before.
    [[nodiscard]] std::expected<void, ExportError> add(std::span<const std::uint8_t> rgba, std::uint32_t picture_width,
                                                       std::uint32_t top, std::uint32_t rows);
    // The image with its place in mm (the picture's corner at origin); none when no row showed
    // anything.
    [[nodiscard]] std::expected<std::optional<LayerImage>, ExportError> finish(std::uint32_t dpi, double origin_x,
                                                                               double origin_y);

private:
    struct RawBand {
        std::vector<std::uint8_t> colour;  // RGB rows
        std::vector<std::uint8_t> alpha;
    };
    void append_row(const std::uint8_t* row);  // null: a transparent row
    std::expected<void, ExportError> compress(std::size_t count, bool finish);

    std::uint32_t left_;
    std::uint32_t width_;
    std::uint32_t band_rows_;
    const color::OutputPipeline* pipeline_;
    std::optional<std::uint32_t> first_row_;
    std::uint32_t blank_rows_ = 0;
    std::uint32_t rows_ = 0;
    std::uint32_t rows_in_band_ = 0;
    std::vector<RawBand> bands_;  // filled and not yet compressed
    BytePieces colour_;
    BytePieces alpha_;
    unsigned long colour_adler_ = 1;
    unsigned long alpha_adler_ = 1;
};

// Nothing for a picture without a visible pixel; else the crop, converted through the
// pipeline when it has a transform, compressed (the colour rows filtered as PNG's Sub filter
// gives them, which a PDF reader undoes with /Predictor 15).
[[nodiscard]] std::expected<std::optional<LayerImage>, ExportError> layer_image(std::span<const std::uint8_t> rgba,
                                                                                std::uint32_t width,
                                                                                std::uint32_t height, std::uint32_t dpi,
                                                                                double origin_x, double origin_y,
                                                                                const color::OutputPipeline* pipeline);

// zlib format at level 6; "pdf_error" when the compressor fails.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, ExportError> zlib(std::span<const std::uint8_t> bytes);

}  // namespace folio_harbor::export_engine::pdf
