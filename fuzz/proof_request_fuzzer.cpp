// Reads arbitrary text as a soft-proof request, as render_proof does with the page's
// argument; what reads must also give a cache key (the writers of every part it holds).

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "proof_engine/engine.hpp"

namespace pe = folio_harbor::color::proof_engine;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto request = folio_harbor::json::read_from_text<pe::ProofRequest>(text);
    if (request) (void)pe::cache_key(*request, 150, request->region_mm.has_value());
    return 0;
}
