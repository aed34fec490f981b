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
#include <tbb/parallel_for.h>

namespace folio_harbor::image_io {
namespace {

struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

extern "C" void encode_fail(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }
extern "C" void encode_quiet(j_common_ptr, int) {}

// The compressed bytes go straight into a buffer of the thread's own, kept from one encode to
// the next so that its pages are faulted in once, not on every picture; the result is copied
// out at its exact size. The buffer starts at the encoder's worst case up to a cap and grows
// when a picture past the cap needs more. It is let go after an encode that grew it or wrote
// more than a thread keeps resident between pictures.
constexpr std::size_t kScratchCap = std::size_t(16) << 20;
constexpr std::size_t kScratchKept = std::size_t(8) << 20;
constexpr JDIMENSION kRowsPerCall = 32;

struct FreeDeleter {
    void operator()(std::uint8_t* p) const { std::free(p); }
};

struct Scratch {
    std::unique_ptr<std::uint8_t, FreeDeleter> bytes;
    std::size_t capacity = 0;

    // False when the memory is refused; the buffer is then as it was.
    bool resize(std::size_t wanted) {
        auto* grown = static_cast<std::uint8_t*>(std::realloc(bytes.get(), wanted));
        if (grown == nullptr) return false;
        (void)bytes.release();
        bytes.reset(grown);
        capacity = wanted;
        return true;
    }
};

thread_local Scratch scratch;

struct ScratchDestination {
    jpeg_destination_mgr manager;
    Scratch* scratch = nullptr;
};

extern "C" void destination_start(j_compress_ptr info) {
    auto* dest = reinterpret_cast<ScratchDestination*>(info->dest);
    dest->manager.next_output_byte = dest->scratch->bytes.get();
    dest->manager.free_in_buffer = dest->scratch->capacity;
}
// The buffer is full: twice the room, the bytes so far kept in place.
extern "C" boolean destination_full(j_compress_ptr info) {
    auto* dest = reinterpret_cast<ScratchDestination*>(info->dest);
    const std::size_t used = dest->scratch->capacity;
    if (!dest->scratch->resize(used * 2)) ERREXIT(info, JERR_OUT_OF_MEMORY);
    dest->manager.next_output_byte = dest->scratch->bytes.get() + used;
    dest->manager.free_in_buffer = dest->scratch->capacity - used;
    return TRUE;
}
extern "C" void destination_end(j_compress_ptr) {}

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

// Encodes into the destination's buffer; what the caller holds is out of reach of the longjmp.
bool encode(const RgbaView& image, int components, const JpegOptions& options, ScratchDestination& dest) {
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
    const std::size_t wanted = std::min(worst_case_size(image.width, image.height, options), kScratchCap);
    if (scratch.capacity < wanted && !scratch.resize(wanted)) return std::nullopt;
    ScratchDestination dest{{}, &scratch};
    const bool done = encode(image, components, options, dest);
    std::optional<std::vector<std::uint8_t>> bytes;
    const std::size_t size = scratch.capacity - dest.manager.free_in_buffer;
    if (done) {
        try {
            if (size > 0) bytes.emplace(scratch.bytes.get(), scratch.bytes.get() + size);
        } catch (const std::bad_alloc&) {
        }
    }
    if (scratch.capacity > kScratchCap || size > kScratchKept) scratch = Scratch{};
    return bytes;
}

// ---- Bands joined by restart markers ----------------------------------------------------
//
// Each band is a whole number of MCU rows, encoded on its own as a complete JPEG with the same
// tables. A band starts with fresh DC predictions, as a restart interval does, so the bands'
// entropy-coded data joined by RST0..RST7 markers, under the first band's headers with the full
// height and a DRI segment of the band's MCU count, is the picture's baseline JPEG.

constexpr std::size_t kBandPixels = std::size_t(1) << 20;

struct Band {
    std::optional<std::vector<std::uint8_t>> bytes;
    std::size_t sos = 0;    // where the SOS marker starts
    std::size_t data = 0;   // where its entropy-coded data starts
    std::size_t frame = 0;  // where the SOFn marker starts
};

// Finds the frame header and the scan of one band's JPEG; false when the layout is not the
// plain one libjpeg writes (SOI, segments, one SOS, data, EOI).
bool locate(Band& band) {
    const auto& b = *band.bytes;
    if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8 || b[b.size() - 2] != 0xFF || b[b.size() - 1] != 0xD9)
        return false;
    std::size_t at = 2;
    bool frame = false;
    while (at + 4 <= b.size() && b[at] == 0xFF) {
        const std::uint8_t marker = b[at + 1];
        const std::size_t length = std::size_t(b[at + 2]) << 8 | b[at + 3];
        if (length < 2 || at + 2 + length > b.size()) return false;
        if (marker == 0xC0 || marker == 0xC1) {
            band.frame = at;
            frame = true;
        }
        if (marker == 0xDA) {
            band.sos = at;
            band.data = at + 2 + length;
            return frame && band.data <= b.size() - 2;
        }
        at += 2 + length;
    }
    return false;
}

// One band of rows: its JPEG's entropy-coded data, behind the restart marker that ends the band
// before it, or behind the picture's headers for the first band.
bool add_band(const Band& band, std::size_t index, std::uint32_t height, std::uint32_t restart_mcus,
              std::vector<std::vector<std::uint8_t>>& out) {
    const auto& b = *band.bytes;
    std::vector<std::uint8_t> piece;
    try {
        piece.reserve(b.size() + 8);
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (index == 0) {
        piece.insert(piece.end(), b.begin(), b.begin() + std::ptrdiff_t(band.sos));
        // The frame's height is the whole picture's (bytes 5 and 6 of the SOFn segment).
        piece[band.frame + 5] = std::uint8_t(height >> 8);
        piece[band.frame + 6] = std::uint8_t(height);
        const std::uint8_t dri[] = {
            0xFF, 0xDD, 0x00, 0x04, std::uint8_t(restart_mcus >> 8), std::uint8_t(restart_mcus)};
        piece.insert(piece.end(), std::begin(dri), std::end(dri));
        piece.insert(piece.end(), b.begin() + std::ptrdiff_t(band.sos), b.begin() + std::ptrdiff_t(band.data));
    } else {
        piece.push_back(0xFF);
        piece.push_back(std::uint8_t(0xD0 + (index - 1) % 8));
    }
    piece.insert(piece.end(), b.begin() + std::ptrdiff_t(band.data), b.end() - 2);
    out.push_back(std::move(piece));
    return true;
}

std::optional<std::uint32_t> band_mcu_rows(std::uint32_t width, const JpegOptions& options) {
    if (width == 0) return std::nullopt;
    const std::uint32_t mcu = options.full_chroma ? 8 : 16;
    const std::uint32_t mcus_per_row = (width + mcu - 1) / mcu;
    // A restart interval counts at most 65,535 MCUs.
    const std::uint32_t most = 65'535 / mcus_per_row;
    const auto wanted = std::uint32_t(std::max<std::size_t>(1, kBandPixels / (std::size_t(width) * mcu)));
    const std::uint32_t mcu_rows = std::min(most, wanted);
    if (mcu_rows == 0) return std::nullopt;
    return mcu_rows;
}

}  // namespace

std::optional<JpegBandWriter> JpegBandWriter::start(std::uint32_t width, std::uint32_t height,
                                                    const JpegOptions& options) {
    return start_with(width, height, 3, options);
}

std::optional<JpegBandWriter> JpegBandWriter::start_with(std::uint32_t width, std::uint32_t height, int components,
                                                         const JpegOptions& options) {
    const auto mcu_rows = band_mcu_rows(width, options);
    if (!mcu_rows || height == 0) return std::nullopt;
    const std::uint32_t mcu = options.full_chroma ? 8 : 16;
    JpegBandWriter writer;
    writer.width_ = width;
    writer.height_ = height;
    writer.components_ = components;
    writer.options_ = options;
    writer.options_.parallel = false;
    writer.band_rows_ = *mcu_rows * mcu;
    writer.restart_mcus_ = *mcu_rows * ((width + mcu - 1) / mcu);
    return writer;
}

bool JpegBandWriter::add(const RgbaView& rows, std::vector<std::vector<std::uint8_t>>& out) {
    if (rows.width != width_ || rows.height == 0 || next_row_ + rows.height > height_) return false;
    if (next_row_ + rows.height < height_ && rows.height % band_rows_ != 0) return false;
    const std::size_t first = next_row_ / band_rows_;
    const std::size_t count = (std::size_t(rows.height) + band_rows_ - 1) / band_rows_;
    std::vector<Band> bands(count);
    tbb::parallel_for(std::size_t(0), count, [&](std::size_t i) {
        const std::uint32_t top = std::uint32_t(i) * band_rows_;
        const RgbaView part{rows.pixels + rows.stride * top, width_, std::min(band_rows_, rows.height - top),
                            rows.stride};
        JpegOptions own = options_;
        if (first + i > 0) own.icc.reset();  // only the first band's headers are kept
        bands[i].bytes = encode_to_vector(part, components_, own);
    });
    if (height_ <= band_rows_) {
        // One band is the whole picture: the plain JPEG, as the whole encode makes it.
        if (!bands[0].bytes) return false;
        out.push_back(std::move(*bands[0].bytes));
        next_row_ = height_;
        return true;
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (!bands[i].bytes || !locate(bands[i])) return false;
        if (!add_band(bands[i], first + i, height_, restart_mcus_, out)) return false;
        bands[i].bytes.reset();
    }
    next_row_ += rows.height;
    if (next_row_ == height_) out.push_back({0xFF, 0xD9});
    return true;
}

bool JpegBandWriter::add_rgb(std::span<const std::uint8_t> rgb, std::uint32_t rows,
                             std::vector<std::vector<std::uint8_t>>& out) {
    if (components_ != 3 || rgb.size() != std::size_t(width_) * rows * 3) return false;
    return add(RgbaView{rgb.data(), width_, rows, std::size_t(width_) * 3}, out);
}

namespace {

std::optional<std::vector<std::uint8_t>> joined(const std::vector<std::vector<std::uint8_t>>& pieces) {
    std::size_t total = 0;
    for (const auto& piece : pieces) total += piece.size();
    std::optional<std::vector<std::uint8_t>> out(std::in_place);
    try {
        out->reserve(total);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    for (const auto& piece : pieces) out->insert(out->end(), piece.begin(), piece.end());
    return out;
}

// The picture in bands when it is large enough for two and the option asks for it, else whole.
std::optional<std::vector<std::uint8_t>> encode_picture(const RgbaView& image, int components,
                                                        const JpegOptions& options) {
    if (options.parallel) {
        auto writer = JpegBandWriter::start_with(image.width, image.height, components, options);
        if (writer && image.height > writer->band_rows()) {
            std::vector<std::vector<std::uint8_t>> pieces;
            if (!writer->add(image, pieces)) return std::nullopt;
            return joined(pieces);
        }
    }
    return encode_to_vector(image, components, options);
}

}  // namespace

std::optional<std::vector<std::uint8_t>> encode_jpeg_rgba(const RgbaView& image, const JpegOptions& options) {
    return encode_picture(image, 4, options);
}

std::optional<std::vector<std::uint8_t>> encode_jpeg_rgb(std::span<const std::uint8_t> rgb, std::uint32_t width,
                                                         std::uint32_t height, const JpegOptions& options) {
    if (rgb.size() != std::size_t(width) * height * 3) return std::nullopt;
    return encode_picture(RgbaView{rgb.data(), width, height, std::size_t(width) * 3}, 3, options);
}

}  // namespace folio_harbor::image_io
