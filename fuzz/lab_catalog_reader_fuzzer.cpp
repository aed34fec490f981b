// Reads arbitrary bytes as a lab catalog document: reading and validating never crash, and a
// catalog that validates writes back to a text that reads and validates to the same catalog.
// Every allocation follows from the input: texts and lists hold what the bytes spell.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lab_catalog/schema.hpp"
#include "lab_catalog/validate.hpp"

namespace catalog = folio_harbor::lab_catalog;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto valid = catalog::parse_and_validate(text);
    if (!valid) return 0;
    const auto again = catalog::parse_and_validate(catalog::write_manifest(*valid));
    if (!again || !(*again == *valid)) __builtin_trap();
    return 0;
}
