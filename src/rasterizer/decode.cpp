/*
 * Decodes photo files for renders and for copies, choosing between the platform image service and
 * the codecs by the file's name. The render entry points end in the `decode_photo` overload that
 * takes bytes: it decodes, converts to sRGB, turns upright, reduces to 8 bits and wraps the buffer
 * in a `DecodedPhoto`, whose factories check sizes. The copy entry points share the codec step but
 * skip colour conversion and hand back the profile and turn. `resize_region` later samples a
 * `DecodedPhoto`, taking boxes in whole-photo coordinates and shifting them to the held columns.
 * Failures travel as `std::expected`, so each step returns before touching a missing result.
 */
#include "rasterizer/decode.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "color/output.hpp"
#include "color/untagged.hpp"
#include "image_io/decode.hpp"
#include "image_io/image_file.hpp"
#include "image_io/metadata.hpp"
#include "image_io/probe.hpp"
#include "image_io/resample.hpp"
#include "image_io/rgba_image.hpp"
#include "platform/test_points.hpp"
#include "text/ascii_case.hpp"
#include "text/utf8.hpp"

namespace folio_harbor::rasterizer {
namespace {

constexpr std::string_view kInconsistentBuffer = "ImageIO returned an inconsistent RGBA buffer";
// What a file that cannot be opened or read gives, as the image file reader words it.
constexpr std::string_view kUnreadable = "CGImageSourceCreateWithURL returned null (unreadable file)";

std::string path_text(const std::filesystem::path& path) { return text::utf8_lossy(path.native()); }

RasterizeError decode_error(const std::filesystem::path& path, std::string_view reason) {
    return RasterizeError::image_decode(path_text(path), reason);
}

std::string failure_reason(image_io::DecodeFailure failure) {
    using image_io::DecodeFailure;
    switch (failure) {
        case DecodeFailure::CodecUnavailable: return image_io::codec_unavailable_reason();
        case DecodeFailure::Unreadable: return "the format is not one the codecs read";
        case DecodeFailure::NoFrames: return "the file holds no image";
        case DecodeFailure::BadHeader: return "the image header cannot be read";
        case DecodeFailure::Corrupt: return "the pixel data is corrupt";
        case DecodeFailure::TooLarge: return "the image is larger than 65535 pixels a side or 500 megapixels";
    }
    // Reached by a value that none of the cases names; the function must still return a string.
    return "the pixel data is corrupt";
}

// The embedded profile, else the built-in Adobe RGB (1998) one for an untagged Adobe RGB file.
std::optional<std::vector<std::uint8_t>> profile_of(const image_io::NativeImage& decoded,
                                                    const image_io::ImageFile& file) {
    // An embedded profile wins without the Adobe RGB test being made, so a tagged file keeps its
    // own colours.
    if (decoded.icc) {
        return decoded.icc;
    }
    if (color::untagged::is_untagged_adobe_rgb_jpeg(file.head())) {
        // Copied because the result owns its bytes, whichever source they came from.
        const auto adobe = color::output::builtin_icc::adobe();
        return std::vector<std::uint8_t>(adobe.begin(), adobe.end());
    }
    return std::nullopt;
}

// Steps eight bytes a pixel for Rgba16 and four for any other layout, so an Rgb8 image must not
// come here; `decode_photo` returns those earlier. Stops at the first pixel that is not fully
// opaque; an image without pixels counts as opaque.
bool any_translucent(const color::DecodedImage& image) {
    const std::size_t n = std::size_t(image.width) * image.height;
    if (image.layout == color::PixelLayout::Rgba16) {
        for (std::size_t i = 0; i < n; ++i) {
            std::uint16_t a;
            // Alpha is the fourth 16-bit sample, at byte 6 of 8. It is copied out because a byte
            // buffer must not be read through a `uint16_t` pointer; 0xFFFF reads the same in
            // either byte order.
            std::memcpy(&a, &image.bytes[i * 8 + 6], 2);
            if (a != 0xFFFF) return true;
        }
        return false;
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (image.bytes[i * 4 + 3] != 255) return true;
    }
    return false;
}

// RGBA 8-bit to RGB in place.
void drop_alpha(std::vector<std::uint8_t>& rgba) {
    const std::size_t n = rgba.size() / 4;
    // Must run front to back: the write position never passes the read position. Pixel 1 reads
    // bytes 4 to 6 and writes 3 to 5, so no colour byte is overwritten before it has been moved.
    for (std::size_t i = 0; i < n; ++i) {
        rgba[i * 3] = rgba[i * 4];
        rgba[i * 3 + 1] = rgba[i * 4 + 1];
        rgba[i * 3 + 2] = rgba[i * 4 + 2];
    }
    // A 24-megapixel photo goes from 96 to 72 million bytes; `resize` alone would keep the old
    // capacity for as long as the photo lives.
    rgba.resize(n * 3);
    rgba.shrink_to_fit();
}

std::expected<DecodedPhoto, RasterizeError> decode_platform(const std::filesystem::path& path,
                                                            const image_io::ImageFile& file) {
    auto decoded = image_io::decode_image_rgba(file);
    if (!decoded) {
        return std::unexpected(decode_error(path, decoded.error()));
    }
    // Widened to 64 bits before multiplying, so large sides cannot wrap to a small figure that a
    // short buffer would pass.
    const std::uint64_t need = std::uint64_t(decoded->width) * decoded->height * 4;
    if (decoded->pixels.size() < need) {
        return std::unexpected(decode_error(path, kInconsistentBuffer));
    }
    // The size check in `with_window` is exact, so surplus bytes are cut here. The test above has
    // to come first, or this call would pad a short buffer with zeros, which show as transparent
    // pixels.
    decoded->pixels.resize(need);
    // The decoder turns HEIF pictures upright by the container's own rotation and mirroring.
    return DecodedPhoto::with_channels(decoded->width, decoded->height, std::move(decoded->pixels), true);
}

// What later steps need once the file's bytes are released: `decode_photo` empties its file before
// it looks at `format`.
struct CodecPicture {
    image_io::NativeImage native;
    std::optional<std::vector<std::uint8_t>> profile;
    image_io::ImageFormat format = image_io::ImageFormat::Unknown;
};

// The default options serve copies, which want the file's full size and own layout; renders pass
// the result of `reduced_options`.
std::expected<CodecPicture, RasterizeError> decode_codec(const std::filesystem::path& path,
                                                         const image_io::ImageFile& file,
                                                         const image_io::DecodeOptions& options = {}) {
    auto decoded = image_io::decode_native(file.bytes(), options);
    if (!decoded) {
        return std::unexpected(decode_error(path, failure_reason(decoded.error())));
    }
    CodecPicture out;
    out.format = image_io::detect_format(file.bytes());
    // Must come before the move below, since it reads the profile held in `decoded`.
    out.profile = profile_of(*decoded, file);
    out.native = std::move(*decoded);
    return out;
}

std::expected<image_io::ImageFile, RasterizeError> read_file(const std::filesystem::path& path) {
    auto file = image_io::ImageFile::read(path);
    if (!file) {
        return std::unexpected(decode_error(path, file.error()));
    }
    return std::move(*file);
}

}  // namespace

std::expected<DecodedPhoto, RasterizeError> DecodedPhoto::with_channels(std::uint32_t width, std::uint32_t height,
                                                                        std::vector<std::uint8_t> pixels,
                                                                        bool has_alpha) {
    // A whole photo is a window that starts at column 0 and spans the full width, so both
    // factories share one set of checks.
    return with_window(width, height, 0, width, std::move(pixels), has_alpha);
}

std::expected<DecodedPhoto, RasterizeError> DecodedPhoto::with_window(std::uint32_t width, std::uint32_t height,
                                                                      std::uint32_t window_x,
                                                                      std::uint32_t window_width,
                                                                      std::vector<std::uint8_t> pixels,
                                                                      bool has_alpha) {
    if (width == 0 || height == 0 || window_width == 0) {
        return std::unexpected(RasterizeError::invalid_geometry("decoded image has zero dimensions"));
    }
    // Summed in 64 bits: in 32 bits a start of 4294967295 plus a width of 2 would wrap to 1 and
    // pass.
    if (std::uint64_t(window_x) + window_width > width) {
        return std::unexpected(RasterizeError::invalid_geometry("decoded columns lie outside the image"));
    }
    // Counts the held columns, not the photo's width: 100 columns held of a 400-pixel-wide RGB
    // photo, 10 rows high, need 3000 bytes.
    const std::uint64_t expected = std::uint64_t(window_width) * height * (has_alpha ? 4 : 3);
    if (pixels.size() != expected) {
        return std::unexpected(RasterizeError::invalid_geometry(
            fmt::format("decoded image buffer is {} bytes, expected {}", pixels.size(), expected)));
    }
    return DecodedPhoto(width, height, window_x, window_width, std::move(pixels), has_alpha);
}

// The result is in whole-photo pixels even when just some columns are held; the shift to the
// window happens in `resize_region`.
PixelRect DecodedPhoto::source_rect(double x, double y, double width, double height) const {
    const auto pixels = [](double fraction, std::uint32_t side) -> std::uint64_t {
        // `clamp` passes NaN through, and converting NaN to an integer is undefined, so NaN
        // becomes 0 first.
        const double f = std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0);
        // The addend is the largest double below one half. Adding 0.5 itself would lift
        // 0.49999999999999994 to 1, while this leaves it at 0; an exact 2.5 still becomes 3.
        const double v = std::trunc(f * side + 0.49999999999999994);
        return std::uint64_t(std::min(v, double(std::numeric_limits<std::uint32_t>::max())));
    };
    PixelRect r;
    // Keeps the start on a real pixel: a fraction of 1.0 on a side of 100 scales to 100 and is
    // pulled back to 99.
    r.x = std::uint32_t(std::min<std::uint64_t>(pixels(x, width_), std::max(width_, 1u) - 1));
    r.y = std::uint32_t(std::min<std::uint64_t>(pixels(y, height_), std::max(height_, 1u) - 1));
    // Depends on `r.x` being settled. With a width of 100, x 0.5 and width 0.8 give a start of 50
    // and a size of 80, cut to the 50 that remain. The start is at most the last pixel, so at
    // least one always remains.
    r.width = std::uint32_t(std::min<std::uint64_t>(std::max<std::uint64_t>(pixels(width, width_), 1), width_ - r.x));
    r.height =
        std::uint32_t(std::min<std::uint64_t>(std::max<std::uint64_t>(pixels(height, height_), 1), height_ - r.y));
    return r;
}

std::expected<std::vector<std::uint8_t>, RasterizeError> resize_region(const DecodedPhoto& photo, const CropBox& box,
                                                                       std::uint32_t out_width,
                                                                       std::uint32_t out_height) {
    out_width = std::max<std::uint32_t>(out_width, 1);
    out_height = std::max<std::uint32_t>(out_height, 1);
    const std::uint32_t w = photo.width(), h = photo.height(), channels = photo.channels();
    const std::uint32_t held_x = photo.window_x(), held_w = photo.window_width();
    // The rows hold just the window's columns, so the requirement is based on `held_w` while the
    // box checks below use the whole width.
    if (photo.pixels().size() < std::uint64_t(held_w) * h * channels) {
        return std::unexpected(RasterizeError::invalid_geometry("Size of buffer is smaller than required"));
    }
    constexpr std::string_view kCrop = "Source cropping option is invalid: ";
    // Written as a negated comparison so that NaN is refused too; `box.width < 0` would let it
    // through. The position check below does the same.
    if (!(box.width >= 0) || !(box.height >= 0)) {
        return std::unexpected(RasterizeError::invalid_geometry(
            fmt::format("{}Width or height of the crop box is less than zero", kCrop)));
    }
    if (!(box.left >= 0) || !(box.top >= 0) || box.left > w || box.top > h) {
        return std::unexpected(RasterizeError::invalid_geometry(
            fmt::format("{}Position of the crop box is out of the image boundaries", kCrop)));
    }
    // Runs after the NaN and sign checks, so the sums can be compared plainly; an infinite size
    // fails here.
    if (box.left + box.width > w || box.top + box.height > h) {
        return std::unexpected(RasterizeError::invalid_geometry(
            fmt::format("{}Size of the crop box is out of the image boundaries", kCrop)));
    }
    // Separate from the check above because a box can lie inside the photo yet outside what was
    // decoded. With columns 100 to 299 held, a box at 120 that is 50 wide passes and reaches the
    // resampler with left 20. The sum is made in double, so it cannot wrap.
    if (box.left < held_x || box.left + box.width > double(held_x) + held_w) {
        return std::unexpected(
            RasterizeError::invalid_geometry(fmt::format("{}the crop box lies outside the decoded columns", kCrop)));
    }
    // RGB is resampled as it is and comes out opaque; the resampler reads only the pixels
    // its filter reaches.
    return image_io::resize_to_rgba({photo.pixels().data(), held_w, h, std::size_t(held_w) * channels, channels},
                                    {box.left - held_x, box.top, box.width, box.height}, out_width, out_height);
}

bool uses_platform_decoder(const std::filesystem::path& path) {
    const std::string name = path.filename().native();
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        return false;
    }
    // Just the text after the last dot counts: `a.heic.jpg` gives jpg and goes to the codecs, and
    // a name ending in a dot gives an empty extension. The file's contents play no part.
    const std::string ext = text::to_ascii_lower(std::string_view(name).substr(dot + 1));
    return ext == "heic" || ext == "heif" || ext == "avif";
}

namespace {

// How the need lets a JPEG be decoded: the reduction (0 for none), from the stored size in its
// header, and the columns (both 0 for all; only for an upright photo, whose upright columns
// are its stored ones).
image_io::DecodeOptions reduced_options(std::span<const std::uint8_t> file, std::uint8_t orientation,
                                        const DecodeNeed& need) {
    // Set before the early returns, so full-size decodes and other formats carry these two flags
    // as well.
    image_io::DecodeOptions options{.opaque_rgb = true, .accurate_reduced = true};
    if (need.full() || image_io::detect_format(file) != image_io::ImageFormat::Jpeg) return options;
    const auto header = image_io::read_header(file);
    // An unreadable header is not reported here; the decode that follows runs with the plain
    // options and gives its own result.
    if (!header) return options;
    // The header has the stored sides while the need speaks of the upright photo, so a
    // quarter-turned photo has them exchanged before comparing.
    const bool turned = image_io::swaps_sides(orientation);
    const double upright_w = turned ? header->height : header->width;
    const double upright_h = turned ? header->width : header->height;
    // The larger ratio wins so that neither side falls short: 1500 x 1200 needed from 6000 x 4000
    // gives 0.25 and 0.3, so 0.3, which the step of n/8 meets at 3/8.
    const double scale = std::max(need.width_px / upright_w, need.height_px / upright_h);
    // A zero side in the header makes the ratio infinite; that, like a need at or above full size,
    // leaves the photo unreduced.
    if (std::isfinite(scale) && scale < 1) options.min_scale = scale;
    // Room for the rounding of the crops and the resampler's reach (three pixels of the size
    // shown when reducing, three photo pixels when enlarging): eight pixels each way.
    const double room = 8 / std::min(need.width_px, upright_w);
    // `room` is a fraction of the width: 1000 pixels needed of a 4000-pixel photo give 0.008, or
    // 32 photo pixels. Columns 0.25 to 0.5 then widen to 0.242 to 0.508, held within the photo.
    const double left = std::max(0.0, need.left - room), right = std::min(1.0, need.right + room);
    // A range that still covers the whole width, or that is empty or reversed, leaves both columns
    // at their defaults, so everything is decoded.
    if ((left > 0 || right < 1) && left < right && image_io::valid_orientation(orientation) == 1) {
        options.columns_left = left;
        options.columns_right = right;
    }
    return options;
}

}  // namespace

std::expected<DecodedPhoto, RasterizeError> decode_photo(const std::filesystem::path& path, std::uint8_t orientation,
                                                         const DecodeNeed& need) {
    auto file = read_file(path);
    if (!file) {
        return std::unexpected(file.error());
    }
    // Moved rather than copied, so the overload that takes it owns the compressed bytes and can
    // release them midway.
    return decode_photo(path, std::move(*file), orientation, need);
}

std::expected<DecodedPhoto, RasterizeError> decode_source_photo(const PhotoSource& source, std::string_view photo_id,
                                                                const std::filesystem::path& path,
                                                                std::uint8_t orientation, const DecodeNeed& need) {
    auto opened = source.open_photo(photo_id, path);
    // A failed open is given the form of a failed read, so both leave through the one check below,
    // and the error names `path` rather than what the source opened.
    auto file = opened ? image_io::ImageFile::read(*opened)
                       : std::expected<image_io::ImageFile, std::string>(std::unexpected(std::string(kUnreadable)));
    if (!file) {
        return std::unexpected(decode_error(path, file.error()));
    }
    // A test may hold a render here, once its first photo has been read.
    if (platform::test_points::armed()) platform::test_points::reach("render-photo-read");
    return decode_photo(path, std::move(*file), orientation, need);
}

std::expected<DecodedPhoto, RasterizeError> decode_photo(const std::filesystem::path& path, image_io::ImageFile file,
                                                         std::uint8_t orientation, const DecodeNeed& need) {
    // This branch uses neither `orientation` nor `need`: the photo comes at full size, with all
    // its columns and marked as having alpha.
    if (uses_platform_decoder(path)) {
        return decode_platform(path, file);
    }
    // JPEGs come as RGB straight away: they have no alpha to test or drop.
    auto picture = decode_codec(path, file, reduced_options(file.bytes(), orientation, need));
    if (!picture) {
        return std::unexpected(picture.error());
    }
    // A `full_width` of 0 means the image's own width is the photo's. Otherwise the two differ: a
    // photo 4000 wide with 1000 columns held reports 4000 and carries 1000 in its buffer.
    const std::uint32_t full_width = picture->native.full_width, window_x = picture->native.window_x;
    file = image_io::ImageFile::of_bytes({});  // the compressed bytes are no longer needed
    std::optional<std::span<const std::uint8_t>> profile;
    // The span points into `picture`, which therefore has to outlive the conversion; without a
    // profile the conversion is told so by an empty optional.
    if (picture->profile) {
        profile = std::span<const std::uint8_t>(*picture->profile);
    }
    auto converted = color::convert_to_srgb(std::move(picture->native.image), profile);
    color::DecodedImage image = std::move(converted.image);
    // HEIF pixels come upright from the codecs whatever the file's name says.
    if (picture->format != image_io::ImageFormat::Heif) {
        // Cannot upset `window_x`: `reduced_options` asks for a column window only when the
        // orientation counts as 1, which needs no turn.
        image = image_io::apply_orientation(std::move(image), orientation);
    }
    // Only an upright JPEG comes as some of its columns.
    const std::uint32_t width = full_width != 0 ? full_width : image.width;
    // Returns before the alpha steps, which assume four channels.
    if (image.layout == color::PixelLayout::Rgb8) {
        return DecodedPhoto::with_window(width, image.height, window_x, image.width, std::move(image.bytes), false);
    }
    // Tested before the reduction to 8 bits, so a 16-bit alpha of 0xFFFE already counts as
    // translucent and keeps the channel.
    const bool has_alpha = any_translucent(image);
    image = image_io::to_rgba8(std::move(image));
    if (!has_alpha) {
        drop_alpha(image.bytes);
    }
    return DecodedPhoto::with_window(width, image.height, window_x, image.width, std::move(image.bytes), has_alpha);
}

std::expected<StoredPhotoForCopy, RasterizeError> decode_stored_photo_for_copy(const std::filesystem::path& path,
                                                                               std::uint16_t orientation) {
    auto file = read_file(path);
    if (!file) {
        return std::unexpected(file.error());
    }
    return decode_stored_photo_for_copy(path, *file, orientation);
}

std::expected<StoredPhotoForCopy, RasterizeError> decode_stored_photo_for_copy(const std::filesystem::path& path,
                                                                               const image_io::ImageFile& file,
                                                                               std::uint16_t orientation) {
    if (uses_platform_decoder(path)) {
        auto decoded = image_io::decode_image_with_profile(file);
        if (!decoded) {
            return std::unexpected(decode_error(path, decoded.error()));
        }
        const std::uint64_t need = std::uint64_t(decoded->width) * decoded->height * 4;
        if (decoded->pixels.size() < need) {
            return std::unexpected(decode_error(path, kInconsistentBuffer));
        }
        decoded->pixels.resize(need);
        // A caller's value of 2 or more overrides the file; 0 and 1 both fall back to the
        // orientation the decoder reports, since this path does not turn the pixels itself.
        const std::uint16_t turn = orientation >= 2 ? orientation : decoded->orientation;
        color::DecodedImage image{decoded->width, decoded->height, color::PixelLayout::Rgba8,
                                  std::move(decoded->pixels)};
        return StoredPhotoForCopy{std::move(image), std::move(decoded->icc_profile), turn};
    }
    auto picture = decode_codec(path, file);
    if (!picture) {
        return std::unexpected(picture.error());
    }
    std::uint16_t turn = orientation;
    // A caller's value of 2 or more skips this block, for HEIF as well. Otherwise HEIF stays at 1,
    // its pixels being upright already, and other formats ask the file: a caller's 1 with 6 in the
    // metadata gives 6, while a caller's 3 stays 3.
    if (orientation < 2) {
        turn = 1;
        if (picture->format != image_io::ImageFormat::Heif) {
            const auto facts = image_io::metadata::read_facts(file.bytes());
            // A metadata orientation settles the matter once present; the container's own is
            // consulted when the metadata cannot be read or has none.
            if (facts && facts->orientation) {
                turn = image_io::valid_orientation(*facts->orientation);
            } else if (picture->native.container_orientation) {
                turn = image_io::valid_orientation(*picture->native.container_orientation);
            }
        }
    }
    return StoredPhotoForCopy{std::move(picture->native.image), std::move(picture->profile), turn};
}

std::expected<PhotoForCopy, RasterizeError> decode_photo_for_copy(const std::filesystem::path& path,
                                                                  std::uint16_t orientation) {
    auto stored = decode_stored_photo_for_copy(path, orientation);
    if (!stored) return std::unexpected(stored.error());
    // Applies the turn that `decode_stored_photo_for_copy` left open. The profile goes along
    // unchanged, because moving pixels does not alter their colours.
    return PhotoForCopy{image_io::apply_orientation(std::move(stored->image), stored->turn),
                        std::move(stored->icc_profile)};
}

}  // namespace folio_harbor::rasterizer
