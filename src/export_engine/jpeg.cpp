/*
 * Turns a rendered raster into a finished JPEG, either in memory or on disk. Both routes share one
 * encoder that flattens and colour-converts the pixels, compresses them, and returns the file as
 * two pieces: a small head of metadata and profile, and the large encoded body. The in-memory
 * route joins the pieces, while the file route writes them one after the other and then commits.
 * Encoding consumes the raster, so a raster can be used for one output only. The JSON field tables
 * for the options and the summary are here too.
 */
#include "export_engine/jpeg.hpp"

#include <sys/stat.h>

#include "color/flatten.hpp"
#include "export_engine/jpeg_bytes.hpp"
#include "platform/fs/atomic_write.hpp"
#include "platform/fs/target_path.hpp"
#include "text/utf8.hpp"

namespace folio_harbor::export_engine::jpeg {
namespace {

using json::field_with_default;
using json::optional_field;

// The file as two pieces: SOI with the segments put in front of the encoder's own, and the
// encoder's output after its SOI with the density set where its JFIF header stands.
struct Pieces {
    std::vector<std::uint8_t> head;
    std::vector<std::uint8_t> body;
    // Offset of the first body byte to emit. The body keeps its own SOI so that it remains a
    // complete JPEG for the density step; starting at 2 skips it, as the head already has one.
    std::size_t body_from = 2;
};

std::expected<Pieces, ExportError> encode_pieces(Raster& raster, std::uint8_t quality,
                                                 const color::OutputPipeline& pipeline,
                                                 const ExportMetadata& metadata) {
    // Flattening has to come first: the colour transform and the encoder both take three bytes per
    // pixel, not four.
    color::flatten_over_white_in_place(raster.pixels);
    pipeline.transform_rgb8_in_place(raster.pixels);
    Pieces pieces;
    auto encoded = jpeg_bytes::encode_rgb(raster.pixels, raster.width, raster.height, quality);
    if (!encoded) return std::unexpected(ExportError::jpeg_encode(encoded.error()));
    pieces.body = std::move(*encoded);
    // The raster is not needed any more: a 600 dpi spread is held once.
    std::vector<std::uint8_t>().swap(raster.pixels);
    // Needs the body with its SOI still in place, and refuses a dpi of 0 or above 65,535.
    if (auto dense = jpeg_bytes::set_jpeg_density_in_place(pieces.body, raster.dpi); !dense)
        return std::unexpected(ExportError::jpeg_encode(dense.error()));

    // Metadata is embedded into a bare two-byte SOI instead of the encoded picture, so adding it
    // never copies the large body. The result is the start of the head.
    const std::vector<std::uint8_t> soi{0xFF, 0xD8};
    auto with_metadata = metadata::embed_metadata_in_jpeg(soi, metadata);
    if (!with_metadata) return std::unexpected(std::move(with_metadata.error()));
    pieces.head = std::move(*with_metadata);
    // Skipping the embed leaves out only the profile; the pixels have already been converted to
    // the output space above.
    if (!pipeline.skip_embed()) {
        auto icc = jpeg_bytes::icc_segments(pipeline.output_icc());
        if (!icc) return std::unexpected(ExportError::icc_profile(icc.error()));
        // Appended after the metadata, which gives the order SOI, metadata, ICC, and then the
        // encoder's segments from the body.
        pieces.head.insert(pieces.head.end(), icc->begin(), icc->end());
    }
    return pieces;
}

// A view without a copy: the source buffer must outlive the returned span.
std::span<const std::byte> as_bytes(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const std::byte*>(bytes.data()), bytes.size()};
}

}  // namespace

const json::Fields<JpegExportOptions>& json_record(json::Tag<JpegExportOptions>) {
    // Built on the first call and shared afterwards. The defaults 300 and 95 repeat the member
    // initialisers of JpegExportOptions, so change both together.
    static const json::Fields<JpegExportOptions> fields{
        "JpegExportOptions",
        field_with_default("dpi", &JpegExportOptions::dpi, 300U),
        field_with_default("watermark", &JpegExportOptions::watermark, std::optional<Watermark>{}),
        field_with_default("quality", &JpegExportOptions::quality, std::uint8_t(95)),
        field_with_default("sharpening", &JpegExportOptions::sharpening, domain::album::OutputSharpening{}),
        field_with_default("metadata", &JpegExportOptions::metadata, ExportMetadata{}),
        field_with_default("logoWatermark", &JpegExportOptions::logo_watermark,
                           std::optional<watermark_logo::LogoWatermark>{}),
    };
    return fields;
}

const json::Fields<JpegFileSummary>& json_record(json::Tag<JpegFileSummary>) {
    static const json::Fields<JpegFileSummary> fields{
        "JpegFileSummary",
        json::field("path", &JpegFileSummary::path),
        json::field("widthPx", &JpegFileSummary::width_px),
        json::field("heightPx", &JpegFileSummary::height_px),
        json::field("dpi", &JpegFileSummary::dpi),
        json::field("bytes", &JpegFileSummary::bytes),
        json::field("quality", &JpegFileSummary::quality),
        json::field("watermarked", &JpegFileSummary::watermarked),
    };
    return fields;
}

// Both ranges include their ends: 150 and 600 dpi pass, 149 and 601 do not. The dpi is tested
// first, so its error wins when both values are bad. The other options are not looked at.
std::expected<void, ExportError> check_options(const JpegExportOptions& options) {
    if (options.dpi < kMinDpi || options.dpi > kMaxDpi) return std::unexpected(ExportError::invalid_dpi(options.dpi));
    if (options.quality < kMinQuality || options.quality > kMaxQuality)
        return std::unexpected(ExportError::invalid_quality(options.quality));
    return {};
}

std::expected<std::vector<std::uint8_t>, ExportError> encode_raster_jpeg_unchecked(
    Raster& raster, std::uint8_t quality, const color::OutputPipeline& pipeline, const ExportMetadata& metadata) {
    auto pieces = encode_pieces(raster, quality, pipeline, metadata);
    if (!pieces) return std::unexpected(std::move(pieces.error()));
    std::vector<std::uint8_t> out = std::move(pieces->head);
    // With a head of 1,000 bytes and a body of 5,000, the result has 5,998 bytes, because the
    // body's SOI is left out.
    out.insert(out.end(), pieces->body.begin() + std::ptrdiff_t(pieces->body_from), pieces->body.end());
    return out;
}

std::expected<JpegFileSummary, ExportError> write_raster_jpeg(Raster& raster, const OutputTarget& target,
                                                              const JpegExportOptions& options,
                                                              const color::OutputPipeline& pipeline) {
    // Only the quality is checked here. options.dpi is not read: the density and the summary take
    // the raster's dpi.
    if (options.quality < kMinQuality || options.quality > kMaxQuality)
        return std::unexpected(ExportError::invalid_quality(options.quality));
    // The folder is checked before the render is encoded, so a missing one costs nothing.
    if (target.dir_fd < 0) {
        const std::filesystem::path folder = platform::fs::parent_dir_of(target.path);
        struct stat status {};
        if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode))
            return std::unexpected(ExportError::io_text("output directory does not exist: " + folder.string()));
    }
    const std::uint32_t width = raster.width, height = raster.height, dpi = raster.dpi;
    auto pieces = encode_pieces(raster, options.quality, pipeline, options.metadata);
    if (!pieces) return std::unexpected(std::move(pieces.error()));

    auto file = create_output_file(target, {.mode = 0666});
    if (!file) return std::unexpected(std::move(file.error()));
    // Borrows from pieces, which has to stay alive until the write is done. Writing head and body
    // separately avoids building a joined copy of the file.
    const std::span<const std::uint8_t> body = std::span<const std::uint8_t>(pieces->body).subspan(pieces->body_from);
    if (auto w = file->write(as_bytes(pieces->head)); !w) return std::unexpected(ExportError::io(w.error()));
    if (auto w = file->write(as_bytes(body)); !w) return std::unexpected(ExportError::io(w.error()));
    // Commit comes last, after both writes have succeeded; an error in either returns before it.
    if (auto done = file->commit(); !done) return std::unexpected(ExportError::io(done.error()));
    return JpegFileSummary{text::utf8_lossy(target.path.native()),
                           width,
                           height,
                           dpi,
                           std::uint64_t(pieces->head.size() + body.size()),
                           options.quality,
                           options.watermark.has_value()};
}

}  // namespace folio_harbor::export_engine::jpeg
