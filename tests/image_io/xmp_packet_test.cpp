// The program's one reading of XMP values: a rating or label is the XMP basic namespace's,
// matched by URI, of a top-level description, in attribute or element form; everything
// else that looks like one is another property.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "image_io/fixtures.hpp"
#include "image_io/metadata.hpp"
#include "image_io/xmp_packet.hpp"
#include "support/scratch_dir.hpp"

namespace {

namespace xmp = folio_harbor::image_io::xmp;
namespace fixtures = folio_harbor::image_io::fixtures;
namespace metadata = folio_harbor::image_io::metadata;

// Declares only the x and rdf prefixes. Each description passed in has to declare the namespaces
// of its own properties, which is what lets a case leave a declaration out.
std::string packet(const std::string& inside) {
    return fmt::format(R"(<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?><x:xmpmeta xmlns:x="adobe:ns:meta/">)"
                       R"(<rdf:RDF xmlns:rdf="{}">{}</rdf:RDF></x:xmpmeta><?xpacket end="w"?>)",
                       xmp::kRdfNs, inside);
}

// Widens each char with a zero byte, which is right for ASCII text only: 'x' becomes 00 78
// big-endian and 78 00 little-endian. Without the mark, a reader has to find the byte order from
// where the zeros stand.
std::string utf16(const std::string& text, bool big, bool mark) {
    std::string out;
    if (mark) out += big ? std::string("\xFE\xFF") : std::string("\xFF\xFE");
    for (const char c : text) {
        if (big) out.push_back('\0');
        out.push_back(c);
        if (!big) out.push_back('\0');
    }
    return out;
}

TEST(XmpPacket, RatingAndLabelAreTheNamespacesOwnOnATopLevelDescription) {
    const std::string ns(xmp::kXmpNs);
    struct Case {
        const char* what;
        std::string packet;
        // nullopt means that the property must be reported as absent, not as an empty string.
        std::optional<std::string> rating, label;
    };
    // The near miss lacks only the final slash of the namespace, yet it has the usual prefix and
    // comes first; its 1 must lose to the 5 under xmp1, since the URI decides and not the prefix.
    // Character references are resolved too: &#50; reads as 2 and &amp; as &.
    const std::vector<Case> cases{
        {"attributes", packet(R"(<rdf:Description xmlns:xmp=")" + ns + R"(" xmp:Rating="4" xmp:Label="Green"/>)"), "4",
         "Green"},
        {"another prefix, single quotes",
         packet(R"(<rdf:Description xmlns:xap=')" + ns + R"(' xap:Rating='3' xap:Label='Red &amp; Blue'/>)"), "3",
         "Red & Blue"},
        {"elements under a default namespace",
         packet(R"(<rdf:Description><Rating xmlns=")" + ns + R"(">&#50;</Rating><Label xmlns=")" + ns +
                R"(">Blue</Label></rdf:Description>)"),
         "2", "Blue"},
        {"a near miss beside the real one",
         packet(R"(<rdf:Description xmlns:xmp="http://ns.adobe.com/xap/1.0" xmp:Rating="1" xmlns:xmp1=")" + ns +
                R"(" xmp1:Rating="5"/>)"),
         "5", std::nullopt},
        {"in a description nested in a property",
         packet(R"(<rdf:Description xmlns:xmpMM="http://ns.adobe.com/xap/1.0/mm/"><xmpMM:DerivedFrom>)"
                R"(<rdf:Description xmlns:xmp=")" +
                ns + R"(" xmp:Rating="2"/></xmpMM:DerivedFrom></rdf:Description>)"),
         std::nullopt, std::nullopt},
        {"in a comment", packet(R"(<!-- <rdf:Description xmlns:xmp=")" + ns + R"(" xmp:Rating="2"/> -->)"),
         std::nullopt, std::nullopt},
        {"a value that is not simple",
         packet(R"(<rdf:Description xmlns:xmp=")" + ns +
                R"("><xmp:Rating><rdf:Seq><rdf:li>3</rdf:li></rdf:Seq></xmp:Rating></rdf:Description>)"),
         std::nullopt, std::nullopt},
        {"no declaration at all", packet(R"(<rdf:Description xmp:Rating="4"/>)"), std::nullopt, std::nullopt},
        {"UTF-16 big-endian with its mark",
         utf16(packet(R"(<rdf:Description xmlns:xmp=")" + ns + R"(" xmp:Rating="4"/>)"), true, true), "4",
         std::nullopt},
        {"UTF-16 little-endian without one",
         utf16(packet(R"(<rdf:Description xmlns:xmp=")" + ns + R"(" xmp:Label="Purple"/>)"), false, false),
         std::nullopt, "Purple"},
    };
    for (const Case& c : cases) {
        const xmp::RatingLabel read = xmp::rating_label(c.packet);
        EXPECT_EQ(read.rating, c.rating) << c.what;
        EXPECT_EQ(read.label, c.label) << c.what;
        // A sidecar's values come from the same reading.
        const auto values = folio_harbor::image_io::metadata::xmp_values_of_packet(c.packet);
        // A packet without a usable rating is still a successful read; only the rating inside it
        // is missing.
        ASSERT_TRUE(values) << c.what;
        EXPECT_EQ(values->rating, c.rating) << c.what;
    }
    // Orientation follows the same rule: the prefix t is unusual, but it is bound to the TIFF
    // namespace. The value comes back as text.
    EXPECT_EQ(
        xmp::orientation(packet(R"(<rdf:Description xmlns:t="http://ns.adobe.com/tiff/1.0/" t:Orientation="6"/>)")),
        "6");
}

// Photos whose XMP spells the namespace three ordinary ways, read on six threads at once:
// every read gives the photo's own rating and label.
TEST(XmpPacket, ParallelReadsOfEmbeddedXmpEachGetTheirOwnAnswer) {
    folio_harbor::test_support::ScratchDir dir;
    const std::string ns(xmp::kXmpNs);
    // All three say rating 4 and label Green and differ only in how they spell the namespace, so
    // the threads can compare with fixed values whichever photo they read.
    const std::vector<std::string> descriptions{
        R"(<rdf:Description rdf:about="" xmlns:xmp=")" + ns + R"(" xmp:Rating="4" xmp:Label="Green"/>)",
        R"(<rdf:Description rdf:about="" xmlns:xap=")" + ns + R"(" xap:Rating="4" xap:Label="Green"/>)",
        R"(<rdf:Description rdf:about=""><Rating xmlns=")" + ns + R"(">4</Rating><Label xmlns=")" + ns +
            R"(">Green</Label></rdf:Description>)",
    };
    std::vector<std::vector<std::uint8_t>> photos;
    for (std::size_t i = 0; i < descriptions.size(); ++i) {
        const auto name = dir / fmt::format("{}.jpg", i);
        fixtures::write_jpeg(name, fixtures::split(32, 32, {200, 30, 30}, {30, 30, 200}));
        const auto side = dir / fmt::format("{}.xmp", i);
        // The stream is a temporary that is flushed and closed at the end of this statement, so
        // the sidecar is complete when exiftool opens it below.
        std::ofstream(side) << packet(descriptions[i]);
        // The <= form makes exiftool embed the sidecar's content as the photo's XMP block, which
        // keeps the spelling under test. The other option stops it from leaving a backup copy.
        fixtures::exiftool(name, {"-overwrite_original", "-xmp<=" + side.string()});
        photos.push_back(fixtures::read_bytes(name));
    }
    std::atomic<int> wrong{0};
    {
        // The inner block is needed: a jthread joins when it is destroyed, so leaving the block
        // waits for all six readers before wrong is checked.
        std::vector<std::jthread> readers;
        for (int t = 0; t < 6; ++t)
            readers.emplace_back([&, t] {
                for (int i = 0; i < 150; ++i) {
                    // Thread t starts at photo t % 3, so the threads tend to read different
                    // spellings at the same moment. They share the bytes read-only and merely
                    // count misses, 900 reads in all.
                    const auto values = metadata::embedded_xmp_values(photos[std::size_t(i + t) % photos.size()]);
                    if (!values || values->rating != "4" || values->label != "Green") ++wrong;
                }
            });
    }
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
