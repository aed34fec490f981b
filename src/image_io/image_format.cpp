/*
 * Tells an image's container by comparing its first bytes with fixed signatures, then by looking
 * through the brands of an ftyp box. Too few bytes for a test simply fail that test, so empty
 * input gives Unknown.
 */
#include "image_io/image_format.hpp"

#include <array>
#include <cstring>
#include <string_view>

namespace folio_harbor::image_io {

ImageFormat detect_format(std::span<const std::uint8_t> head) {
    auto starts = [&](std::initializer_list<std::uint8_t> prefix) {
        // The length test must come first, as std::equal reads as many bytes of head as the prefix
        // has.
        return head.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), head.begin());
    };
    if (starts({0xFF, 0xD8, 0xFF})) return ImageFormat::Jpeg;
    if (starts({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) return ImageFormat::Png;
    if (starts({'I', 'I', 0x2A, 0x00}) || starts({'M', 'M', 0x00, 0x2A})) return ImageFormat::Tiff;
    if (head.size() >= 12 && std::memcmp(head.data() + 4, "ftyp", 4) == 0) {
        static constexpr std::array<std::string_view, 10> brands = {"heic", "heix", "heim", "heis", "hevc",
                                                                    "hevx", "mif1", "msf1", "avif", "avis"};
        // The box may claim more than the bytes at hand, so the smaller length bounds the loop. A
        // 24-byte box is tested at 8, 16 and 20; the step of 8 passes over the minor version at
        // 12.
        const std::size_t box = std::min<std::size_t>(
            head.size(), std::size_t(head[0]) << 24 | std::size_t(head[1]) << 16 | std::size_t(head[2]) << 8 | head[3]);
        // The major brand at 8, then the compatible brands from 16 to the end of the box.
        for (std::size_t at = 8; at + 4 <= box; at += at == 8 ? 8 : 4) {
            const std::string_view brand(reinterpret_cast<const char*>(head.data() + at), 4);
            for (auto known : brands)
                if (brand == known) return ImageFormat::Heif;
        }
    }
    return ImageFormat::Unknown;
}

}  // namespace folio_harbor::image_io
