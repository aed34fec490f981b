// Decodes arbitrary text as a feature print's Base64: what decodes encodes to text of the
// same length that decodes to the same bytes, and any bytes survive encoding.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string_view>

#include "image_engine/vision/feature_print_base64.hpp"

namespace b64 = folio_harbor::image_engine::vision::feature_print_base64;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto bytes = b64::decode(text)) {
        const std::string again = b64::encode(*bytes);
        if (again.size() != text.size() || b64::decode(again) != *bytes) std::abort();
    }
    const std::span<const std::uint8_t> raw(data, size);
    const auto round = b64::decode(b64::encode(raw));
    if (!round || !std::equal(round->begin(), round->end(), raw.begin(), raw.end())) std::abort();
    return 0;
}
