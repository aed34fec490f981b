#pragma once

// Photo files to pixels for renders. `decode_photo` gives every render its photos: full
// size, upright (the EXIF orientation applied), in sRGB, 8 bits a channel, RGB or RGBA.
// `decode_photo_for_copy` keeps the file's own depth, layout and profile for the copy handed
// to an external editor. Both check the pixel size from the header before they allocate
// (at most 65,535 px a side and 500 megapixels).
//
// Files named .heic, .heif or .avif go through the platform image service; every other name
// through the codecs and the colour conversion. Both decoders answer with upright HEIF
// pixels already, so a HEIF photo is never turned a second time.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "color/convert_to_srgb.hpp"
#include "image_io/image_file.hpp"
#include "rasterizer/photo_source.hpp"
#include "rasterizer/rasterize_error.hpp"

namespace folio_harbor::rasterizer {

// A rectangle of photo pixels.
struct PixelRect {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// A decoded photo, sRGB and upright; shared by every element of a render that shows it.
class DecodedPhoto {
public:
    // Takes the buffer without copying. Zero sides: "decoded image has zero dimensions";
    // a length other than width x height x (4 or 3): "decoded image buffer is <n> bytes,
    // expected <m>" (both InvalidGeometry).
    [[nodiscard]] static std::expected<DecodedPhoto, RasterizeError> with_channels(std::uint32_t width,
                                                                                   std::uint32_t height,
                                                                                   std::vector<std::uint8_t> pixels,
                                                                                   bool has_alpha);
    // Only the columns window_x .. window_x + window_width - 1 of a photo `width` wide are
    // held (a decode of what the photo's uses show). A window that does not lie inside the
    // width is InvalidGeometry "decoded columns lie outside the image"; the buffer is checked
    // against the window's width as with_channels checks it.
    [[nodiscard]] static std::expected<DecodedPhoto, RasterizeError> with_window(
        std::uint32_t width, std::uint32_t height, std::uint32_t window_x, std::uint32_t window_width,
        std::vector<std::uint8_t> pixels, bool has_alpha);

    // The whole photo's size, held columns or not.
    [[nodiscard]] std::uint32_t width() const { return width_; }
    [[nodiscard]] std::uint32_t height() const { return height_; }
    [[nodiscard]] bool has_alpha() const { return has_alpha_; }
    [[nodiscard]] std::uint32_t channels() const { return has_alpha_ ? 4 : 3; }
    // The held columns (all of them unless the photo was decoded for some uses only).
    [[nodiscard]] std::uint32_t window_x() const { return window_x_; }
    [[nodiscard]] std::uint32_t window_width() const { return window_width_; }
    [[nodiscard]] bool whole() const { return window_width_ == width_; }
    // The held columns' rows top to bottom without padding; straight alpha when there is alpha.
    [[nodiscard]] const std::vector<std::uint8_t>& pixels() const { return pixels_; }

    // A crop in fractions of the photo as a pixel rectangle that starts inside the photo and
    // is at least one pixel each way: fractions clamped to [0, 1], scaled, rounded half away
    // from zero, then fitted.
    [[nodiscard]] PixelRect source_rect(double x, double y, double width, double height) const;

private:
    DecodedPhoto(std::uint32_t w, std::uint32_t h, std::uint32_t wx, std::uint32_t ww, std::vector<std::uint8_t> p,
                 bool a)
        : pixels_(std::move(p)), width_(w), height_(h), window_x_(wx), window_width_(ww), has_alpha_(a) {}
    std::vector<std::uint8_t> pixels_;
    std::uint32_t width_;
    std::uint32_t height_;
    std::uint32_t window_x_;
    std::uint32_t window_width_;
    bool has_alpha_;
};

// A render's decoded photos by photo id.
using PhotoCache = std::unordered_map<std::string, std::shared_ptr<const DecodedPhoto>>;

// Whether the file's name sends it to the platform image service (.heic, .heif, .avif in any
// letter case; a name starting with its only dot has no extension).
[[nodiscard]] bool uses_platform_decoder(const std::filesystem::path& path);

// The size of the whole upright photo, in pixels, that a render needs for the way it shows
// the photo: a JPEG may then be decoded reduced, at the smallest scale n/8 whose sides still
// reach both figures (a photo printed at a quarter of its pixels decodes in a quarter of the
// memory). Zero (the default) decodes at full size.
//
// `left` and `right` (fractions of the upright width) are the columns the uses show, with room
// for the resampler's reach: an upright JPEG is then decoded as those columns only. 0 and 1
// (the default) decode every column.
struct DecodeNeed {
    double width_px = 0;
    double height_px = 0;
    double left = 0;
    double right = 1;
    [[nodiscard]] bool full() const { return !(width_px > 0) || !(height_px > 0); }
};

// The photo upright for an EXIF orientation (1..8; anything else is none). Errors are
// ImageDecode with the path and the reason, or the InvalidGeometry of with_channels.
[[nodiscard]] std::expected<DecodedPhoto, RasterizeError> decode_photo(const std::filesystem::path& path,
                                                                       std::uint8_t orientation,
                                                                       const DecodeNeed& need = {});
// The same over the file's bytes already read; `path` names it in errors and its name picks
// the decoder.
[[nodiscard]] std::expected<DecodedPhoto, RasterizeError> decode_photo(const std::filesystem::path& path,
                                                                       image_io::ImageFile file,
                                                                       std::uint8_t orientation,
                                                                       const DecodeNeed& need = {});
// A render's photo: its file opened through the source (PhotoSource::open_photo), read once
// and decoded as above; `path` is the source's resolved path. A file that cannot be opened
// or read is the same ImageDecode error as one the path cannot read.
[[nodiscard]] std::expected<DecodedPhoto, RasterizeError> decode_source_photo(const PhotoSource& source,
                                                                              std::string_view photo_id,
                                                                              const std::filesystem::path& path,
                                                                              std::uint8_t orientation,
                                                                              const DecodeNeed& need = {});

// A crop box in source pixels; fractional values are allowed.
struct CropBox {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
};

// The box cut from the photo and resampled (Lanczos3, widened when reducing, colours
// premultiplied while filtering) to out_width x out_height (0 counts as 1), straight RGBA;
// an RGB photo comes out opaque. A short photo buffer is InvalidGeometry "Size of buffer is
// smaller than required"; a box outside the photo "Source cropping option is invalid: ...",
// and one outside the held columns "Source cropping option is invalid: the crop box lies
// outside the decoded columns".
[[nodiscard]] std::expected<std::vector<std::uint8_t>, RasterizeError> resize_region(const DecodedPhoto& photo,
                                                                                     const CropBox& box,
                                                                                     std::uint32_t out_width,
                                                                                     std::uint32_t out_height);

struct PhotoForCopy {
    color::DecodedImage image;  // as decoded (Rgba8 or Rgba16), upright, in the file's colours
    std::optional<std::vector<std::uint8_t>> icc_profile;
};

// Orientation 0 or 1 uses the file's own; 2..8 is applied as given; 9 and above is none.
[[nodiscard]] std::expected<PhotoForCopy, RasterizeError> decode_photo_for_copy(const std::filesystem::path& path,
                                                                                std::uint16_t orientation);

// The same pixels as stored, with the turn (1..8) that makes them upright left to the caller,
// so that a writer can turn them row by row instead of holding a second, turned image.
struct StoredPhotoForCopy {
    color::DecodedImage image;  // as decoded (Rgba8 or Rgba16), as stored, in the file's colours
    std::optional<std::vector<std::uint8_t>> icc_profile;
    std::uint16_t turn = 1;
};
[[nodiscard]] std::expected<StoredPhotoForCopy, RasterizeError> decode_stored_photo_for_copy(
    const std::filesystem::path& path, std::uint16_t orientation);
// The same over the file's bytes already read; `path` names it in errors and picks the decoder.
[[nodiscard]] std::expected<StoredPhotoForCopy, RasterizeError> decode_stored_photo_for_copy(
    const std::filesystem::path& path, const image_io::ImageFile& file, std::uint16_t orientation);

}  // namespace folio_harbor::rasterizer
