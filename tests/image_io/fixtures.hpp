#pragma once

// Photo files made by the tests themselves: pictures with known colours written with the
// codecs, metadata set with exiftool, HEIC made with heif-enc.

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "image_io/rgba_image.hpp"

namespace folio_harbor::image_io::fixtures {

struct Rgba {
    std::uint8_t r, g, b, a = 255;
};

// Left half `left`, right half `right`.
RgbaImage split(std::uint32_t width, std::uint32_t height, Rgba left, Rgba right);

void write_jpeg(const std::filesystem::path& path, const RgbaImage& image, std::span<const std::uint8_t> icc = {},
                int quality = 95);
// 8 or 16 bits per channel, alpha kept; gray writes the red channel as a grey image.
void write_png(const std::filesystem::path& path, const RgbaImage& image, int bits = 8, bool gray = false);
void write_tiff16(const std::filesystem::path& path, std::uint32_t width, std::uint32_t height,
                  std::span<const std::uint16_t> rgb, std::span<const std::uint8_t> icc = {});
// heif-enc of a PNG made from the image; extra arguments before the file names.
void write_heic(const std::filesystem::path& path, const RgbaImage& image);

// exiftool -overwrite_original <args> <file>; fails the test when exiftool does.
void exiftool(const std::filesystem::path& file, const std::vector<std::string>& args);
// exiftool's output of <args> for the file (-s3 values).
std::string exiftool_read(const std::filesystem::path& file, const std::vector<std::string>& args);

std::vector<std::uint8_t> read_bytes(const std::filesystem::path& path);
void write_bytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

// The JPEG with a run of its entropy-coded data, halfway through the first scan, overwritten
// by bits no Huffman table decodes: libjpeg reports corrupt data ("bad Huffman code", or the
// scan ending away from its end marker) and the rest of the picture decodes to stripes and
// grey. The file keeps its length and its end marker.
std::vector<std::uint8_t> damage_entropy_data(std::vector<std::uint8_t> jpeg);

// The names in a folder, sorted.
std::vector<std::string> names_in(const std::filesystem::path& folder);

// The Exif block of an untagged Adobe RGB camera file (ColorSpace 0xFFFF, interop "R03"),
// set on an existing JPEG.
void mark_untagged_adobe_rgb(const std::filesystem::path& jpeg);

// The signature and IHDR chunk of a PNG of that size (8-bit RGBA), nothing after.
std::vector<std::uint8_t> png_header_only(std::uint32_t width, std::uint32_t height);

// An sRGB profile from Little CMS, serialised.
std::vector<std::uint8_t> srgb_icc();

}  // namespace folio_harbor::image_io::fixtures
