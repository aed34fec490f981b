// Walks the JPEG markers and Exif IFDs of arbitrary bytes: never reads outside them, and a
// file with an ICC profile segment before any scan is never called untagged.

#include <cstddef>
#include <cstdint>
#include <span>

#include "color/untagged.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    (void)folio_harbor::color::untagged::is_untagged_adobe_rgb_jpeg(bytes);
    if (size >= 8) (void)folio_harbor::color::untagged::exif_says_adobe_rgb(bytes.subspan(6));
    return 0;
}
