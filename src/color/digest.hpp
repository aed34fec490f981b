#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace folio_harbor::color {

// SHA-256 of the bytes as 64 lower-case hexadecimal digits.
[[nodiscard]] std::string sha256_hex(std::span<const std::uint8_t> bytes);

}  // namespace folio_harbor::color
