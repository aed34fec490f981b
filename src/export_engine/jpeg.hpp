#pragma once

// Print-ready JPEG files: a rendered raster (straight RGBA) flattened over white in place,
// converted to the lab's output space, encoded as a 4:4:4 baseline JPEG and written in one
// pass into an atomically replaced file: SOI, Exif and XMP (when a creator or copyright is
// set), the ICC profile (unless the handling says not to embed), the JFIF header stating
// the print resolution, then the frame. Also the options and reply records of the JPEG
// commands, and the in-memory encoding the client packages use.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "color/pipeline.hpp"
#include "domain/album/lab_selection.hpp"
#include "export_engine/export_error.hpp"
#include "export_engine/metadata.hpp"
#include "export_engine/output_target.hpp"
#include "export_engine/progress.hpp"
#include "export_engine/watermark_logo.hpp"
#include "json/record.hpp"

namespace folio_harbor::export_engine::jpeg {

inline constexpr std::uint32_t kMinDpi = 150, kMaxDpi = 600;
inline constexpr std::uint8_t kMinQuality = 90, kMaxQuality = 98;

struct JpegExportOptions {
    std::uint32_t dpi = 300;
    std::optional<Watermark> watermark;
    std::uint8_t quality = 95;
    domain::album::OutputSharpening sharpening;
    ExportMetadata metadata;
    std::optional<watermark_logo::LogoWatermark> logo_watermark;
};

struct JpegFileSummary {
    std::string path;
    std::uint32_t width_px = 0;
    std::uint32_t height_px = 0;
    std::uint32_t dpi = 0;
    std::uint64_t bytes = 0;
    std::uint8_t quality = 0;
    bool watermarked = false;  // a text watermark; the logo does not count

    friend bool operator==(const JpegFileSummary&, const JpegFileSummary&) = default;
};

const json::Fields<JpegExportOptions>& json_record(json::Tag<JpegExportOptions>);
const json::Fields<JpegFileSummary>& json_record(json::Tag<JpegFileSummary>);

// A rendered picture: straight RGBA rows, top to bottom.
struct Raster {
    std::vector<std::uint8_t> pixels;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t dpi = 0;
};

// The whole file in memory; the raster is flattened in place (its pixels end up RGB in the
// output space). The quality is not checked.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, ExportError> encode_raster_jpeg_unchecked(
    Raster& raster, std::uint8_t quality, const color::OutputPipeline& pipeline, const ExportMetadata& metadata);

// Checks the quality, encodes and writes the file atomically (0666 less the umask); a
// missing folder is "output directory does not exist: <folder>". No partial file is left.
[[nodiscard]] std::expected<JpegFileSummary, ExportError> write_raster_jpeg(Raster& raster, const OutputTarget& target,
                                                                            const JpegExportOptions& options,
                                                                            const color::OutputPipeline& pipeline);

// The dpi and quality checks every JPEG export makes first.
[[nodiscard]] std::expected<void, ExportError> check_options(const JpegExportOptions& options);

}  // namespace folio_harbor::export_engine::jpeg
