/*
 * Turns the bytes of a photo into its stored size or into sRGB pixels plus the orientation still
 * to be applied. Both functions detect the format first and split into two paths: camera RAW goes
 * to the raw functions, everything else to the native header reader and decoder. On the native
 * path the orientation comes from the metadata, apart from the pixels. Failures come back as an
 * empty optional, without a reason.
 */
#include "image_io/picture.hpp"

#include "color/convert_to_srgb.hpp"
#include "color/output.hpp"
#include "color/untagged.hpp"
#include "image_io/decode.hpp"
#include "image_io/metadata.hpp"
#include "image_io/raw.hpp"

namespace folio_harbor::image_io {

namespace {

// RAW files that are TIFF inside (DNG, CR2, NEF, ARW...) are LibRaw's: their first IFD is
// only a preview.
bool is_camera_raw(std::span<const std::uint8_t> file, ImageFormat format) {
    // An unrecognised format is handed to the RAW reader as a last try; it returns nothing if that
    // cannot read the file either.
    if (format == ImageFormat::Unknown) return true;
    return format == ImageFormat::Tiff && raw::read_size(file).has_value();
}

}  // namespace

std::optional<PictureSize> picture_size(std::span<const std::uint8_t> file) {
    const ImageFormat format = detect_format(file);
    if (is_camera_raw(file, format)) {
        if (const auto size = raw::read_size(file))
            return PictureSize{size->width, size->height, size->orientation, true};
        return std::nullopt;
    }
    if (const auto header = read_header(file)) {
        std::uint16_t orientation = 1;
        // HEIF pixels come upright from the decoder, so a tag applied on top would turn them
        // twice.
        if (header->format != ImageFormat::Heif) {
            const auto facts = metadata::read_facts(file);
            if (facts && facts->orientation) orientation = valid_orientation(*facts->orientation);
        }
        return PictureSize{header->width, header->height, orientation, false};
    }
    return std::nullopt;
}

std::optional<SrgbPicture> load_srgb_picture(std::span<const std::uint8_t> file, std::uint32_t min_long_edge,
                                             RawPath raw_path) {
    const ImageFormat format = detect_format(file);
    if (is_camera_raw(file, format)) {
        if (raw_path == RawPath::PreferPreview) {
            if (auto preview = raw::embedded_preview(file)) {
                const auto long_edge = std::max(preview->image.width, preview->image.height);
                // A min_long_edge of 0 asks for full size, which a preview never satisfies. With
                // 2048, a 1620x1080 preview is too small and the file is developed.
                if (min_long_edge > 0 && long_edge >= min_long_edge)
                    return SrgbPicture{std::move(preview->image), preview->orientation, true};
            }
        }
        auto developed = raw::develop(file, min_long_edge);
        if (!developed) return std::nullopt;
        return SrgbPicture{std::move(*developed), 1, true};
    }
    auto decoded = decode_native(file, DecodeOptions{min_long_edge});
    if (!decoded) return std::nullopt;
    std::optional<std::span<const std::uint8_t>> profile;
    if (decoded->icc) {
        // The span only borrows decoded->icc, so `decoded` must outlive the conversion; only its
        // image is moved out.
        profile = std::span<const std::uint8_t>(*decoded->icc);
    } else if (color::untagged::is_untagged_adobe_rgb_jpeg(
                   file.first(std::min(file.size(), color::untagged::kReadLimit)))) {
        profile = color::output::builtin_icc::adobe();
    }
    auto converted = color::convert_to_srgb(std::move(decoded->image), profile);
    auto rgba = to_rgba8(std::move(converted.image));
    std::uint16_t orientation = 1;
    if (format != ImageFormat::Heif) {
        const auto facts = metadata::read_facts(file);
        // The metadata's orientation wins; the container's own is used only when the metadata has
        // none.
        if (facts && facts->orientation) {
            orientation = valid_orientation(*facts->orientation);
        } else if (decoded->container_orientation) {
            orientation = valid_orientation(*decoded->container_orientation);
        }
    }
    return SrgbPicture{RgbaImage{rgba.width, rgba.height, std::move(rgba.bytes)}, orientation, false};
}

}  // namespace folio_harbor::image_io
