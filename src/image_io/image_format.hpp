#pragma once

// The container of an image file, told from its first bytes (never from its name).

#include <cstdint>
#include <span>

namespace folio_harbor::image_io {

enum class ImageFormat { Jpeg, Png, Tiff, Heif, Unknown };

// JPEG (FF D8 FF), PNG (its 8-byte signature), TIFF (II*\0 or MM\0*), and the ISO media
// files whose "ftyp" box names a HEIF brand (heic, heix, heim, heis, hevc, hevx, mif1,
// msf1, avif, avis).
[[nodiscard]] ImageFormat detect_format(std::span<const std::uint8_t> head);

}  // namespace folio_harbor::image_io
