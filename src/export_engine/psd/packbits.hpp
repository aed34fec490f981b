#pragma once

// PackBits run-length coding of one row, as the PSD format stores its channels: runs of three
// or more equal bytes (at most 128) as a header 257 - run and the byte, everything else as
// literals of at most 128 bytes behind a header length - 1.

#include <cstdint>
#include <span>
#include <vector>

namespace folio_harbor::export_engine::psd {

// Appends the code of the row to `out`; an empty row adds nothing.
void encode_row(std::span<const std::uint8_t> row, std::vector<std::uint8_t>& out);

// The largest code of a row of `width` bytes.
[[nodiscard]] constexpr std::size_t max_encoded_row(std::size_t width) { return width + (width + 127) / 128; }

}  // namespace folio_harbor::export_engine::psd
