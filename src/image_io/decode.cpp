/*
 * Turns the bytes of a JPEG, PNG, TIFF or HEIF file into either a short header summary or decoded
 * pixels. read_header and decode_native both choose a branch by detect_format; JPEG, PNG and TIFF
 * are handled by functions here, while HEIF is passed to the codec table. The three local decoders
 * check the picture's size against the pixel limits before blank allocates the output. jpeg_decode
 * and png_decode write into objects owned by their caller and return null on success, or a pointer
 * to the caller's filled-in failure. The TIFF functions return std::expected and leave opening and
 * closing the handle to the caller.
 */
#include "image_io/decode.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <mutex>

#include <jerror.h>
#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>

#include "color/cmyk.hpp"
#include "image_io/chunk_bounds.hpp"
#include "image_io/codec_module.hpp"
#include "image_io/jpeg_damage.hpp"
#include "image_io/pixel_limits.hpp"

namespace folio_harbor::image_io {
namespace {

using Bytes = std::span<const std::uint8_t>;

// The product is computed as size_t, because 32 bits would wrap: 100000 x 50000 is already
// 5,000,000,000 pixels. Callers check the size against the limits first; nothing here does. resize
// fills the buffer with zeros.
color::DecodedImage blank(std::uint32_t width, std::uint32_t height, color::PixelLayout layout) {
    color::DecodedImage image{width, height, layout, {}};
    image.bytes.resize(std::size_t(width) * height * color::bytes_per_pixel(layout));
    return image;
}

// ---- JPEG ---------------------------------------------------------------------------
//
// libjpeg reports errors by calling error_exit, which must not return: it jumps back to the
// setjmp of the decoding function. Nothing with a destructor lives in the frames it jumps
// over; the output buffer belongs to the caller.

struct JpegError {
    // Must stay the first member: libjpeg hands the callbacks a pointer to this manager, and they
    // cast it back to the whole JpegError.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    bool damaged = false;  // the data ended before the picture did, or could not be followed
};

// Returns control to the setjmp of whichever function set up info->err, making that setjmp return
// 1.
extern "C" void jpeg_fail(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }
// Level -1 is libjpeg's warning level; higher levels are trace messages and are dropped. The
// function returns normally, so decoding carries on after damage and the flag has to be looked at
// once the rows have been read.
extern "C" void jpeg_quiet(j_common_ptr info, int level) {
    // A truncated or damaged file is refused rather than shown half grey.
    if (level == -1 && jpeg_warning_is_damage(*info->err)) reinterpret_cast<JpegError*>(info->err)->damaged = true;
}

struct JpegHeader {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    J_COLOR_SPACE space = JCS_UNKNOWN;
};

// Reads only as far as the header and reports whether libjpeg accepted it. The damaged flag is not
// consulted, and zero or oversized dimensions are left for read_header to judge.
bool jpeg_header(Bytes file, JpegHeader& header) {
    jpeg_decompress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    // jpeg_std_error fills in the whole table of callbacks, so these replacements must come after
    // it or they would be overwritten.
    error.manager.error_exit = jpeg_fail;
    error.manager.emit_message = jpeg_quiet;
    // Reached a second time, with a nonzero value, when jpeg_fail jumps. The setjmp comes before
    // the first library call that can fail, because a jump needs a saved place to land.
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&info, TRUE);
    // The values are copied out while info is still alive. jpeg_color_space is the space stored in
    // the file, not the one a decode would produce.
    header = {info.image_width, info.image_height, info.jpeg_color_space};
    jpeg_destroy_decompress(&info);
    return true;
}

// Decodes into `out` (RGBA 8-bit); the ICC profile, when there is one, into `icc`.
DecodeFailure* jpeg_decode(Bytes file, const DecodeOptions& options, color::DecodedImage& out,
                           std::vector<std::uint8_t>& icc, ColorModel& model, std::uint32_t& full_width,
                           std::uint32_t& window_x, DecodeFailure& failure) {
    const std::uint32_t min_long_edge = options.min_long_edge;
    const bool opaque_rgb = options.opaque_rgb;
    jpeg_decompress_struct info;
    JpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpeg_fail;
    error.manager.emit_message = jpeg_quiet;
    JSAMPROW row_buffer[1] = {nullptr};
    // Both pointers change after setjmp, and without volatile their values would be indeterminate
    // once a longjmp lands. Starting as null lets the error branch release them however far
    // decoding got, since free and delete accept null.
    std::uint8_t* volatile cmyk_row = nullptr;
    color::cmyk::CmykToSrgb* volatile to_srgb = nullptr;  // owned here: no destructor may be jumped over
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        std::free(cmyk_row);
        delete to_srgb;
        failure = DecodeFailure::Corrupt;
        // A non-null result means failure. The caller reads the reason from its own failure
        // object, and must not use out, which may be partly filled.
        return &failure;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, file.data(), static_cast<unsigned long>(file.size()));
    // ICC profiles travel in APP2 markers, which libjpeg discards unless told to keep them. This
    // has to come before jpeg_read_header, which is the call that passes over them; 0xFFFF keeps
    // markers of full length.
    jpeg_save_markers(&info, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&info, TRUE);
    // Checked before anything is allocated for pixels. A zero side is reported as a bad header,
    // every other refused size as too large.
    if (!pixel_size_allowed(info.image_width, info.image_height)) {
        jpeg_destroy_decompress(&info);
        failure = info.image_width == 0 || info.image_height == 0 ? DecodeFailure::BadHeader : DecodeFailure::TooLarge;
        return &failure;
    }
    JOCTET* icc_data = nullptr;
    unsigned int icc_size = 0;
    // The library joins the saved marker pieces into one malloc'ed buffer that the caller owns,
    // hence the copy followed by free.
    if (jpeg_read_icc_profile(&info, &icc_data, &icc_size) && icc_data != nullptr) {
        icc.assign(icc_data, icc_data + icc_size);
        std::free(icc_data);
    }
    // YCCK is CMYK with its first three channels stored in a YCC form. libjpeg converts it to CMYK
    // when that output is requested below, so both take the same path from here on.
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    model = cmyk ? ColorModel::Cmyk : info.jpeg_color_space == JCS_GRAYSCALE ? ColorModel::Gray : ColorModel::Rgb;
    const bool rgb = opaque_rgb && !cmyk;
    // libjpeg cannot turn CMYK into RGB, so that case is read as CMYK and converted row by row
    // below. opaque_rgb is therefore ignored for CMYK, which always comes out as RGBA.
    info.out_color_space = cmyk ? JCS_CMYK : rgb ? JCS_RGB : JCS_EXT_RGBA;
    info.scale_num = 8;
    info.scale_denom = 8;
    // min_scale wins over min_long_edge. A scale of 0.3 gives 0.3 * 8 = 2.4, rounded up to 3/8.
    // The small subtraction keeps a product that lands a hair above a whole number, such as
    // 3.0000000001, from being pushed up to 4. A scale of 1 or more leaves the full 8/8.
    if (options.min_scale > 0) {
        if (options.min_scale < 1)
            info.scale_num = std::clamp(unsigned(std::ceil(options.min_scale * 8 - 1e-9)), 1u, 8u);
    } else if (min_long_edge > 0) {
        const std::uint32_t long_edge = std::max(info.image_width, info.image_height);
        // Takes the first n whose rounded-up long edge is enough. For 4000 pixels and a wanted
        // 1200, n = 2 gives 1000 and n = 3 gives 1500, so 3/8 is used. The product is 64-bit so
        // that it cannot wrap. If even n = 8 falls short, the full size set above stands.
        for (unsigned n = 1; n <= 8; ++n) {
            if ((std::uint64_t(long_edge) * n + 7) / 8 >= min_long_edge) {
                info.scale_num = n;
                break;
            }
        }
    }
    if (info.scale_num < 8 && !options.accurate_reduced) {
        // A reduced decode feeds the resampler, which smooths far more than these save.
        info.do_fancy_upsampling = FALSE;
        // Trades accuracy for speed in the inverse DCT. Like the scale and the output colour
        // space, it has to be set before jpeg_start_decompress, which fixes the decoding setup.
        info.dct_method = JDCT_IFAST;
    }
    jpeg_start_decompress(&info);
    // Cropping needs the output size that jpeg_start_decompress has worked out, and must happen
    // before the first row is read. CMYK pictures are always decoded whole.
    if (!cmyk && options.columns_right > options.columns_left) {
        const JDIMENSION whole = info.output_width;
        // Width of one codec block in output pixels. With chroma halved horizontally (factor 2) it
        // is 16 at full size and 8 at scale 4/8.
        const auto block = static_cast<JDIMENSION>(std::max(1, info.max_h_samp_factor * info.min_DCT_scaled_size));
        const auto column = [&](double fraction) {
            return static_cast<JDIMENSION>(std::clamp(fraction, 0.0, 1.0) * whole);
        };
        // Steps one block to the left, stopping at column 0 because the type is unsigned and would
        // wrap. With 4000 columns, 16-pixel blocks and a span from 0.25 to 0.5, first becomes 1000
        // - 16 = 984.
        JDIMENSION first = column(options.columns_left);
        first = first > block ? first - block : 0;
        // The extra 1 makes up for column() rounding down. In the same example the end is 2000 + 1
        // + 16 = 2017, and it never passes the picture's width.
        const JDIMENSION end = std::min<JDIMENSION>(whole, column(options.columns_right) + 1 + block);
        // A window that covers the whole width is not cropped, which leaves full_width and
        // window_x at 0, the marks of a whole picture.
        if (first < end && (first > 0 || end < whole)) {
            JDIMENSION width = end - first;
            // libjpeg moves first left to a block boundary and widens width to match, so window_x
            // has to be taken after the call. In the example 984 becomes 976. The call also
            // changes output_width, which is why whole was saved beforehand.
            jpeg_crop_scanline(&info, &first, &width);
            full_width = whole;
            window_x = first;
        }
    }
    // Comes after the scaling and cropping, since output_width and output_height now describe the
    // rows that will really be delivered.
    out = blank(info.output_width, info.output_height, rgb ? color::PixelLayout::Rgb8 : color::PixelLayout::Rgba8);
    const std::size_t stride = std::size_t(info.output_width) * (rgb ? 3 : 4);
    // CMYK through the file's own profile, else the default CMYK profile.
    if (cmyk) {
        // The converter is built from the embedded profile bytes and from whether the file had an
        // Adobe marker. When create yields nothing, to_srgb stays null and the loop uses the plain
        // formula instead.
        if (auto made = color::cmyk::CmykToSrgb::create(icc, info.saw_Adobe_marker != 0))
            to_srgb = new color::cmyk::CmykToSrgb(std::move(*made));
    }
    // One spare row is enough, because each CMYK row is converted into out before the next is
    // read. It has the RGBA stride, as CMYK also takes four bytes per pixel.
    if (cmyk) cmyk_row = static_cast<std::uint8_t*>(std::malloc(stride));
    while (info.output_scanline < info.output_height) {
        // output_scanline is advanced by jpeg_read_scanlines, so both the loop and the row address
        // follow the library's own count. Other pictures are decoded straight into out with no
        // copy.
        std::uint8_t* row = out.bytes.data() + stride * info.output_scanline;
        row_buffer[0] = cmyk ? cmyk_row : row;
        jpeg_read_scanlines(&info, row_buffer, 1);
        if (cmyk && to_srgb != nullptr) {
            to_srgb->convert(cmyk_row, row, info.output_width);
        } else if (cmyk) {
            // Adobe's JPEGs store CMYK inverted; without a CMYK profile the plain
            // complement gives a usable picture.
            for (std::size_t x = 0; x < info.output_width; ++x) {
                const std::uint8_t* p = cmyk_row + x * 4;
                const unsigned k = p[3];
                // With inverted values 255 means no ink, so each channel is its own share scaled
                // by the black share: 200 with k = 128 gives 25600 / 255 = 100. A k of 0 gives
                // black whatever the colour.
                row[x * 4 + 0] = static_cast<std::uint8_t>(p[0] * k / 255);
                row[x * 4 + 1] = static_cast<std::uint8_t>(p[1] * k / 255);
                row[x * 4 + 2] = static_cast<std::uint8_t>(p[2] * k / 255);
                row[x * 4 + 3] = 255;
            }
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::free(cmyk_row);
    delete to_srgb;
    // Checked only after everything has been released, because a damaged file can still run
    // through to its last row without reaching jpeg_fail.
    if (error.damaged) {
        failure = DecodeFailure::Corrupt;
        return &failure;
    }
    // decode_native takes an empty vector to mean that there is no profile.
    if (cmyk) icc.clear();  // a CMYK profile does not describe the RGB pixels made here
    return nullptr;
}

// ---- PNG ----------------------------------------------------------------------------

struct PngSource {
    Bytes file;
    // Stays at or below file.size(), since png_read_memory moves it only after checking the
    // length.
    std::size_t at = 0;
};

// Supplies libpng with exactly the bytes it asks for, or raises an error; libpng has no notion of
// a short read. png_error does not return, so the copy below it runs only when enough bytes
// remain.
extern "C" void png_read_memory(png_structp png, png_bytep data, png_size_t length) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (source->file.size() - source->at < length) png_error(png, "read past the end");
    std::memcpy(data, source->file.data() + source->at, length);
    source->at += length;
}
// Installed as an empty function because libpng given a null handler would print warnings to
// stderr.
extern "C" void png_quiet_warning(png_structp, png_const_charp) {}
// libpng requires its error handler not to return. This jumps to the setjmp in png_decode, where
// everything is released.
extern "C" void png_fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }

// Header stops once the header has been read, Pixels goes on to decode the image. The step also
// decides whether a failure is reported as BadHeader or as Corrupt.
enum class PngStep { Header, Pixels };

DecodeFailure* png_decode(Bytes file, PngStep step, HeaderInfo& header, color::DecodedImage& out,
                          std::vector<std::uint8_t>& icc, DecodeFailure& failure) {
    // The pixel size from IHDR first, so a huge size is TooLarge rather than the user
    // limits' error below.
    if (file.size() >= 24 && std::memcmp(file.data() + 12, "IHDR", 4) == 0) {
        // PNG stores numbers with the high byte first: 00 00 0F A0 is 4000.
        auto be32 = [&](std::size_t at) {
            return std::uint32_t(file[at]) << 24 | std::uint32_t(file[at + 1]) << 16 |
                   std::uint32_t(file[at + 2]) << 8 | file[at + 3];
        };
        // IHDR is the first chunk: 8 bytes of signature, 4 of length and 4 of type put the width
        // at offset 16 and the height at 20. The check for 24 bytes above covers both reads.
        const std::uint32_t width = be32(16), height = be32(20);
        // A zero side is not called too large here; it goes on to libpng, which rejects it as an
        // invalid header.
        if (width > 0 && height > 0 && !pixel_size_allowed(width, height)) {
            failure = DecodeFailure::TooLarge;
            return &failure;
        }
    }
    // libpng sizes a text chunk's buffer by its claimed length; one that runs past the file
    // is refused before it is asked for.
    if (!chunk_bounds::chunks_fit(file, chunk_bounds::Walk::UpToImageData)) {
        failure = step == PngStep::Header ? DecodeFailure::BadHeader : DecodeFailure::Corrupt;
        return &failure;
    }
    PngSource source{file};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, png_fail, png_quiet_warning);
    if (png == nullptr) {
        failure = DecodeFailure::Corrupt;
        return &failure;
    }
    png_infop info = png_create_info_struct(png);
    // Allocated only after setjmp, so it is a volatile raw pointer: the error branch then sees its
    // current value, and no vector's destructor is skipped by a jump.
    std::vector<png_bytep>* volatile rows = nullptr;
    // Every libpng failure from here on lands in this branch. png and info were set before setjmp
    // and do not change until they are destroyed, so they need no volatile.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        delete rows;
        failure = step == PngStep::Header ? DecodeFailure::BadHeader : DecodeFailure::Corrupt;
        return &failure;
    }
    png_set_read_fn(png, &source, png_read_memory);
    png_set_user_limits(png, kMaxSidePx, kMaxSidePx);
    // Limits the memory libpng may take for a single chunk to 64 MiB.
    png_set_chunk_malloc_max(png, 64u << 20);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    const int color_type = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    // Filled in for both steps, as decode_native takes the colour model from it. Palette images
    // have the colour bit set and so count as Rgb.
    header = {ImageFormat::Png, width, height,
              (color_type & PNG_COLOR_MASK_COLOR) != 0 ? ColorModel::Rgb : ColorModel::Gray};
    // Checks the size as libpng parsed it. Plain returns like this one do not pass through the
    // error branch, so they destroy the read struct themselves.
    if (!pixel_size_allowed(width, height)) {
        png_destroy_read_struct(&png, &info, nullptr);
        failure = DecodeFailure::TooLarge;
        return &failure;
    }
    if (step == PngStep::Header) {
        png_destroy_read_struct(&png, &info, nullptr);
        return nullptr;
    }
    png_charp name = nullptr;
    int compression = 0;
    png_bytep profile = nullptr;
    png_uint_32 profile_size = 0;
    // The profile pointer refers to memory owned by info, so the bytes are copied before the
    // struct is destroyed.
    if (png_get_iCCP(png, info, &name, &compression, &profile, &profile_size) != 0 && profile_size > 0)
        icc.assign(profile, profile + profile_size);
    // This and the next calls bring every PNG kind to four channels: palettes become RGB, small
    // gray depths become 8 bits, transparency entries become an alpha channel, and gray is
    // repeated into R, G and B.
    png_set_expand(png);
    png_set_gray_to_rgb(png);
    // An opaque alpha is added only when the file has neither an alpha channel nor tRNS, because
    // the expansion above already makes an alpha from tRNS.
    if ((color_type & PNG_COLOR_MASK_ALPHA) == 0 && !png_get_valid(png, info, PNG_INFO_tRNS))
        png_set_add_alpha(png, depth == 16 ? 0xFFFF : 0xFF, PNG_FILLER_AFTER);
    // PNG stores 16-bit samples high byte first; the swap gives the little-endian order in which
    // to_rgba8 reads them as uint16_t.
    if (depth == 16) png_set_swap(png);
    // Lets png_read_image run all the passes of an interlaced file over the same rows.
    png_set_interlace_handling(png);
    // Applies the transformations requested above, so it must follow them. The depth and row size
    // read after it describe the output rows, not the stored ones.
    png_read_update_info(png, info);
    const bool wide = png_get_bit_depth(png, info) == 16;
    out = blank(width, height, wide ? color::PixelLayout::Rgba16 : color::PixelLayout::Rgba8);
    const std::size_t stride = std::size_t(width) * (wide ? 8 : 4);
    // libpng writes a full row through each row pointer, so its row size must match the spacing
    // used below: for 100 pixels, 400 bytes at 8 bits or 800 at 16. A mismatch goes to the error
    // branch.
    if (png_get_rowbytes(png, info) != stride) png_error(png, "unexpected row size");
    rows = new std::vector<png_bytep>(height);
    for (png_uint_32 y = 0; y < height; ++y) (*rows)[y] = out.bytes.data() + stride * y;
    png_read_image(png, rows->data());
    png_destroy_read_struct(&png, &info, nullptr);
    delete rows;
    return nullptr;
}

// ---- TIFF ---------------------------------------------------------------------------

struct TiffSource {
    Bytes file;
    toff_t at = 0;
};

// Returns fewer bytes than asked near the end of the file and 0 beyond it. tiff_seek may have put
// the position past the end, so that is tested before the subtraction, which would otherwise wrap.
extern "C" tmsize_t tiff_read(thandle_t handle, void* data, tmsize_t size) {
    auto* source = static_cast<TiffSource*>(handle);
    if (size <= 0 || source->at >= source->file.size()) return 0;
    const auto n = std::min<std::size_t>(std::size_t(size), source->file.size() - source->at);
    std::memcpy(data, source->file.data() + source->at, n);
    source->at += n;
    return static_cast<tmsize_t>(n);
}
extern "C" tmsize_t tiff_write(thandle_t, void*, tmsize_t) { return 0; }
// Offsets are unsigned, and a negative one works by wrapping: 8 back from the end of a 100-byte
// file gives 92. The position is not limited to the file; tiff_read deals with one past the end.
extern "C" toff_t tiff_seek(thandle_t handle, toff_t offset, int whence) {
    auto* source = static_cast<TiffSource*>(handle);
    const toff_t base = whence == SEEK_CUR ? source->at : whence == SEEK_END ? source->file.size() : 0;
    source->at = base + offset;
    return source->at;
}
// There is nothing to close, as the bytes belong to the caller.
extern "C" int tiff_close(thandle_t) { return 0; }
extern "C" toff_t tiff_size(thandle_t handle) { return static_cast<TiffSource*>(handle)->file.size(); }
extern "C" int tiff_map(thandle_t handle, void** base, toff_t* size) {
    auto* source = static_cast<TiffSource*>(handle);
    *base = const_cast<std::uint8_t*>(source->file.data());
    *size = source->file.size();
    return 1;
}
extern "C" void tiff_unmap(thandle_t, void*, toff_t) {}

// The message handlers are global to the process, so they are silenced once, and call_once makes
// that hold across threads. libtiff keeps the address of source, which must therefore outlive the
// returned handle.
TIFF* tiff_open(TiffSource& source) {
    static std::once_flag quiet;
    std::call_once(quiet, [] {
        TIFFSetWarningHandler(nullptr);
        TIFFSetErrorHandler(nullptr);
    });
    // The "m" in the mode turns memory mapping off, so libtiff fetches its data through tiff_read
    // and tiff_seek.
    return TIFFClientOpen("memory", "rm", &source, tiff_read, tiff_write, tiff_seek, tiff_close, tiff_size, tiff_map,
                          tiff_unmap);
}

// Used both by read_header and at the start of tiff_decode, so the two agree on size limits and
// colour model. It does not close the handle, on success or failure.
std::expected<HeaderInfo, DecodeFailure> tiff_header(TIFF* tiff) {
    std::uint32_t width = 0, height = 0;
    std::uint16_t photometric = PHOTOMETRIC_RGB;
    if (!TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height))
        return std::unexpected(DecodeFailure::BadHeader);
    // If the call sets nothing, the preset PHOTOMETRIC_RGB stands and the model is Rgb. Kinds not
    // named below, such as palette or YCbCr, count as Rgb too.
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    const ColorModel model = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE
                                 ? ColorModel::Gray
                             : photometric == PHOTOMETRIC_SEPARATED ? ColorModel::Cmyk
                                                                    : ColorModel::Rgb;
    if (width == 0 || height == 0) return std::unexpected(DecodeFailure::BadHeader);
    if (!pixel_size_allowed(width, height)) return std::unexpected(DecodeFailure::TooLarge);
    return HeaderInfo{ImageFormat::Tiff, width, height, model};
}

std::expected<NativeImage, DecodeFailure> tiff_decode(TIFF* tiff) {
    const auto header = tiff_header(tiff);
    if (!header) return std::unexpected(header.error());
    NativeImage result;
    result.model = header->model;
    std::uint32_t icc_size = 0;
    void* icc_data = nullptr;
    // The profile memory belongs to the TIFF handle, so it is copied into the result before the
    // caller closes the handle.
    if (TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &icc_size, &icc_data) && icc_size > 0 && icc_data != nullptr) {
        const auto* p = static_cast<const std::uint8_t*>(icc_data);
        result.icc.emplace(p, p + icc_size);
    }
    std::uint16_t orientation = 1, bits = 8, samples = 1, planar = PLANARCONFIG_CONTIG, photometric = 0;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_ORIENTATION, &orientation);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    // Only recorded: the pixels stay in stored order, and turning them is left to the user of the
    // result.
    result.container_orientation = orientation;
    const std::uint32_t width = header->width, height = header->height;

    // Only interleaved samples qualify, since the loop below expects R, G, B and perhaps A side by
    // side in one scanline. Planar files and other kinds go to the 8-bit reader further down.
    if (bits == 16 && photometric == PHOTOMETRIC_RGB && planar == PLANARCONFIG_CONTIG &&
        (samples == 3 || samples == 4)) {
        // 16-bit RGB(A) keeps its depth, for the colour conversion and the 16-bit copies.
        result.image = blank(width, height, color::PixelLayout::Rgba16);
        const tmsize_t line = TIFFScanlineSize(tiff);
        // The loop reads width * samples 16-bit values from each row, so a shorter scanline is
        // refused: 100 pixels of 3 samples need 600 bytes.
        if (line < tmsize_t(width) * samples * 2) return std::unexpected(DecodeFailure::Corrupt);
        // The extra element covers a scanline with an odd number of bytes, which the halving would
        // cut short.
        std::vector<std::uint16_t> scan(static_cast<std::size_t>(line) / 2 + 1);
        auto* out = reinterpret_cast<std::uint16_t*>(result.image.bytes.data());
        for (std::uint32_t y = 0; y < height; ++y) {
            if (TIFFReadScanline(tiff, scan.data(), y, 0) < 0) return std::unexpected(DecodeFailure::Corrupt);
            for (std::uint32_t x = 0; x < width; ++x) {
                std::uint16_t* px = out + (std::size_t(y) * width + x) * 4;
                const std::uint16_t* in = scan.data() + std::size_t(x) * samples;
                px[0] = in[0];
                px[1] = in[1];
                px[2] = in[2];
                // Three-sample files get a fully opaque alpha.
                px[3] = samples == 4 ? in[3] : 0xFFFF;
            }
        }
        return result;
    }

    // Everything else through libtiff's RGBA reader, in the stored row order.
    char message[1024] = {};
    TIFFRGBAImage reader;
    if (!TIFFRGBAImageOK(tiff, message) || !TIFFRGBAImageBegin(&reader, tiff, 0, message))
        return std::unexpected(DecodeFailure::Corrupt);
    // By default the reader would deliver rows from the bottom up. Asking for the orientation the
    // file already has stops it from flipping, and this must be set between Begin and Get.
    reader.req_orientation = reader.orientation;
    result.image = blank(width, height, color::PixelLayout::Rgba8);
    const int ok =
        TIFFRGBAImageGet(&reader, reinterpret_cast<std::uint32_t*>(result.image.bytes.data()), width, height);
    // Runs before ok is examined, so the reader's memory is released on failure as well.
    TIFFRGBAImageEnd(&reader);
    if (!ok) return std::unexpected(DecodeFailure::Corrupt);
    // The reader packs A, B, G, R from the high byte down: R, G, B, A in memory on a
    // little-endian machine, the order wanted.
    static_assert(std::endian::native == std::endian::little);
    // The reader has already turned the CMYK samples into RGB, which the file's profile does not
    // describe.
    if (header->model == ColorModel::Cmyk) result.icc.reset();
    return result;
}

}  // namespace

// Gives format, size and colour model without decoding pixels. An unknown format leaves the switch
// and ends as Unreadable, as does a TIFF that libtiff will not open.
std::expected<HeaderInfo, DecodeFailure> read_header(std::span<const std::uint8_t> file) {
    switch (detect_format(file)) {
        case ImageFormat::Jpeg: {
            JpegHeader header;
            if (!jpeg_header(file, header) || header.width == 0 || header.height == 0)
                return std::unexpected(DecodeFailure::BadHeader);
            if (!pixel_size_allowed(header.width, header.height)) return std::unexpected(DecodeFailure::TooLarge);
            const bool cmyk = header.space == JCS_CMYK || header.space == JCS_YCCK;
            return HeaderInfo{ImageFormat::Jpeg, header.width, header.height,
                              cmyk                            ? ColorModel::Cmyk
                              : header.space == JCS_GRAYSCALE ? ColorModel::Gray
                                                              : ColorModel::Rgb};
        }
        case ImageFormat::Png: {
            HeaderInfo header;
            color::DecodedImage unused;
            std::vector<std::uint8_t> icc;
            DecodeFailure failure{};
            // The Header step returns before it touches the image or the profile, so both
            // arguments are mere placeholders.
            if (png_decode(file, PngStep::Header, header, unused, icc, failure) != nullptr)
                return std::unexpected(failure);
            return header;
        }
        case ImageFormat::Tiff: {
            TiffSource source{file};
            TIFF* tiff = tiff_open(source);
            if (tiff == nullptr) return std::unexpected(DecodeFailure::Unreadable);
            auto header = tiff_header(tiff);
            // header holds plain values and nothing that points into the handle, so closing before
            // the return is fine.
            TIFFClose(tiff);
            return header;
        }
        case ImageFormat::Heif: {
            const auto codecs = codec_table();
            if (!codecs) return std::unexpected(DecodeFailure::CodecUnavailable);
            return (*codecs)->heif_header(file);
        }
        case ImageFormat::Unknown: break;
    }
    return std::unexpected(DecodeFailure::Unreadable);
}

std::expected<NativeImage, DecodeFailure> decode_native(std::span<const std::uint8_t> file,
                                                        const DecodeOptions& options) {
    switch (detect_format(file)) {
        case ImageFormat::Jpeg: {
            NativeImage result;
            std::vector<std::uint8_t> icc;
            DecodeFailure failure{};
            // The decoder writes directly into the fields of result. full_width and window_x keep
            // their 0 unless a column window was really cropped.
            if (jpeg_decode(file, options, result.image, icc, result.model, result.full_width, result.window_x,
                            failure) != nullptr)
                return std::unexpected(failure);
            // An empty vector leaves result.icc unset, so no profile is nullopt rather than an
            // empty one.
            if (!icc.empty()) result.icc = std::move(icc);
            return result;
        }
        case ImageFormat::Png: {
            NativeImage result;
            HeaderInfo header;
            std::vector<std::uint8_t> icc;
            DecodeFailure failure{};
            if (png_decode(file, PngStep::Pixels, header, result.image, icc, failure) != nullptr)
                return std::unexpected(failure);
            result.model = header.model;
            if (!icc.empty()) result.icc = std::move(icc);
            return result;
        }
        case ImageFormat::Tiff: {
            TiffSource source{file};
            TIFF* tiff = tiff_open(source);
            if (tiff == nullptr) return std::unexpected(DecodeFailure::Unreadable);
            // The result owns copies of its pixels and profile, so the handle can be closed
            // whether or not decoding succeeded.
            auto result = tiff_decode(tiff);
            TIFFClose(tiff);
            return result;
        }
        case ImageFormat::Heif: {
            const auto codecs = codec_table();
            if (!codecs) return std::unexpected(DecodeFailure::CodecUnavailable);
            // opaque_rgb is the only option passed on; scales and column spans have no effect on
            // HEIF.
            return (*codecs)->heif_decode(file, options.opaque_rgb);
        }
        case ImageFormat::Unknown: break;
    }
    return std::unexpected(DecodeFailure::Unreadable);
}

std::string codec_unavailable_reason() {
    const auto codecs = codec_table();
    return codecs ? std::string() : codecs.error();
}

color::DecodedImage to_rgba8(color::DecodedImage image) {
    if (image.layout != color::PixelLayout::Rgba16) return image;
    const std::size_t samples = image.bytes.size() / 2;
    std::vector<std::uint8_t> narrow(samples);
    const auto* wide = reinterpret_cast<const std::uint16_t*>(image.bytes.data());
    // Adding half the divisor rounds to the nearest value: 128 gives 65407 / 65535 = 0 and 129
    // gives 65662 / 65535 = 1. The largest sum, 65535 * 255 + 32767, fits in 32 bits.
    for (std::size_t i = 0; i < samples; ++i) narrow[i] = static_cast<std::uint8_t>((wide[i] * 255u + 32767u) / 65535u);
    image.bytes = std::move(narrow);
    image.layout = color::PixelLayout::Rgba8;
    return image;
}

}  // namespace folio_harbor::image_io
