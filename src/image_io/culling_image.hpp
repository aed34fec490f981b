#pragma once

// The images culling measures and shows: an RGBA handle whose crops share the pixels, made
// from JPEG bytes (whole or downscaled) or from a RAW file's embedded preview, drawn into
// grey bitmaps of a chosen size for sharpness and exposure, and encoded as JPEG bytes.
// Failures are no result: the callers choose another source or skip a measure.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "image_io/rgba_image.hpp"

namespace folio_harbor::image_io {

struct CropRect {
    std::size_t x = 0;
    std::size_t y = 0;
    std::size_t width = 0;
    std::size_t height = 0;
};

struct GrayBitmap {
    std::vector<std::uint8_t> pixels;  // height rows of bytes_per_row bytes; the first width carry the picture
    std::size_t width = 0;
    std::size_t height = 0;
    std::size_t bytes_per_row = 0;
};

// Part of a picture's grey rendering: `bitmap` holds the pixels of the rectangle at `left`,
// `top` of the whole picture, `full_width` × `full_height` as stored.
struct GrayRegion {
    GrayBitmap bitmap;
    std::size_t left = 0;
    std::size_t top = 0;
    std::size_t full_width = 0;
    std::size_t full_height = 0;
};

enum class DecodeTiming { Now, Deferred };
enum class Orientation { AsStored, Upright };

// sRGB RGBA pixels, width and height both > 0. Copies share their pixels; so do crops.
class CgImage {
public:
    // Image 0 at full size, in its stored orientation. The pixels are decoded at once
    // whatever the timing (it is kept for the callers' intent).
    [[nodiscard]] static std::optional<CgImage> decode_jpeg(std::span<const std::uint8_t> bytes, DecodeTiming timing);
    // Downscaled so the long edge is at most max_pixel_size (never enlarged), stored
    // orientation kept.
    [[nodiscard]] static std::optional<CgImage> jpeg_thumbnail(std::span<const std::uint8_t> bytes,
                                                               std::int32_t max_pixel_size);
    // A RAW file's stored preview (developed from the RAW data only when it has none), or a
    // picture made from any other image file, at most max_pixel_size.
    [[nodiscard]] static std::optional<CgImage> embedded_preview(const std::filesystem::path& path,
                                                                 std::int32_t max_pixel_size, Orientation orientation);
    [[nodiscard]] static std::optional<CgImage> from_rgba(RgbaImage image);
    // A baseline or progressive JPEG decoded at full size straight to its own luma (the Y of
    // its YCbCr, within a few levels of to_gray for skin and neutral tones), in its stored
    // orientation, without the colour conversion: the close-up pictures of frame measuring.
    // None for CMYK, damaged or cut-short data.
    [[nodiscard]] static std::optional<GrayBitmap> decode_jpeg_gray(std::span<const std::uint8_t> bytes);
    // The same luma over the part of the picture that covers the rectangle `choose` gives for
    // the stored size (stored pixels, cut to the picture): the rows above it are skipped
    // without their inverse DCT, those below are never read, and only the block columns under
    // it are rendered, so the region may start a few pixels left of the rectangle and be a
    // little wider. None as for decode_jpeg_gray (data cut short before the region's last
    // row), or when the rectangle misses the picture.
    [[nodiscard]] static std::optional<GrayRegion> decode_jpeg_gray_region(
        std::span<const std::uint8_t> bytes, const std::function<CropRect(std::size_t, std::size_t)>& choose);
    // Downscaled with the decoder's DCT scaling alone, to the smallest n/8 of the stored size
    // whose long edge still reaches min_long_edge (the full size when none does), stored
    // orientation kept: the one decode the smaller renderings of a frame are made from.
    [[nodiscard]] static std::optional<CgImage> jpeg_reduced(std::span<const std::uint8_t> bytes,
                                                             std::int32_t min_long_edge);

    [[nodiscard]] std::optional<CgImage> crop(const CropRect& rect) const;
    // A copy resampled so the long edge is at most max_long_edge (never enlarged; the same
    // pixels when it already fits). jpeg_thumbnail(b, n) is jpeg_reduced(b, n)->fitted(n).
    [[nodiscard]] std::optional<CgImage> fitted(std::int32_t max_long_edge) const;
    // Scaled to exactly width × height (aspect not kept), converted to sRGB luma.
    [[nodiscard]] std::optional<GrayBitmap> to_gray(std::size_t width, std::size_t height) const;

    [[nodiscard]] std::uint32_t width() const { return width_; }
    [[nodiscard]] std::uint32_t height() const { return height_; }
    [[nodiscard]] RgbaView view() const {
        return {pixels_->pixels.data() + offset_, width_, height_, std::size_t(pixels_->width) * 4};
    }

private:
    CgImage(std::shared_ptr<const RgbaImage> pixels, std::size_t offset, std::uint32_t width, std::uint32_t height)
        : pixels_(std::move(pixels)), offset_(offset), width_(width), height_(height) {}

    std::shared_ptr<const RgbaImage> pixels_;
    std::size_t offset_ = 0;
    std::uint32_t width_ = 0;
    std::uint32_t height_ = 0;
};

// Whether every entropy-coded block of a JPEG decodes: a decode at an eighth of its size, its
// pixels dropped, that still reads all of its coded data to the end marker. False for data
// damaged or cut short (what every JPEG decode of the program refuses, jpeg_damage.hpp), a
// header that does not read and a size beyond the decoders' limits. A few milliseconds for a
// camera's 24-megapixel JPEG.
[[nodiscard]] bool jpeg_decodes_whole(std::span<const std::uint8_t> bytes);

// JPEG bytes of the image with its orientation tag (0 written as 1, above 8 as 8) at the
// quality on the 0..1 scale; none on any failure.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> encode_jpeg(const CgImage& image, std::uint8_t orientation,
                                                                   double quality);

}  // namespace folio_harbor::image_io
