// Walks arbitrary bytes as a JPEG's markers: the frame header, the EXIF block and the
// whole-file test stay inside the buffer, and an added orientation block reads back.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "culling_engine/embedded.hpp"

namespace embedded = folio_harbor::culling_engine::embedded;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const auto frame = embedded::jpeg_frame(bytes);
    if (frame && (frame->marker < 0xC0 || frame->marker > 0xCF)) std::abort();
    const auto exif = embedded::exif_offset(bytes);
    if (exif && *exif >= size) std::abort();
    const bool whole = embedded::is_whole_jpeg(bytes);
    const std::uint8_t orientation = size > 0 ? data[size - 1] % 10 : 6;
    const std::vector<std::uint8_t> oriented =
        embedded::with_orientation(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), orientation);
    if (oriented.size() == size + 36) {
        if (exif || orientation < 2 || orientation > 8) std::abort();
        if (embedded::exif_offset(oriented) != 12u) std::abort();
        if (embedded::jpeg_frame(oriented) != frame) std::abort();
        if (embedded::is_whole_jpeg(oriented) != whole) std::abort();
    } else if (oriented.size() != size || !std::equal(oriented.begin(), oriented.end(), bytes.begin())) {
        std::abort();
    }
    return 0;
}
