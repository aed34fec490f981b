#include "image_io/jpeg_encode.hpp"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include <jerror.h>
#include <jpeglib.h>

namespace folio_harbor::image_io {
namespace {

struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

extern "C" void encode_fail(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }
extern "C" void encode_quiet(j_common_ptr, int) {}

// The compressed bytes go into a vector reserved up front for the encoder's worst case, so
// it never grows while the rows stream in; libjpeg writes into a small chunk that is
// appended whenever it fills.
constexpr std::size_t kChunk = 256 * 1024;
constexpr JDIMENSION kRowsPerCall = 16;

struct VectorDestination {
    jpeg_destination_mgr manager;
    std::vector<std::uint8_t>* out = nullptr;
    JOCTET chunk[kChunk];
};

// False when the vector could not take the bytes.
bool append(VectorDestination& dest, std::size_t count) {
    try {
        dest.out->insert(dest.out->end(), dest.chunk, dest.chunk + count);
    } catch (const std::bad_alloc&) {
        return false;
    }
    dest.manager.next_output_byte = dest.chunk;
    dest.manager.free_in_buffer = kChunk;
    return true;
}

extern "C" void destination_start(j_compress_ptr info) {
    auto* dest = reinterpret_cast<VectorDestination*>(info->dest);
    dest->manager.next_output_byte = dest->chunk;
    dest->manager.free_in_buffer = kChunk;
}
extern "C" boolean destination_full(j_compress_ptr info) {
    if (!append(*reinterpret_cast<VectorDestination*>(info->dest), kChunk)) ERREXIT(info, JERR_OUT_OF_MEMORY);
    return TRUE;
}
extern "C" void destination_end(j_compress_ptr info) {
    auto* dest = reinterpret_cast<VectorDestination*>(info->dest);
    if (!append(*dest, kChunk - dest->manager.free_in_buffer)) ERREXIT(info, JERR_OUT_OF_MEMORY);
}

// The largest baseline JPEG libjpeg can make of the picture: every MCU-padded pixel at six
// bytes (luma and two full-resolution chroma blocks, each coefficient at its longest code),
// plus the headers and the ICC profile's APP2 segments.
std::size_t worst_case_size(std::uint32_t width, std::uint32_t height, const JpegOptions& options) {
    const std::size_t mcu = options.full_chroma ? 8 : 16;
    const std::size_t padded = (width + mcu - 1) / mcu * mcu * ((height + mcu - 1) / mcu * mcu);
    const std::size_t chroma = options.full_chroma ? 4 : 1;
    const std::size_t icc = options.icc ? options.icc->size() + options.icc->size() / 65'519 * 18 + 18 : 0;
    return padded * (2 + chroma) + 2048 + icc;
}

// Encodes into `out`, which lives in the caller's frame, out of reach of the longjmp.
bool encode(const RgbaView& image, int components, const JpegOptions& options, VectorDestination& dest) {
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
    dest.manager.init_destination = destination_start;
    dest.manager.empty_output_buffer = destination_full;
    dest.manager.term_destination = destination_end;
    info.dest = &dest.manager;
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
    JSAMPROW rows[kRowsPerCall];
    while (info.next_scanline < info.image_height) {
        const JDIMENSION count = std::min(kRowsPerCall, info.image_height - info.next_scanline);
        for (JDIMENSION i = 0; i < count; ++i)
            rows[i] = const_cast<JSAMPROW>(image.pixels + image.stride * (info.next_scanline + i));
        jpeg_write_scanlines(&info, rows, count);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

std::optional<std::vector<std::uint8_t>> encode_to_vector(const RgbaView& image, int components,
                                                          const JpegOptions& options) {
    if (image.width == 0 || image.height == 0) return std::nullopt;
    std::optional<std::vector<std::uint8_t>> bytes(std::in_place);
    // Reserved, not written: only the pages the encoder fills become resident. Past the cap
    // (or when the reservation is refused) the vector grows as the chunks come.
    constexpr std::size_t kReserveCap = std::size_t(512) << 20;
    try {
        bytes->reserve(std::min(worst_case_size(image.width, image.height, options), kReserveCap));
    } catch (const std::exception&) {
    }
    const auto dest = std::make_unique<VectorDestination>();
    dest->out = &*bytes;
    if (!encode(image, components, options, *dest) || bytes->empty()) return std::nullopt;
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
