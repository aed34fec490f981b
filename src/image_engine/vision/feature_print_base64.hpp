#pragma once

// Standard Base64 (RFC 4648 alphabet, "=" padding, no line breaks) of feature prints. The
// decoder takes only whole groups of four, padding only in the last group's third and
// fourth places, and does not check the last group's unused low bits.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace folio_harbor::image_engine::vision::feature_print_base64 {

[[nodiscard]] std::string encode(std::span<const std::uint8_t> bytes);
// Fails with "base64 length is not a multiple of 4", "invalid base64 character" or
// "invalid base64 padding".
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> decode(std::string_view text);

}  // namespace folio_harbor::image_engine::vision::feature_print_base64
