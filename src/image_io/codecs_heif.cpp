// The codec module's HEIF side: libheif reads the container and decodes the primary picture,
// upright (libheif applies irot/imir), as packed RGB or RGBA. An 8-bit picture without alpha
// is taken in its coded YCbCr planes and converted here, rows in parallel, straight into the
// result: libheif's own RGB picture would be a second full-size buffer beside ours. HEVC
// pictures go through a decoder of our own that libheif calls: libde265 with worker threads
// (libheif's own runs it on one), so a picture coded in wavefronts or tiles decodes on several.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>
#include <optional>
#include <thread>

#include <malloc.h>

#include <libde265/de265.h>
#include <libheif/heif.h>
#include <libheif/heif_plugin.h>
#include <tbb/parallel_for.h>

#include "image_io/codec_module.hpp"
#include "image_io/heif_boxes.hpp"
#include "image_io/pixel_limits.hpp"

namespace folio_harbor::image_io::codec_parts {
namespace {

// ---- The HEVC decoder libheif calls -------------------------------------------------------

struct HevcDecoder {
    de265_decoder_context* context = nullptr;
};

heif_error plugin_ok() { return {heif_error_Ok, heif_suberror_Unspecified, "Success"}; }
heif_error plugin_error(const char* message) {
    return {heif_error_Decoder_plugin_error, heif_suberror_Unspecified, message};
}

const char* plugin_name() { return "libde265 with worker threads"; }
void plugin_init() {}
void plugin_deinit() {}
// Above libheif's own libde265 decoder, which it then leaves unused.
int plugin_supports(heif_compression_format format) { return format == heif_compression_HEVC ? 200 : 0; }

heif_error plugin_new_decoder(void** out) {
    auto* decoder = new (std::nothrow) HevcDecoder;
    if (decoder == nullptr) return plugin_error("out of memory");
    decoder->context = de265_new_decoder();
    if (decoder->context == nullptr) {
        delete decoder;
        return plugin_error("the HEVC decoder could not be created");
    }
    const int threads = int(std::clamp(std::thread::hardware_concurrency(), 1U, 8U));
    (void)de265_start_worker_threads(decoder->context, threads);
    *out = decoder;
    return plugin_ok();
}

void plugin_free_decoder(void* decoder) {
    auto* d = static_cast<HevcDecoder*>(decoder);
    de265_free_decoder(d->context);
    delete d;
}

// libheif hands over NAL units each behind its 4-byte big-endian length.
heif_error plugin_push_data(void* decoder, const void* data, std::size_t size) {
    auto* d = static_cast<HevcDecoder*>(decoder);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::size_t at = 0;
    while (at < size) {
        if (size - at < 4) return plugin_error("a NAL unit's length is cut short");
        const std::size_t length = std::size_t(bytes[at]) << 24 | std::size_t(bytes[at + 1]) << 16 |
                                   std::size_t(bytes[at + 2]) << 8 | std::size_t(bytes[at + 3]);
        at += 4;
        if (length > size - at || length > std::size_t(std::numeric_limits<int>::max()))
            return plugin_error("a NAL unit runs past the data");
        if (!de265_isOK(de265_push_NAL(d->context, bytes + at, int(length), 0, nullptr)))
            return plugin_error("the HEVC decoder refused a NAL unit");
        at += length;
    }
    return plugin_ok();
}

// The decoded picture's planes copied into a libheif picture of the same chroma and depth.
heif_error plugin_decode_image(void* decoder, heif_image** out) {
    auto* d = static_cast<HevcDecoder*>(decoder);
    if (!de265_isOK(de265_flush_data(d->context))) return plugin_error("the HEVC data cannot be decoded");
    const de265_image* picture = nullptr;
    for (;;) {
        int more = 0;
        (void)de265_decode(d->context, &more);
        picture = de265_get_next_picture(d->context);
        if (picture != nullptr || more == 0) break;
    }
    if (picture == nullptr) return plugin_error("the HEVC data holds no picture");
    const de265_chroma coded = de265_get_chroma_format(picture);
    const heif_chroma chroma = coded == de265_chroma_420   ? heif_chroma_420
                               : coded == de265_chroma_422 ? heif_chroma_422
                               : coded == de265_chroma_444 ? heif_chroma_444
                                                           : heif_chroma_monochrome;
    const bool mono = chroma == heif_chroma_monochrome;
    heif_image* image = nullptr;
    heif_error error = heif_image_create(de265_get_image_width(picture, 0), de265_get_image_height(picture, 0),
                                         mono ? heif_colorspace_monochrome : heif_colorspace_YCbCr, chroma, &image);
    constexpr heif_channel kChannels[] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
    for (int c = 0; error.code == heif_error_Ok && c < (mono ? 1 : 3); ++c) {
        const int width = de265_get_image_width(picture, c), height = de265_get_image_height(picture, c);
        const int bits = de265_get_bits_per_pixel(picture, c);
        error = heif_image_add_plane(image, kChannels[c], width, height, bits);
        if (error.code != heif_error_Ok) break;
        int from_stride = 0, to_stride = 0;
        const std::uint8_t* from = de265_get_image_plane(picture, c, &from_stride);
        std::uint8_t* to = heif_image_get_plane(image, kChannels[c], &to_stride);
        const std::size_t row = std::size_t(std::max(width, 0)) * (bits > 8 ? 2 : 1);
        if (from == nullptr || to == nullptr || std::size_t(std::max(from_stride, 0)) < row ||
            std::size_t(std::max(to_stride, 0)) < row) {
            error = plugin_error("the decoded HEVC picture has no usable planes");
            break;
        }
        for (int y = 0; y < height; ++y)
            std::memcpy(to + std::size_t(y) * std::size_t(to_stride), from + std::size_t(y) * std::size_t(from_stride),
                        row);
    }
    de265_release_next_picture(d->context);
    if (error.code != heif_error_Ok) {
        if (image != nullptr) heif_image_release(image);
        return error;
    }
    *out = image;
    return plugin_ok();
}

void plugin_strict_decoding(void*, int) {}

const heif_decoder_plugin kHevcDecoder{
    3,
    plugin_name,
    plugin_init,
    plugin_deinit,
    plugin_supports,
    plugin_new_decoder,
    plugin_free_decoder,
    plugin_push_data,
    plugin_decode_image,
    plugin_strict_decoding,
    "corvane-libde265",
};

void register_hevc_decoder() {
    static std::once_flag once;
    std::call_once(once, [] { (void)heif_register_decoder_plugin(&kHevcDecoder); });
}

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
    register_hevc_decoder();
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

// The YCbCr to RGB matrix of a picture: the coefficients of its luma weights, and whether its
// samples use the full 0..255 range. None for matrices converted by libheif alone.
struct YcbcrMatrix {
    double kr = 0.299, kb = 0.114;
    bool full_range = true;
};

std::optional<YcbcrMatrix> matrix_of(heif_image* image, const heif_image_handle* handle) {
    heif_color_profile_nclx* nclx = nullptr;
    if (heif_image_get_nclx_color_profile(image, &nclx).code != heif_error_Ok || nclx == nullptr)
        if (heif_image_handle_get_nclx_color_profile(handle, &nclx).code != heif_error_Ok) nclx = nullptr;
    YcbcrMatrix m;
    if (nclx == nullptr) return m;  // libheif's default: BT.601, full range
    m.full_range = nclx->full_range_flag != 0;
    const auto coefficients = nclx->matrix_coefficients;
    heif_nclx_color_profile_free(nclx);
    switch (coefficients) {
        case heif_matrix_coefficients_ITU_R_BT_709_5: m.kr = 0.2126, m.kb = 0.0722; return m;
        case heif_matrix_coefficients_unspecified:
        case heif_matrix_coefficients_ITU_R_BT_470_6_System_B_G:
        case heif_matrix_coefficients_ITU_R_BT_601_6: return m;
        case heif_matrix_coefficients_ITU_R_BT_2020_2_non_constant_luminance: m.kr = 0.2627, m.kb = 0.0593; return m;
        default: return std::nullopt;
    }
}

// The picture's 8-bit Y, Cb and Cr planes as RGB (3 bytes a pixel) or opaque RGBA (4), each
// chroma sample covering its 1x1, 2x1 or 2x2 pixels; false when the planes are not that.
bool ycbcr_to_rgb(heif_image* image, const heif_image_handle* handle, std::uint32_t width, std::uint32_t height,
                  int channels, std::vector<std::uint8_t>& out) {
    if (heif_image_get_colorspace(image) != heif_colorspace_YCbCr) return false;
    const heif_chroma chroma = heif_image_get_chroma_format(image);
    if (chroma != heif_chroma_420 && chroma != heif_chroma_422 && chroma != heif_chroma_444) return false;
    const unsigned sx = chroma == heif_chroma_444 ? 0 : 1, sy = chroma == heif_chroma_420 ? 1 : 0;
    for (const heif_channel c : {heif_channel_Y, heif_channel_Cb, heif_channel_Cr})
        if (heif_image_get_bits_per_pixel_range(image, c) != 8) return false;
    if (heif_image_get_width(image, heif_channel_Y) != int(width) ||
        heif_image_get_height(image, heif_channel_Y) != int(height))
        return false;
    const int chroma_w = int((width + sx) >> sx), chroma_h = int((height + sy) >> sy);
    for (const heif_channel c : {heif_channel_Cb, heif_channel_Cr})
        if (heif_image_get_width(image, c) < chroma_w || heif_image_get_height(image, c) < chroma_h) return false;
    const auto matrix = matrix_of(image, handle);
    if (!matrix) return false;
    int y_stride = 0, cb_stride = 0, cr_stride = 0;
    const std::uint8_t* yp = heif_image_get_plane_readonly(image, heif_channel_Y, &y_stride);
    const std::uint8_t* cbp = heif_image_get_plane_readonly(image, heif_channel_Cb, &cb_stride);
    const std::uint8_t* crp = heif_image_get_plane_readonly(image, heif_channel_Cr, &cr_stride);
    if (yp == nullptr || cbp == nullptr || crp == nullptr || y_stride < int(width) || cb_stride < chroma_w ||
        cr_stride < chroma_w)
        return false;
    // Fixed point with 16 fractional bits: luma scale and offset, then the chroma weights.
    const double kr = matrix->kr, kb = matrix->kb, kg = 1 - kr - kb;
    const double y_scale = matrix->full_range ? 1.0 : 255.0 / 219.0;
    const double c_scale = matrix->full_range ? 1.0 : 255.0 / 224.0;
    const auto fixed = [](double v) { return int(std::lround(v * 65536)); };
    const int ky = fixed(y_scale), y_offset = matrix->full_range ? 0 : 16;
    const int r_cr = fixed(2 * (1 - kr) * c_scale), b_cb = fixed(2 * (1 - kb) * c_scale);
    const int g_cb = fixed(2 * kb * (1 - kb) / kg * c_scale), g_cr = fixed(2 * kr * (1 - kr) / kg * c_scale);
    out.resize(std::size_t(width) * height * std::size_t(channels));
    std::uint8_t* to = out.data();
    tbb::parallel_for(std::uint32_t(0), height, [&](std::uint32_t y) {
        const std::uint8_t* luma = yp + std::size_t(y) * std::size_t(y_stride);
        const std::uint8_t* cb = cbp + std::size_t(y >> sy) * std::size_t(cb_stride);
        const std::uint8_t* cr = crp + std::size_t(y >> sy) * std::size_t(cr_stride);
        std::uint8_t* row = to + std::size_t(y) * width * std::size_t(channels);
        const auto clamp = [](int v) { return std::uint8_t(std::clamp(v, 0, 255)); };
        for (std::uint32_t x = 0; x < width; ++x, row += channels) {
            const int l = (luma[x] - y_offset) * ky + (1 << 15);
            const int u = cb[x >> sx] - 128, v = cr[x >> sx] - 128;
            row[0] = clamp((l + r_cr * v) >> 16);
            row[1] = clamp((l - g_cb * u - g_cr * v) >> 16);
            row[2] = clamp((l + b_cb * u) >> 16);
            if (channels == 4) row[3] = 255;
        }
    });
    return true;
}

// The HEVC decoder's working memory (its picture, motion and filter arrays, the coded data)
// is freed by the time libheif hands over the picture, but much of it lies in the heaps of its
// worker threads, which the allocator keeps: handed back to the system here, before the RGB
// result of the same size is made.
void return_decoder_memory() { (void)malloc_trim(0); }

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
    const bool alpha = heif_image_handle_has_alpha_channel(parts.handle) != 0;
    const bool rgb = opaque_rgb && !alpha;
    result.image = color::DecodedImage{
        header->width, header->height, rgb ? color::PixelLayout::Rgb8 : color::PixelLayout::Rgba8, {}};
    // The planes as coded: asked for in another chroma format, libheif would resample them.
    const auto coded = heif_boxes::hevc_chroma_format(file);
    const heif_chroma planes = !coded        ? heif_chroma_undefined
                               : *coded == 1 ? heif_chroma_420
                               : *coded == 2 ? heif_chroma_422
                               : *coded == 3 ? heif_chroma_444
                                             : heif_chroma_undefined;
    if (!alpha && planes != heif_chroma_undefined && heif_image_handle_get_luma_bits_per_pixel(parts.handle) == 8 &&
        heif_image_handle_get_chroma_bits_per_pixel(parts.handle) == 8) {
        if (heif_decode_image(parts.handle, &parts.image, heif_colorspace_YCbCr, planes, nullptr).code != heif_error_Ok)
            return std::unexpected(DecodeFailure::Corrupt);
        return_decoder_memory();
        if (ycbcr_to_rgb(parts.image, parts.handle, header->width, header->height, rgb ? 3 : 4, result.image.bytes)) {
            result.container_orientation = 1;
            return result;
        }
        // Coded some other way (monochrome, another matrix): libheif converts it.
        heif_image_release(parts.image);
        parts.image = nullptr;
    }
    const heif_chroma chroma = rgb ? heif_chroma_interleaved_RGB : heif_chroma_interleaved_RGBA;
    if (heif_decode_image(parts.handle, &parts.image, heif_colorspace_RGB, chroma, nullptr).code != heif_error_Ok)
        return std::unexpected(DecodeFailure::Corrupt);
    return_decoder_memory();
    const int width = heif_image_get_width(parts.image, heif_channel_interleaved);
    const int height = heif_image_get_height(parts.image, heif_channel_interleaved);
    const std::size_t row = std::size_t(std::max(width, 0)) * (rgb ? 3 : 4);
    int stride = 0;
    const std::uint8_t* plane = heif_image_get_plane_readonly(parts.image, heif_channel_interleaved, &stride);
    // The picture must come out at the size its header promised.
    if (plane == nullptr || width != int(header->width) || height != int(header->height) || stride < 0 ||
        std::size_t(stride) < row)
        return std::unexpected(DecodeFailure::Corrupt);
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
