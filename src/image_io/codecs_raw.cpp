// The codec module's RAW side: LibRaw opens the file (the pixel limits checked on the sizes it
// reads from the header, its own memory cap as the second fence), finds the embedded
// preview and develops.

#include <memory>

#include <libraw/libraw.h>

#include "image_io/codec_module.hpp"
#include "image_io/pixel_limits.hpp"

namespace folio_harbor::image_io::codec_parts {
namespace {

// LibRaw's flip: 0 none, 3 half a turn, 5 a quarter turn anticlockwise, 6 clockwise.
std::uint16_t orientation_of_flip(int flip) {
    // The result is an EXIF orientation, which shares only some numbers with LibRaw's flip: the
    // anticlockwise quarter turn is 5 there and 8 here. A flip not listed counts as upright.
    switch (flip) {
        case 3: return 3;
        case 5: return 8;
        case 6: return 6;
        default: return 1;
    }
}

// LibRaw keeps reading the caller's buffer during the later unpack calls, so the bytes behind
// `file` must outlive the returned processor. Null covers an empty file, one LibRaw does not open
// and a size over the limits.
std::unique_ptr<LibRaw> open(std::span<const std::uint8_t> file) {
    if (file.empty()) return nullptr;
    auto processor = std::make_unique<LibRaw>(LIBRAW_OPTIONS_NONE);
    processor->imgdata.params.max_raw_memory_mb = 2048;
    if (processor->open_buffer(const_cast<std::uint8_t*>(file.data()), file.size()) != LIBRAW_SUCCESS) return nullptr;
    const auto& sizes = processor->imgdata.sizes;
    // The sensor frame and the visible picture inside it are separate header fields, so each has
    // to pass.
    if (!pixel_size_allowed(sizes.raw_width, sizes.raw_height) || !pixel_size_allowed(sizes.width, sizes.height))
        return nullptr;
    return processor;
}

// Expects 8-bit samples in rows without padding; both callers test `bits == 8` and nonzero sides
// first.
RgbaImage rgba_of(const libraw_processed_image_t& bitmap) {
    RgbaImage image{bitmap.width, bitmap.height,
                    std::vector<std::uint8_t>(std::size_t(bitmap.width) * bitmap.height * 4)};
    const std::size_t pixels = std::size_t(bitmap.width) * bitmap.height;
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint8_t* in = bitmap.data + i * bitmap.colors;
        std::uint8_t* out = image.pixels.data() + i * 4;
        out[0] = in[0];
        // With fewer than three colours the first sample fills all three channels: a grey 90
        // becomes 90, 90, 90, 255.
        out[1] = bitmap.colors >= 3 ? in[1] : in[0];
        out[2] = bitmap.colors >= 3 ? in[2] : in[0];
        out[3] = 255;
    }
    return image;
}

}  // namespace

std::optional<raw::RawSize> raw_size(std::span<const std::uint8_t> file) {
    const auto processor = open(file);
    if (!processor) return std::nullopt;
    const auto& sizes = processor->imgdata.sizes;
    if (sizes.width == 0 || sizes.height == 0) return std::nullopt;
    // Width and height are those before any turn, so a caller needs the orientation to know which
    // side ends up upright.
    return raw::RawSize{sizes.width, sizes.height, orientation_of_flip(sizes.flip)};
}

std::optional<RawThumbnail> raw_thumbnail(std::span<const std::uint8_t> file) {
    const auto processor = open(file);
    if (!processor || processor->unpack_thumb() != LIBRAW_SUCCESS) return std::nullopt;
    const auto& thumbnail = processor->imgdata.thumbnail;
    // A side given as 0 is counted as 1, so a preview whose header lacks its size is not judged by
    // a zero.
    if (!pixel_size_allowed(std::max<std::uint32_t>(thumbnail.twidth, 1),
                            std::max<std::uint32_t>(thumbnail.theight, 1)))
        return std::nullopt;
    int error = 0;
    libraw_processed_image_t* made = processor->dcraw_make_mem_thumb(&error);
    if (made == nullptr) return std::nullopt;
    std::optional<RawThumbnail> found;
    // A JPEG preview is passed on as its coded bytes and a bitmap as RGBA; any other kind leaves
    // `found` empty.
    if (made->type == LIBRAW_IMAGE_JPEG) {
        found.emplace();
        found->jpeg.assign(made->data, made->data + made->data_size);
    } else if (made->type == LIBRAW_IMAGE_BITMAP && made->bits == 8 && made->width > 0 && made->height > 0) {
        found.emplace();
        found->bitmap = rgba_of(*made);
    }
    // Set for both kinds, as the preview's pixels are not turned here.
    if (found) found->orientation = orientation_of_flip(processor->imgdata.sizes.flip);
    // `made` belongs to this function and is released only now, after its data has been copied
    // out.
    LibRaw::dcraw_clear_mem(made);
    return found;
}

std::optional<RgbaImage> raw_develop(std::span<const std::uint8_t> file, std::uint32_t min_long_edge) {
    const auto processor = open(file);
    if (!processor) return std::nullopt;
    auto& params = processor->imgdata.params;
    const auto& sizes = processor->imgdata.sizes;
    params.use_camera_wb = 1;
    params.output_color = 1;  // sRGB
    params.output_bps = 8;
    params.gamm[0] = 1 / 2.4;  // the sRGB curve
    params.gamm[1] = 12.92;
    // Half size is used only if it still reaches the wanted edge: for a 6000-pixel long side, 2500
    // gives 5000 <= 6000 and so half, 3500 gives 7000 and so full. Zero asks for full size. The
    // 64-bit product cannot wrap.
    params.half_size = min_long_edge > 0 && std::uint64_t(min_long_edge) * 2 <= std::max(sizes.width, sizes.height);
    if (processor->unpack() != LIBRAW_SUCCESS || processor->dcraw_process() != LIBRAW_SUCCESS) return std::nullopt;
    int error = 0;
    // The memory image is already turned by the camera's flip.
    libraw_processed_image_t* made = processor->dcraw_make_mem_image(&error);
    if (made == nullptr) return std::nullopt;
    std::optional<RgbaImage> image;
    if (made->type == LIBRAW_IMAGE_BITMAP && made->bits == 8 && made->width > 0 && made->height > 0)
        image = rgba_of(*made);
    LibRaw::dcraw_clear_mem(made);
    return image;
}

}  // namespace folio_harbor::image_io::codec_parts
