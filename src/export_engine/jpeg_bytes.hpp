#pragma once

// Byte-level work on whole in-memory JPEG files for the print exports (the pixels come
// flattened over white by color/flatten.hpp): the 4:4:4 baseline encoding with the marker order print labs expect
// (SOF0 ahead of the quantisation tables), the ICC profile as APP2 chunks and the JFIF
// density. None of them decodes image data; every failure is a text and leaves the input
// as it was.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace folio_harbor::export_engine::jpeg_bytes {

// The largest profile the APP2 chunks can carry: 255 chunks of 65,519 bytes.
inline constexpr std::size_t kIccChunkBytes = 65'519;
inline constexpr std::size_t kLargestIcc = 255 * kIccChunkBytes;

// Baseline, 8-bit, Y/Cb/Cr each sampled 1x1, the IJG quality scaling of the standard tables,
// the standard Huffman tables, no restarts; SOI, APP0 JFIF, SOF0, DQT, DQT, DHT x4, SOS.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> encode_rgb(std::span<const std::uint8_t> rgb,
                                                                               std::uint32_t width,
                                                                               std::uint32_t height, int quality);

// The APP2 "ICC_PROFILE" segments that carry the profile, in order.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> icc_segments(std::span<const std::uint8_t> profile);

// The profile as APP2 "ICC_PROFILE" chunks right after SOI.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> embed_icc_in_jpeg(
    std::span<const std::uint8_t> jpeg, std::span<const std::uint8_t> profile);

// Every JFIF APP0 rewritten to version 1.01, dots per inch, `dpi` both ways (an 18-byte one
// inserted after SOI when there is none).
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> set_jpeg_density(std::span<const std::uint8_t> jpeg,
                                                                                     std::uint32_t dpi);

// The same density rule on a JPEG held in a vector: every JFIF header is rewritten where it
// stands (it keeps its length), and only a JPEG without one is copied to take a new header.
[[nodiscard]] std::expected<void, std::string> set_jpeg_density_in_place(std::vector<std::uint8_t>& jpeg,
                                                                         std::uint32_t dpi);

}  // namespace folio_harbor::export_engine::jpeg_bytes
