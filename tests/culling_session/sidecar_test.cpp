// Sidecars edited as text: the rating and label of the cull, the client's keyword and note,
// every other byte kept.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "culling_session/sidecar.hpp"

namespace folio_harbor::sidecar_test {
namespace {

namespace sc = culling_session::sidecar;
using storage::culling::ColorLabel;

const std::string kXmp = "http://ns.adobe.com/xap/1.0/";

TEST(Sidecar, ANewSidecarIsExactlyFiveLines) {
    EXPECT_EQ(sc::new_sidecar(7, ColorLabel::Blue),
              "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
              " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
              "  <rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:Rating=\"5\" "
              "xmp:Label=\"Blue\"/>\n"
              " </rdf:RDF>\n"
              "</x:xmpmeta>\n");
}

TEST(Sidecar, RatingAndLabelGoWhereTheFileAlreadyKeepsThem) {
    struct Case {
        const char* what;
        std::string before;
        std::uint32_t rating;
        std::optional<ColorLabel> label;
        std::string after;
    };
    const std::string wrap_open =
        "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n<x:xmpmeta "
        "xmlns:x=\"adobe:ns:meta/\"><rdf:RDF>";
    const std::string wrap_close = "</rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>";
    const std::vector<Case> cases = {
        {"self-closing, no xmp namespace", "<rdf:Description rdf:about=\"\" xmlns:dc=\"d\"/>", 3, ColorLabel::Red,
         "<rdf:Description rdf:about=\"\" xmlns:dc=\"d\" xmlns:xmp=\"" + kXmp +
             "\" xmp:Rating=\"3\" xmp:Label=\"Red\"/>"},
        {"another prefix, attributes in single quotes",
         "<rdf:Description xmlns:xap='" + kXmp + "' xap:Rating='1' xap:Label='Green'>\n</rdf:Description>", 4,
         std::nullopt, "<rdf:Description xmlns:xap='" + kXmp + "' xap:Rating='4' xap:Label=''>\n</rdf:Description>"},
        {"elements, and a label still to add",
         "<rdf:Description xmlns:xmp=\"" + kXmp + "\">\n <xmp:Rating>2</xmp:Rating>\n</rdf:Description>", 4,
         ColorLabel::Purple,
         "<rdf:Description xmlns:xmp=\"" + kXmp +
             "\" xmp:Label=\"Purple\">\n <xmp:Rating>4</xmp:Rating>\n</rdf:Description>"},
        {"xpacket wrapper and a quoted '>' in another attribute",
         wrap_open + "<rdf:Description a=\"x>y\"/>" + wrap_close, 0, std::nullopt,
         wrap_open + "<rdf:Description a=\"x>y\" xmlns:xmp=\"" + kXmp + "\" xmp:Rating=\"0\" xmp:Label=\"\"/>" +
             wrap_close},
        {"declared on the second description",
         "<rdf:Description a=\"1\"/><rdf:Description xmlns:xmp=\"" + kXmp + "\" b=\"2\"/>", 2, ColorLabel::Yellow,
         "<rdf:Description a=\"1\"/><rdf:Description xmlns:xmp=\"" + kXmp +
             "\" b=\"2\" xmp:Rating=\"2\" xmp:Label=\"Yellow\"/>"},
        // The property's text inside a comment, a processing instruction, CDATA, character
        // data or another attribute's value is not the property: only the Description's is edited.
        {"decoys before the attribute",
         "<!-- xmp:Rating=\"9\" --><?app xmp:Rating=\"9\"?><rdf:Description xmlns:xmp=\"" + kXmp +
             "\" note=\" xmp:Rating='8'\" xmp:Rating=\"1\" xmp:Label=\"Red\">"
             "<![CDATA[ xmp:Rating=\"7\" <xmp:Rating>7</xmp:Rating>]]> xmp:Label=\"6\"</rdf:Description>",
         3, ColorLabel::Green,
         "<!-- xmp:Rating=\"9\" --><?app xmp:Rating=\"9\"?><rdf:Description xmlns:xmp=\"" + kXmp +
             "\" note=\" xmp:Rating='8'\" xmp:Rating=\"3\" xmp:Label=\"Green\">"
             "<![CDATA[ xmp:Rating=\"7\" <xmp:Rating>7</xmp:Rating>]]> xmp:Label=\"6\"</rdf:Description>"},
        {"decoy elements before the element",
         "<rdf:Description xmlns:xmp=\"" + kXmp +
             "\" xmp:Label=\"\"><!-- <xmp:Rating>9</xmp:Rating> --><xmp:Rating>2</xmp:Rating></rdf:Description>",
         5, std::nullopt,
         "<rdf:Description xmlns:xmp=\"" + kXmp +
             "\" xmp:Label=\"\"><!-- <xmp:Rating>9</xmp:Rating> --><xmp:Rating>5</xmp:Rating></rdf:Description>"},
        {"only a comment holds it: the attribute is added",
         "<!-- xmp:Rating=\"9\" <xmp:Label>x</xmp:Label> --><rdf:Description xmlns:xmp=\"" + kXmp + "\"/>", 1,
         std::nullopt,
         "<!-- xmp:Rating=\"9\" <xmp:Label>x</xmp:Label> --><rdf:Description xmlns:xmp=\"" + kXmp +
             "\" xmp:Rating=\"1\" xmp:Label=\"\"/>"},
    };
    for (const Case& c : cases) {
        const auto once = sc::with_rating_label(c.before, c.rating, c.label);
        ASSERT_TRUE(once) << c.what << ": " << once.error();
        EXPECT_EQ(*once, c.after) << c.what;
        // A second run with the same marks changes nothing.
        EXPECT_EQ(sc::with_rating_label(*once, c.rating, c.label).value_or(""), *once) << c.what;
    }
}

TEST(Sidecar, BrokenFilesAreRefusedWithTheirReason) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<x:xmpmeta>\xFF</x:xmpmeta>", "xmp is not UTF-8"},
        {"<x:xmpmeta></x:xmpmeta>", "unrecognized xmp"},
        {"<rdf:Description a=\"unclosed", "xmp description"},
        {"<rdf:Description xmlns:xmp=\"" + kXmp + "\"><xmp:Rating>2</rdf:Description>", "xmp element"},
    };
    for (const auto& [text, error] : cases) {
        const auto result = sc::with_rating_label(text, 1, std::nullopt);
        ASSERT_FALSE(result) << text;
        EXPECT_EQ(result.error(), error) << text;
    }
}

TEST(Sidecar, ClientKeywordOnceAndNoteInBothPlaces) {
    auto first = sc::with_client(sc::empty_sidecar(), " Smith & Co ", std::string("Warmer,\nplease don't crop"));
    ASSERT_TRUE(first) << first.error();
    const std::string note = "Warmer,&#xA;please don&apos;t crop";
    EXPECT_NE(first->find("<dc:subject><rdf:Bag><rdf:li>Smith &amp; Co</rdf:li></rdf:Bag></dc:subject>"),
              std::string::npos)
        << *first;
    EXPECT_NE(first->find("photoshop:Instructions=\"" + note + "\""), std::string::npos) << *first;
    EXPECT_NE(first->find("<dc:description><rdf:Alt><rdf:li xml:lang=\"x-default\">" + note +
                          "</rdf:li></rdf:Alt></dc:description>"),
              std::string::npos)
        << *first;
    // The same keyword again is not listed twice; another one joins the bag; a new note
    // replaces the old one.
    auto again = sc::with_client(*first, "Smith & Co", std::string("Cooler"));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->find("Smith &amp; Co</rdf:li>"), again->rfind("Smith &amp; Co</rdf:li>"));
    EXPECT_EQ(again->find(note), std::string::npos);
    EXPECT_NE(again->find(">Cooler</rdf:li></rdf:Alt>"), std::string::npos);
    auto more = sc::with_client(*again, "Album", std::nullopt);
    EXPECT_NE(more->find("<rdf:li>Smith &amp; Co</rdf:li><rdf:li>Album</rdf:li></rdf:Bag>"), std::string::npos);
    // A note of blanks and control characters writes nothing of a note.
    auto blank = sc::with_client(sc::empty_sidecar(), "K", std::string(" \t\x01 "));
    EXPECT_EQ(blank->find("Instructions"), std::string::npos);
    EXPECT_EQ(blank->find("description>"), std::string::npos);
    // A subject without its bag is refused.
    const std::string broken =
        "<rdf:Description xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:subject>x"
        "</dc:subject></rdf:Description>";
    EXPECT_EQ(sc::with_client(broken, "K", std::nullopt).error(), "xmp subject");
}

TEST(Sidecar, XmlText) {
    EXPECT_EQ(sc::xml_text("  a<b>\"c\"\t\r\x7F\xC2\x85'd'\n "), "a&lt;b&gt;&quot;c&quot;&apos;d&apos;");
    EXPECT_EQ(sc::xml_text("é\nü"), "é&#xA;ü");
}

}  // namespace
}  // namespace folio_harbor::sidecar_test
