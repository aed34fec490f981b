/*
 * Accepts or refuses an ICC profile by looking at four-character tags at fixed header offsets,
 * without parsing the rest. The first failing check decides the message.
 */
#include "color/icc_header.hpp"

#include <string_view>

namespace folio_harbor::color {
namespace {

// Does no bounds check itself. The caller must ensure offset + 4 bytes exist.
bool tag_at(std::span<const std::uint8_t> bytes, std::size_t offset, std::string_view tag) {
    return std::string_view(reinterpret_cast<const char*>(bytes.data()) + offset, 4) == tag;
}

}  // namespace

std::expected<void, IccHeaderError> validate_icc_header(std::span<const std::uint8_t> bytes) {
    // The size test must stay first: it short-circuits the tag read and covers the later reads at
    // 12 and 16 as well.
    if (bytes.size() < 128 || !tag_at(bytes, 36, "acsp"))
        return std::unexpected(IccHeaderError{"ICC asset has no valid profile header"});
    if (!tag_at(bytes, 12, "mntr") && !tag_at(bytes, 12, "prtr") && !tag_at(bytes, 12, "spac"))
        return std::unexpected(IccHeaderError{"ICC asset class must be printer, monitor or colour space"});
    // The tag is four characters long, so the trailing space is part of the comparison.
    if (!tag_at(bytes, 16, "RGB "))
        return std::unexpected(IccHeaderError{"only RGB ICC profiles are supported (CMYK arrives in v1.2)"});
    return {};
}

}  // namespace folio_harbor::color
