// Parses arbitrary bytes as an XMP sidecar: never crashes, and a result always holds a
// rating of 0..5 or a label.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "image_engine/xmp_metadata.hpp"
#include "image_io/metadata_module.hpp"

// Exiv2 is in the metadata module beside the binary: without it every packet would read as
// unparsed and nothing would be fuzzed.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const auto table = folio_harbor::image_io::metadata_table();
    if (!table) {
        std::fprintf(stderr, "%s\n", table.error().c_str());
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view packet(reinterpret_cast<const char*>(data), size);
    const auto culling = folio_harbor::image_engine::xmp_metadata::culling_from_packet(packet);
    if (culling && !culling->label && (!culling->rating || *culling->rating > 5)) std::abort();
    return 0;
}
