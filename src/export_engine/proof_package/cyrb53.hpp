#pragma once

// The cyrb53 string hash (two 32-bit lanes, seed 0, a value below 2^53) over the UTF-16 code
// units of a text, as the offline pages compute it in the browser. It only gates the viewer
// behind a PIN; it is no secret and no protection of the pictures.

#include <cstdint>
#include <string>
#include <string_view>

namespace folio_harbor::export_engine::proof_package {

[[nodiscard]] std::uint64_t cyrb53(std::string_view utf8);

// Lower-case hexadecimal without leading zeros, as the page's toString(16) writes it.
[[nodiscard]] std::string cyrb53_hex(std::string_view utf8);

}  // namespace folio_harbor::export_engine::proof_package
