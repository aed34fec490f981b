/*
 * Encodes small RGB images and builds short marker streams by hand, then checks the bytes that
 * come out of encoding, ICC embedding and density setting. A small segment walker finds the header
 * segments, and the tests read fields at fixed offsets from a marker. Bad input for the density
 * goes through both the copying and the in-place call, which must agree on the error text.
 */
#include "export_engine/jpeg_bytes.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image_io/decode.hpp"

namespace folio_harbor::export_engine::jpeg_bytes {
namespace {

using Bytes = std::vector<std::uint8_t>;

// at is the offset of the 0xFF byte, and length counts its own two bytes but not the marker: the
// payload runs from at + 4 up to at + 2 + length.
struct Segment {
    std::uint8_t marker;
    std::size_t at;
    std::size_t length;  // the length field (0 for markers without one)
};

// The header segments up to and including SOS, walked independently of the code under test.
std::vector<Segment> segments(const Bytes& jpeg) {
    std::vector<Segment> out;
    std::size_t pos = 2;
    // A short or broken stream just ends the walk, so the damage shows up as a shorter marker
    // list.
    while (pos + 4 <= jpeg.size() && jpeg[pos] == 0xFF) {
        const std::uint8_t marker = jpeg[pos + 1];
        const std::size_t length = std::size_t(jpeg[pos + 2]) << 8 | jpeg[pos + 3];
        out.push_back({marker, pos, length});
        // Scan data follows SOS and is not made up of segments with lengths, so the walk has to
        // end here.
        if (marker == 0xDA) break;
        pos += 2 + length;
    }
    return out;
}

std::vector<std::uint8_t> markers(const Bytes& jpeg) {
    std::vector<std::uint8_t> out;
    for (const Segment& s : segments(jpeg)) out.push_back(s.marker);
    return out;
}

Bytes encoded(std::uint32_t width = 16, std::uint32_t height = 8) {
    Bytes rgb(std::size_t(width) * height * 3);
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = std::uint8_t(i * 7);
    auto jpeg = encode_rgb(rgb, width, height, 95);
    EXPECT_TRUE(jpeg.has_value());
    return jpeg ? *jpeg : Bytes{};
}

TEST(JpegBytes, PrintEncodingIsBaseline444WithTheFrameHeaderFirst) {
    // Neither 33 nor 17 is a multiple of the 8-pixel block, so the blocks at the edges are only
    // partly filled.
    const Bytes jpeg = encoded(33, 17);
    EXPECT_EQ(markers(jpeg), (std::vector<std::uint8_t>{0xE0, 0xC0, 0xDB, 0xDB, 0xC4, 0xC4, 0xC4, 0xC4, 0xDA}));
    const Segment sof = segments(jpeg)[1];
    // SOF0: precision 8, height, width, three components 1, 2, 3 each 1x1.
    EXPECT_EQ(jpeg[sof.at + 4], 8);
    // Precision takes one byte, height and width two each, which puts the component count at
    // offset 9, followed by three bytes per component. A sampling byte of 0x11 on all three means
    // the chroma is kept at full resolution.
    EXPECT_EQ(jpeg[sof.at + 9], 3);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(jpeg[sof.at + 10 + c * 3], c + 1);
        EXPECT_EQ(jpeg[sof.at + 11 + c * 3], 0x11) << c;
    }
    // It still decodes, at its size.
    const auto decoded = image_io::decode_native(jpeg, image_io::DecodeOptions{});
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->image.width, 33u);
    EXPECT_EQ(decoded->image.height, 17u);
    EXPECT_FALSE(encode_rgb(Bytes{}, 0, 0, 95).has_value());
    EXPECT_FALSE(encode_rgb(Bytes(3), 2, 1, 95).has_value());
}

TEST(JpegBytes, IccChunks) {
    const Bytes jpeg = encoded();
    struct Case {
        // An APP2 length is the data plus 16: two length bytes, the 12-byte identifier, the chunk
        // number and the chunk count. So 100 bytes give 116, a full chunk gives the 16-bit maximum
        // 65535, and one byte more spills into a second segment of 17.
        std::size_t profile;
        std::vector<std::size_t> lengths;  // APP2 length fields, in order
    };
    for (const Case& c :
         std::vector<Case>{{100, {116}}, {kIccChunkBytes, {65'535}}, {kIccChunkBytes + 1, {65'535, 17}}}) {
        Bytes profile(c.profile);
        for (std::size_t i = 0; i < profile.size(); ++i) profile[i] = std::uint8_t(i);
        const auto out = embed_icc_in_jpeg(jpeg, profile);
        ASSERT_TRUE(out.has_value());
        const auto all = segments(*out);
        Bytes gathered;
        for (std::size_t i = 0; i < c.lengths.size(); ++i) {
            // Indexing from 0 also demands that the chunks come first, right after SOI.
            const Segment s = all[i];
            ASSERT_EQ(s.marker, 0xE2);
            EXPECT_EQ(s.length, c.lengths[i]);
            EXPECT_EQ(std::string(out->begin() + std::ptrdiff_t(s.at + 4), out->begin() + std::ptrdiff_t(s.at + 16)),
                      std::string("ICC_PROFILE\0", 12));
            EXPECT_EQ((*out)[s.at + 16], i + 1);
            EXPECT_EQ((*out)[s.at + 17], c.lengths.size());
            // Profile data starts 18 bytes after the start of the marker and ends with the
            // segment. Joined in order, the chunks must give back the whole profile.
            gathered.insert(gathered.end(), out->begin() + std::ptrdiff_t(s.at + 18),
                            out->begin() + std::ptrdiff_t(s.at + 2 + s.length));
        }
        EXPECT_EQ(gathered, profile);
        EXPECT_EQ(all[c.lengths.size()].marker, 0xE0);  // the encoder's JFIF follows
    }
    const Bytes largest(kLargestIcc, 1);
    EXPECT_TRUE(embed_icc_in_jpeg(jpeg, largest).has_value());
    const Bytes too_large(kLargestIcc + 1, 1);
    EXPECT_EQ(embed_icc_in_jpeg(jpeg, too_large).error(), "ICC profile is too large");
    EXPECT_EQ(embed_icc_in_jpeg(jpeg, Bytes{}).error(), "ICC profile is empty");
    EXPECT_EQ(embed_icc_in_jpeg(Bytes{0xFF}, Bytes{1}).error(), "destination is not a JPEG (missing SOI)");
}

TEST(JpegBytes, DensityRewritesEveryJfifHeaderInPlace) {
    const Bytes jpeg = encoded();
    const auto out = set_jpeg_density(jpeg, 300);
    ASSERT_TRUE(out.has_value());
    ASSERT_EQ(out->size(), jpeg.size());
    const Segment jfif = segments(*out)[0];
    ASSERT_EQ(jfif.marker, 0xE0);
    EXPECT_EQ(jfif.length, 16u);
    // The nine bytes skipped are marker, length and identifier. Then come version 1.01, unit 1 for
    // dots per inch, and both densities: 300 is 0x012C, high byte first.
    EXPECT_EQ(Bytes(out->begin() + std::ptrdiff_t(jfif.at + 9), out->begin() + std::ptrdiff_t(jfif.at + 16)),
              (Bytes{1, 1, 1, 0x01, 0x2C, 0x01, 0x2C}));

    // No APP0: an 18-byte one after SOI. A JFIF behind an APP1 stays there; JFXX is copied.
    const Bytes bare{0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x03, 0x00, 0xFF, 0xDA, 0x00, 0x02, 0xAB, 0xFF, 0xD9};
    const auto added = set_jpeg_density(bare, 72);
    ASSERT_TRUE(added.has_value());
    EXPECT_EQ(markers(*added), (std::vector<std::uint8_t>{0xE0, 0xDB, 0xDA}));
    // The new segment takes 18 bytes: two for the marker and the 16 that its length field counts.
    EXPECT_EQ(added->size(), bare.size() + 18);
    Bytes behind{0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x04, 'x', 'y'};
    const Bytes jfxx{0xFF, 0xE0, 0x00, 0x08, 'J', 'F', 'X', 'X', 0, 0x10};
    behind.insert(behind.end(), jfxx.begin(), jfxx.end());
    behind.insert(behind.end(), jpeg.begin() + 2, jpeg.end());
    const auto kept = set_jpeg_density(behind, 600);
    ASSERT_TRUE(kept.has_value());
    EXPECT_EQ(markers(*kept)[0], 0xE1);
    // SOI and the six-byte APP1 fill bytes 0 to 7, so the ten JFXX bytes sit at 8 to 17.
    EXPECT_EQ(Bytes(kept->begin() + 8, kept->begin() + 18), jfxx);
    EXPECT_EQ(kept->size(), behind.size());

    struct Refusal {
        Bytes input;
        std::uint32_t dpi;
        std::string error;
    };
    // Density is a 16-bit field, so 0 and 65536 lie just outside its range. An APP1 of length 2
    // ends at byte 6, where the next 0xFF is expected. Length 1 cannot even cover the length field
    // itself, and length 9 runs past the end of the input.
    const std::vector<Refusal> refusals = {
        {{0xFF, 0xD8, 0xFF}, 300, "destination is not a JPEG (missing SOI)"},
        {{0xFF, 0xD9, 0xFF, 0xD9}, 300, "destination is not a JPEG (missing SOI)"},
        {jpeg, 0, "invalid JPEG density 0"},
        {jpeg, 65'536, "invalid JPEG density 65536"},
        {{0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x02, 0x00, 0x00}, 300, "malformed JPEG segment at byte 6"},
        {{0xFF, 0xD8, 0xFF, 0xE1, 0x00}, 300, "truncated JPEG segment"},
        {{0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x01}, 300, "invalid JPEG segment length"},
        {{0xFF, 0xD8, 0xFF, 0xE1, 0x00, 0x09, 0x00}, 300, "truncated JPEG payload"},
    };
    for (const auto& r : refusals) {
        const auto result = set_jpeg_density(r.input, r.dpi);
        ASSERT_FALSE(result.has_value()) << r.error;
        EXPECT_EQ(result.error(), r.error);
        Bytes in_place = r.input;
        const auto patched = set_jpeg_density_in_place(in_place, r.dpi);
        ASSERT_FALSE(patched.has_value()) << r.error;
        EXPECT_EQ(patched.error(), r.error);
        // A refused in-place call must leave the caller's buffer as it was.
        EXPECT_EQ(in_place, r.input);
    }
    // The in-place form gives the copying form's bytes.
    for (const Bytes& input : {jpeg, bare, behind}) {
        Bytes in_place = input;
        // bare has no JFIF header, so here the in-place call has to grow the vector by 18 bytes.
        ASSERT_TRUE(set_jpeg_density_in_place(in_place, 240).has_value());
        EXPECT_EQ(in_place, *set_jpeg_density(input, 240));
    }
}

}  // namespace
}  // namespace folio_harbor::export_engine::jpeg_bytes
