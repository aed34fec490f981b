/*
 * Renders a source picture, given as a path or as bytes in memory, into a JPEG with its metadata
 * or into plain sRGB pixels. Operations on a source start with open, which obtains the bytes and
 * the picture's size; rendering then runs load_srgb_picture, fits and turns the image where
 * needed, and packs the result. The opened source has to stay alive throughout, because
 * render_jpeg goes back to its bytes for the metadata after encoding. Failures come back as short
 * fixed texts, except that without_gps passes on the result of the metadata code.
 */
#include "image_io/develop.hpp"

#include <algorithm>
#include <cmath>

#include "image_io/image_file.hpp"
#include "image_io/jpeg_encode.hpp"
#include "image_io/picture.hpp"
#include "image_io/resample.hpp"

namespace folio_harbor::image_io::develop {
namespace {

constexpr const char* kUnreadable = "unreadable image";
constexpr const char* kCannotRender = "the system could not render this file";

// The source's bytes, held while one operation runs.
struct Opened {
    // Set only when the source was a path; it then owns the data that bytes refers to. For a
    // source in memory it stays empty, and the caller must keep the data alive.
    std::optional<ImageFile> file;
    std::span<const std::uint8_t> bytes;
    PictureSize size;
};

DevelopResult<Opened> open(const DevelopSource& source) {
    Opened opened;
    if (const auto* path = std::get_if<std::filesystem::path>(&source)) {
        // A path that check_path objects to is reported differently from a file that cannot be
        // read.
        if (ImageFile::check_path(*path)) return std::unexpected(std::string("file url"));
        auto file = ImageFile::read(*path);
        if (!file) return std::unexpected(std::string(kUnreadable));
        opened.file.emplace(std::move(*file));
        // Taken after the file has been moved into opened, so the span comes from the object that
        // is kept and not from the local one.
        opened.bytes = opened.file->bytes();
    } else {
        opened.bytes = std::get<std::span<const std::uint8_t>>(source);
    }
    const auto size = picture_size(opened.bytes);
    if (!size) return std::unexpected(std::string(kUnreadable));
    opened.size = *size;
    return opened;
}

// Maps 0.85 to 85. The result stays within 1 to 100, so 0 becomes 1 and 1.2 becomes 100.
int jpeg_quality(double quality) { return std::clamp(static_cast<int>(std::lround(quality * 100)), 1, 100); }

// Scales first and turns last. The limit applies to the long edge, which a quarter turn does not
// change, so fitting the stored size also fits the upright one. An image that already fits is not
// resampled.
RgbaImage fitted_upright(SrgbPicture picture, std::uint32_t max_long_edge) {
    RgbaImage image = std::move(picture.image);
    const FitSize fit = fit_long_edge(image.width, image.height, max_long_edge);
    if (fit.width != image.width || fit.height != image.height) {
        image.pixels = resize_rgba(image.view(), fit.width, fit.height);
        image.width = fit.width;
        image.height = fit.height;
    }
    return apply_orientation(std::move(image), picture.orientation);
}

}  // namespace

// The error text from open is dropped; the caller learns only that there is no size.
std::optional<std::pair<std::int32_t, std::int32_t>> pixel_size(const DevelopSource& source) {
    const auto opened = open(source);
    if (!opened) return std::nullopt;
    return std::pair{std::int32_t(opened->size.width), std::int32_t(opened->size.height)};
}

DevelopResult<std::vector<std::uint8_t>> render_jpeg(const DevelopSource& source, SizeLimit limit,
                                                     std::int32_t max_long_edge, metadata::GpsPolicy gps,
                                                     double quality) {
    const auto opened = open(source);
    if (!opened) return std::unexpected(opened.error());
    const std::uint32_t long_edge = std::max(opened->size.width, opened->size.height);
    if (long_edge < 1) return std::unexpected(std::string("image size"));
    // Copies are only ever made smaller: for a 4000-pixel edge, a limit of 1600 gives target 1600,
    // while 5000 leaves target 0 and the full size. Testing for a positive limit first keeps a
    // negative one from turning into a huge unsigned number.
    const bool downscale = limit == SizeLimit::On && max_long_edge > 0 && std::uint32_t(max_long_edge) < long_edge;
    const std::uint32_t target = downscale ? std::uint32_t(max_long_edge) : 0;
    auto picture = load_srgb_picture(opened->bytes, target);
    if (!picture) return std::unexpected(std::string(kCannotRender));
    // A downscaled copy is made upright; a developed RAW already is. A full-size copy keeps
    // its pixels as stored, and with them the source's orientation tags.
    const bool upright = downscale || picture->is_raw;
    RgbaImage image;
    if (downscale) {
        image = fitted_upright(std::move(*picture), target);
    } else {
        image = std::move(picture->image);
    }
    JpegOptions options;
    options.quality = jpeg_quality(quality);
    const auto jpeg = encode_jpeg_rgba(image.view(), options);
    if (!jpeg) return std::unexpected(std::string("jpeg"));
    metadata::CopyOptions copy;
    copy.gps = gps;
    // Set only for upright pixels, so that a viewer does not turn them a second time.
    if (upright) copy.orientation = 1;
    // Taken from the encoded image and not from opened->size, which no longer matches after
    // scaling or a quarter turn.
    copy.pixel_size = std::pair{image.width, image.height};
    auto with_metadata = metadata::copy_metadata_into_jpeg(*jpeg, opened->bytes, copy);
    if (!with_metadata) return std::unexpected(std::string("jpeg"));
    return std::move(*with_metadata);
}

DevelopResult<std::vector<std::uint8_t>> without_gps(std::span<const std::uint8_t> jpeg) {
    return metadata::jpeg_without_gps(jpeg);
}

// Unlike render_jpeg, this applies the picture's orientation at full size too, since bare pixels
// carry no tag to tell the caller how to turn them.
DevelopResult<DevelopedRgba> srgb_rgba(const DevelopSource& source, std::int32_t max_long_edge) {
    const auto opened = open(source);
    if (!opened) return std::unexpected(opened.error());
    const std::uint32_t long_edge = std::max(opened->size.width, opened->size.height);
    if (long_edge < 1) return std::unexpected(std::string("image size"));
    // A limit of zero or less means the full long edge, and a larger one is cut down to it: for a
    // 4000-pixel edge, 1600 stays 1600, while 0 and 9000 both give 4000.
    const std::uint32_t target = max_long_edge > 0 ? std::min(std::uint32_t(max_long_edge), long_edge) : long_edge;
    auto picture = load_srgb_picture(opened->bytes, target);
    if (!picture) return std::unexpected(std::string(kCannotRender));
    RgbaImage image = fitted_upright(std::move(*picture), target);
    // Makes every pixel opaque by overwriting bytes 3, 7, 11 and so on; the colour bytes are left
    // as they are, not blended with a background.
    for (std::size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 255;
    return DevelopedRgba{image.width, image.height, std::move(image.pixels)};
}

}  // namespace folio_harbor::image_io::develop
