// The codec module's HEIF side: libheif reads the container and decodes the primary picture,
// upright (libheif applies irot/imir), as packed RGB or RGBA.

#include <algorithm>
#include <cstring>

#include <libheif/heif.h>

#include "image_io/codec_module.hpp"
#include "image_io/heif_boxes.hpp"
#include "image_io/pixel_limits.hpp"

namespace folio_harbor::image_io::codec_parts {
namespace {

struct HeifParts {
    heif_context* context = nullptr;
    heif_image_handle* handle = nullptr;
    heif_image* image = nullptr;
    ~HeifParts() {
        if (image != nullptr) heif_image_release(image);
        if (handle != nullptr) heif_image_handle_release(handle);
        if (context != nullptr) heif_context_free(context);
    }
};

// The largest pixel area among the file's top-level pictures, by their stored and shown sizes.
std::uint64_t largest_declared_area(heif_context* context) {
    const int count = heif_context_get_number_of_top_level_images(context);
    std::vector<heif_item_id> ids(std::size_t(std::max(count, 0)));
    const int listed = heif_context_get_list_of_top_level_image_IDs(context, ids.data(), count);
    std::uint64_t largest = 0;
    for (int i = 0; i < listed; ++i) {
        heif_image_handle* handle = nullptr;
        if (heif_context_get_image_handle(context, ids[std::size_t(i)], &handle).code != heif_error_Ok) continue;
        const auto area = [](int w, int h) { return std::uint64_t(std::max(w, 0)) * std::uint64_t(std::max(h, 0)); };
        largest = std::max({largest,
                            area(heif_image_handle_get_ispe_width(handle), heif_image_handle_get_ispe_height(handle)),
                            area(heif_image_handle_get_width(handle), heif_image_handle_get_height(handle))});
        heif_image_handle_release(handle);
    }
    return largest;
}

std::expected<HeaderInfo, DecodeFailure> heif_open(std::span<const std::uint8_t> file, HeifParts& parts) {
    parts.context = heif_context_alloc();
    if (parts.context == nullptr) return std::unexpected(DecodeFailure::Unreadable);
    heif_context_set_maximum_image_size_limit(parts.context, static_cast<int>(kMaxSidePx));
    if (heif_context_read_from_memory_without_copy(parts.context, file.data(), file.size(), nullptr).code !=
        heif_error_Ok)
        return std::unexpected(DecodeFailure::Unreadable);
    if (heif_context_get_number_of_top_level_images(parts.context) < 1) return std::unexpected(DecodeFailure::NoFrames);
    if (heif_context_get_primary_image_handle(parts.context, &parts.handle).code != heif_error_Ok)
        return std::unexpected(DecodeFailure::NoFrames);
    const int stored_width = heif_image_handle_get_ispe_width(parts.handle);
    const int stored_height = heif_image_handle_get_ispe_height(parts.handle);
    const int width = heif_image_handle_get_width(parts.handle);
    const int height = heif_image_handle_get_height(parts.handle);
    if (width <= 0 || height <= 0) return std::unexpected(DecodeFailure::BadHeader);
    if (!pixel_size_allowed(std::uint32_t(std::max(stored_width, 1)), std::uint32_t(std::max(stored_height, 1))) ||
        !pixel_size_allowed(std::uint32_t(width), std::uint32_t(height)))
        return std::unexpected(DecodeFailure::TooLarge);
    // libheif paints grid and overlay pictures onto a canvas of the size their own item data
    // gives: none may be larger than the largest picture the file declares.
    const auto canvases = heif_boxes::derived_canvas_sizes(file);
    if (!canvases) return std::unexpected(DecodeFailure::Unreadable);
    if (!canvases->empty()) {
        const std::uint64_t declared = largest_declared_area(parts.context);
        for (const auto& canvas : *canvases)
            if (!pixel_size_allowed(canvas.width, canvas.height) ||
                std::uint64_t(canvas.width) * canvas.height > declared)
                return std::unexpected(DecodeFailure::TooLarge);
    }
    // A second fence for the pieces libheif allocates by side: none much longer than the
    // picture's own long side (coded pictures are padded to whole 64-pixel blocks).
    const int longest = std::max({stored_width, stored_height, width, height});
    heif_context_set_maximum_image_size_limit(parts.context, longest + 128);
    return HeaderInfo{ImageFormat::Heif, std::uint32_t(width), std::uint32_t(height), ColorModel::Rgb};
}

}  // namespace

std::expected<HeaderInfo, DecodeFailure> heif_header(std::span<const std::uint8_t> file) {
    HeifParts parts;
    return heif_open(file, parts);
}

std::expected<NativeImage, DecodeFailure> heif_decode(std::span<const std::uint8_t> file, bool opaque_rgb) {
    HeifParts parts;
    const auto header = heif_open(file, parts);
    if (!header) return std::unexpected(header.error());
    NativeImage result;
    if (heif_image_handle_get_color_profile_type(parts.handle) == heif_color_profile_type_prof ||
        heif_image_handle_get_color_profile_type(parts.handle) == heif_color_profile_type_rICC) {
        std::vector<std::uint8_t> icc(heif_image_handle_get_raw_color_profile_size(parts.handle));
        if (!icc.empty() && heif_image_handle_get_raw_color_profile(parts.handle, icc.data()).code == heif_error_Ok)
            result.icc = std::move(icc);
    }
    // Without an alpha plane the picture is converted straight to packed RGB when the caller
    // takes it: no alpha channel to fill, and a quarter fewer bytes to copy.
    const bool rgb = opaque_rgb && !heif_image_handle_has_alpha_channel(parts.handle);
    const heif_chroma chroma = rgb ? heif_chroma_interleaved_RGB : heif_chroma_interleaved_RGBA;
    if (heif_decode_image(parts.handle, &parts.image, heif_colorspace_RGB, chroma, nullptr).code != heif_error_Ok)
        return std::unexpected(DecodeFailure::Corrupt);
    const int width = heif_image_get_width(parts.image, heif_channel_interleaved);
    const int height = heif_image_get_height(parts.image, heif_channel_interleaved);
    const std::size_t row = std::size_t(std::max(width, 0)) * (rgb ? 3 : 4);
    int stride = 0;
    const std::uint8_t* plane = heif_image_get_plane_readonly(parts.image, heif_channel_interleaved, &stride);
    // The picture must come out at the size its header promised.
    if (plane == nullptr || width != int(header->width) || height != int(header->height) || stride < 0 ||
        std::size_t(stride) < row)
        return std::unexpected(DecodeFailure::Corrupt);
    result.image = color::DecodedImage{
        std::uint32_t(width), std::uint32_t(height), rgb ? color::PixelLayout::Rgb8 : color::PixelLayout::Rgba8, {}};
    result.image.bytes.resize(row * std::size_t(height));
    // libheif only hands out its own plane, so one copy is left: as one block when its rows
    // have no padding.
    if (std::size_t(stride) == row) {
        std::memcpy(result.image.bytes.data(), plane, row * std::size_t(height));
    } else {
        for (int y = 0; y < height; ++y)
            std::memcpy(result.image.bytes.data() + std::size_t(y) * row, plane + std::size_t(y) * stride, row);
    }
    result.container_orientation = 1;
    return result;
}

}  // namespace folio_harbor::image_io::codec_parts
