/*
 * Plans how a page is stacked from pictures and live text, and packs the pictures' pixels into
 * compressed PDF image data. plan_layers cuts the sorted operations into ranges, with push_raster
 * splitting them further by blend mode. Pixels then pass through LayerImageStream: add takes rows
 * from top to bottom, trims transparent ones and collects the rest in bands, compress deflates
 * finished bands in parallel and joins them in order, and finish closes the streams and places the
 * image. layer_image does the same for a picture held whole, after finding its visible box. A
 * stream takes its rows in order and is finished once.
 */
#include "export_engine/pdf/layers.hpp"

#include <algorithm>

#include <libdeflate.h>
#include <tbb/blocked_range.h>
#include <tbb/parallel_for.h>
#include <tbb/parallel_reduce.h>
#include <zlib.h>

namespace folio_harbor::export_engine::pdf {

using domain::album::BlendMode;
using domain::album::TextElement;
using rasterizer::OpSummary;

namespace {

// Pixels per band of a layer on its way through the compressors (1 MiB of RGBA): bands are
// converted and compressed in parallel, small enough to keep every thread busy to the end,
// and only their compressed bytes are kept.
constexpr std::uint32_t kBandPixels = 1U << 18;
// Deflate's fastest level, matching runs only: the colour samples go in as PNG's Sub filter
// makes them (small differences of neighbours, which the Huffman codes take; a photo's few
// longer matches are not worth the search), the alpha samples are mostly long runs.
constexpr int kLayerLevel = 1;

// One band's samples as raw deflate data ending on a byte boundary (a sync flush; the last
// band ends the stream), with the checksum of its samples.
struct DeflatedBand {
    std::vector<std::uint8_t> bytes;
    uLong adler = 0;
    // The size before compression, which adler32_combine needs to append this band's checksum to
    // the preceding ones.
    std::size_t length = 0;
    // Stays false if zlib could not start or did not finish the band.
    bool ok = false;
};

DeflatedBand deflate_band(std::span<const std::uint8_t> raw, bool last) {
    DeflatedBand band;
    band.length = raw.size();
    // The checksum starts afresh for each band, so bands can be summed in parallel and combined
    // afterwards.
    band.adler = adler32(adler32(0L, Z_NULL, 0), raw.data(), static_cast<uInt>(raw.size()));
    z_stream z{};
    // Negative window bits give raw deflate without header or trailer, so the bands can be laid
    // end to end. Each band has its own compressor and never refers back into another band.
    if (deflateInit2(&z, kLayerLevel, Z_DEFLATED, -15, 8, Z_RLE) != Z_OK) return band;
    // deflateBound covers a single Z_FINISH call; a sync flush may need a little more, hence the
    // spare bytes.
    band.bytes.resize(deflateBound(&z, raw.size()) + 64);
    z.next_in = const_cast<Bytef*>(raw.data());
    z.avail_in = static_cast<uInt>(raw.size());
    z.next_out = band.bytes.data();
    z.avail_out = static_cast<uInt>(band.bytes.size());
    const int result = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
    // A finished stream reports Z_STREAM_END, a sync flush just Z_OK, so the expected result
    // depends on last.
    band.ok = z.avail_in == 0 && (last ? result == Z_STREAM_END : result == Z_OK);
    band.bytes.resize(z.total_out);
    band.bytes.shrink_to_fit();
    deflateEnd(&z);
    return band;
}

const TextElement* text_of(const OpSummary& op) {
    const auto* text = std::get_if<const TextElement*>(&op);
    return text != nullptr ? *text : nullptr;
}

// Text, like other operations without a mode of their own, counts as Normal and does not break up
// a raster run.
BlendMode blend_of(const OpSummary& op) {
    if (const auto* image = std::get_if<rasterizer::ImageSummary>(&op)) return image->blend_mode;
    if (const auto* shape = std::get_if<rasterizer::ShapeSummary>(&op)) return shape->blend_mode;
    return BlendMode::Normal;
}

}  // namespace

std::size_t BytePieces::size() const {
    std::size_t n = 0;
    for (const auto& piece : pieces) n += piece.size();
    return n;
}

// Pieces are joined in stored order, which is the order of the compressed stream; reserving the
// full size first avoids regrowth.
std::vector<std::uint8_t> BytePieces::joined() const {
    std::vector<std::uint8_t> out;
    out.reserve(size());
    for (const auto& piece : pieces) out.insert(out.end(), piece.begin(), piece.end());
    return out;
}

// Covers the operations from first up to, but not including, end. Neighbours that blend normally
// share one raster, and one with another blend mode gets its own, so that the mode can apply to it
// alone. For 3 to 7 with such an operation at 5, the ranges are 3 to 5, 5 to 6 and 6 to 7.
void push_raster(std::vector<PdfLayer>& layers, const std::vector<OpSummary>& ops, std::size_t first, std::size_t end) {
    // A range from 0 becomes the base and is not split, because its operations are painted
    // together with the background. This holds for an empty range too, so a page without
    // operations still gets its base.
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
        // Two special operations in a row, or one at the start, leave no normal run between them;
        // the test avoids an empty raster.
        if (i < j) layers.emplace_back(layer::Raster{BlendMode::Normal, i, j});
        layers.emplace_back(layer::Raster{blend_of(ops[j]), j, j + 1});
        i = j + 1;
    }
}

// Text below a later picture must be drawn before it, while text above the last picture can wait
// until the end. For image, text, shape, text, the shape blending normally, the result is base 0
// to 2, the first text, raster 2 to 4, the second text.
std::vector<PdfLayer> plan_layers(const std::vector<OpSummary>& ops) {
    std::vector<PdfLayer> layers;
    std::vector<const TextElement*> trailing;
    std::size_t first = 0;
    std::optional<std::size_t> top_raster;
    // Searches from the top for the last operation that is not text; a page of text alone leaves
    // top_raster empty, and all its texts trail.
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
            // The range includes the text's own operation, since its shadow belongs to the raster
            // right below its glyphs.
            push_raster(layers, ops, first, t + 1);
            layers.emplace_back(layer::Text{text});
            first = t + 1;
        } else {
            trailing.push_back(text);
        }
    }
    // The trailing texts' shadows fall into this last raster, below all of their glyphs.
    push_raster(layers, ops, first, ops.size());
    for (const TextElement* text : trailing) layers.emplace_back(layer::Text{text});
    return layers;
}

// Produces a complete zlib stream in one call, with header and checksum, unlike the raw bands
// above.
std::expected<std::vector<std::uint8_t>, ExportError> zlib(std::span<const std::uint8_t> bytes) {
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(6);
    if (compressor == nullptr) return std::unexpected(ExportError::pdf("the compressor could not be created"));
    std::vector<std::uint8_t> out(libdeflate_zlib_compress_bound(compressor, bytes.size()));
    const std::size_t size = libdeflate_zlib_compress(compressor, bytes.data(), bytes.size(), out.data(), out.size());
    libdeflate_free_compressor(compressor);
    // libdeflate reports failure as size 0; the compressor is already freed by then.
    if (size == 0) return std::unexpected(ExportError::pdf("compression failed"));
    out.resize(size);
    // The bound is about the input's size: a page's held images keep only what they need.
    out.shrink_to_fit();
    return out;
}

// A band has as many rows as fit into kBandPixels, at least one: 262144 / 4000 gives 65 rows. The
// inner maximum prevents a division by zero for an empty width.
LayerImageStream::LayerImageStream(std::uint32_t left, std::uint32_t width, const color::OutputPipeline* pipeline)
    : left_(left),
      width_(width),
      band_rows_(std::max<std::uint32_t>(1, kBandPixels / std::max<std::uint32_t>(width, 1))),
      pipeline_(pipeline) {}

// Copies the cropped part of one picture row into the current band, colour and alpha apart because
// PDF keeps transparency in a separate image. A null row stands for a fully transparent one.
void LayerImageStream::append_row(const std::uint8_t* row) {
    if (rows_in_band_ == 0) {
        bands_.push_back(RawBand{});
        bands_.back().colour.reserve((std::size_t{width_} * 3 + 1) * band_rows_);
        bands_.back().alpha.reserve(std::size_t{width_} * band_rows_);
    }
    RawBand& band = bands_.back();
    const std::size_t at = band.alpha.size();
    band.alpha.resize(at + width_);
    const std::size_t colour_at = band.colour.size();
    band.colour.resize(colour_at + std::size_t{width_} * 3);
    std::uint8_t* c = band.colour.data() + colour_at;
    std::uint8_t* a = band.alpha.data() + at;
    if (row == nullptr) {
        std::fill_n(c, std::size_t{width_} * 3, 0);
        std::fill_n(a, width_, 0);
    } else {
        const std::uint8_t* src = row + std::size_t{left_} * 4;
        for (std::uint32_t x = 0; x < width_; ++x, src += 4, c += 3, ++a) {
            c[0] = src[0];
            c[1] = src[1];
            c[2] = src[2];
            *a = src[3];
        }
    }
    ++rows_;
    // A full band resets the counter, and the next row then opens a new band.
    if (++rows_in_band_ == band_rows_) rows_in_band_ = 0;
}

// Rows must arrive from top to bottom without gaps over successive calls, since the height comes
// from counting them. If only rows 1 and 4 of six are visible, rows 1 to 4 are kept: 2 and 3 are
// filled in when 4 arrives, 0 and 5 are dropped.
std::expected<void, ExportError> LayerImageStream::add(std::span<const std::uint8_t> rgba, std::uint32_t picture_width,
                                                       std::uint32_t top, std::uint32_t rows) {
    // An empty crop adds nothing, which also keeps compress from dividing by a row size of 0.
    if (width_ == 0) return {};
    if (left_ + width_ > picture_width || rgba.size() < std::size_t{picture_width} * rows * 4)
        return std::unexpected(ExportError::pdf("a layer's rows do not fit its picture"));
    for (std::uint32_t y = 0; y < rows; ++y) {
        const std::uint8_t* row = rgba.data() + std::size_t{y} * picture_width * 4;
        bool visible = false;
        for (std::uint32_t x = left_; x < left_ + width_ && !visible; ++x) visible = row[std::size_t{x} * 4 + 3] != 0;
        if (!visible) {
            // Transparent rows count only once a later row shows something.
            if (first_row_) ++blank_rows_;
            continue;
        }
        if (!first_row_) first_row_ = top + y;
        for (; blank_rows_ > 0; --blank_rows_) append_row(nullptr);
        append_row(row);
    }
    // Every band but the last filled one is done; the last is kept until it is known to be the
    // stream's end or not.
    return compress(bands_.empty() ? 0 : bands_.size() - 1, false);
}

// Compresses the first count bands and appends them to the two streams; finish marks the last of
// them as the stream's end. After an error the streams are incomplete and cannot be continued.
std::expected<void, ExportError> LayerImageStream::compress(std::size_t count, bool finish) {
    count = std::min(count, bands_.size());
    if (count == 0) return {};
    std::vector<DeflatedBand> colour(count);
    std::vector<DeflatedBand> alpha(count);
    // Each task writes only to the slots of its own bands, so no lock is needed.
    tbb::parallel_for(tbb::blocked_range<std::size_t>(0, count, 1), [&](const tbb::blocked_range<std::size_t>& r) {
        std::vector<std::uint8_t> predicted;
        for (std::size_t b = r.begin(); b != r.end(); ++b) {
            std::vector<std::uint8_t>& rgb = bands_[b].colour;
            // Runs on several threads at once, so the pipeline must allow concurrent calls.
            // Colours are converted before filtering, which works on the final samples.
            if (pipeline_ != nullptr) pipeline_->transform_rgb8_in_place(rgb);
            // Each row as PNG's Sub filter gives it: its type byte, then each sample less the
            // one a pixel to its left.
            const std::size_t row_bytes = std::size_t{width_} * 3;
            const std::size_t rows = rgb.size() / row_bytes;
            predicted.resize((row_bytes + 1) * rows);
            for (std::size_t y = 0; y < rows; ++y) {
                const std::uint8_t* in = rgb.data() + y * row_bytes;
                std::uint8_t* out = predicted.data() + y * (row_bytes + 1);
                out[0] = 1;
                std::copy_n(in, 3, out + 1);
                // Differences wrap modulo 256: 4 after 250 gives 10, and the reader's addition
                // wraps back to 4.
                for (std::size_t i = 3; i < row_bytes; ++i) out[i + 1] = static_cast<std::uint8_t>(in[i] - in[i - 3]);
            }
            const bool last = finish && b + 1 == count;
            colour[b] = deflate_band(predicted, last);
            alpha[b] = deflate_band(bands_[b].alpha, last);
        }
    });
    // The raw pixels are released here; the results live in the two local arrays.
    bands_.erase(bands_.begin(), bands_.begin() + static_cast<std::ptrdiff_t>(count));
    // Joined one after another, because both the deflate data and the combined checksum depend on
    // band order.
    for (std::size_t b = 0; b < count; ++b) {
        if (!colour[b].ok || !alpha[b].ok) return std::unexpected(ExportError::pdf("compression failed"));
        colour_adler_ = adler32_combine(colour_adler_, colour[b].adler, static_cast<z_off_t>(colour[b].length));
        alpha_adler_ = adler32_combine(alpha_adler_, alpha[b].adler, static_cast<z_off_t>(alpha[b].length));
        colour_.pieces.push_back(std::move(colour[b].bytes));
        alpha_.pieces.push_back(std::move(alpha[b].bytes));
    }
    return {};
}

std::expected<std::optional<LayerImage>, ExportError> LayerImageStream::finish(std::uint32_t dpi, double origin_x,
                                                                               double origin_y) {
    // A layer with nothing visible is no error: it yields no image.
    if (!first_row_) return std::optional<LayerImage>{};
    // add holds back its last band, so there is one here to carry the end marker.
    if (auto done = compress(bands_.size(), true); !done) return std::unexpected(std::move(done.error()));
    // Turns the raw bands into one zlib stream: the two header bytes in front, the checksum
    // behind, highest byte first.
    const auto seal = [](BytePieces& pieces, uLong adler) {
        pieces.pieces.insert(pieces.pieces.begin(), std::vector<std::uint8_t>{0x78, 0x01});
        std::vector<std::uint8_t> trailer;
        for (int shift = 24; shift >= 0; shift -= 8) trailer.push_back(static_cast<std::uint8_t>(adler >> shift));
        pieces.pieces.push_back(std::move(trailer));
    };
    seal(colour_, colour_adler_);
    seal(alpha_, alpha_adler_);
    // Pixels per millimetre, so dpi must not be 0. At 254 dpi it is 10, and a crop starting 50
    // pixels in lies 5 mm right of origin_x.
    const double px_per_mm = dpi / 25.4;
    LayerImage image;
    // The compressed pieces are moved out, which leaves the stream spent.
    image.colour = std::move(colour_);
    image.alpha = std::move(alpha_);
    image.x = origin_x + left_ / px_per_mm;
    image.y = origin_y + *first_row_ / px_per_mm;
    image.width = width_ / px_per_mm;
    image.height = rows_ / px_per_mm;
    image.width_px = width_;
    image.height_px = rows_;
    return std::optional<LayerImage>(std::move(image));
}

std::expected<std::optional<LayerImage>, ExportError> layer_image(std::span<const std::uint8_t> rgba,
                                                                  std::uint32_t width, std::uint32_t height,
                                                                  std::uint32_t dpi, double origin_x, double origin_y,
                                                                  const color::OutputPipeline* pipeline) {
    // An empty picture or a buffer too short for its size yields no image rather than an error.
    if (height == 0 || width == 0 || rgba.size() < std::size_t{width} * height * 4) return std::optional<LayerImage>{};
    // The box of the visible pixels, rows scanned in parallel.
    struct Box {
        // left and top are inclusive, right and bottom exclusive, so right - left is the width.
        std::uint32_t left, right, top, bottom;
    };
    // The neutral start for the minimum and maximum below; left beyond right also marks a picture
    // without visible pixels.
    const Box empty{width, 0, height, 0};
    const Box box = tbb::parallel_reduce(
        tbb::blocked_range<std::uint32_t>(0, height, 64), empty,
        [&](const tbb::blocked_range<std::uint32_t>& r, Box b) {
            for (std::uint32_t y = r.begin(); y != r.end(); ++y) {
                const std::uint8_t* row = rgba.data() + std::size_t{y} * width * 4;
                std::uint32_t first = 0;
                while (first < width && row[std::size_t{first} * 4 + 3] == 0) ++first;
                if (first == width) continue;
                // The row has a visible pixel, so the scan from the right stops without a bounds
                // check.
                std::uint32_t last = width;
                while (row[std::size_t{last - 1} * 4 + 3] == 0) --last;
                b = {std::min(b.left, first), std::max(b.right, last), std::min(b.top, y), std::max(b.bottom, y + 1)};
            }
            return b;
        },
        [](const Box& a, const Box& b) {
            return Box{std::min(a.left, b.left), std::max(a.right, b.right), std::min(a.top, b.top),
                       std::max(a.bottom, b.bottom)};
        });
    const auto [left, right, top, bottom] = box;
    if (left >= right) return std::optional<LayerImage>{};
    // The crop goes through the compressors a band of rows at a time, so a layer as large
    // as a 600 dpi spread is never copied whole: only its compressed samples are kept.
    LayerImageStream stream(left, right - left, pipeline);
    // Sixteen bands per call give the parallel compression enough work: a crop 1000 pixels wide
    // has bands of 262 rows and steps of 4192.
    const std::uint32_t step = std::max<std::uint32_t>(1, kBandPixels / (right - left)) * 16;
    for (std::uint32_t y = top; y < bottom; y += step) {
        const std::uint32_t rows = std::min(step, bottom - y);
        // Whole picture rows are passed, since the stream does the horizontal crop itself; y stays
        // relative to the picture so that the image lands at its true height.
        auto added =
            stream.add(rgba.subspan(std::size_t{y} * width * 4, std::size_t{rows} * width * 4), width, y, rows);
        if (!added) return std::unexpected(std::move(added.error()));
    }
    return stream.finish(dpi, origin_x, origin_y);
}

}  // namespace folio_harbor::export_engine::pdf
