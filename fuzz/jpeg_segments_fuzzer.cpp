// Walks arbitrary bytes as a JPEG header the way the print exports do: the density rewrite
// never reads past its input, and whatever it accepts it gives back with the same tail and
// an APP0 it can read again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "export_engine/jpeg_bytes.hpp"

namespace jb = folio_harbor::export_engine::jpeg_bytes;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const std::uint32_t dpi = size > 0 ? 1u + data[0] : 300u;
    const auto dense = jb::set_jpeg_density(bytes, dpi);
    if (dense) {
        if (dense->size() != size && dense->size() != size + 18) std::abort();
        // Once rewritten, a second pass changes nothing.
        const auto again = jb::set_jpeg_density(*dense, dpi);
        if (!again || *again != *dense) std::abort();
    }
    std::vector<std::uint8_t> in_place(bytes.begin(), bytes.end());
    const auto patched = jb::set_jpeg_density_in_place(in_place, dpi);
    if (patched.has_value() != dense.has_value()) std::abort();
    if (dense ? in_place != *dense
              : (in_place != std::vector<std::uint8_t>(bytes.begin(), bytes.end()) || patched.error() != dense.error()))
        std::abort();
    const std::span<const std::uint8_t> profile = bytes.subspan(0, size / 2);
    const auto tagged = jb::embed_icc_in_jpeg(bytes, profile);
    if (tagged && tagged->size() < size + profile.size()) std::abort();
    return 0;
}
