/*
 * Decides whether a JPEG without an embedded profile declares Adobe RGB in its Exif data. The
 * file's head is read up to a limit, its segments are walked to find the first Exif block and rule
 * out an ICC profile, and the block is then read as a TIFF structure. There, three directories are
 * followed in turn, each found through an offset stored in the one before. A missing or malformed
 * step on that path ends in false.
 */
#include "color/untagged.hpp"

#include <cstring>

#include "platform/fs/read.hpp"

namespace folio_harbor::color::untagged {
namespace {

constexpr std::uint16_t kAscii = 2;
constexpr std::uint16_t kShort = 3;
constexpr std::uint16_t kLong = 4;
constexpr std::uint16_t kIfd = 13;

bool is_blank(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0; }

}  // namespace

// Reads without a bounds check: the caller must know that the byte at the given place and the one
// after it exist.
std::uint16_t Tiff::u16(std::size_t at) const {
    return little_endian ? static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8)
                         : static_cast<std::uint16_t>(bytes[at] << 8 | bytes[at + 1]);
}

// The bytes are widened to unsigned 32 bits first, since shifting a promoted int left by 24 could
// reach its sign bit.
std::uint32_t Tiff::u32(std::size_t at) const {
    const std::uint32_t b0 = bytes[at], b1 = bytes[at + 1], b2 = bytes[at + 2], b3 = bytes[at + 3];
    return little_endian ? b0 | b1 << 8 | b2 << 16 | b3 << 24 : b0 << 24 | b1 << 16 | b2 << 8 | b3;
}

// Scans a directory made of a two-byte count and 12-byte entries, and returns the first one with
// the tag. A count of zero or above 512 is taken as no directory at all.
std::optional<Tiff::Entry> Tiff::find(std::uint32_t ifd_offset, std::uint16_t tag) const {
    const std::size_t offset = ifd_offset;
    if (offset + 2 > bytes.size()) return std::nullopt;
    const std::size_t count = u16(offset);
    if (count == 0 || count > 512) return std::nullopt;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t at = offset + 2 + 12 * i;
        if (at + 12 > bytes.size()) continue;
        if (u16(at) != tag) continue;
        Entry entry;
        entry.type = u16(at + 2);
        entry.count = u32(at + 4);
        // Copied undecoded, because these four bytes hold either the value itself or an offset to
        // it, depending on type and count.
        std::memcpy(entry.value, bytes.data() + at + 8, 4);
        return entry;
    }
    return std::nullopt;
}

std::optional<std::uint32_t> Tiff::int_value(const Entry& entry) const {
    // A short value fills the first two of the four bytes in either byte order. Big-endian FF FF
    // 00 00 must therefore be read as u16, giving 0xFFFF; as u32 it would be 0xFFFF0000.
    const Tiff value{std::span<const std::uint8_t>(entry.value, 4), little_endian};
    if (entry.type == kShort) return value.u16(0);
    if (entry.type == kLong || entry.type == kIfd) return value.u32(0);
    return std::nullopt;
}

std::optional<std::string> Tiff::ascii(const Entry& entry) const {
    if (entry.type != kAscii || entry.count < 1 || entry.count > 64) return std::nullopt;
    std::span<const std::uint8_t> chars;
    // Up to four characters sit in the entry itself, so "R03" with its closing NUL, a count of 4,
    // needs no offset.
    if (entry.count <= 4) {
        chars = std::span<const std::uint8_t>(entry.value, entry.count);
    } else {
        const Tiff value{std::span<const std::uint8_t>(entry.value, 4), little_endian};
        const std::size_t offset = value.u32(0);
        if (offset + entry.count > bytes.size()) return std::nullopt;
        chars = bytes.subspan(offset, entry.count);
    }
    std::size_t length = 0;
    while (length < chars.size() && chars[length] != 0) ++length;
    // Trimmed on the Latin-1 bytes, whose white space is the ASCII blanks, U+0085 and U+00A0.
    std::size_t first = 0;
    while (first < length && is_blank(chars[first])) ++first;
    while (length > first && is_blank(chars[length - 1])) --length;
    std::string text;
    for (std::uint8_t c : chars.subspan(first, length - first)) {
        // ISO 8859-1: each byte is the code point of the same number.
        if (c < 0x80) {
            text.push_back(static_cast<char>(c));
        } else {
            // Two UTF-8 bytes cover the rest of Latin-1: 0xE9 becomes 0xC3 0xA9.
            text.push_back(static_cast<char>(0xC0 | c >> 6));
            text.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return text;
}

bool exif_says_adobe_rgb(std::span<const std::uint8_t> tiff_bytes) {
    if (tiff_bytes.size() < 4) return false;
    Tiff tiff{tiff_bytes, true};
    if (tiff_bytes[0] == 'I' && tiff_bytes[1] == 'I' && tiff_bytes[2] == 0x2A && tiff_bytes[3] == 0x00) {
        tiff.little_endian = true;
    } else if (tiff_bytes[0] == 'M' && tiff_bytes[1] == 'M' && tiff_bytes[2] == 0x00 && tiff_bytes[3] == 0x2A) {
        tiff.little_endian = false;
    } else {
        return false;
    }
    if (tiff_bytes.size() < 8) return false;
    const std::uint32_t ifd0 = tiff.u32(4);
    const auto exif_pointer = tiff.find(ifd0, 0x8769);
    if (!exif_pointer) return false;
    const auto exif_ifd = tiff.int_value(*exif_pointer);
    if (!exif_ifd) return false;
    const auto color_space = tiff.find(*exif_ifd, 0xA001);
    // An optional without a value compares unequal to any number, so an entry of an unsuitable
    // type is refused here too.
    if (!color_space || tiff.int_value(*color_space) != 0xFFFFu) return false;
    const auto interop_pointer = tiff.find(*exif_ifd, 0xA005);
    if (!interop_pointer) return false;
    const auto interop_ifd = tiff.int_value(*interop_pointer);
    if (!interop_ifd) return false;
    const auto index = tiff.find(*interop_ifd, 0x0001);
    if (!index) return false;
    return tiff.ascii(*index) == "R03";
}

bool is_untagged_adobe_rgb_jpeg(std::span<const std::uint8_t> head) {
    if (head.size() < 2 || head[0] != 0xFF || head[1] != 0xD8) return false;
    std::optional<std::span<const std::uint8_t>> tiff;
    std::size_t p = 2;
    while (p + 4 <= head.size()) {
        if (head[p] != 0xFF) return false;
        const std::uint8_t marker = head[p + 1];
        if (marker == 0xFF) {
            // Extra 0xFF bytes may pad the space before a marker; moving on by one lets the last
            // of them serve as the marker's prefix.
            p += 1;
            continue;
        }
        // After the start of scan comes compressed image data, which no longer has the form of
        // segments with lengths.
        if (marker == 0xD9 || marker == 0xDA) break;
        // The length counts its own two bytes but not the marker. With p = 2 and a length of 16
        // the segment ends at 20, and its payload is the 14 bytes from 6.
        const std::size_t length = static_cast<std::size_t>(head[p + 2]) << 8 | head[p + 3];
        if (length < 2) return false;
        const std::size_t end = p + 2 + length;
        // A segment cut off by the end of the head is not examined; p then passes the end, the
        // loop stops, and an Exif block found earlier still decides.
        if (end <= head.size()) {
            const auto payload = head.subspan(p + 4, end - (p + 4));
            if (marker == 0xE1 && !tiff && payload.size() >= 6 && std::memcmp(payload.data(), "Exif\0\0", 6) == 0)
                tiff = payload.subspan(6);
            // A profile may follow the Exif segment, which is why the Exif block is only
            // remembered during the walk and judged after it.
            if (marker == 0xE2 && payload.size() >= 12 && std::memcmp(payload.data(), "ICC_PROFILE\0", 12) == 0)
                return false;
        }
        p = end;
    }
    if (!tiff) return false;
    return exif_says_adobe_rgb(*tiff);
}

bool is_untagged_adobe_rgb(const std::filesystem::path& path) {
    platform::fs::ReadOptions options;
    options.cap = kReadLimit;
    options.past_cap = platform::fs::PastCap::Stop;
    const auto head = platform::fs::read_file(path, options);
    if (!head) return false;
    return is_untagged_adobe_rgb_jpeg(
        std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(head->data()), head->size()));
}

}  // namespace folio_harbor::color::untagged
