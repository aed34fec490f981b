#pragma once

// The decoders behind every reading operation of the area: JPEG (libjpeg-turbo, with DCT
// scaling), PNG (libpng), TIFF of 8 and 16 bits (libtiff) and HEIC/HEIF/AVIF (libheif),
// chosen by the file's first bytes. Each reads the pixel size from the header and refuses
// sizes past pixel_limits.hpp before it allocates the pixels.
//
// Pixels come out as stored, in the file's own colour space, with its ICC profile bytes.
// The one exception is HEIF: libheif applies the container's rotation and mirroring
// (irot/imir), so its pixels are upright and its orientation is always 1; the Exif tag of
// a HEIF file describes the same turn and is never applied a second time.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "color/convert_to_srgb.hpp"
#include "image_io/image_format.hpp"

namespace folio_harbor::image_io {

enum class ColorModel { Rgb, Gray, Cmyk };

enum class DecodeFailure {
    Unreadable,        // not an image container this area reads
    NoFrames,          // a container without an image
    BadHeader,         // the header's pixel size cannot be read
    Corrupt,           // the pixel stream cannot be decoded
    TooLarge,          // past the pixel limits
    CodecUnavailable,  // the codec module could not be opened (see codec_unavailable_reason)
};

struct HeaderInfo {
    ImageFormat format = ImageFormat::Unknown;
    std::uint32_t width = 0;   // stored size, before any orientation
    std::uint32_t height = 0;  // (HEIF: the upright size)
    ColorModel model = ColorModel::Rgb;
};

struct NativeImage {
    color::DecodedImage image;  // Rgba8, or Rgba16 for 16-bit PNG and TIFF
    std::optional<std::vector<std::uint8_t>> icc;
    ColorModel model = ColorModel::Rgb;
    // The stored orientation when the container itself carries one (TIFF); none otherwise.
    std::optional<std::uint16_t> container_orientation;
    // When only some columns were decoded (DecodeOptions::columns_*): the width of the whole
    // picture at the decoded scale, and where the image's first column lies in it; 0 and 0
    // for a whole picture.
    std::uint32_t full_width = 0;
    std::uint32_t window_x = 0;
};

struct DecodeOptions {
    // For JPEG: decode at the smallest DCT scale (n/8) whose long edge still reaches this
    // many pixels; 0 decodes at full size. Other formats always decode at full size.
    std::uint32_t min_long_edge = 0;
    // For JPEG other than CMYK, and HEIF without an alpha plane: 8-bit RGB instead of RGBA,
    // a quarter fewer bytes to write and no alpha to drop later.
    bool opaque_rgb = false;
    // For JPEG, when above 0: decode at the smallest scale n/8 that is at least this (both
    // sides then reach the same fraction of the stored size); min_long_edge is not used.
    double min_scale = 0;
    // A reduced JPEG decode keeps the accurate inverse DCT and the smooth chroma upsampling
    // (for print), instead of the fast ones that suit thumbnails.
    bool accurate_reduced = false;
    // For JPEG other than CMYK, when columns_right > columns_left: decode only that span of
    // the stored width (fractions of it), widened to whole codec blocks and by one block
    // more each side, so that the span's pixels are those of the whole picture's decode.
    double columns_left = 0;
    double columns_right = 0;
};

[[nodiscard]] std::expected<HeaderInfo, DecodeFailure> read_header(std::span<const std::uint8_t> file);
[[nodiscard]] std::expected<NativeImage, DecodeFailure> decode_native(std::span<const std::uint8_t> file,
                                                                      const DecodeOptions& options = {});

// Why the codec module cannot be used: "the module <path> could not be opened: <reason>";
// empty when it can.
[[nodiscard]] std::string codec_unavailable_reason();

// 16-bit samples to 8 bits (rounded); 8-bit images are returned as they are.
[[nodiscard]] color::DecodedImage to_rgba8(color::DecodedImage image);

}  // namespace folio_harbor::image_io
