// Sidecars edited as text: the rating and label of the cull, the client's keyword and note,
// every other byte kept.

#include <gtest/gtest.h>

#include <expat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "culling_session/sidecar.hpp"

namespace folio_harbor::sidecar_test {
namespace {

namespace sc = culling_session::sidecar;
using storage::culling::ColorLabel;

// The exact namespace URI that properties are matched on, final slash included. The xmpMM URI used
// further down starts with the same text and goes on with "mm/", so a comparison by prefix would
// mix up the two namespaces.
const std::string kXmp = "http://ns.adobe.com/xap/1.0/";

// The whole text is compared, so line breaks, indentation and attribute order are all fixed. The
// rating passed in is 7 and the one written is 5: a value above the scale is brought down to its
// top instead of being refused.
TEST(Sidecar, ANewSidecarIsExactlyFiveLines) {
    EXPECT_EQ(sc::new_sidecar(7, ColorLabel::Blue),
              "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
              " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
              "  <rdf:Description rdf:about=\"\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\" xmp:Rating=\"5\" "
              "xmp:Label=\"Blue\"/>\n"
              " </rdf:RDF>\n"
              "</x:xmpmeta>\n");
}

// Each case gives the exact bytes expected after the edit, so a change to anything but the two
// properties fails it. Most of these texts never declare the rdf prefix, so the editor has to work
// on such fragments and may not demand that every prefix is bound.
TEST(Sidecar, RatingAndLabelGoWhereTheFileAlreadyKeepsThem) {
    struct Case {
        const char* what;
        std::string before;
        std::uint32_t rating;
        std::optional<ColorLabel> label;
        std::string after;
    };
    // The three bytes in the begin attribute are a UTF-8 byte order mark inside the text, not at
    // its start. They and both processing instructions have to come through the edit unchanged.
    const std::string wrap_open =
        "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n<x:xmpmeta "
        "xmlns:x=\"adobe:ns:meta/\"><rdf:RDF>";
    const std::string wrap_close = "</rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>";
    // A property keeps the form it has: attributes stay attributes with their own prefix and quote
    // character, elements stay elements. One that is absent is added as an attribute at the end of
    // the description's tag, so a file with a Rating element gains a Label attribute. No label is
    // written as an empty value; the property is not removed. A namespace declaration is added
    // only where none is there, as in the first case.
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
        // Rating and label are set in a single call, so a file never passes through a state with
        // only one of them changed.
        const auto once = sc::with_rating_label(c.before, c.rating, c.label);
        // This has to be an ASSERT because the next line dereferences the result. The streamed
        // message is evaluated only on failure, which is when error() holds something.
        ASSERT_TRUE(once) << c.what << ": " << once.error();
        EXPECT_EQ(*once, c.after) << c.what;
        // A second run with the same marks changes nothing.
        EXPECT_EQ(sc::with_rating_label(*once, c.rating, c.label).value_or(""), *once) << c.what;
    }
}

TEST(Sidecar, BrokenFilesAreRefusedWithTheirReason) {
    // The first text has no description either, yet its reason is the encoding: that is reported
    // ahead of the missing description. The third never closes its quote, so its description tag
    // has no end. In the fourth the description closes while the Rating element is still open, so
    // the value has no end to write up to.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<x:xmpmeta>\xFF</x:xmpmeta>", "xmp is not UTF-8"},
        {"<x:xmpmeta></x:xmpmeta>", "unrecognized xmp"},
        {"<rdf:Description a=\"unclosed", "xmp description"},
        {"<rdf:Description xmlns:xmp=\"" + kXmp + "\"><xmp:Rating>2</rdf:Description>", "xmp element"},
    };
    for (const auto& [text, error] : cases) {
        // The marks are ordinary ones, so a refusal can only come from the text itself.
        const auto result = sc::with_rating_label(text, 1, std::nullopt);
        ASSERT_FALSE(result) << text;
        EXPECT_EQ(result.error(), error) << text;
    }
}

// Each call edits the text the previous one returned, so the test follows one sidecar from its
// first keyword and note to a second keyword. Keywords are trimmed and escaped before they are
// written: " Smith & Co " is stored as "Smith &amp; Co".
TEST(Sidecar, ClientKeywordOnceAndNoteInBothPlaces) {
    auto first = sc::with_client(sc::empty_sidecar(), " Smith & Co ", std::string("Warmer,\nplease don't crop"));
    ASSERT_TRUE(first) << first.error();
    // The note as it stands in the file, the same in the attribute and in the element. The line
    // break has to be a character reference: an XML reader turns a literal one inside an attribute
    // into a space, and the two copies would then read differently.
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
    // The first and last positions agree as long as the keyword is not there twice. That it is
    // still there at all is shown by the bag compared below.
    EXPECT_EQ(again->find("Smith &amp; Co</rdf:li>"), again->rfind("Smith &amp; Co</rdf:li>"));
    // Both places hold the same escaped text, so one search covers the attribute and the element
    // together.
    EXPECT_EQ(again->find(note), std::string::npos);
    EXPECT_NE(again->find(">Cooler</rdf:li></rdf:Alt>"), std::string::npos);
    auto more = sc::with_client(*again, "Album", std::nullopt);
    // A new keyword goes in after those already in the bag, so the client's earlier order is kept.
    // No note is passed this time.
    EXPECT_NE(more->find("<rdf:li>Smith &amp; Co</rdf:li><rdf:li>Album</rdf:li></rdf:Bag>"), std::string::npos);
    // A note of blanks and control characters writes nothing of a note.
    auto blank = sc::with_client(sc::empty_sidecar(), "K", std::string(" \t\x01 "));
    EXPECT_EQ(blank->find("Instructions"), std::string::npos);
    // The search is case-sensitive, so it matches a dc:description tag and not the closing tag of
    // rdf:Description.
    EXPECT_EQ(blank->find("description>"), std::string::npos);
    // A subject without its bag is refused.
    const std::string broken =
        "<rdf:Description xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:subject>x"
        "</dc:subject></rdf:Description>";
    // The subject holds plain text where a bag is expected, so there is no list to add the keyword
    // to. The edit fails instead of replacing what is there.
    EXPECT_EQ(sc::with_client(broken, "K", std::nullopt).error(), "xmp subject");
}

TEST(Sidecar, XmlText) {
    // Blanks at both ends are trimmed, then the five markup characters are escaped. Tab, carriage
    // return, DEL and U+0085 (the bytes C2 85) are dropped without leaving a space, so "c" and 'd'
    // end up side by side.
    EXPECT_EQ(sc::xml_text("  a<b>\"c\"\t\r\x7F\xC2\x85'd'\n "), "a&lt;b&gt;&quot;c&quot;&apos;d&apos;");
    // A line break inside the text survives as a reference, while the one at the end of the text
    // above is trimmed. Letters outside ASCII stay as they are.
    EXPECT_EQ(sc::xml_text("é\nü"), "é&#xA;ü");
}

}  // namespace
}  // namespace folio_harbor::sidecar_test

namespace folio_harbor::sidecar_test {
namespace {

// Used both to build the test texts and to recognise a Description, whatever prefix the text binds
// to it.
const std::string kRdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
// A namespace that is neither of the two above. Binding a familiar prefix such as xmp to it gives
// a property that looks right by its spelling and is not the XMP one.
const std::string kOther = "http://example.com/other/";

// What an XML reader with namespaces finds in a sidecar: the rating and label values of the
// top-level descriptions (those inside no other description), as attributes or child
// elements, and those found anywhere else.
struct Read {
    // Set once parsing has ended. Values found before an error stay in the lists, so they are
    // complete only when this is true.
    bool well_formed = false;
    // Values stand in the order they are met: an attribute's at the start tag, an element's at its
    // end tag.
    std::vector<std::string> ratings, labels;  // top level
    std::vector<std::string> elsewhere;        // Rating or Label of the XMP namespace elsewhere
    std::vector<std::string> other;            // Rating or Label of any other namespace
};

// Reads the text with expat, independently of the editor, so the tests can judge an edit by its
// meaning and not by its spelling. The handlers keep a stack of open elements. Attributes are
// sorted into the lists when a tag opens; an element's text is gathered while it is open and
// sorted when it closes, by which time its parent is on top of the stack.
Read read_xmp(const std::string& text) {
    // One open element. The content is the text directly inside it; text of a child goes to the
    // child's own frame.
    struct Frame {
        std::string name;
        bool description = false;
        bool top = false;
        std::string content;
    };
    struct State {
        Read read;
        std::vector<Frame> stack;
    } state;
    XML_Parser parser = XML_ParserCreateNS(nullptr, '|');
    XML_SetUserData(parser, &state);
    const auto split = [](const std::string& name) {
        const auto bar = name.find('|');
        return bar == std::string::npos ? std::pair<std::string, std::string>{"", name}
                                        : std::pair{name.substr(0, bar), name.substr(bar + 1)};
    };
    // The handlers are passed as plain C function pointers, so their lambdas may not capture. A
    // static variable can be used inside them without a capture, which the local split could not.
    static const auto split_name = split;
    XML_SetElementHandler(
        parser,
        [](void* data, const XML_Char* name, const XML_Char** attributes) {
            auto& s = *static_cast<State*>(data);
            const auto [uri, local] = split_name(name);
            Frame frame{name};
            frame.description = uri == kRdf && local == "Description";
            // Looks at all open ancestors and not just the parent, because a nested description
            // usually has another element in between, such as xmpMM:DerivedFrom.
            const bool inside =
                std::any_of(s.stack.begin(), s.stack.end(), [](const Frame& f) { return f.description; });
            frame.top = frame.description && !inside;
            // Expat passes attributes as one array of alternating names and values, ended by a
            // null pointer, hence the step of two.
            for (int i = 0; attributes[i] != nullptr; i += 2) {
                const auto [a_uri, a_local] = split_name(attributes[i]);
                if (a_local != "Rating" && a_local != "Label") continue;
                // An attribute without a prefix has no namespace in XML, even under a default one,
                // so a bare Rating attribute is counted here.
                if (a_uri != kXmp) {
                    s.read.other.push_back(attributes[i + 1]);
                } else if (frame.top) {
                    (a_local == "Rating" ? s.read.ratings : s.read.labels).push_back(attributes[i + 1]);
                } else {
                    s.read.elsewhere.push_back(attributes[i + 1]);
                }
            }
            // Pushed last, so that the ancestor check above does not count the element itself.
            s.stack.push_back(std::move(frame));
        },
        [](void* data, const XML_Char* name) {
            auto& s = *static_cast<State*>(data);
            Frame frame = std::move(s.stack.back());
            // Popped before the checks below, so that the top of the stack is then the parent. The
            // element counts as top-level only as a direct child of a top description: a Rating
            // inside a DerivedFrom resource goes to elsewhere.
            s.stack.pop_back();
            const auto [uri, local] = split_name(name);
            if (local != "Rating" && local != "Label") return;
            if (uri != kXmp) {
                s.read.other.push_back(frame.content);
            } else if (!s.stack.empty() && s.stack.back().top) {
                (local == "Rating" ? s.read.ratings : s.read.labels).push_back(frame.content);
            } else {
                s.read.elsewhere.push_back(frame.content);
            }
        });
    XML_SetCharacterDataHandler(parser, [](void* data, const XML_Char* chars, int length) {
        auto& s = *static_cast<State*>(data);
        // Expat may deliver one run of text in several calls, for instance around a character
        // reference, so the pieces are appended.
        if (!s.stack.empty()) s.stack.back().content.append(chars, std::size_t(length));
    });
    // The whole text goes in as the final buffer, so an element left open at its end is an error
    // too. The length is passed as an int, which limits the size of text this can read.
    state.read.well_formed = XML_Parse(parser, text.data(), int(text.size()), XML_TRUE) == XML_STATUS_OK;
    XML_ParserFree(parser);
    return state.read;
}

// Puts descriptions into a complete document with rdf bound, as the namespace-aware reader needs.
// The extra attributes follow the closing quote directly, so they have to start with a space.
std::string wrapped(const std::string& descriptions, const std::string& rdf_attributes = "") {
    return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"" + kRdf + "\"" + rdf_attributes + ">\n" +
           descriptions + "\n</rdf:RDF></x:xmpmeta>\n";
}

// Each form comes out with one rating and one label on the top-level descriptions, what
// lies elsewhere (a nested description, another namespace under the same prefix) as it was.
TEST(Sidecar, PropertiesAreFoundByTheirNamespaceOnTheTopLevelDescription) {
    struct Case {
        const char* what;
        std::string before;
        std::vector<std::string> elsewhere;  // the XMP values outside the top level, kept
        std::vector<std::string> other;      // other namespaces' values, kept
    };
    const std::string xmp = " xmlns:xmp=\"" + kXmp + "\"";
    // The old top-level values include Green, 2, 3 and an empty label, but never 4 or Red, the
    // marks set below; an old value left in place therefore shows up. In the last case xmp, xmp1
    // and xmp2 are all taken by the other namespace, so the properties need a prefix beyond those.
    const std::vector<Case> cases{
        {"nested description in xmpMM:DerivedFrom",
         wrapped("<rdf:Description rdf:about=\"\"" + xmp +
                 " xmlns:xmpMM=\"http://ns.adobe.com/xap/1.0/mm/\"><xmpMM:DerivedFrom><rdf:Description "
                 "xmp:Rating=\"1\" xmp:Label=\"Blue\"/></xmpMM:DerivedFrom></rdf:Description>"),
         {"1", "Blue"},
         {}},
        {"nested resource holding elements",
         wrapped("<rdf:Description rdf:about=\"\"" + xmp +
                 " xmlns:xmpMM=\"http://ns.adobe.com/xap/1.0/mm/\"><xmpMM:DerivedFrom rdf:parseType=\"Resource\">"
                 "<xmp:Rating>2</xmp:Rating></xmpMM:DerivedFrom></rdf:Description>"),
         {"2"},
         {}},
        {"a second description binds xmp to another namespace",
         wrapped("<rdf:Description rdf:about=\"\" xmlns:xap=\"" + kXmp +
                 "\" xap:Label=\"Green\"/>\n<rdf:Description rdf:about=\"\" xmlns:xmp=\"" + kOther +
                 "\" xmp:Rating=\"9\"/>"),
         {},
         {"9"}},
        {"xmp bound elsewhere first, the namespace under another prefix later",
         wrapped("<rdf:Description rdf:about=\"\" xmlns:xmp=\"" + kOther +
                 "\" xmp:Rating=\"9\"><xmp:Label>old</xmp:Label></rdf:Description>\n<rdf:Description "
                 "rdf:about=\"\" xmlns:a=\"" +
                 kXmp + "\"><a:Rating>2</a:Rating></rdf:Description>"),
         {},
         {"9", "old"}},
        {"element form under a default namespace",
         wrapped("<rdf:Description rdf:about=\"\"><Rating xmlns=\"" + kXmp + "\">3</Rating></rdf:Description>"),
         {},
         {}},
        {"default namespace on the description's parent, label self-closing",
         "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><r:RDF xmlns:r=\"" + kRdf +
             "\"><r:Description r:about=\"\"><Label xmlns=\"" + kXmp + "\"/><Rating xmlns=\"" + kXmp +
             "\">1</Rating></r:Description></r:RDF></x:xmpmeta>",
         {},
         {}},
        {"declared on rdf:RDF under another prefix",
         wrapped("<rdf:Description rdf:about=\"\"><b:Rating>5</b:Rating></rdf:Description>",
                 " xmlns:b=\"" + kXmp + "\""),
         {},
         {}},
        {"declared on the rating element alone",
         wrapped("<rdf:Description rdf:about=\"\"><xmp:Rating xmlns:xmp=\"" + kXmp +
                 "\">3</xmp:Rating></rdf:Description>"),
         {},
         {}},
        {"a chain of prefixes bound elsewhere",
         wrapped("<rdf:Description rdf:about=\"\" xmlns:xmp=\"" + kOther + "\" xmlns:xmp1=\"" + kOther +
                 "\" xmlns:xmp2=\"" + kOther + "\" xmp2:Rating=\"7\"/>"),
         {},
         {"7"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Checks the case's own text first, so that a slip in the table is not taken for a fault
        // of the edit.
        ASSERT_TRUE(read_xmp(c.before).well_formed) << c.before;
        const auto edited = sc::with_rating_label(c.before, 4, ColorLabel::Red);
        ASSERT_TRUE(edited) << edited.error();
        const Read read = read_xmp(*edited);
        EXPECT_TRUE(read.well_formed) << *edited;
        // Comparing with a list of one checks the count along with the value: an old rating kept
        // beside the new one would give two entries.
        EXPECT_EQ(read.ratings, std::vector<std::string>{"4"}) << *edited;
        EXPECT_EQ(read.labels, std::vector<std::string>{"Red"}) << *edited;
        EXPECT_EQ(read.elsewhere, c.elsewhere) << *edited;
        EXPECT_EQ(read.other, c.other) << *edited;
        EXPECT_EQ(sc::with_rating_label(*edited, 4, ColorLabel::Red).value_or(""), *edited);
    }
}

// A property it cannot rewrite safely fails the edit, so the file is left as it was.
TEST(Sidecar, APropertyThatIsNotSimpleFailsTheEdit) {
    // In the first text the rating is a list, in the second the label is a reference to a
    // resource. Neither holds plain text that could be swapped for a new value.
    const std::vector<std::pair<std::string, std::string>> cases{
        {wrapped("<rdf:Description rdf:about=\"\" xmlns:xmp=\"" + kXmp +
                 "\"><xmp:Rating><rdf:Seq><rdf:li>3</rdf:li></rdf:Seq></xmp:Rating></rdf:Description>"),
         "xmp property is not simple"},
        {wrapped("<rdf:Description rdf:about=\"\" xmlns:xmp=\"" + kXmp +
                 "\"><xmp:Label rdf:resource=\"http://example.com/red\"/></rdf:Description>"),
         "xmp property is not simple"},
    };
    for (const auto& [text, error] : cases) {
        const auto result = sc::with_rating_label(text, 1, std::nullopt);
        ASSERT_FALSE(result) << *result;
        EXPECT_EQ(result.error(), error);
    }
}

// Sidecars made of random forms: the prefix of the namespace (or a default namespace on the
// element), where it is declared, attribute or element form of each property, decoys in a
// nested description and under the same prefix bound elsewhere, one or two top-level
// descriptions. Every one comes out with exactly one rating and one label where a reader
// looks, the decoys untouched.
TEST(Sidecar, AGrammarOfFormsComesOutRightEveryTime) {
    // The seed is fixed and the standard defines this engine's output, so every run tests the same
    // forms and a failure can be repeated.
    std::mt19937 random(20261229);
    // Gives 0 to n - 1. Taking the remainder keeps the draws alike on every standard library,
    // which uniform_int_distribution does not promise. Adding or moving a draw changes all the
    // forms after it.
    const auto pick = [&](int n) { return int(random() % unsigned(n)); };
    const std::vector<std::string> prefixes{"xmp", "xap", "x1", "p"};
    int checked = 0;
    for (int round = 0; round < 3000; ++round) {
        const std::string p = prefixes[std::size_t(pick(int(prefixes.size())))];
        // Where the namespace is declared: 0 rdf:RDF, 1 the description, 2 each property element.
        const int declared = pick(3);
        const std::string declaration = " xmlns:" + p + "=\"" + kXmp + "\"";
        std::string attributes, elements;
        std::vector<std::string> elsewhere, other;
        // The loop variable is a std::string, so the comparisons with "Rating" compare text and
        // not pointers.
        for (const std::string property : {"Rating", "Label"}) {
            const std::string old = property == "Rating" ? std::to_string(pick(6)) : "Old";
            switch (pick(4)) {
                case 0: break;  // absent
                case 1:
                    if (declared == 2) break;  // an attribute needs the prefix on its tag or above
                    attributes += " " + p + ":" + property + "=\"" + old + "\"";
                    break;
                case 2:
                    elements += "<" + p + ":" + property + (declared == 2 ? declaration : "") + ">" + old + "</" + p +
                                ":" + property + ">";
                    break;
                // The default namespace is declared on the element itself, so this form is valid
                // wherever the prefix was declared.
                case 3: elements += "<" + property + " xmlns=\"" + kXmp + "\">" + old + "</" + property + ">"; break;
            }
        }
        // The nested rating binds a prefix of its own. Its value 8, like the 9 of the decoy below,
        // lies outside the 0 to 5 drawn for real ratings, so the values cannot be confused.
        if (pick(2) == 1) {
            elements += "<mm:DerivedFrom xmlns:mm=\"http://ns.adobe.com/xap/1.0/mm/\"><rdf:Description xmlns:n=\"" +
                        kXmp + "\" n:Rating=\"8\"/></mm:DerivedFrom>";
            elsewhere.push_back("8");
        }
        std::string decoy;
        if (pick(2) == 1) {
            // Binds the same prefix again on its own tag, which overrides a declaration on rdf:RDF
            // for this one description.
            decoy = "<rdf:Description rdf:about=\"\" xmlns:" + p + "=\"" + kOther + "\" " + p + ":Rating=\"9\"/>";
            other.push_back("9");
        }
        // A description with child elements needs the long form. One without gets either the
        // self-closing tag or an empty pair of tags, since the editor has to insert attributes
        // into both.
        const std::string description =
            "<rdf:Description rdf:about=\"\"" + std::string(declared == 1 ? declaration : "") + attributes +
            (elements.empty() && pick(2) == 0 ? "/>" : ">" + elements + "</rdf:Description>");
        const std::string body = pick(2) == 0 ? decoy + description : description + decoy;
        const std::string before = wrapped(body, declared == 0 ? declaration : "");
        const Read was = read_xmp(before);
        ASSERT_TRUE(was.well_formed) << before;
        if (was.ratings.size() > 1 || was.labels.size() > 1) continue;
        const std::uint32_t rating = std::uint32_t(pick(6));
        // No label in about a third of the rounds, otherwise one of the enumerators 0 to 4. The
        // cast checks nothing, so the bound has to follow the number of colours.
        const std::optional<ColorLabel> label = pick(3) == 0 ? std::nullopt : std::optional(ColorLabel(pick(5)));
        const auto edited = sc::with_rating_label(before, rating, label);
        ASSERT_TRUE(edited) << before << "\n" << edited.error();
        const Read read = read_xmp(*edited);
        ASSERT_TRUE(read.well_formed) << before << "\n" << *edited;
        // The expected text comes from the editor's own helpers, so this checks where the values
        // land; how they are spelled is pinned by the literal tables above.
        ASSERT_EQ(read.ratings, std::vector<std::string>{sc::rating_text(rating)}) << before << "\n" << *edited;
        ASSERT_EQ(read.labels, std::vector<std::string>{std::string(sc::label_word(label))}) << before << "\n"
                                                                                             << *edited;
        ASSERT_EQ(read.elsewhere, elsewhere) << *edited;
        ASSERT_EQ(read.other, other) << *edited;
        ++checked;
    }
    // Keeps the test from passing on skipped rounds: at least 2501 of the 3000 must have gone
    // through every check.
    EXPECT_GT(checked, 2500);
}

// The prefix-chain sidecar of 1.5 MB: xmp and xmp1 ... xmpN all bound to another
// namespace. The editor reads it once and takes the first free prefix; the time is printed.
TEST(Sidecar, ALongPrefixChainIsEditedInOnePass) {
    std::string declarations;
    int n = 0;
    // The first name has no number, then come xmp1, xmp2 and so on. n ends one past the last
    // number used: after xmp, xmp1 and xmp2 it is 3, and xmp3 is the first free prefix.
    for (; declarations.size() < 1'500'000; ++n)
        declarations += " xmlns:xmp" + (n == 0 ? std::string() : std::to_string(n)) + "=\"" + kOther + "\"";
    const std::string text = wrapped("<rdf:Description rdf:about=\"\"" + declarations + "/>");
    const auto started = std::chrono::steady_clock::now();
    const auto edited = sc::with_rating_label(text, 3, ColorLabel::Green);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    ASSERT_TRUE(edited) << edited.error();
    std::printf("prefix chain of %zu bytes (%d prefixes) edited in %.1f ms\n", text.size(), n, ms);
    // The declaration and both attributes have to be the last things in the tag, all with the
    // prefix numbered n.
    EXPECT_NE(edited->find(" xmlns:xmp" + std::to_string(n) + "=\"" + kXmp + "\" xmp" + std::to_string(n) +
                           ":Rating=\"3\" xmp" + std::to_string(n) + ":Label=\"Green\"/>"),
              std::string::npos);
}

// A stop raised while a long sidecar is read is heard within it: the edit ends with
// "stopped" and nothing of it is kept. The time from the stop to the end is printed.
TEST(Sidecar, AStopIsHeardWhileALongSidecarIsEdited) {
    std::string declarations;
    for (int n = 0; declarations.size() < 16'000'000; ++n)
        declarations += " xmlns:xmp" + std::to_string(n) + "=\"" + kOther + "\"";
    const std::string text = wrapped("<rdf:Description rdf:about=\"\"" + declarations + "/>");
    std::atomic<bool> stop{true};
    // With the flag already up the edit has to end with the stop reason, never with a finished
    // text.
    EXPECT_EQ(sc::with_rating_label(text, 3, ColorLabel::Green, &stop).error(), sc::kStopped);

    stop = false;
    std::chrono::steady_clock::time_point raised;
    // The time is noted before the flag goes up, so the measured span includes the whole reaction.
    // The edit has to last longer than the 100 ms pause; with a much shorter text it could finish
    // first, and the ASSERT_FALSE below would fail.
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        raised = std::chrono::steady_clock::now();
        stop = true;
    });
    const auto edited = sc::with_rating_label(text, 3, ColorLabel::Green, &stop);
    const auto ended = std::chrono::steady_clock::now();
    // Joined before any ASSERT can return, because destroying a thread that is still joinable ends
    // the program. The join also makes it sound to read raised, which is not atomic, from this
    // thread. The end time is taken earlier so that the wait does not count.
    stopper.join();
    ASSERT_FALSE(edited);
    EXPECT_EQ(edited.error(), sc::kStopped);
    std::printf("a stop during a %zu-byte sidecar was heard %.1f ms after it was raised\n", text.size(),
                std::chrono::duration<double, std::milli>(ended - raised).count());
}

}  // namespace
}  // namespace folio_harbor::sidecar_test
