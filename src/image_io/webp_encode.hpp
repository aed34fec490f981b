#pragma once

// Lossy WebP encoding with libwebp, into memory, from packed 8-bit RGB rows (3 bytes a
// pixel, no padding). Shared by the offline packages and the gallery copies.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace folio_harbor::image_io {

// WebP allows at most this many pixels a side.
inline constexpr std::uint32_t kWebpMaxSide = 16383;

// The WebP bytes at `quality` (0..100, clamped), or the reason libwebp refused (an empty or
// oversized picture, a buffer shorter than the size, no memory).
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> encode_webp(std::span<const std::uint8_t> rgb,
                                                                                std::uint32_t width,
                                                                                std::uint32_t height, int quality);

}  // namespace folio_harbor::image_io
