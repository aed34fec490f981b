// Reads arbitrary bytes as the flattened picture of a Photoshop cover template: whatever is
// accepted has the size its header declares, and nothing is read past the input.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "export_engine/psd/merged_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto image = folio_harbor::export_engine::psd::read_merged_image(std::span(data, size));
    if (image && (image->width == 0 || image->height == 0 ||
                  image->pixels.size() != std::size_t(image->width) * image->height * 4))
        std::abort();
    return 0;
}
