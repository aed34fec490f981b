// The import's checks on arbitrary bytes: the header check, then Little CMS opening what it
// passed, describing it and building the proof transforms from it. None may crash or read
// outside the bytes.

#include <cstddef>
#include <cstdint>
#include <span>

#include "color/icc_header.hpp"
#include "color/lcms_support.hpp"
#include "color/pipeline.hpp"
#include "color/proof.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace color = folio_harbor::color;
    const std::span<const std::uint8_t> bytes(data, size);
    if (!color::validate_icc_header(bytes)) return 0;
    if (!color::lcms::open(bytes)) return 0;
    (void)color::profile_description(bytes);
    auto pipeline = color::proof::ProofPipeline::create(color::BuiltInProfile::srgb, bytes, {}, false, false);
    if (pipeline) {
        const std::uint8_t pixels[6] = {255, 0, 0, 30, 200, 90};
        (void)pipeline->gamut_mask(pixels);
    }
    return 0;
}
