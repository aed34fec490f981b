#include "image_io/jpeg_encode.hpp"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace folio_harbor::image_io {
namespace {

struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

extern "C" void encode_fail(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }
extern "C" void encode_quiet(j_common_ptr, int) {}

// libjpeg's memory destination grows a malloc'd buffer; its pointer and size live in the
// caller's frame, out of reach of the longjmp.
bool encode(const RgbaView& image, int components, const JpegOptions& options, unsigned char** buffer,
            unsigned long* size) {
    jpeg_compress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = encode_fail;
    error.manager.emit_message = encode_quiet;
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, buffer, size);
    info.image_width = image.width;
    info.image_height = image.height;
    info.input_components = components;
    info.in_color_space = components == 4 ? JCS_EXT_RGBX : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, options.quality, TRUE);
    if (options.full_chroma)
        for (int c = 0; c < info.num_components; ++c) {
            info.comp_info[c].h_samp_factor = 1;
            info.comp_info[c].v_samp_factor = 1;
        }
    jpeg_start_compress(&info, TRUE);
    if (options.icc && !options.icc->empty())
        jpeg_write_icc_profile(&info, options.icc->data(), static_cast<unsigned int>(options.icc->size()));
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(image.pixels + image.stride * info.next_scanline);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

}  // namespace

namespace {

std::optional<std::vector<std::uint8_t>> encode_to_vector(const RgbaView& image, int components,
                                                          const JpegOptions& options) {
    if (image.width == 0 || image.height == 0) return std::nullopt;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    const bool ok = encode(image, components, options, &buffer, &size);
    std::optional<std::vector<std::uint8_t>> bytes;
    if (ok && buffer != nullptr && size > 0) bytes.emplace(buffer, buffer + size);
    std::free(buffer);
    return bytes;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> encode_jpeg_rgba(const RgbaView& image, const JpegOptions& options) {
    return encode_to_vector(image, 4, options);
}

std::optional<std::vector<std::uint8_t>> encode_jpeg_rgb(std::span<const std::uint8_t> rgb, std::uint32_t width,
                                                         std::uint32_t height, const JpegOptions& options) {
    if (rgb.size() != std::size_t(width) * height * 3) return std::nullopt;
    return encode_to_vector(RgbaView{rgb.data(), width, height, std::size_t(width) * 3}, 3, options);
}

}  // namespace folio_harbor::image_io
