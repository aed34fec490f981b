// Reads an album document from text and from its parsed value. Whatever reads must read the
// same both ways, and what it writes must read back equal.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "domain/album/album.hpp"
#include "json/parse.hpp"

namespace album = folio_harbor::domain::album;
namespace json = folio_harbor::json;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto from_text = album::read_album_from_text(text);
    auto parsed = json::parse(text);
    if (parsed) {
        auto from_value = album::read_album_from_value(*parsed);
        // The value path may accept what the text path refuses only for reasons of text.
        if (from_text && (!from_value || !(*from_value == *from_text))) __builtin_trap();
    }
    if (!from_text) {
        if (from_text.error().description().empty()) __builtin_trap();
        return 0;
    }
    const std::string written = album::write_album_compact(*from_text);
    auto again = album::read_album_from_text(written);
    if (!again || !(*again == *from_text)) __builtin_trap();
    auto from_value = album::read_album_from_value(album::album_to_value(*from_text));
    if (!from_value || !(*from_value == *from_text)) __builtin_trap();
    return 0;
}
