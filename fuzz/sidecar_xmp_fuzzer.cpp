// Parses arbitrary bytes as an XMP sidecar: never crashes, and a result always holds a
// rating of 0..5 or a label.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "image_engine/xmp_metadata.hpp"
#include "metadata_module_init.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) { return folio_harbor::fuzz::require_metadata_module(); }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view packet(reinterpret_cast<const char*>(data), size);
    const auto culling = folio_harbor::image_engine::xmp_metadata::culling_from_packet(packet);
    if (culling && !culling->label && (!culling->rating || *culling->rating > 5)) std::abort();
    return 0;
}
