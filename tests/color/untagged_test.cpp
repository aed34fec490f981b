/*
 * Checks the detection of JPEG files that are in Adobe RGB by their Exif data but carry no ICC
 * profile. The helpers build such a file from the inside out: a TIFF block, the Exif payload
 * around it, then the JPEG segments. Every offset in the TIFF block is written as a fixed number,
 * so a change to its layout means working those numbers out again. The detector is called both on
 * bytes in memory and on files on disk.
 */
#include "color/untagged.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/files.hpp"
#include "support/scratch_dir.hpp"

namespace folio_harbor::color::untagged {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A hand-built Exif TIFF block: IFD0 -> Exif IFD (ColorSpace, Interop pointer) -> Interop IFD
// (InteroperabilityIndex).
struct ExifSpec {
    // The defaults describe a file that must be detected, so a row of the truth table changes just
    // the fields it is about.
    bool big_endian = false;
    std::uint32_t color_space = 0xFFFF;
    std::uint16_t color_space_type = 3;  // SHORT
    std::string index = "R03";
    // This is the count written into the Interop IFD. One entry follows whatever the number says,
    // so 0 and 600 describe a table that does not match the bytes.
    std::uint16_t interop_entries = 1;
};

Bytes tiff_block(const ExifSpec& spec) {
    Bytes out;
    // Takes 32 bits so that callers need no casts, and keeps the low 16.
    auto u16 = [&](std::uint32_t v) {
        if (spec.big_endian) {
            out.push_back(std::uint8_t(v >> 8));
            out.push_back(std::uint8_t(v));
        } else {
            out.push_back(std::uint8_t(v));
            out.push_back(std::uint8_t(v >> 8));
        }
    };
    // Swaps the halves as well as the bytes inside them. The offset 26 becomes 1A 00 00 00 in
    // little-endian order and 00 00 00 1A in big-endian order.
    auto u32 = [&](std::uint32_t v) {
        if (spec.big_endian) {
            u16(v >> 16);
            u16(v & 0xFFFF);
        } else {
            u16(v & 0xFFFF);
            u16(v >> 16);
        }
    };
    // A SHORT sits at the start of the four-byte value field in both byte orders. Writing it with
    // u32 would put it in the last two bytes of a big-endian field.
    auto value_short = [&](std::uint32_t v) {
        u16(v);
        u16(0);
    };
    // Header (8) | IFD0 at 8: 1 entry (2 + 12 + 4 = 18) | Exif IFD at 26: 2 entries (30)
    // | Interop IFD at 56: n entries | long index text after it.
    out.insert(out.end(), spec.big_endian ? std::initializer_list<std::uint8_t>{'M', 'M', 0, 0x2A}
                                          : std::initializer_list<std::uint8_t>{'I', 'I', 0x2A, 0});
    // Offsets count from the start of this TIFF block, not from the start of the JPEG file.
    u32(8);
    u16(1);
    // An IFD entry is a tag, a type, a count and a value, 12 bytes in all. This one points to the
    // Exif IFD at 26, which is 8 + 18.
    u16(0x8769), u16(4), u32(1), u32(26);
    u32(0);
    u16(2);
    u16(0xA001), u16(spec.color_space_type), u32(1);
    if (spec.color_space_type == 3)
        value_short(spec.color_space);
    else
        u32(spec.color_space);
    u16(0xA005), u16(4), u32(1), u32(56);
    u32(0);
    u16(spec.interop_entries);
    // 56 + 2 + 12 + 4 = 74. The sum uses the one entry really written, not the count claimed in
    // the spec.
    const std::uint32_t text_at = 56 + 2 + 12 * 1 + 4;
    // The count includes the closing NUL. "R03" makes 4 and fits inside the value field; "  R03  "
    // makes 8 and is stored at text_at, with its offset in the field.
    const std::uint32_t count = static_cast<std::uint32_t>(spec.index.size() + 1);
    u16(0x0001), u16(2), u32(count);
    if (count <= 4) {
        std::string inline_text = spec.index;
        inline_text.resize(4, '\0');
        out.insert(out.end(), inline_text.begin(), inline_text.end());
    } else {
        u32(text_at);
    }
    // The next-IFD link has to come before the long text, or the text would not start at offset
    // 74.
    u32(0);
    if (count > 4) {
        out.insert(out.end(), spec.index.begin(), spec.index.end());
        out.push_back(0);
    }
    return out;
}

// The length field is big-endian and counts its own two bytes but not the marker: a 14-byte
// payload gives 00 10. A payload may hold at most 65,533 bytes, since a larger one no longer fits
// the field.
void segment(Bytes& jpeg, std::uint8_t marker, const Bytes& payload) {
    const std::size_t length = payload.size() + 2;
    jpeg.insert(jpeg.end(), {0xFF, marker, std::uint8_t(length >> 8), std::uint8_t(length)});
    jpeg.insert(jpeg.end(), payload.begin(), payload.end());
}

Bytes exif_payload(const ExifSpec& spec) {
    Bytes payload{'E', 'x', 'i', 'f', 0, 0};
    const auto tiff = tiff_block(spec);
    payload.insert(payload.end(), tiff.begin(), tiff.end());
    return payload;
}

Bytes jpeg_with(const ExifSpec& spec, bool with_icc = false, std::size_t fill_bytes = 0) {
    Bytes jpeg{0xFF, 0xD8};
    segment(jpeg, 0xE0, {'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0});
    // JPEG allows extra 0xFF bytes before a marker, so a reader must skip them instead of taking
    // one for the marker code.
    for (std::size_t i = 0; i < fill_bytes; ++i) jpeg.push_back(0xFF);
    segment(jpeg, 0xE1, exif_payload(spec));
    // The profile segment comes after the Exif one, so a reader cannot answer yes as soon as it
    // has seen the Exif data. It holds only the identifier and the chunk numbers 1 of 1, with no
    // profile bytes.
    if (with_icc) segment(jpeg, 0xE2, {'I', 'C', 'C', '_', 'P', 'R', 'O', 'F', 'I', 'L', 'E', 0, 1, 1});
    jpeg.insert(jpeg.end(), {0xFF, 0xDA, 0x00, 0x08, 1, 2, 3, 4, 5, 6, 0xFF, 0xD9});
    return jpeg;
}

TEST(UntaggedAdobeRgb, TruthTable) {
    ExifSpec adobe;
    ExifSpec srgb;
    srgb.color_space = 1;
    ExifSpec r98;
    r98.index = "R98";
    ExifSpec long_big_endian;
    long_big_endian.big_endian = true;
    long_big_endian.color_space_type = 4;
    ExifSpec padded;
    // Seven characters also force the index out of the value field, so this row covers both the
    // trimming of blanks and the read through an offset.
    padded.index = "  R03  ";
    ExifSpec no_entries;
    no_entries.interop_entries = 0;
    ExifSpec too_many;
    too_many.interop_entries = 600;
    ExifSpec wrong_type;
    wrong_type.color_space_type = 2;

    struct Case {
        const char* name;
        Bytes bytes;
        bool expected;
    } cases[] = {
        {"Adobe RGB by Exif", jpeg_with(adobe), true},
        {"profile present", jpeg_with(adobe, true), false},
        {"ColorSpace sRGB", jpeg_with(srgb), false},
        {"index R98", jpeg_with(r98), false},
        {"LONG, inline index, big-endian", jpeg_with(long_big_endian), true},
        {"index padded with blanks", jpeg_with(padded), true},
        {"fill bytes between segments", jpeg_with(adobe, false, 3), true},
        {"interop IFD of 0 entries", jpeg_with(no_entries), false},
        {"interop IFD of 600 entries", jpeg_with(too_many), false},
        {"ColorSpace of type ASCII", jpeg_with(wrong_type), false},
        {"empty", {}, false},
        {"PNG signature", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}, false},
        {"TIFF header", {'I', 'I', 0x2A, 0, 8, 0, 0, 0}, false},
        {"segment length 1", {0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x01, 0, 0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(is_untagged_adobe_rgb_jpeg(c.bytes), c.expected);
    }
}

TEST(UntaggedAdobeRgb, CutFilesNeverReadPastTheirEnd) {
    // Every prefix of a good file answers without reading outside the bytes (ASan checks).
    const auto jpeg = jpeg_with(ExifSpec{});
    for (std::size_t n = 0; n < jpeg.size(); ++n)
        (void)is_untagged_adobe_rgb_jpeg(std::span<const std::uint8_t>(jpeg.data(), n));
}

TEST(UntaggedAdobeRgb, FilesAreReadUpToTheirFirst256KiB) {
    test_support::ScratchDir dir;
    const auto good = jpeg_with(ExifSpec{});
    test_support::write_text(dir / "a.jpg", std::string(good.begin(), good.end()));
    EXPECT_TRUE(is_untagged_adobe_rgb(dir / "a.jpg"));
    EXPECT_FALSE(is_untagged_adobe_rgb(dir / "missing.jpg"));

    // Five 64 KiB application segments first put the Exif beyond the bytes read.
    Bytes late{0xFF, 0xD8};
    // Each segment takes 65,004 bytes, so the Exif segment starts at 2 + 5 * 65,004 = 325,022,
    // beyond the 262,144 bytes that are read.
    for (int i = 0; i < 5; ++i) segment(late, 0xE3, Bytes(65'000, 0x11));
    segment(late, 0xE1, exif_payload(ExifSpec{}));
    test_support::write_text(dir / "late.jpg", std::string(late.begin(), late.end()));
    EXPECT_FALSE(is_untagged_adobe_rgb(dir / "late.jpg"));
}

}  // namespace
}  // namespace folio_harbor::color::untagged
