/*
 * Encodes pixels into a PNG held in memory, then hands the finished bytes to the atomic file
 * writer. libpng reports back through callbacks that share one Sink: append collects output in it,
 * and on_error stores the message there before jumping back into encode_png. A picture that fails
 * to encode therefore never reaches the target path.
 */
#include "proof_engine/png_writer.hpp"

#include <csetjmp>
#include <vector>

#include <png.h>
#include <zlib.h>

#include "platform/fs/atomic_write.hpp"

namespace folio_harbor::color::proof_engine {
namespace {

// Lives on encode_png's stack and is reached by libpng through both its I/O pointer and its error
// pointer, so it must outlast the png struct.
struct Sink {
    std::string bytes;
    std::string error;
};

void append(png_structp png, png_bytep data, png_size_t length) {
    auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
    sink->bytes.append(reinterpret_cast<const char*>(data), length);
}

// Has to exist although there is nothing to flush: given a null flush function, libpng's usual
// build falls back to one that treats the I/O pointer as a FILE.
void flush(png_structp) {}

// libpng requires that an error handler does not return. The message is copied first, because the
// jump ends the call that supplied it.
void on_error(png_structp png, png_const_charp message) {
    auto* sink = static_cast<Sink*>(png_get_error_ptr(png));
    sink->error = message;
    png_longjmp(png, 1);
}

// Replaces libpng's default handler, which prints warnings to stderr.
void on_warning(png_structp, png_const_charp) {}

}  // namespace

std::expected<std::string, PngWriteError> encode_png(std::span<const std::uint8_t> pixels, std::uint32_t width,
                                                     std::uint32_t height, PixelKind kind,
                                                     std::optional<std::span<const std::uint8_t>> icc,
                                                     RowFilter filter) {
    const std::size_t channels = kind == PixelKind::rgba8 ? 4 : kind == PixelKind::rgb8 ? 3 : 2;
    if (width == 0 || height == 0) return std::unexpected(PngWriteError{"picture has no pixels"});
    const std::size_t row_bytes = static_cast<std::size_t>(width) * channels;
    // libpng gets only a pointer for each row and cannot check its length, so the buffer must
    // match exactly: 100 x 50 in rgb8 needs 15000 bytes.
    if (pixels.size() != row_bytes * height)
        return std::unexpected(PngWriteError{"pixel buffer does not match the picture size"});

    Sink sink;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &sink, on_error, on_warning);
    if (png == nullptr) return std::unexpected(PngWriteError{"out of memory"});
    png_infop info = png_create_info_struct(png);
    // The jump target must be set before the calls below, as an error in them lands here with a
    // nonzero value. A null info is caught first and leaves sink.error empty, hence the fallback
    // text.
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return std::unexpected(PngWriteError{sink.error.empty() ? "out of memory" : sink.error});
    }
    png_set_write_fn(png, &sink, append, flush);
    png_set_IHDR(png, info, width, height, 8,
                 kind == PixelKind::rgba8  ? PNG_COLOR_TYPE_RGBA
                 : kind == PixelKind::rgb8 ? PNG_COLOR_TYPE_RGB
                                           : PNG_COLOR_TYPE_GRAY_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (icc) {
        // libpng deflates the profile with its text settings.
        png_set_text_compression_level(png, 6);
        png_set_iCCP(png, info, "_", PNG_COMPRESSION_TYPE_BASE, icc->data(), static_cast<png_uint_32>(icc->size()));
    }
    png_set_filter(png, PNG_FILTER_TYPE_BASE, filter == RowFilter::Sub ? PNG_FILTER_SUB : PNG_ALL_FILTERS);
    // Applies to the image data only; the profile keeps the separate level set above.
    png_set_compression_level(png, Z_BEST_SPEED);
    png_write_info(png, info);
    for (std::uint32_t y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(pixels.data() + static_cast<std::size_t>(y) * row_bytes));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // bytes is a member, not a local variable, so without std::move it would be copied.
    return std::move(sink.bytes);
}

std::expected<void, PngWriteError> write_png(const std::filesystem::path& target, std::span<const std::uint8_t> pixels,
                                             std::uint32_t width, std::uint32_t height, PixelKind kind,
                                             std::optional<std::span<const std::uint8_t>> icc) {
    auto bytes = encode_png(pixels, width, height, kind, icc);
    if (!bytes) return std::unexpected(bytes.error());
    // The file layer's writer: a fresh temporary name (process id and counter), flushed,
    // renamed over the target; nothing is left behind on failure.
    if (auto written = platform::fs::atomic_write_bytes(target, *bytes); !written)
        return std::unexpected(PngWriteError{written.error().message()});
    return {};
}

}  // namespace folio_harbor::color::proof_engine
