/*
 * Turns JPEG bytes, RAW previews and RGBA pixels into images that can be cropped, scaled, reduced
 * to grey and encoded again. Grey decodes drive libjpeg directly, where fatal errors jump back to
 * the caller's setjmp and damage warnings set a flag that is read after the last row. Colour
 * decodes go through load_srgb_picture and end in from_rgba, which checks the buffer before an
 * image is made. An image is a window, given by offset and size, onto a shared constant buffer, so
 * cropping moves the window while scaling allocates new pixels.
 */
#include "image_io/culling_image.hpp"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

#include "image_io/image_file.hpp"
#include "image_io/jpeg_damage.hpp"
#include "image_io/jpeg_encode.hpp"
#include "image_io/metadata.hpp"
#include "image_io/picture.hpp"
#include "image_io/pixel_limits.hpp"
#include "image_io/resample.hpp"

namespace folio_harbor::image_io {
namespace {

// Takes the image by value, so one that already fits is handed back without a resample.
RgbaImage fitted_image(RgbaImage image, std::uint32_t max_long_edge) {
    const FitSize fit = fit_long_edge(image.width, image.height, max_long_edge);
    if (fit.width == image.width && fit.height == image.height) return image;
    // The pixels are replaced before the sizes change, because view() describes the old buffer by
    // the old width and height.
    image.pixels = resize_rgba(image.view(), fit.width, fit.height);
    image.width = fit.width;
    image.height = fit.height;
    return image;
}

// `manager` has to stay the first member: libjpeg hands back only a pointer to it, and the
// callbacks cast that pointer to the whole struct.
struct GrayJpegError {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    bool damaged = false;
};

// libjpeg requires that error_exit does not return, so control leaves its frames by the jump.
void gray_jpeg_fail(j_common_ptr info) { std::longjmp(reinterpret_cast<GrayJpegError*>(info->err)->jump, 1); }
// Level -1 marks a warning, and higher levels are trace messages, which are dropped. Decoding goes
// on after a warning; the flag makes the result be refused at the end.
void gray_jpeg_message(j_common_ptr info, int level) {
    if (level == -1 && jpeg_warning_is_damage(*info->err)) reinterpret_cast<GrayJpegError*>(info->err)->damaged = true;
}

}  // namespace

namespace {

// The luma of the rows and block columns covering the rectangle `choose` gives for the stored
// size (all of the picture without one). `choose` is called between the jumps: it must not
// throw or leave anything to destroy.
std::optional<GrayRegion> gray_jpeg(std::span<const std::uint8_t> bytes,
                                    const std::function<CropRect(std::size_t, std::size_t)>* choose) {
    if (bytes.empty()) return std::nullopt;
    jpeg_decompress_struct info;
    GrayJpegError error;
    // jpeg_std_error fills in the whole manager, so the two callbacks are replaced after it; the
    // other way round they would be overwritten.
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = gray_jpeg_fail;
    error.manager.emit_message = gray_jpeg_message;
    // Nothing with a destructor lives between here and the jumps back.
    GrayRegion* volatile out = new GrayRegion;
    // A fatal libjpeg error arrives here a second time with a nonzero value. `out` is a plain
    // pointer, so the jump skips no destructor, and volatile, so its value can still be relied on
    // for the delete.
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        delete out;
        return std::nullopt;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    const bool luma = info.jpeg_color_space == JCS_YCbCr || info.jpeg_color_space == JCS_GRAYSCALE;
    // Only these two colour spaces store luma as a component of its own that can be taken as it
    // is; RGB, CMYK and the rest are refused.
    if (!luma || !pixel_size_allowed(info.image_width, info.image_height)) {
        jpeg_destroy_decompress(&info);
        delete out;
        return std::nullopt;
    }
    // Must be set after the header is read, which picks the defaults, and before decompression
    // starts, which fixes the output format.
    info.out_color_space = JCS_GRAYSCALE;
    jpeg_start_decompress(&info);
    // Recorded before any cropping, since jpeg_crop_scanline changes output_width to the width of
    // the region.
    out->full_width = info.output_width;
    out->full_height = info.output_height;
    JDIMENSION first = 0, last = info.output_height;  // rows [first, last)
    if (choose != nullptr) {
        const CropRect rect = (*choose)(info.output_width, info.output_height);
        // The rectangle is cut to the picture without adding unchecked sizes. In a picture 6000
        // wide, x 5900 with width 300 gives right = 6000, so 100 columns; x 7000 is cut to 6000,
        // right equals x and there is no result.
        const std::size_t x = std::min<std::size_t>(rect.x, info.output_width);
        const std::size_t y = std::min<std::size_t>(rect.y, info.output_height);
        const std::size_t right = x + std::min<std::size_t>(rect.width, info.output_width - x);
        const std::size_t bottom = y + std::min<std::size_t>(rect.height, info.output_height - y);
        if (right == x || bottom == y) {
            jpeg_destroy_decompress(&info);
            delete out;
            return std::nullopt;
        }
        first = JDIMENSION(y);
        last = JDIMENSION(bottom);
        JDIMENSION offset = JDIMENSION(x), width = JDIMENSION(right - x);
        // Widened to whole blocks: `offset` and `width` come back as decoded.
        if (offset > 0 || width < info.output_width) jpeg_crop_scanline(&info, &offset, &width);
        // The left edge moves back to a block boundary and the width grows by as much: with
        // 16-pixel units, offset 100 and width 50 become 96 and 54. Callers have to place the
        // pixels by `left`, not by the x they asked for.
        out->left = offset;
        // After the skip output_scanline equals `first`, which the row arithmetic below depends
        // on; a shorter skip is therefore a failure.
        if (first > 0 && jpeg_skip_scanlines(&info, first) != first) {
            jpeg_destroy_decompress(&info);
            delete out;
            return std::nullopt;
        }
    }
    out->top = first;
    GrayBitmap& bitmap = out->bitmap;
    bitmap.width = info.output_width;
    bitmap.height = last - first;
    bitmap.bytes_per_row = info.output_width;
    // The buffer belongs to `out` on the heap, so an error jump during the reads still frees it
    // through the delete above.
    bitmap.pixels.resize(bitmap.bytes_per_row * bitmap.height);
    // Each read advances output_scanline by the row it delivers. If the data runs out, the memory
    // source supplies an end marker with a warning, so the loop still ends.
    while (info.output_scanline < last) {
        // Scanlines count from the top of the picture and bitmap rows from the region: with
        // `first` at 400, scanline 400 lands in row 0.
        JSAMPROW row = bitmap.pixels.data() + std::size_t(info.output_scanline - first) * bitmap.bytes_per_row;
        jpeg_read_scanlines(&info, &row, 1);
    }
    // The rows below a region are left unread.
    if (info.output_scanline == info.output_height)
        jpeg_finish_decompress(&info);
    else
        jpeg_abort_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::optional<GrayRegion> result;
    // Warnings may come with any row and as late as the finish call, so the flag is judged only
    // here. The pixels are moved out before the emptied region is deleted.
    if (!error.damaged && bitmap.width > 0 && bitmap.height > 0) result = std::move(*out);
    delete out;
    return result;
}

}  // namespace

// Follows the same jump and flag scheme as gray_jpeg but accepts other colour spaces too, as the
// pixels are not used.
bool jpeg_decodes_whole(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return false;
    jpeg_decompress_struct info;
    GrayJpegError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = gray_jpeg_fail;
    error.manager.emit_message = gray_jpeg_message;
    // Nothing with a destructor lives between here and the jump back.
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, bytes.data(), static_cast<unsigned long>(bytes.size()));
    jpeg_read_header(&info, TRUE);
    if (!pixel_size_allowed(info.image_width, info.image_height)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    // Each block to its mean: the whole of the coded data is still read and followed.
    info.scale_num = 1;
    // A 6000 × 4000 picture comes out as 750 × 500. The settings here and below change only how
    // pixels are rendered, not how the coded data is read, so speed can win over quality.
    info.scale_denom = 8;
    info.dct_method = JDCT_IFAST;
    info.do_fancy_upsampling = FALSE;
    info.do_block_smoothing = FALSE;
    if (info.jpeg_color_space == JCS_YCbCr || info.jpeg_color_space == JCS_GRAYSCALE)
        info.out_color_space = JCS_GRAYSCALE;
    jpeg_start_decompress(&info);
    // The row comes from libjpeg's own pool and goes away with the decompressor, so an error jump
    // leaves nothing behind. Its width allows for several components, as not every colour space is
    // reduced to grey.
    JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                               info.output_width * JDIMENSION(info.output_components), 1);
    while (info.output_scanline < info.output_height) jpeg_read_scanlines(&info, row, 1);
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return !error.damaged;
}

std::optional<GrayBitmap> CgImage::decode_jpeg_gray(std::span<const std::uint8_t> bytes) {
    auto whole = gray_jpeg(bytes, nullptr);
    if (!whole) return std::nullopt;
    return std::move(whole->bitmap);
}

std::optional<GrayRegion> CgImage::decode_jpeg_gray_region(
    std::span<const std::uint8_t> bytes, const std::function<CropRect(std::size_t, std::size_t)>& choose) {
    // Calling an empty std::function throws, which must not happen between the setjmp and its
    // jumps.
    if (!choose) return std::nullopt;
    return gray_jpeg(bytes, &choose);
}

// The gate for new pixel buffers: both sides nonzero and exactly four bytes a pixel, which view(),
// crop() and to_gray() rely on without checking again.
std::optional<CgImage> CgImage::from_rgba(RgbaImage image) {
    if (image.width == 0 || image.height == 0 || image.pixels.size() != std::size_t(image.width) * image.height * 4)
        return std::nullopt;
    // Copied out first because the image is moved from in the same call that needs its sizes.
    const auto width = image.width, height = image.height;
    return CgImage(std::make_shared<const RgbaImage>(std::move(image)), 0, width, height);
}

std::optional<CgImage> CgImage::decode_jpeg(std::span<const std::uint8_t> bytes, DecodeTiming) {
    auto picture = load_srgb_picture(bytes, 0);
    if (!picture) return std::nullopt;
    return from_rgba(std::move(picture->image));
}

std::optional<CgImage> CgImage::jpeg_thumbnail(std::span<const std::uint8_t> bytes, std::int32_t max_pixel_size) {
    // Checked while still signed: a negative size would turn into a huge unsigned one.
    if (max_pixel_size < 1) return std::nullopt;
    auto picture = load_srgb_picture(bytes, std::uint32_t(max_pixel_size));
    if (!picture) return std::nullopt;
    // The decoder stops at a coarse step and the resample does the rest: for a long edge of 6000
    // and a limit of 1000 it delivers 1500, which is then fitted to 1000.
    return from_rgba(fitted_image(std::move(picture->image), std::uint32_t(max_pixel_size)));
}

std::optional<CgImage> CgImage::jpeg_reduced(std::span<const std::uint8_t> bytes, std::int32_t min_long_edge) {
    if (min_long_edge < 1) return std::nullopt;
    auto picture = load_srgb_picture(bytes, std::uint32_t(min_long_edge));
    if (!picture) return std::nullopt;
    return from_rgba(std::move(picture->image));
}

std::optional<CgImage> CgImage::embedded_preview(const std::filesystem::path& path, std::int32_t max_pixel_size,
                                                 Orientation orientation) {
    if (max_pixel_size < 1) return std::nullopt;
    auto file = ImageFile::read(path);
    if (!file) return std::nullopt;
    // The first try wants a preview that reaches the asked size; the second, with a minimum of 1,
    // takes what there is, and fitted_image never enlarges it.
    auto picture = load_srgb_picture(file->bytes(), std::uint32_t(max_pixel_size), RawPath::PreferPreview);
    if (!picture) {
        // A preview smaller than asked is still better than none.
        auto preview = load_srgb_picture(file->bytes(), 1, RawPath::PreferPreview);
        if (!preview) return std::nullopt;
        picture = std::move(preview);
    }
    RgbaImage image = fitted_image(std::move(picture->image), std::uint32_t(max_pixel_size));
    // Turned after scaling, when fewer pixels are left to move; a turn does not change the long
    // edge, so the limit still holds.
    if (orientation == Orientation::Upright) image = apply_orientation(std::move(image), picture->orientation);
    return from_rgba(std::move(image));
}

std::optional<CgImage> CgImage::crop(const CropRect& rect) const {
    // The last two tests catch sums that wrap: an x just below the largest size_t plus a small
    // width comes out tiny and would pass the bounds test, but is smaller than x.
    if (rect.width == 0 || rect.height == 0 || rect.x + rect.width > width_ || rect.y + rect.height > height_ ||
        rect.x + rect.width < rect.x || rect.y + rect.height < rect.y)
        return std::nullopt;
    // Rows are stepped by the width of the shared buffer, not of this window. In a buffer 1000
    // wide, x 10 and y 2 add 2 * 4000 + 40 = 8040 bytes, and a crop of a crop adds to the offset
    // it already has.
    const std::size_t offset = offset_ + rect.y * std::size_t(pixels_->width) * 4 + rect.x * 4;
    return CgImage(pixels_, offset, std::uint32_t(rect.width), std::uint32_t(rect.height));
}

std::optional<CgImage> CgImage::fitted(std::int32_t max_long_edge) const {
    if (max_long_edge < 1) return std::nullopt;
    const FitSize fit = fit_long_edge(width_, height_, std::uint32_t(max_long_edge));
    // The copy shares the same buffer; only a real change of size allocates.
    if (fit.width == width_ && fit.height == height_) return *this;
    return from_rgba(RgbaImage{fit.width, fit.height, resize_rgba(view(), fit.width, fit.height)});
}

std::optional<GrayBitmap> CgImage::to_gray(std::size_t width, std::size_t height) const {
    if (width == 0 || height == 0 || width > 65'535 || height > 65'535) return std::nullopt;
    // At its own size the picture is read as it is: a resample onto the same grid gives its
    // pixels back at the cost of a whole pass.
    const bool same = width == width_ && height == height_;
    const auto rgba =
        same ? std::vector<std::uint8_t>() : resize_rgba(view(), std::uint32_t(width), std::uint32_t(height));
    // `from` only points into `rgba` or the shared buffer, so `rgba` has to live until the loop is
    // done.
    const RgbaView from = same ? view() : RgbaView{rgba.data(), std::uint32_t(width), std::uint32_t(height), width * 4};
    GrayBitmap gray;
    gray.width = width;
    gray.height = height;
    // Rows are padded to a multiple of 16 bytes, 100 becoming 112 and 96 staying 96, so readers
    // must step by bytes_per_row. The padding stays zero.
    gray.bytes_per_row = (width + 15) / 16 * 16;
    gray.pixels.assign(gray.bytes_per_row * height, 0);
    for (std::size_t y = 0; y < height; ++y)
        for (std::size_t x = 0; x < width; ++x) {
            // The stride may be wider than the picture, as it is for a crop read at its own size.
            const std::uint8_t* p = from.pixels + y * from.stride + x * 4;
            // Rec. 709 luma of the sRGB values, premultiplied onto black.
            const double luma = std::min((0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2]) * p[3] / 255.0, 255.0);
            // Rounded half away from zero as std::lround does, without its library call a
            // pixel: the value is never negative, so the truncation is its floor and the
            // fraction left is exact.
            const auto whole = static_cast<unsigned>(luma);
            // 127.5 becomes 128 and 127.4 becomes 127. The cap at 255 leaves no fraction there, so
            // the added 1 cannot wrap the byte to 0.
            gray.pixels[y * gray.bytes_per_row + x] =
                static_cast<std::uint8_t>(whole + (luma - double(whole) >= 0.5 ? 1u : 0u));
        }
    return gray;
}

std::optional<std::vector<std::uint8_t>> encode_jpeg(const CgImage& image, std::uint8_t orientation, double quality) {
    JpegOptions options;
    // The 0..1 scale becomes libjpeg's percent: 0.85 gives 85, while 0 is raised to 1 and 1.2 cut
    // to 100.
    options.quality = std::clamp(static_cast<int>(std::lround(quality * 100)), 1, 100);
    const auto jpeg = encode_jpeg_rgba(image.view(), options);
    if (!jpeg) return std::nullopt;
    const std::uint16_t written = std::clamp<std::uint16_t>(orientation, 1, 8);
    // The pixels are encoded as they are; the orientation goes only into the tag, added to the
    // finished bytes.
    auto tagged = metadata::jpeg_with_orientation(*jpeg, written);
    if (!tagged) return std::nullopt;
    return std::move(*tagged);
}

}  // namespace folio_harbor::image_io
