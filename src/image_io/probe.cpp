/*
 * Reads photo files into pixels, header facts or downscaled upright JPEGs, and reports failures as
 * message texts. The overloads that take a path read the file and pass it to the ones that work on
 * bytes already in memory. Thumbnails and proxies share write_thumbnail, which runs decode,
 * shrink, turn, encode and atomic write in that order; the two callers differ in how they word
 * header errors and in whether they want the profile and colour model back. Orientation is worked
 * out in orientation_of, so decoding and writing follow the same order of sources.
 */
#include "image_io/probe.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "color/convert_to_srgb.hpp"
#include "color/output.hpp"
#include "color/untagged.hpp"
#include "image_io/decode.hpp"
#include "image_io/image_file.hpp"
#include "image_io/jpeg_encode.hpp"
#include "image_io/metadata.hpp"
#include "image_io/rgba_image.hpp"
#include "platform/fs/atomic_write.hpp"

namespace folio_harbor::image_io {
namespace {

// These texts are the error values callers receive, and generate_proxy_jpeg also compares one of
// them by content, so a change of wording can change behaviour.
constexpr const char* kUnreadable = "CGImageSourceCreateWithURL returned null (unreadable file)";
constexpr const char* kNoFrames = "Image container has 0 image frames";
constexpr const char* kNoProperties = "Failed to read image header properties";
constexpr const char* kCorrupt = "CGImageSourceCreateImageAtIndex failed (corrupted pixel stream)";
constexpr const char* kTooLarge = "Decoded image is too large";
constexpr const char* kThumbnailCorrupt = "CGImageSourceCreateThumbnailAtIndex failed (corrupted pixel stream)";
constexpr const char* kThumbnailZero = "Decoded thumbnail has zero dimensions";
constexpr const char* kFinalizeFailed = "CGImageDestinationFinalize failed";
constexpr const char* kProxyUnreadable = "CGImageSourceCreateWithURL failed";

// Words a full decode's failure. A bad header and a corrupt stream share the last text; the switch
// has no default, so compilers can warn when a new failure is not handled.
std::string decode_error(DecodeFailure failure) {
    switch (failure) {
        case DecodeFailure::Unreadable: return kUnreadable;
        case DecodeFailure::NoFrames: return kNoFrames;
        case DecodeFailure::TooLarge: return kTooLarge;
        case DecodeFailure::CodecUnavailable: return codec_unavailable_reason();
        case DecodeFailure::BadHeader:
        case DecodeFailure::Corrupt: break;
    }
    return kCorrupt;
}

// The fallback name for a picture's colours, used when no profile supplies a better one. The
// return after the switch covers values outside the enumerators.
const char* model_name(ColorModel model) {
    switch (model) {
        case ColorModel::Rgb: return "RGB";
        case ColorModel::Gray: return "Gray";
        case ColorModel::Cmyk: return "CMYK";
    }
    return "RGB";
}

// The stored orientation: Exif (or XMP), else the container's own tag; HEIF pixels come
// upright from the decoder, so theirs is 1.
std::uint16_t orientation_of(ImageFormat format, const std::optional<metadata::Facts>& facts,
                             std::optional<std::uint16_t> container = std::nullopt) {
    // This test comes first because a HEIF file may still carry an Exif orientation, and obeying
    // it would turn upright pixels again.
    if (format == ImageFormat::Heif) return 1;
    if (facts && facts->orientation) return valid_orientation(*facts->orientation);
    if (container) return valid_orientation(*container);
    return 1;
}

// The shared writer of thumbnails and proxies: decoded at the smallest DCT scale that
// still reaches the size, resampled, turned upright, labelled with its profile (or the
// built-in Adobe RGB one for an untagged Adobe RGB file, without converting the pixels),
// encoded and written atomically.
ImageResult<void> write_thumbnail(const ImageFile& file, const std::filesystem::path& output,
                                  std::int32_t max_pixel_size, std::uint16_t orientation, bool untagged_adobe_rgb,
                                  std::optional<std::vector<std::uint8_t>>* icc_out, ColorModel* model_out) {
    // A zero or negative limit becomes 0. Cast directly, -1 would turn into 4294967295.
    const std::uint32_t max_edge = max_pixel_size > 0 ? std::uint32_t(max_pixel_size) : 0;
    auto decoded = decode_native(file.bytes(), DecodeOptions{.min_long_edge = max_edge, .opaque_rgb = true});
    if (!decoded) {
        if (decoded.error() == DecodeFailure::TooLarge) return std::unexpected(std::string(kTooLarge));
        if (decoded.error() == DecodeFailure::CodecUnavailable) return std::unexpected(codec_unavailable_reason());
        return std::unexpected(std::string(kThumbnailCorrupt));
    }
    // Copied, not moved, because the profile is needed again for the encoder below. Both outputs
    // are filled as soon as decoding succeeds, even if a later step fails.
    if (icc_out != nullptr) *icc_out = decoded->icc;
    if (model_out != nullptr) *model_out = decoded->model;
    // Only the image is moved out; decoded->icc and decoded->model are still read further down.
    auto image = to_rgba8(std::move(decoded->image));
    if (image.width == 0 || image.height == 0) return std::unexpected(std::string(kThumbnailZero));
    // The buffer can hold three or four bytes a pixel, and the row stride follows from it: an RGB
    // row 6000 pixels wide is 18000 bytes.
    const std::uint32_t channels = image.layout == color::PixelLayout::Rgb8 ? 3 : 4;
    const FitSize size = fit_long_edge(image.width, image.height, max_edge);
    // The decoder stops at a scale that still reaches the limit, so the picture may be larger than
    // asked. When the sizes already agree the resample is skipped and the buffer keeps its layout,
    // which is why the encoder call below handles both.
    if (size.width != image.width || size.height != image.height) {
        // The resampler reads RGB or RGBA and writes RGBA.
        const PixelView source{image.bytes.data(), image.width, image.height, std::size_t(image.width) * channels,
                               channels};
        image = color::DecodedImage{
            size.width, size.height, color::PixelLayout::Rgba8,
            resize_to_rgba(source, {0, 0, double(image.width), double(image.height)}, size.width, size.height)};
    }
    // Turning after the shrink moves fewer pixels, and the limit still holds because a turn swaps
    // the sides without changing the long edge.
    image = apply_orientation(std::move(image), orientation);

    JpegOptions options;
    options.quality = kThumbnailQuality;
    // A full-size proxy (a HEIC converted whole) is encoded in bands on the pool.
    options.parallel = true;
    if (untagged_adobe_rgb) {
        // The pixels are still Adobe RGB values here, so without this label a viewer would take
        // them for sRGB and show them too dull.
        options.icc = color::output::builtin_icc::adobe();
    } else if (decoded->icc && decoded->model == ColorModel::Rgb) {
        // A CMYK or gray profile describes other channels than the RGB being encoded, so it is
        // left out. The span borrows decoded->icc, which lives until the encoder has returned.
        options.icc = std::span<const std::uint8_t>(*decoded->icc);
    }
    // The layout is read again because a resample may have changed it from RGB to RGBA; `channels`
    // describes the buffer before that.
    const auto jpeg =
        image.layout == color::PixelLayout::Rgb8
            ? encode_jpeg_rgb(image.bytes, image.width, image.height, options)
            : encode_jpeg_rgba(RgbaView{image.bytes.data(), image.width, image.height, std::size_t(image.width) * 4},
                               options);
    if (!jpeg) return std::unexpected(std::string(kFinalizeFailed));

    // The writer is created only once the whole JPEG is in memory, so a failed decode or encode
    // does not touch the output path.
    auto writer = platform::fs::AtomicFileWriter::create(output);
    if (!writer) return std::unexpected(std::string(kFinalizeFailed));
    if (!writer->write(std::span<const std::byte>(reinterpret_cast<const std::byte*>(jpeg->data()), jpeg->size())))
        return std::unexpected(std::string(kFinalizeFailed));
    // Nothing appears under the output name before the commit. Its failure alone passes on the
    // system's message, since the cause lies in the file system and not in the picture.
    if (const auto committed = writer->commit(); !committed)
        return std::unexpected(fmt::format("Failed to rename temp thumbnail: {}", committed.error().message()));
    return {};
}

}  // namespace

const json::Fields<ProbedImageMetadata>& json_record(json::Tag<ProbedImageMetadata>) {
    using R = ProbedImageMetadata;
    // Built at the first call and shared afterwards, so the returned reference stays valid. The
    // order of the entries is the order of the keys.
    static const json::Fields<R> fields{
        "ProbedImageMetadata",
        json::field("orientedWidthPx", &R::oriented_width_px),
        json::field("orientedHeightPx", &R::oriented_height_px),
        json::field("exifOrientation", &R::exif_orientation),
        json::optional_field("capturedAtIso", &R::captured_at_iso),
        json::optional_field("capturedAtSubsec", &R::captured_at_subsec),
        json::optional_field("capturedAtOffset", &R::captured_at_offset),
        json::optional_field("cameraMake", &R::camera_make),
        json::optional_field("cameraModel", &R::camera_model),
        json::optional_field("colorSpace", &R::color_space),
    };
    return fields;
}

ImageResult<DecodedRgba> decode_image_rgba(const std::filesystem::path& path) {
    auto file = ImageFile::read(path);
    if (!file) return std::unexpected(file.error());
    return decode_image_rgba(*file);
}

ImageResult<DecodedRgba> decode_image_rgba(const ImageFile& file) {
    auto decoded = decode_native(file.bytes());
    if (!decoded) return std::unexpected(decode_error(decoded.error()));
    // The file's own profile comes first; the Adobe RGB test runs only when there is none. With
    // neither, `profile` stays empty and the conversion is called without one.
    std::optional<std::span<const std::uint8_t>> profile;
    if (decoded->icc) {
        profile = std::span<const std::uint8_t>(*decoded->icc);
    } else if (color::untagged::is_untagged_adobe_rgb_jpeg(file.head())) {
        profile = color::output::builtin_icc::adobe();
    }
    auto converted = color::convert_to_srgb(std::move(decoded->image), profile);
    auto image = to_rgba8(std::move(converted.image));
    if (image.width == 0 || image.height == 0) return std::unexpected(std::string("Decoded image has zero dimensions"));
    return DecodedRgba{std::move(image.bytes), image.width, image.height};
}

ImageResult<DecodedWithProfile> decode_image_with_profile(const std::filesystem::path& path) {
    auto file = ImageFile::read(path);
    if (!file) return std::unexpected(file.error());
    return decode_image_with_profile(*file);
}

// Unlike decode_image_rgba this does no colour conversion: the pixels keep their values, and the
// profile goes with them so the caller can interpret them.
ImageResult<DecodedWithProfile> decode_image_with_profile(const ImageFile& file) {
    auto decoded = decode_native(file.bytes());
    if (!decoded) return std::unexpected(decode_error(decoded.error()));
    const auto facts = metadata::read_facts(file.bytes());
    // The container's orientation counts only when the metadata gives none. The pixels are not
    // turned here.
    const std::uint16_t orientation = orientation_of(detect_format(file.head()), facts, decoded->container_orientation);
    auto image = to_rgba8(std::move(decoded->image));
    if (image.width == 0 || image.height == 0) return std::unexpected(std::string("Decoded image has zero dimensions"));
    std::optional<std::vector<std::uint8_t>> icc;
    // An empty profile is reported as none, so a caller that finds one can rely on it having
    // bytes.
    if (decoded->icc && !decoded->icc->empty()) icc = std::move(decoded->icc);
    return DecodedWithProfile{std::move(image.bytes), std::move(icc), image.width, image.height, orientation};
}

// Gathers facts from two independent sources, the metadata and the image header, and fails only
// when neither gives anything. Pixels are not decoded, and only the first kHeaderReadLimit bytes
// are requested for the header.
ImageResult<HeaderProperties> read_metadata_properties(const std::filesystem::path& path) {
    if (const auto error = ImageFile::check_path(path)) return std::unexpected(*error);
    const auto facts = metadata::read_facts(path);
    auto head = ImageFile::read(path, kHeaderReadLimit);
    // A failed read of the head is forgiven while the metadata gave something; the size may then
    // still come from there.
    if (!head && !facts) return std::unexpected(head.error());
    std::optional<HeaderInfo> header;
    if (head) {
        if (auto read = read_header(head->bytes())) header = *read;
    }
    if (!header && !facts) return std::unexpected(std::string(kNoProperties));
    HeaderProperties properties;
    if (facts) {
        properties.tiff_date_time = facts->tiff_date_time;
        properties.date_time_original = facts->date_time_original;
        properties.subsec_time_original = facts->subsec_time_original;
        properties.offset_time_original = facts->offset_time_original;
    }
    if (header) {
        // The header's size is preferred because it describes the stored pixels; the metadata's
        // numbers can be stale after an edit.
        properties.pixel_size = std::pair{std::int32_t(header->width), std::int32_t(header->height)};
    } else if (facts && facts->pixel_width && facts->pixel_height && *facts->pixel_width > 0 &&
               *facts->pixel_height > 0 && *facts->pixel_width <= INT32_MAX && *facts->pixel_height <= INT32_MAX) {
        properties.pixel_size = std::pair{std::int32_t(*facts->pixel_width), std::int32_t(*facts->pixel_height)};
    }
    return properties;
}

ImageResult<ProbedImageMetadata> probe_and_generate_thumbnail(const std::filesystem::path& source,
                                                              const std::filesystem::path& thumbnail,
                                                              std::int32_t max_pixel_size) {
    auto file = ImageFile::read(source);
    if (!file) return std::unexpected(file.error());
    return probe_and_generate_thumbnail(*file, thumbnail, max_pixel_size);
}

// Fills the record from the header and the metadata, then writes the thumbnail, whose decode also
// supplies the profile and colour model for color_space. A failed write discards the record.
ImageResult<ProbedImageMetadata> probe_and_generate_thumbnail(const ImageFile& file_bytes,
                                                              const std::filesystem::path& thumbnail,
                                                              std::int32_t max_pixel_size) {
    const ImageFile* file = &file_bytes;
    const auto header = read_header(file->bytes());
    if (!header) {
        // Header failures get their own wording here: a bad or corrupt header is reported as a 0x0
        // size, where decode_error would call the pixel stream corrupted.
        switch (header.error()) {
            case DecodeFailure::Unreadable: return std::unexpected(std::string(kUnreadable));
            case DecodeFailure::NoFrames: return std::unexpected(std::string(kNoFrames));
            case DecodeFailure::TooLarge: return std::unexpected(std::string(kTooLarge));
            case DecodeFailure::CodecUnavailable: return std::unexpected(codec_unavailable_reason());
            case DecodeFailure::BadHeader:
            case DecodeFailure::Corrupt: return std::unexpected(std::string("Invalid image dimensions: 0x0"));
        }
    }
    const auto facts = metadata::read_facts(file->bytes());
    const std::uint16_t orientation = orientation_of(header->format, facts);
    ProbedImageMetadata probed;
    probed.exif_orientation = orientation;
    // Orientations that turn by a quarter swap the sides: a stored 6000x4000 with orientation 6 is
    // reported as 4000x6000, while with orientation 3 it stays 6000x4000.
    probed.oriented_width_px = swaps_sides(orientation) ? header->height : header->width;
    probed.oriented_height_px = swaps_sides(orientation) ? header->width : header->height;
    if (facts) {
        probed.captured_at_iso = facts->date_time_original;
        probed.captured_at_subsec = facts->subsec_time_original;
        probed.captured_at_offset = facts->offset_time_original;
        probed.camera_make = facts->make;
        probed.camera_model = facts->model;
    }
    const bool untagged = color::untagged::is_untagged_adobe_rgb_jpeg(file->head());
    std::optional<std::vector<std::uint8_t>> icc;
    // Starts as the header's model; write_thumbnail replaces it with the decoder's.
    ColorModel model = header->model;
    // This must run before color_space is chosen, because `icc` is empty until the decode inside
    // has filled it.
    if (auto written = write_thumbnail(*file, thumbnail, max_pixel_size, orientation, untagged, &icc, &model); !written)
        return std::unexpected(written.error());
    // The name is picked in order: the fixed one for untagged Adobe RGB, the profile's
    // description, then the plain model name. A profile without a readable description therefore
    // ends as "RGB", "Gray" or "CMYK".
    if (untagged) {
        probed.color_space = kAdobeRgbName;
    } else if (auto name = icc ? color::output::icc_description(*icc) : std::nullopt) {
        probed.color_space = std::move(name);
    } else {
        probed.color_space = model_name(model);
    }
    return probed;
}

ImageResult<void> generate_proxy_jpeg(const std::filesystem::path& source, const std::filesystem::path& output,
                                      std::int32_t max_pixel_size) {
    auto file = ImageFile::read(source);
    if (!file) {
        // An unreadable source gets the proxy's own wording; other read errors pass through
        // unchanged.
        if (file.error() == kUnreadable) return std::unexpected(std::string(kProxyUnreadable));
        return std::unexpected(file.error());
    }
    // The header is checked before the metadata is read and the pixels are decoded, so a file that
    // fails here costs little and leaves the output alone.
    const auto header = read_header(file->bytes());
    if (!header) {
        if (header.error() == DecodeFailure::Unreadable) return std::unexpected(std::string(kProxyUnreadable));
        if (header.error() == DecodeFailure::TooLarge) return std::unexpected(std::string(kTooLarge));
        if (header.error() == DecodeFailure::CodecUnavailable) return std::unexpected(codec_unavailable_reason());
        return std::unexpected(std::string(kThumbnailCorrupt));
    }
    const auto facts = metadata::read_facts(file->bytes());
    const bool untagged = color::untagged::is_untagged_adobe_rgb_jpeg(file->head());
    // The two null pointers say that the profile and colour model are not wanted back; the profile
    // is still embedded in the proxy under the same rules as in a thumbnail.
    return write_thumbnail(*file, output, max_pixel_size, orientation_of(header->format, facts), untagged, nullptr,
                           nullptr);
}

}  // namespace folio_harbor::image_io
