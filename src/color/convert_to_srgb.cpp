/*
 * Moves decoded pixels from their embedded RGB profile to sRGB in place and reports whether it
 * did. The profile is first tried on a small colour set, and one that barely changes it is taken
 * as sRGB, leaving the pixels untouched. Otherwise one transform is built for the pixel layout and
 * run over the buffer in chunks that may be spread over threads. A profile that cannot be opened
 * or used gives the image back unconverted, not an error.
 */
#include "color/convert_to_srgb.hpp"

#include <array>
#include <cstdlib>
#include <limits>

#include "storage/parallel_work.hpp"

namespace folio_harbor::color {
namespace {

// With the one-pixel cache off, a transform keeps no state that changes between calls, so
// run_bytes can share one across threads.
constexpr cmsUInt32Number kFlags = cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_NOCACHE;

// 256 greys, then the 216 colours of the levels 0, 51, ..., 255 (red slowest, blue fastest).
std::vector<std::uint8_t> test_set() {
    std::vector<std::uint8_t> set;
    set.reserve(472 * 3);
    for (int v = 0; v < 256; ++v) set.insert(set.end(), 3, static_cast<std::uint8_t>(v));
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b) {
                set.push_back(static_cast<std::uint8_t>(r * 51));
                set.push_back(static_cast<std::uint8_t>(g * 51));
                set.push_back(static_cast<std::uint8_t>(b * 51));
            }
    return set;
}

// A difference of 1 per channel passes as rounding: 200 to 201 is near, 200 to 202 is not.
bool is_near_srgb(cmsHPROFILE embedded) {
    cmsHPROFILE srgb = cmsCreate_sRGBProfile();
    cmsHTRANSFORM test =
        cmsCreateTransform(embedded, TYPE_RGB_8, srgb, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, kFlags);
    // The finished transform no longer needs its profiles, so this one can be closed before the
    // test runs.
    cmsCloseProfile(srgb);
    if (test == nullptr) return false;
    auto set = test_set();
    const auto original = set;
    cmsDoTransform(test, set.data(), set.data(), static_cast<cmsUInt32Number>(set.size() / 3));
    cmsDeleteTransform(test);
    for (std::size_t i = 0; i < set.size(); ++i)
        if (std::abs(int(set[i]) - int(original[i])) > 1) return false;
    return true;
}

}  // namespace

std::size_t bytes_per_pixel(PixelLayout layout) {
    switch (layout) {
        case PixelLayout::Gray8: return 1;
        case PixelLayout::GrayAlpha8: return 2;
        case PixelLayout::Rgb8: return 3;
        case PixelLayout::Rgba8: return 4;
        case PixelLayout::Gray16: return 2;
        case PixelLayout::GrayAlpha16: return 4;
        case PixelLayout::Rgb16: return 6;
        case PixelLayout::Rgba16: return 8;
        case PixelLayout::Rgb32F: return 12;
        case PixelLayout::Rgba32F: return 16;
    }
    return 4;
}

// Works in place, which needs input and output pixels of the same size, `pixel_size` bytes. The
// chunk count rounds up: one pixel more than a full chunk gives two chunks, the second holding 1
// pixel, and a count of 0 gives none.
std::size_t run_bytes(cmsHTRANSFORM transform, std::uint8_t* pixels, std::size_t count, std::size_t pixel_size) {
    const std::size_t chunks = (count + kRunChunkPixels - 1) / kRunChunkPixels;
    storage::parallel_ranges(chunks, 1, [&](std::size_t begin, std::size_t end) {
        for (std::size_t chunk = begin; chunk < end; ++chunk) {
            const std::size_t first = chunk * kRunChunkPixels;
            const std::size_t n = std::min(kRunChunkPixels, count - first);
            std::uint8_t* at = pixels + first * pixel_size;
            cmsDoTransform(transform, at, at, static_cast<cmsUInt32Number>(n));
        }
    });
    return chunks;
}

Conversion convert_to_srgb(DecodedImage image, std::optional<std::span<const std::uint8_t>> profile) {
    // Little CMS takes a 32-bit length, so a larger profile would be cut short by the cast below.
    if (!profile || profile->empty() || profile->size() > std::numeric_limits<cmsUInt32Number>::max())
        return {std::move(image), false};
    cmsHPROFILE embedded = cmsOpenProfileFromMem(profile->data(), static_cast<cmsUInt32Number>(profile->size()));
    if (embedded == nullptr) return {std::move(image), false};
    Conversion result{std::move(image), false};
    if (cmsGetColorSpace(embedded) == cmsSigRgbData && !is_near_srgb(embedded)) {
        cmsUInt32Number format = 0;
        cmsUInt32Number flags = kFlags;
        std::size_t pixel_size = 0;
        // `image` has been moved from, so the layout is read from the result.
        switch (result.image.layout) {
            case PixelLayout::Rgb8:
                format = TYPE_RGB_8;
                pixel_size = 3;
                break;
            case PixelLayout::Rgba8:
                format = TYPE_RGBA_8;
                // Little CMS converts only colour channels unless told to carry the extra ones
                // across.
                flags |= cmsFLAGS_COPY_ALPHA;
                pixel_size = 4;
                break;
            case PixelLayout::Rgb16:
                format = TYPE_RGB_16;
                pixel_size = 6;
                break;
            case PixelLayout::Rgba16:
                format = TYPE_RGBA_16;
                flags |= cmsFLAGS_COPY_ALPHA;
                pixel_size = 8;
                break;
            // Grey and float layouts keep a pixel size of 0, which skips the conversion.
            default: break;
        }
        if (pixel_size != 0) {
            cmsHPROFILE srgb = cmsCreate_sRGBProfile();
            cmsHTRANSFORM transform = srgb == nullptr ? nullptr
                                                      : cmsCreateTransform(embedded, format, srgb, format,
                                                                           INTENT_RELATIVE_COLORIMETRIC, flags);
            if (transform != nullptr) {
                // Pixels are counted from the buffer size, so rows must have no padding: 300 bytes
                // of Rgb8 are 100 pixels.
                run_bytes(transform, result.image.bytes.data(), result.image.bytes.size() / pixel_size, pixel_size);
                cmsDeleteTransform(transform);
                result.converted = true;
            }
            if (srgb != nullptr) cmsCloseProfile(srgb);
        }
    }
    cmsCloseProfile(embedded);
    return result;
}

}  // namespace folio_harbor::color
