#include "rasterizer/spread.hpp"

#include <algorithm>
#include <cstddef>

namespace folio_harbor::rasterizer {
namespace {

constexpr std::size_t kCancelPollPixels = 262'144;

}  // namespace

std::vector<std::uint8_t> straight_to_premultiplied(std::span<const std::uint8_t> bytes) {
    const std::size_t n = bytes.size() / 4;
    std::vector<std::uint8_t> out(n * 4);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* s = &bytes[i * 4];
        std::uint8_t* d = &out[i * 4];
        const unsigned a = s[3];
        for (int c = 0; c < 3; ++c) {
            d[c] = static_cast<std::uint8_t>((s[c] * a + 127) / 255);
        }
        d[3] = s[3];
    }
    return out;
}

std::expected<std::vector<std::uint8_t>, RasterizeError> premultiplied_to_straight_cancellable(
    std::vector<std::uint8_t> bytes, CancelFlag cancel) {
    const std::size_t n = bytes.size() / 4;
    for (std::size_t start = 0; start < n; start += kCancelPollPixels) {
        if (is_cancelled(cancel)) {
            bytes = {};
            return std::unexpected(RasterizeError::cancelled());
        }
        const std::size_t end = std::min(n, start + kCancelPollPixels);
        for (std::size_t i = start; i < end; ++i) {
            std::uint8_t* p = &bytes[i * 4];
            const unsigned a = p[3];
            if (a == 255) {
                continue;
            }
            if (a == 0) {
                p[0] = p[1] = p[2] = 0;
                continue;
            }
            for (int c = 0; c < 3; ++c) {
                p[c] = static_cast<std::uint8_t>(std::min(255u, (p[c] * 255u + a / 2) / a));
            }
        }
    }
    return bytes;
}

}  // namespace folio_harbor::rasterizer
