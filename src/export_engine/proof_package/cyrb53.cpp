/*
 * Hashes UTF-8 text by feeding its UTF-16 code units through two multiplying lanes, then crossing
 * the lanes and joining them into one number.
 */
#include "export_engine/proof_package/cyrb53.hpp"

#include <fmt/format.h>

#include "text/utf8.hpp"

namespace folio_harbor::export_engine::proof_package {

std::uint64_t cyrb53(std::string_view utf8) {
    std::uint32_t h1 = 0xdeadbeefU;
    std::uint32_t h2 = 0x41c6ce57U;
    auto mix = [&](std::uint32_t unit) {
        h1 = (h1 ^ unit) * 2654435761U;
        h2 = (h2 ^ unit) * 1597334677U;
    };
    for (std::size_t i = 0; i < utf8.size();) {
        char32_t c = 0;
        std::size_t len = 1;
        if (!text::decode_utf8(utf8.substr(i), c, len)) c = 0xFFFD;
        // Characters beyond 16 bits are mixed as a surrogate pair: U+1F600 gives D83D, then DE00.
        if (c >= 0x10000) {
            const char32_t v = c - 0x10000;
            mix(0xD800U + static_cast<std::uint32_t>(v >> 10));
            mix(0xDC00U + static_cast<std::uint32_t>(v & 0x3FF));
        } else {
            mix(static_cast<std::uint32_t>(c));
        }
        i += len;
    }
    h1 = (h1 ^ (h1 >> 16)) * 2246822507U;
    h1 ^= (h2 ^ (h2 >> 13)) * 3266489909U;
    h2 = (h2 ^ (h2 >> 16)) * 2246822507U;
    // Uses h1 as just updated, so these steps can't be swapped.
    h2 ^= (h1 ^ (h1 >> 13)) * 3266489909U;
    // 21 bits of h2 above 32 of h1 make 53.
    return 4294967296ULL * (h2 & 2097151U) + h1;
}

std::string cyrb53_hex(std::string_view utf8) { return fmt::format("{:x}", cyrb53(utf8)); }

}  // namespace folio_harbor::export_engine::proof_package
