/*
 * Refuses sizes and buffers the encoder cannot use, then runs libwebp's one-call lossy RGB encoder
 * and hands the result back as a vector, so no caller has to free libwebp's memory.
 */
#include "image_io/webp_encode.hpp"

#include <webp/encode.h>

#include <algorithm>

#include <fmt/format.h>

namespace folio_harbor::image_io {

std::expected<std::vector<std::uint8_t>, std::string> encode_webp(std::span<const std::uint8_t> rgb,
                                                                  std::uint32_t width, std::uint32_t height,
                                                                  int quality) {
    if (width == 0 || height == 0) return std::unexpected(std::string("the picture is empty"));
    if (width > kWebpMaxSide || height > kWebpMaxSide) {
        return std::unexpected(
            fmt::format("{}x{} px is larger than WebP allows ({} px a side)", width, height, kWebpMaxSide));
    }
    // A 100x50 picture needs 15,000 bytes; a longer buffer passes and its tail is not read.
    const std::uint64_t needed = std::uint64_t{width} * height * 3;
    if (rgb.size() < needed) {
        return std::unexpected(fmt::format("{} pixel bytes for a {}x{} picture", rgb.size(), width, height));
    }
    std::uint8_t* out = nullptr;
    const std::size_t size =
        WebPEncodeRGB(rgb.data(), static_cast<int>(width), static_cast<int>(height), static_cast<int>(width * 3),
                      static_cast<float>(std::clamp(quality, 0, 100)), &out);
    if (size == 0 || out == nullptr) {
        WebPFree(out);
        return std::unexpected(std::string("libwebp could not encode the picture"));
    }
    // Copied before the free, because `out` is libwebp's own allocation and ends with WebPFree.
    std::vector<std::uint8_t> bytes(out, out + size);
    WebPFree(out);
    return bytes;
}

}  // namespace folio_harbor::image_io
