#pragma once

// Opening photo files: decoding to sRGB or in their own colours, reading header facts,
// probing while writing a thumbnail, and writing downscaled JPEG proxies. Every operation
// reads the file once through the capped reader and checks its pixel size from the header
// before it allocates pixels. Thumbnails and proxies are written through the atomic writer:
// the output is the old file or the complete new one, and nothing is left after a failure.
//
// Pixels are kept as stored: neither decode applies the orientation (callers turn the
// picture with `orientation`, or, for HEIF, find it already upright with orientation 1).
// Thumbnails and proxies are written upright.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "image_io/image_file.hpp"
#include "json/record.hpp"

namespace folio_harbor::image_io {

template <typename T>
using ImageResult = std::expected<T, std::string>;

struct DecodedRgba {
    std::vector<std::uint8_t> pixels;  // RGBA, sRGB, straight alpha
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct DecodedWithProfile {
    std::vector<std::uint8_t> pixels;  // RGBA in the image's own colour space
    std::optional<std::vector<std::uint8_t>> icc_profile;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t orientation = 1;
};

struct HeaderProperties {
    std::optional<std::string> tiff_date_time;
    std::optional<std::string> date_time_original;
    std::optional<std::string> subsec_time_original;
    std::optional<std::string> offset_time_original;
    std::optional<std::pair<std::int32_t, std::int32_t>> pixel_size;
};

struct ProbedImageMetadata {
    std::uint32_t oriented_width_px = 0;
    std::uint32_t oriented_height_px = 0;
    std::uint16_t exif_orientation = 1;
    std::optional<std::string> captured_at_iso;
    std::optional<std::string> captured_at_subsec;
    std::optional<std::string> captured_at_offset;
    std::optional<std::string> camera_make;
    std::optional<std::string> camera_model;
    std::optional<std::string> color_space;

    friend bool operator==(const ProbedImageMetadata&, const ProbedImageMetadata&) = default;
};

// Keys orientedWidthPx, orientedHeightPx, exifOrientation (required), capturedAtIso,
// capturedAtSubsec, capturedAtOffset, cameraMake, cameraModel, colorSpace (null when none),
// always all nine, in this order.
const json::Fields<ProbedImageMetadata>& json_record(json::Tag<ProbedImageMetadata>);

inline constexpr int kThumbnailQuality = 84;
inline constexpr const char* kAdobeRgbName = "Adobe RGB (1998)";

[[nodiscard]] ImageResult<DecodedRgba> decode_image_rgba(const std::filesystem::path& path);
[[nodiscard]] ImageResult<DecodedWithProfile> decode_image_with_profile(const std::filesystem::path& path);
// The same over a file already read.
[[nodiscard]] ImageResult<DecodedRgba> decode_image_rgba(const ImageFile& file);
[[nodiscard]] ImageResult<DecodedWithProfile> decode_image_with_profile(const ImageFile& file);
[[nodiscard]] ImageResult<HeaderProperties> read_metadata_properties(const std::filesystem::path& path);
// The thumbnail is written only when the probe succeeds; the record is returned only when
// the thumbnail was written.
[[nodiscard]] ImageResult<ProbedImageMetadata> probe_and_generate_thumbnail(const std::filesystem::path& source,
                                                                            const std::filesystem::path& thumbnail,
                                                                            std::int32_t max_pixel_size);
// The same over a file already read.
[[nodiscard]] ImageResult<ProbedImageMetadata> probe_and_generate_thumbnail(const ImageFile& file,
                                                                            const std::filesystem::path& thumbnail,
                                                                            std::int32_t max_pixel_size);
[[nodiscard]] ImageResult<void> generate_proxy_jpeg(const std::filesystem::path& source,
                                                    const std::filesystem::path& output, std::int32_t max_pixel_size);

}  // namespace folio_harbor::image_io
