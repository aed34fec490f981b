#pragma once

// The chunk headers of PNG and WebP files, walked before a reader that trusts them. libpng
// and Exiv2 size their buffer for a chunk by the length the chunk claims, before reading a
// byte of it, so a 141-byte file claiming a 2 GB text chunk costs 2 GB. A walk reads only
// the 8-byte headers and refuses a file whose chunk runs past its end. Every other
// container read here has 16-bit lengths (JPEG) or is checked against its size by its
// reader (TIFF, ISO media).

#include <cstdint>
#include <functional>
#include <span>

namespace folio_harbor::image_io::chunk_bounds {

// Reads exactly `out.size()` bytes at `offset`; false when they are not all there.
using ReadAt = std::function<bool(std::uint64_t offset, std::span<std::uint8_t> out)>;

// Where a walk stops.
enum class Walk {
    WholeFile,      // to IEND or the end: every chunk must lie inside the file
    UpToImageData,  // PNG: to the first IDAT, as a decoder reads a possibly cut-off file
};

// True for a file of `size` bytes that is no PNG or WebP, or whose chunks (as far as the
// walk goes) lie inside it.
[[nodiscard]] bool chunks_fit(std::uint64_t size, const ReadAt& read_at, Walk walk = Walk::WholeFile);
[[nodiscard]] bool chunks_fit(std::span<const std::uint8_t> file, Walk walk = Walk::WholeFile);

}  // namespace folio_harbor::image_io::chunk_bounds
