#pragma once

// Bringing a freshly decoded photo from the colour space of its ICC profile into sRGB, in
// place. A profile that is effectively sRGB (472 test colours come back within 1) leaves the
// photo untouched, so the common case costs one small test conversion.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include <lcms2.h>

namespace folio_harbor::color {

// Interleaved layouts of decoded pixels; 16-bit samples in the machine's byte order.
enum class PixelLayout { Gray8, GrayAlpha8, Rgb8, Rgba8, Gray16, GrayAlpha16, Rgb16, Rgba16, Rgb32F, Rgba32F };

[[nodiscard]] std::size_t bytes_per_pixel(PixelLayout layout);

struct DecodedImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    PixelLayout layout = PixelLayout::Rgba8;
    std::vector<std::uint8_t> bytes;  // width * height * bytes_per_pixel(layout)
};

struct Conversion {
    DecodedImage image;
    bool converted = false;  // true exactly when the pixels were transformed
};

// Only RGB 8/16-bit and RGBA 8/16-bit images with an RGB profile are converted (relative
// colorimetric with black-point compensation, alpha copied); everything else, and every
// profile Little CMS refuses, returns the image untouched.
[[nodiscard]] Conversion convert_to_srgb(DecodedImage image, std::optional<std::span<const std::uint8_t>> profile);

// The pixel types `run` works on.
struct Rgb8 {
    std::uint8_t c[3];
};
struct Rgba8 {
    std::uint8_t c[4];
};
struct Rgb16 {
    std::uint16_t c[3];
};
struct Rgba16 {
    std::uint16_t c[4];
};

// Pixels per transform call; the chunks are spread over a few threads.
inline constexpr std::size_t kRunChunkPixels = 65'536;

// Converts the pixels in place with the transform (made with cmsFLAGS_NOCACHE, so the
// threads can share it) in chunks of kRunChunkPixels. Returns the number of chunks.
std::size_t run_bytes(cmsHTRANSFORM transform, std::uint8_t* pixels, std::size_t count, std::size_t pixel_size);

template <typename Pixel>
std::size_t run(cmsHTRANSFORM transform, std::span<Pixel> pixels) {
    return run_bytes(transform, reinterpret_cast<std::uint8_t*>(pixels.data()), pixels.size(), sizeof(Pixel));
}

}  // namespace folio_harbor::color
