#pragma once

// The 16-bit RGB TIFF of an edited copy: baseline TIFF 6.0, classic (32-bit offsets),
// little-endian, uncompressed strips of about a megabyte, with the photo's ICC profile, its
// camera and its capture time (an Exif directory, only when the capture time is known).
//
// The pixels are widened to 16 bits strip by strip as they are written, so the 16-bit image
// is never held whole: only the decoded photo and one strip's buffer are in memory. Pixel
// data of 4 GiB or more cannot be addressed by 32-bit offsets and is refused before a byte
// is written.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "color/convert_to_srgb.hpp"
#include "platform/fs/unique_fd.hpp"

namespace folio_harbor::image_io {

struct Tiff16Metadata {
    std::optional<std::string> date_time_original;  // "%Y:%m:%d %H:%M:%S", written as given
    std::optional<std::string> subsec_time_original;
    std::optional<std::string> offset_time_original;
    std::optional<std::string> camera_make;
    std::optional<std::string> camera_model;
};

// Rows per strip for a width: ceil(1,000,000 / (6 x width)), at least 1.
[[nodiscard]] std::uint32_t tiff16_rows_per_strip(std::uint32_t width);

// Writes `image` (any decoded layout; grey is copied to the three channels, alpha dropped,
// floating point clamped to 0..1) into `file`, a new empty file, and closes it in every
// case. `date_time` is the DateTime tag's text (the moment of writing, local time).
// Errors are the texts the edited-copy command replies.
// `turn` (an Exif orientation, 1..8) is applied while the rows are written, so the copy is
// upright without a second, turned image in memory; 5..8 swap the sides.
[[nodiscard]] std::expected<void, std::string> write_tiff16(platform::fs::UniqueFd file,
                                                            const color::DecodedImage& image,
                                                            const std::optional<std::vector<std::uint8_t>>& icc_profile,
                                                            const Tiff16Metadata& metadata,
                                                            const std::string& date_time, std::uint16_t turn = 1);

// The current local time as "%Y:%m:%d %H:%M:%S".
[[nodiscard]] std::string tiff_local_date_time_now();

}  // namespace folio_harbor::image_io
