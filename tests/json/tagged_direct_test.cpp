// Kind-tagged records are read straight from the text when their tag comes first and
// through a buffered copy otherwise. Both ways must give the same record or the same error
// (message, position and category): documents with the tag first, in the middle and last,
// and many damaged copies of them, are read both ways and the outcomes compared.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "json/record.hpp"
#include "json/test_records.hpp"

namespace folio_harbor::json {
namespace {

enum class Tone { warm, cool };

// The tag is not a member: the variant's alternative stands for it, and the json_variant table
// supplies its text.
struct Solid {
    std::string color;
};
struct Gradient {
    std::vector<std::string> stops;
    double angle = 0;
};
using Fill = std::variant<Solid, Gradient>;

// Holds a tagged union with another tag key, tagged records with the same tag key, whole
// values, a hand-written reader and a record that may be in its array form.
struct Frame {
    std::string id;
    Fill fill;
    std::vector<testing::Item> items;
    // Kept as a whole Value, so repeated keys inside it survive; a record with the same repetition
    // is refused.
    std::optional<Value> extra;
    Tone tone = Tone::warm;
    std::pair<std::int32_t, std::int32_t> size{};
    std::optional<testing::Swatch> swatch;
    testing::Foo foo;
};

// Refused after reading when its id is "refused".
struct Note {
    std::string id;
    Object meta;
    std::optional<testing::Strict> strict;
    std::array<double, 2> at{};
    std::map<std::string, std::uint8_t> counts;
    std::optional<std::string> text;
};
using Block = std::variant<Frame, Note>;

// The unnamed Tag parameter serves only to pick the overload, since functions cannot be overloaded
// by return type alone. The table is a function-local static, built on the first call, so the
// returned reference stays valid between calls.
const EnumNames<Tone>& json_enum(Tag<Tone>) {
    static const EnumNames<Tone> names{"Tone", {{Tone::warm, "warm"}, {Tone::cool, "cool"}}};
    return names;
}
const Fields<Solid>& json_record(Tag<Solid>) {
    static const Fields<Solid> fields{"Solid", field("color", &Solid::color)};
    return fields;
}
const Fields<Gradient>& json_record(Tag<Gradient>) {
    static const Fields<Gradient> fields{"Gradient", field("stops", &Gradient::stops),
                                         field_with_default("angle", &Gradient::angle)};
    return fields;
}
const TaggedVariants<Fill>& json_variant(Tag<Fill>) {
    // Names are matched to the variant's alternatives by position: "solid" is Solid and "gradient"
    // is Gradient. Reordering one list without the other would read a record as the wrong type.
    // The key "type" differs from the "kind" of the enclosing Block, so the two tags cannot be
    // confused.
    static const TaggedVariants<Fill> variants{"Fill", "type", {"solid", "gradient"}};
    return variants;
}
const Fields<Frame>& json_record(Tag<Frame>) {
    static const Fields<Frame> fields{
        "Frame",
        field("id", &Frame::id),
        field("fill", &Frame::fill),
        field_with_default("items", &Frame::items),
        optional_field("extra", &Frame::extra),
        field_with_default("tone", &Frame::tone, Tone::warm),
        field_with_default("size", &Frame::size),
        optional_field("swatch", &Frame::swatch),
        field_with_default("foo", &Frame::foo),
    };
    return fields;
}
// Runs through after_read, once the members are filled, so it can judge the finished note. It must
// record an error before returning false, because outcome() takes the error from the reader
// whenever a read fails.
bool refuse_marked(Reader& r, Note& n) {
    if (n.id != "refused") return true;
    r.fail_here("note refused");
    return false;
}
const Fields<Note>& json_record(Tag<Note>) {
    static const Fields<Note> fields =
        Fields<Note>{
            "Note",
            field("id", &Note::id),
            field_with_default("meta", &Note::meta),
            optional_field("strict", &Note::strict),
            field_with_default("at", &Note::at),
            field_with_default("counts", &Note::counts),
            field("text", &Note::text),
        }
            .after_read(&refuse_marked);
    return fields;
}
const TaggedVariants<Block>& json_variant(Tag<Block>) {
    // Uses the same "kind" key as testing::Item, so a frame holding items nests one tagged record
    // in another under an equal tag key.
    static const TaggedVariants<Block> variants{"Block", "kind", {"frame", "note"}};
    return variants;
}

template <class T>
std::string outcome(std::string_view text, TextReader::TaggedPath path) {
    // Turns a read into one comparable string: "ok:" with the record's compact text, or "error",
    // the category number and the message. The records defined here have no operator==, so they
    // are compared by what they write.
    TextReader r(text, path);
    T out{};
    // finish() runs only if the read succeeded, and either failure leads to the same error branch.
    if (!Codec<T>::read(r, out) || !r.finish()) {
        const JsonError e = r.take_error();
        return "error " + std::to_string(static_cast<int>(e.category())) + ": " + e.message();
    }
    return "ok:" + write_compact(out);
}

template <class T>
void expect_same_both_ways(std::string_view text) {
    // The buffered result serves as the reference. Neither call checks that the read succeeds, so
    // callers that need success must test for "ok:" themselves.
    const std::string buffered = outcome<T>(text, TextReader::TaggedPath::always_buffered);
    const std::string direct = outcome<T>(text, TextReader::TaggedPath::direct_when_tag_first);
    ASSERT_EQ(direct, buffered) << text;
}

// The same blocks with the tags first (as written), in the middle and last.
const std::vector<std::string>& base_documents() {
    // The first document also holds the awkward contents: repeated keys in extra, meta and counts,
    // escapes in a string, an enum given as an object, a weight above its limit, and foo in array
    // form with its last member left out.
    static const std::vector<std::string> docs{
        R"([{"kind":"frame","id":"f1","fill":{"type":"solid","color":"#fff"},)"
        R"("items":[{"kind":"image","id":"i1","xMm":1.5,"shadow":{"colorHex":"#000","opacity":0.5}},)"
        R"({"kind":"text","id":"t","content":"a\u00e9\"b","side":{"right":null}}],)"
        R"("extra":{"a":1,"a":[true,null],"b":{"c":"d","c":2}},"tone":"cool","size":[3,-4],)"
        R"("swatch":{"name":"s","color":[1,2,3],"weight":250},"foo":[7,"x"]},)"
        R"({"kind":"note","id":"n1","meta":{"k":1,"k":2},"strict":{"name":"z","on":true},)"
        R"("at":[0.25,-1e-3],"counts":{"a":1,"a":2},"text":null}])",
        R"([{"id":"f2","kind":"frame","fill":{"stops":["a","b"],"type":"gradient","angle":90},)"
        R"("items":[{"id":"i2","kind":"image","xMm":-0.0},{"content":"x","kind":"text","id":"t2"}],)"
        R"("swatch":{"name":"w","color":"#0A0B0C"},"foo":{"b":"y","a":1,"c":true}},)"
        R"({"id":"n2","kind":"note","text":"hi","at":[1,2]}])",
        R"([ {"id":"f3","fill":{"color":"red","type":"solid"},"tone":{"warm":{}},"kind":"frame"} ,)"
        R"( {"id":"n3","text":"\ud83d\ude00","meta":{},"kind":"note"} ])",
    };
    return docs;
}

TEST(JsonTaggedDirect, WellFormedDocumentsReadTheSameBothWays) {
    for (const std::string& doc : base_documents()) {
        const std::string direct = outcome<std::vector<Block>>(doc, TextReader::TaggedPath::direct_when_tag_first);
        // Without this check the test would also pass if both ways refused the document with the
        // same error.
        EXPECT_EQ(direct.substr(0, 3), "ok:") << direct;
        expect_same_both_ways<std::vector<Block>>(doc);
    }
}

TEST(JsonTaggedDirect, DamagedDocumentsFailTheSameBothWays) {
    // Mostly characters with a meaning in JSON, plus a letter, a space and a control character, so
    // that one change can break structure, numbers, escapes or keys. Every position gets a cut, a
    // deletion, up to 16 replacements and 4 insertions.
    const std::string replacements = "\"{}[],:0-.e\\ax \x01";
    const std::string insertions = "\",}0";
    for (const std::string& doc : base_documents()) {
        // The bound includes doc.size() so that the last prefix is the whole document; the break
        // below then stops before the edits, which need a character at i.
        for (std::size_t i = 0; i <= doc.size(); ++i) {
            expect_same_both_ways<std::vector<Block>>(doc.substr(0, i));
            if (i == doc.size()) break;
            std::string deleted = doc;
            deleted.erase(i, 1);
            expect_same_both_ways<std::vector<Block>>(deleted);
            for (char c : replacements) {
                // Putting back the same character would only test the undamaged document again.
                if (c == doc[i]) continue;
                std::string replaced = doc;
                replaced[i] = c;
                // Some edits leave a valid document, such as a 5 turned into 0 within a number, so
                // only equality of the outcomes is asked for, not failure.
                expect_same_both_ways<std::vector<Block>>(replaced);
            }
            for (char c : insertions) {
                std::string inserted = doc;
                inserted.insert(inserted.begin() + static_cast<std::ptrdiff_t>(i), c);
                expect_same_both_ways<std::vector<Block>>(inserted);
            }
        }
    }
}

// Faults the direct read must hand back to the buffered one, with the messages they give.
TEST(JsonTaggedDirect, FaultsInsideATaggedRecordKeepTheirMessages) {
    struct Case {
        const char* input;
        const char* message;
    };
    // The columns show when a fault is noticed. A repeated outer tag is reported at its key and an
    // unknown tag at its value. Faults in the contents are reported just past the whole record: in
    // the "text":5 case the record ends at column 34 and the message says 35. The broken syntax in
    // the last case is reported at the bad character, column 48, with category 0 instead of 2.
    const Case cases[] = {
        {R"([{"kind":"note","id":"n","kind":"note","text":null}])",
         "error 2: duplicate field `kind` at line 1 column 31"},
        {R"([{"kind":"nope","id":"n"}])",
         "error 2: unknown variant `nope`, expected `frame` or `note` at line 1 column 15"},
        {R"([{"kind":"note","id":"n","text":5}])",
         "error 2: invalid type: integer `5`, expected a string at line 1 column 35"},
        {R"([{"kind":"note","id":"n"} , {"kind":"note"}])", "error 2: missing field `id` at line 1 column 44"},
        {R"([{"kind":"note","id":"refused","text":null}])", "error 2: note refused at line 1 column 44"},
        {R"([{"kind":"note","id":"n","text":null,"strict":{"name":"a","x":1}}])",
         "error 2: unknown field `x`, expected `name` or `on` at line 1 column 66"},
        {R"([{"kind":"frame","id":"f","fill":{"type":"solid","color":"c"},"foo":[1,"b",true,4]}])",
         "error 2: invalid length 4, expected 3 elements in sequence at line 1 column 84"},
        {R"([{"kind":"frame","id":"f","fill":{"type":"solid","color":"c","type":"solid"}}])",
         "error 2: duplicate field `type` at line 1 column 78"},
        {R"([{"kind":"note","id":"n","text":null,"at":[1,2]]])", "error 0: expected `,` or `}` at line 1 column 48"},
    };
    for (const Case& c : cases) {
        // The fixed message is needed beside the comparison, which would not notice both ways
        // changing alike.
        EXPECT_EQ(outcome<std::vector<Block>>(c.input, TextReader::TaggedPath::direct_when_tag_first), c.message)
            << c.input;
        expect_same_both_ways<std::vector<Block>>(c.input);
    }
}

// Whole values inside a tagged record keep repeated keys, as the buffered copy does.
TEST(JsonTaggedDirect, WholeValuesInsideKeepRepeatedKeys) {
    const char* text = R"([{"kind":"frame","id":"f","fill":{"type":"solid","color":"c"},"extra":{"a":1,"a":2}}])";
    auto read = read_from_text<std::vector<Block>>(text);
    ASSERT_TRUE(read.has_value()) << read.error().message();
    const Frame& frame = std::get<Frame>((*read)[0]);
    ASSERT_TRUE(frame.extra && frame.extra->is_object());
    // Both entries named "a" are counted; a map that replaced the first by the second would give
    // 1.
    EXPECT_EQ(frame.extra->as_object()->size(), 2u);
    expect_same_both_ways<std::vector<Block>>(text);
}

}  // namespace
}  // namespace folio_harbor::json
