// Output metadata: cleaning, escaping, the XMP packet and the Exif/XMP segments of a JPEG.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "export_engine/metadata.hpp"

namespace folio_harbor::export_engine {
namespace {

using metadata::clean_text;
using metadata::embed_metadata_in_jpeg;
using metadata::xmp_packet;

// Offset of the first field in an XMP packet. The packet test cuts the body out between this and
// kTrailerBytes, so any change to the fixed text at either end must change these two numbers with
// it.
constexpr std::size_t kHeaderBytes = 282;
constexpr std::size_t kTrailerBytes = 59;

std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }
std::uint32_t be16(const std::vector<std::uint8_t>& b, std::size_t at) { return (b[at] << 8) | b[at + 1]; }
std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t at) { return (be16(b, at) << 16) | be16(b, at + 2); }

TEST(ExportMetadata, CleaningDropsControlsKeeps500CharactersAndTrims) {
    // A control character inside the text goes without leaving a space, which is why the tab joins
    // the two words.
    EXPECT_EQ(clean_text("  Ann\tLee\n "), "AnnLee");
    // The literal is split because a hex escape takes in every hex digit that follows: \x7F
    // directly before b would read as one longer escape.
    EXPECT_EQ(clean_text("a\x7F"
                         "b\xC2\x85"
                         "c"),
              "abc");  // DEL and NEL (U+0085)
    EXPECT_EQ(clean_text(std::string(600, 'x')), std::string(500, 'x'));
    // The cut comes before the trim. The first 500 characters are all spaces, so the name is cut
    // off and trimming leaves nothing.
    EXPECT_EQ(clean_text(std::string(500, ' ') + "Name"), "");
    // Characters, not bytes; dropped controls do not count.
    std::string accents;
    // Each round adds one é of two bytes and one control. With 510 rounds, 500 letters stay, 1000
    // bytes; were the controls counted, only 250 letters would.
    for (int i = 0; i < 510; ++i) accents += "\xC3\xA9\x01";
    EXPECT_EQ(clean_text(accents).size(), 1000U);
    EXPECT_EQ(clean_text("\xE3\x80\x80Ünï\xE3\x80\x80"), "Ünï");  // ideographic spaces are white space

    EXPECT_TRUE((ExportMetadata{" \t", "\n"}).is_empty());
    EXPECT_FALSE((ExportMetadata{"", "©"}).is_empty());
    auto read = json::read_from_text<ExportMetadata>(R"({"copyrightNotice":"c","other":1})");
    ASSERT_TRUE(read);
    // The unknown key is passed over and the absent creator reads as empty, whereas a repeated key
    // below is refused.
    EXPECT_EQ(*read, (ExportMetadata{"", "c"}));
    EXPECT_FALSE(json::read_from_text<ExportMetadata>(R"({"creator":"a","creator":"b"})"));
    EXPECT_FALSE(json::read_from_text<ExportMetadata>("3"));
}

TEST(ExportMetadata, ThePacketWrapsEscapedFieldsInTheFixedHeaderAndTrailer) {
    const std::string empty = xmp_packet({}, std::nullopt);
    ASSERT_EQ(empty.size(), kHeaderBytes + kTrailerBytes);
    EXPECT_EQ(empty.substr(0, 21), "<?xpacket begin=\"\xEF\xBB\xBF\"");
    EXPECT_EQ(empty.substr(kHeaderBytes - 1, 1), ">");
    EXPECT_EQ(empty.substr(kHeaderBytes), "</rdf:Description></rdf:RDF></x:xmpmeta><?xpacket end=\"w\"?>");

    // Cleaning runs before escaping: the outer space and the tab are gone from the body, and the
    // apostrophe stays as it is.
    const std::string full = xmp_packet({" A&B <\"C\"> 'D'\t", "© 2026"}, "Wed & Co");
    const std::string body = full.substr(kHeaderBytes, full.size() - kHeaderBytes - kTrailerBytes);
    EXPECT_EQ(body,
              "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Wed &amp; Co</rdf:li></rdf:Alt></dc:title>"
              "<dc:creator><rdf:Seq><rdf:li>A&amp;B &lt;&quot;C&quot;&gt; 'D'</rdf:li></rdf:Seq></dc:creator>"
              "<dc:rights><rdf:Alt><rdf:li xml:lang=\"x-default\">© 2026</rdf:li></rdf:Alt></dc:rights>"
              "<xmpRights:Marked>True</xmpRights:Marked>");
    const std::string rights_only = xmp_packet({"", "c"}, std::nullopt);
    EXPECT_EQ(rights_only.find("dc:creator"), std::string::npos);
    EXPECT_NE(rights_only.find("<xmpRights:Marked>True</xmpRights:Marked>"), std::string::npos);
}

TEST(ExportMetadata, App1RefusesSegmentsPast65535Bytes) {
    const std::vector<std::uint8_t> id = bytes("Exif\0\0");
    // The length field counts its own two bytes, the identifier and the payload but not the
    // marker, so this is the largest payload that fits. One byte more would need 65536, past 16
    // bits.
    const std::vector<std::uint8_t> fits(65535 - 2 - id.size());
    auto segment = metadata::app1(id, fits);
    ASSERT_TRUE(segment);
    EXPECT_EQ(be16(*segment, 2), 65535U);
    const std::vector<std::uint8_t> over(fits.size() + 1);
    auto refused = metadata::app1(id, over);
    ASSERT_FALSE(refused);
    EXPECT_EQ(error_string(refused.error()), "jpeg_encode_error: JPEG encoder error: metadata segment too large");
}

TEST(ExportMetadata, TheJpegGetsExifThenXmpRightAfterItsStartMarker) {
    const std::vector<std::uint8_t> jpeg{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x02, 0xFF, 0xD9};
    EXPECT_EQ(*embed_metadata_in_jpeg(jpeg, {" ", "\t"}), jpeg);
    auto not_jpeg = embed_metadata_in_jpeg(bytes("GIF8"), {"a", ""});
    ASSERT_FALSE(not_jpeg);
    EXPECT_EQ(not_jpeg.error().message(), "JPEG encoder error: destination is not a JPEG (missing SOI)");

    // SOI, the segment's marker and length, then "Exif\0\0": the TIFF block starts at 12.
    const struct {
        ExportMetadata metadata;
        std::vector<std::uint16_t> tags;
        // Counts take in the closing NUL and are in bytes. Ann needs 4 and fits the value field;
        // Anna needs 5 and goes to offset 26, after 8 header bytes, 2 for the entry count, 12 for
        // one entry and 4 for the next-directory offset. With two entries the first text sits at
        // 38 and the second at 44, as 5 bytes are padded to 6.
        std::vector<std::uint32_t> counts;
        std::vector<std::uint32_t> values;  // the value field (offset, or inline bytes)
    } cases[] = {
        {{"Ann", ""}, {315}, {4}, {0x416E6E00}},
        {{"Anna", ""}, {315}, {5}, {26}},
        {{"Anna", "(c) Anna"}, {315, 33432}, {5, 9}, {38, 44}},
        {{"", "Bo"}, {33432}, {3}, {0x426F0000}},
        {{"Zoë", ""}, {315}, {5}, {26}},
    };
    for (const auto& c : cases) {
        auto out = embed_metadata_in_jpeg(jpeg, c.metadata);
        ASSERT_TRUE(out);
        const auto& b = *out;
        ASSERT_EQ(std::vector<std::uint8_t>(b.begin(), b.begin() + 4),
                  (std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF, 0xE1}));
        const std::size_t tiff = 12;
        EXPECT_EQ(std::string(b.begin() + 6, b.begin() + 12), std::string("Exif\0\0", 6));
        EXPECT_EQ(be32(b, tiff), 0x4D4D002AU);
        ASSERT_EQ(be16(b, tiff + 8), c.tags.size());
        for (std::size_t i = 0; i < c.tags.size(); ++i) {
            const std::size_t entry = tiff + 10 + 12 * i;
            EXPECT_EQ(be16(b, entry), c.tags[i]);
            EXPECT_EQ(be16(b, entry + 2), 2U);
            EXPECT_EQ(be32(b, entry + 4), c.counts[i]);
            EXPECT_EQ(be32(b, entry + 8), c.values[i]);
            if (c.counts[i] > 4) {
                const std::string& text = c.tags[i] == 315 ? c.metadata.creator : c.metadata.copyright_notice;
                EXPECT_EQ(std::string(b.begin() + tiff + c.values[i], b.begin() + tiff + c.values[i] + text.size()),
                          text);
                EXPECT_EQ(b[tiff + c.values[i] + text.size()], 0);
            }
        }
        // Then the XMP segment, then the input from its third byte on, unchanged.
        const std::size_t xmp = 2 + 2 + be16(b, 4);
        // The Exif length at offset 4 leaves out SOI and its own marker, two bytes each, hence the
        // 2 + 2 in the position checked here.
        ASSERT_EQ(be16(b, xmp), 0xFFE1U);
        EXPECT_EQ(std::string(b.begin() + xmp + 4, b.begin() + xmp + 33),
                  std::string("http://ns.adobe.com/xap/1.0/\0", 29));
        const std::size_t rest = xmp + 2 + be16(b, xmp + 2);
        EXPECT_EQ(std::vector<std::uint8_t>(b.begin() + rest, b.end()),
                  std::vector<std::uint8_t>(jpeg.begin() + 2, jpeg.end()));
    }
    // A second insertion adds a second pair in front of the first.
    auto once = embed_metadata_in_jpeg(jpeg, {"Ann", ""});
    // Existing segments are neither looked for nor replaced. With a pair of p bytes, once is jpeg
    // + p and twice is jpeg + 2p, which equals 2 · once - jpeg.
    auto twice = embed_metadata_in_jpeg(*once, {"Ann", ""});
    EXPECT_EQ(twice->size(), 2 * once->size() - jpeg.size());
}

}  // namespace
}  // namespace folio_harbor::export_engine
