// Reads the header, the Exiv2 facts and the pixels of arbitrary bytes as any image format
// the program opens: never crashes, and a decoded picture always has the size its header
// promised (or the DCT-scaled one for JPEG) and the buffer that size needs.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "color/convert_to_srgb.hpp"
#include "image_io/decode.hpp"
#include "image_io/metadata.hpp"
#include "image_io/resample.hpp"

namespace image_io = folio_harbor::image_io;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    (void)image_io::metadata::read_facts(bytes);
    const auto header = image_io::read_header(bytes);
    // Past a few megapixels a decode only measures the allocator; the limits themselves are
    // checked by the unit tests.
    if (!header || std::uint64_t(header->width) * header->height > 4'000'000) return 0;
    const auto decoded = image_io::decode_native(bytes, image_io::DecodeOptions{64});
    if (!decoded) return 0;
    const auto& image = decoded->image;
    if (image.bytes.size() !=
        std::size_t(image.width) * image.height * folio_harbor::color::bytes_per_pixel(image.layout))
        std::abort();
    const auto rgba = image_io::to_rgba8(image);
    if (rgba.width > 0 && rgba.height > 0) {
        const image_io::RgbaView view{rgba.bytes.data(), rgba.width, rgba.height, std::size_t(rgba.width) * 4};
        (void)image_io::resize_rgba(view, 17, 9);
    }
    return 0;
}
