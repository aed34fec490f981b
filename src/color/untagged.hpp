#pragma once

// Untagged Adobe RGB camera JPEGs: no ICC profile, the colour space declared only in Exif
// by the DCF convention (ColorSpace 0xFFFF, "uncalibrated", with the Interoperability
// index "R03"). Callers treat them as Adobe RGB (1998). Only the first 256 KiB of a file
// are read, and any doubt answers false.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

namespace folio_harbor::color::untagged {

inline constexpr std::size_t kReadLimit = 262'144;

// The TIFF structure after the "Exif\0\0" header of an APP1 segment; offsets count from
// its start.
struct Tiff {
    struct Entry {
        std::uint16_t type = 0;
        std::uint32_t count = 0;
        std::uint8_t value[4] = {};
    };

    std::span<const std::uint8_t> bytes;
    bool little_endian = true;

    [[nodiscard]] std::optional<Entry> find(std::uint32_t ifd_offset, std::uint16_t tag) const;
    // SHORT as u16, LONG or IFD as u32.
    [[nodiscard]] std::optional<std::uint32_t> int_value(const Entry& entry) const;
    // ASCII of 1..64 characters, cut at the first NUL, Latin-1, white space trimmed.
    [[nodiscard]] std::optional<std::string> ascii(const Entry& entry) const;

    [[nodiscard]] std::uint16_t u16(std::size_t at) const;
    [[nodiscard]] std::uint32_t u32(std::size_t at) const;
};

// The Exif part of the test on the TIFF bytes of the first Exif segment.
[[nodiscard]] bool exif_says_adobe_rgb(std::span<const std::uint8_t> tiff_bytes);

[[nodiscard]] bool is_untagged_adobe_rgb_jpeg(std::span<const std::uint8_t> head);
[[nodiscard]] bool is_untagged_adobe_rgb(const std::filesystem::path& path);

}  // namespace folio_harbor::color::untagged
