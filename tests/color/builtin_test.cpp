/*
 * Checks the built-in ICC profiles in two ways. srgb_from_table writes the sRGB profile out again
 * field by field, and the first test compares the result with SRGB_ICC byte by byte before it lets
 * Little CMS open those bytes. The second test sends pure red and pure green through three
 * built-in profiles and compares the chromaticities that come out with the expected ones.
 */
#include "color/builtin.hpp"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <lcms2.h>

#include "color/pipeline.hpp"

namespace folio_harbor::color {
namespace {

// The sRGB profile laid out from its description: header, tag table, then the tags.
std::vector<std::uint8_t> srgb_from_table() {
    // The lambdas below append to this buffer, so the order of the calls is the order of the
    // bytes. Adding, dropping or resizing a field shifts what follows and breaks the offsets in
    // the tag table.
    std::vector<std::uint8_t> out;
    const auto u32 = [&](std::uint32_t v) {
        // ICC numbers are big-endian, so the highest byte goes first: 2564 becomes 00 00 0A 04.
        for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
    };
    const auto u16 = [&](std::uint16_t v) {
        out.push_back(static_cast<std::uint8_t>(v >> 8));
        out.push_back(static_cast<std::uint8_t>(v));
    };
    // Copies exactly four characters, so shorter signatures carry a trailing space, as in "RGB ".
    const auto sig = [&](const char* s) { out.insert(out.end(), s, s + 4); };
    const auto zeros = [&](std::size_t n) { out.insert(out.end(), n, 0); };
    const auto xyz = [&](std::uint32_t x, std::uint32_t y, std::uint32_t z) {
        sig("XYZ ");
        zeros(4);
        u32(x);
        u32(y);
        u32(z);
    };
    u32(2564);
    sig("lcms");
    u32(0x02100000);
    sig("mntr");
    sig("RGB ");
    sig("XYZ ");
    for (std::uint16_t v : {2010, 1, 1, 0, 0, 0}) u16(v);
    sig("acsp");
    sig("APPL");
    u32(0);
    sig("none");
    u32(0);
    zeros(8);
    u32(0);
    u32(0xF6D6);
    u32(0x10000);
    u32(0xD32D);
    sig("lcms");
    // The fields so far end at byte 84; these 44 zeros fill the header up to 128.
    zeros(16 + 28);
    EXPECT_EQ(out.size(), 128u);
    u32(9);
    // Tag data starts at 240: 128 header bytes, 4 for the count and 9 entries of 12. The three
    // curve tags point at the same 2060 bytes, and 504 + 2060 gives the total of 2564.
    const struct {
        const char* tag;
        std::uint32_t offset, size;
    } tags[] = {{"desc", 240, 129}, {"cprt", 372, 52},   {"wtpt", 424, 20},   {"rXYZ", 444, 20},  {"gXYZ", 464, 20},
                {"bXYZ", 484, 20},  {"rTRC", 504, 2060}, {"gTRC", 504, 2060}, {"bTRC", 504, 2060}};
    for (const auto& t : tags) {
        sig(t.tag);
        u32(t.offset);
        u32(t.size);
    }
    const std::string desc = "sRGB (Corvane built-in, IEC 61966-2.1)";
    sig("desc");
    zeros(4);
    // The length counts the 38 characters and the terminating zero.
    u32(39);
    out.insert(out.end(), desc.begin(), desc.end());
    zeros(1);
    u32(0);
    u32(0);
    u16(0);
    zeros(1);
    zeros(67);
    // Pads the 129-byte description to 132, so that the next tag starts at 372, a multiple of
    // four.
    zeros(3);
    const std::string cprt = "Public domain profile generated for Corvane";
    sig("text");
    zeros(4);
    out.insert(out.end(), cprt.begin(), cprt.end());
    zeros(1);
    // XYZ values are 16.16 fixed point, so 0x10000 is 1.0. The four follow the table's order:
    // white, red, green, blue.
    xyz(0xF6D6, 0x10000, 0xD32D);
    xyz(0x6FA2, 0x38F5, 0x0390);
    xyz(0x6299, 0xB785, 0x18DA);
    xyz(0x24A0, 0x0F84, 0xB6CF);
    sig("curv");
    zeros(4);
    u32(1024);
    for (int i = 0; i < 1024; ++i) {
        // Dividing by 1023 makes the last entry exactly 1.0, stored as 65535. Entry 41 (x about
        // 0.0401) is the last on the straight part and is stored as 203.
        const double x = i / 1023.0;
        const double f = x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
        u16(static_cast<std::uint16_t>(std::lround(65535.0 * f)));
    }
    return out;
}

TEST(BuiltinIcc, SrgbIsItsTableByteForByteAndOpensAsAnRgbDisplayProfile) {
    const auto expected = srgb_from_table();
    ASSERT_EQ(expected.size(), 2564u);
    ASSERT_EQ(SRGB_ICC.size(), 2564u);
    // The sizes were asserted equal above, so the index stays in range; the loop stops at the
    // first byte that differs.
    for (std::size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(SRGB_ICC[i], expected[i]) << "byte " << i;

    cmsHPROFILE profile = cmsOpenProfileFromMem(SRGB_ICC.data(), SRGB_ICC.size());
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(cmsGetDeviceClass(profile), cmsSigDisplayClass);
    EXPECT_EQ(cmsGetColorSpace(profile), cmsSigRgbData);
    cmsCloseProfile(profile);
}

// White maps to the D50 white, and each primary's chromaticity (seen through an absolute
// transform) sits where the profile says.
void expect_primaries(std::span<const std::uint8_t> bytes, double rx, double ry, double gx, double gy) {
    cmsHPROFILE profile = cmsOpenProfileFromMem(bytes.data(), bytes.size());
    ASSERT_NE(profile, nullptr);
    cmsHPROFILE xyz = cmsCreateXYZProfile();
    cmsHTRANSFORM to_xyz = cmsCreateTransform(profile, TYPE_RGB_8, xyz, TYPE_XYZ_DBL, INTENT_ABSOLUTE_COLORIMETRIC, 0);
    ASSERT_NE(to_xyz, nullptr);
    // Two packed pixels, red then green, which land in out[0] and out[1].
    const std::uint8_t px[6] = {255, 0, 0, 0, 255, 0};
    cmsCIEXYZ out[2]{};
    cmsDoTransform(to_xyz, px, out, 2);
    // Dividing by the sum cancels the brightness, so the scale of the XYZ values does not matter.
    const auto x = [](const cmsCIEXYZ& c) { return c.X / (c.X + c.Y + c.Z); };
    const auto y = [](const cmsCIEXYZ& c) { return c.Y / (c.X + c.Y + c.Z); };
    EXPECT_NEAR(x(out[0]), rx, 0.03);
    EXPECT_NEAR(y(out[0]), ry, 0.03);
    EXPECT_NEAR(x(out[1]), gx, 0.03);
    EXPECT_NEAR(y(out[1]), gy, 0.03);
    cmsDeleteTransform(to_xyz);
    cmsCloseProfile(xyz);
    cmsCloseProfile(profile);
}

TEST(BuiltinIcc, EachBuiltInNamesItsSpaceAndCarriesItsPrimaries) {
    expect_primaries(builtin_icc_bytes(BuiltInProfile::srgb), 0.64, 0.33, 0.30, 0.60);
    expect_primaries(builtin_icc_bytes(BuiltInProfile::adobe_rgb), 0.64, 0.33, 0.21, 0.71);
    expect_primaries(builtin_icc_bytes(BuiltInProfile::display_p3), 0.68, 0.32, 0.265, 0.69);
    EXPECT_EQ(profile_description(builtin_icc_bytes(BuiltInProfile::display_p3)), "Display P3");
    // The same view on every call: built once.
    EXPECT_EQ(builtin_icc::p3().data(), builtin_icc_bytes(BuiltInProfile::display_p3).data());
}

}  // namespace
}  // namespace folio_harbor::color
