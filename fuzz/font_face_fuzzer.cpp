// Untrusted font files: cutting a face out (the input's first byte picks the face index), the
// name-table walk and the OS/2 fields; a face that is cut out must read back the same way.

#include <cstdint>
#include <string_view>

#include "text_engine/fonts.hpp"
#include "text_engine/sfnt.hpp"

using namespace folio_harbor::text_engine;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::uint32_t index = data[0] % 4;
    const std::string_view file(reinterpret_cast<const char*>(data + 1), size - 1);
    (void)sfnt::family_name(file, index, 1);
    (void)sfnt::os2(file, index);
    const auto face = sfnt::standalone_face(file, index);
    if (!face) return 0;
    // The standalone file holds the same name table as the face it came from.
    const auto original = sfnt::find_table(file, index, sfnt::tag("name"));
    const auto copied = sfnt::find_table(*face, 0, sfnt::tag("name"));
    if (original.has_value() != copied.has_value()) __builtin_trap();
    if (original && *original != *copied) __builtin_trap();
    if (sfnt::family_name(file, index, 1) != sfnt::family_name(*face, 0, 1)) __builtin_trap();
    (void)post_script_name(*face);
    return 0;
}
