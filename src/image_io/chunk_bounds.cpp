/*
 * Walks the chunk headers of PNG and WebP data through a ReadAt callback and reports whether the
 * claimed lengths fit the file size. Each format's walk returns true for data without its
 * signature, so chunks_fit can simply require both. The span overload wraps memory in such a
 * callback.
 */
#include "image_io/chunk_bounds.hpp"

#include <algorithm>

namespace folio_harbor::image_io::chunk_bounds {
namespace {

// Each byte is widened before its shift, since a top byte of 0x80 or more would not fit a signed
// int.
std::uint32_t be32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | p[3];
}
std::uint32_t le32(const std::uint8_t* p) {
    return (std::uint32_t(p[3]) << 24) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
}

bool png_chunks_fit(std::uint64_t size, const ReadAt& read_at, Walk walk) {
    static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::uint8_t header[8];
    if (size < 8 || !read_at(0, header) || !std::equal(header, header + 8, kSignature)) return true;
    std::uint64_t at = 8;
    // The length check below keeps `at` from passing `size`, so the subtraction cannot wrap. Fewer
    // than 8 bytes left over end the walk as a success.
    while (size - at >= 8) {
        if (!read_at(at, header)) return false;
        // This must come before the length test, so that image data cut off in mid-chunk still
        // passes.
        if (walk == Walk::UpToImageData && std::equal(header + 4, header + 8, "IDAT")) return true;
        const std::uint64_t length = be32(header);
        // Length, type, data and CRC; a PNG chunk is at most 2^31 - 1 bytes.
        if (length > 0x7FFF'FFFF || length + 12 > size - at) return false;
        if (std::equal(header + 4, header + 8, "IEND")) return true;
        at += length + 12;
    }
    return true;
}

bool webp_chunks_fit(std::uint64_t size, const ReadAt& read_at) {
    std::uint8_t header[12];
    if (size < 12 || !read_at(0, header) || !std::equal(header, header + 4, "RIFF") ||
        !std::equal(header + 8, header + 12, "WEBP"))
        return true;
    // Chunks start after the 12-byte RIFF header, whose own size field is not consulted.
    std::uint64_t at = 12;
    while (size - at >= 8) {
        if (!read_at(at, std::span(header, 8))) return false;
        const std::uint64_t length = le32(header + 4);
        // Type, size, data and its pad byte to an even length.
        if (length + 8 > size - at) return false;
        at += 8 + length + (length & 1);
    }
    return true;
}

}  // namespace

bool chunks_fit(std::uint64_t size, const ReadAt& read_at, Walk walk) {
    return png_chunks_fit(size, read_at, walk) && webp_chunks_fit(size, read_at);
}

bool chunks_fit(std::span<const std::uint8_t> file, Walk walk) {
    return chunks_fit(
        file.size(),
        [&](std::uint64_t offset, std::span<std::uint8_t> out) {
            // Comparing by subtraction avoids the overflow that offset plus length could have.
            if (offset > file.size() || out.size() > file.size() - offset) return false;
            std::copy_n(file.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
            return true;
        },
        walk);
}

}  // namespace folio_harbor::image_io::chunk_bounds
