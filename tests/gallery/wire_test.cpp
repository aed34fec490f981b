/*
 * Pins down how gallery JSON is read and written, from the cleaning of single texts up to whole
 * records. Text goes in through read, which yields either a record or an error text, and comes out
 * through write_compact, whose exact bytes are compared. answer_hash is checked on the same
 * records, so a change in key order, null handling or cleaning shows up here as a changed string.
 * The tests share no state.
 */
#include "gallery/wire.hpp"

#include <gtest/gtest.h>

namespace folio_harbor::gallery::wire {
namespace {

TEST(GalleryWire, CleaningDropsControlAndDirectionCharacters) {
    struct Case {
        std::string in;
        bool keep_newlines;
        std::string out;
    };
    // With newlines kept, CR goes and LF stays; without, CR and LF each become a space, hence the
    // two spaces in the second case. U+2028 and U+0085 turn into spaces even when newlines are
    // kept, while direction marks and control bytes such as 0x01 vanish. A no-break space is left
    // alone.
    const Case cases[] = {
        {"line1\r\nline2", true, "line1\nline2"},
        {"line1\r\nline2", false, "line1  line2"},
        {"a\tb", false, "a b"},
        {"a\u202Eb", false, "ab"},
        {"a\u00A0b", false, "a\u00A0b"},
        {"a\u2028b\u0085c", true, "a b c"},
        {std::string("a\x01\x7f", 3) + "b\u200Fc", true, "abc"},
        {"", false, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shown::clean(c.in, c.keep_newlines), c.out) << c.in;
        EXPECT_EQ(shown::clean(c.out, c.keep_newlines), c.out);  // cleaning twice changes nothing
    }
}

TEST(GalleryWire, TheSameAnswerHasTheSameBytesAndHashWhateverItsForm) {
    // The second form shuffles keys, spells out nulls and an empty notes list, and adds an unknown
    // key. The third has outer spaces and a direction override inside the name.
    const std::string forms[] = {
        R"({"client":{"name":"Ada"},"selection":[{"id":"p1","name":"a.jpg"}],"approvals":[],"album":{}})",
        R"({"album":{"approvedAt":null},"approvals":[],"selection":[{"name":"a.jpg","id":"p1","extra":1}],)"
        R"("client":{"name":"Ada","message":null},"notes":[]})",
        " {\"client\":{\"name\":\"A\u202Eda\"},\"selection\":[{\"id\":\"p1\",\"name\":\"a.jpg\"}],\"approvals\":[],"
        "\"album\":{}} ",
    };
    // Absent optional members are written as null and absent notes as an empty list, in a fixed
    // key order, so the bytes do not depend on what the sender left out.
    const std::string compact =
        R"({"client":{"name":"Ada","message":null,"submittedAt":null},"selection":[{"id":"p1","name":"a.jpg","note":null}],)"
        R"("approvals":[],"notes":[],"album":{"approvedAt":null,"name":null}})";
    for (const auto& form : forms) {
        auto result = read<GalleryResult>(form);
        ASSERT_TRUE(result.has_value()) << result.error();
        EXPECT_EQ(json::write_compact(*result), compact);
        EXPECT_EQ(answer_hash(*result), answer_hash(read<GalleryResult>(forms[0]).value()));
    }
    // Only the quotation mark, the backslash and control characters are escaped, in lower case.
    GalleryResult escaped;
    // Filled in directly and not through read, so the tab and the 0x01 reach the writer uncleaned.
    escaped.selection.push_back({"t\tab/\x01", "\u00e9\"\\", std::nullopt});
    EXPECT_NE(json::write_compact(escaped).find(R"({"id":"t\tab/\u0001","name":"é\"\\")"), std::string::npos)
        << json::write_compact(escaped);
}

TEST(GalleryWire, AnswersAndStatusesAreReadStrictly) {
    // In turn: a status with a capital letter, a note without its kind, a repeated client key, and
    // no client at all.
    const std::string rejected_answers[] = {
        R"({"client":{},"selection":[],"approvals":[{"id":"s","name":"n","status":"Approved"}],"album":{}})",
        R"({"client":{},"selection":[],"approvals":[],"notes":[{"spread":"s","spreadName":"n","photoId":"p","note":"x"}],"album":{}})",
        R"({"client":{},"client":{},"selection":[],"approvals":[],"album":{}})",
        R"({"selection":[],"approvals":[],"album":{}})",
    };
    for (const auto& text : rejected_answers) EXPECT_FALSE(read<GalleryResult>(text).has_value()) << text;

    auto held = read<GalleryResult>(
        R"({"client":{},"selection":[],"approvals":[{"id":"s","name":"n","status":"changes"}],)"
        R"("notes":[{"spread":"s","spreadName":"n","photoId":"p","kind":"recolour","note":"x"}],"album":{}})");
    ASSERT_TRUE(held.has_value());
    EXPECT_FALSE(held->approvals[0].held);
    EXPECT_EQ(held->notes[0].kind, "recolour");

    // Left without its closing brace so that it can be cut or closed below. The tab in the title
    // must come back as a space, and the unknown key "later" is ignored.
    const std::string required =
        R"({"title":"T\tx","approval":false,"items":{"total":2,"uploaded":1},"bytesUsed":5,"pinLocked":false,)"
        R"("pinFailsTotal":0,"editsLocked":false,"expiresAt":9,"extended":false,"later":true)";
    auto status = read<GalleryStatus>(required + "}");
    ASSERT_TRUE(status.has_value()) << status.error();
    EXPECT_EQ(status->title, "T x");
    EXPECT_EQ(
        json::write_compact(*status),
        R"({"title":"T x","studio":null,"contact":null,"selection":null,"approval":false,)"
        R"("items":{"total":2,"uploaded":1},"bytesUsed":5,"pinLocked":false,"pinFailsTotal":0,"editsLocked":false,)"
        R"("submittedAt":null,"albumApprovedAt":null,"expiresAt":9,"extended":false,"note":null,"deletionRequestedAt":null})");
    std::string no_fails = required;
    // The fragment is 18 characters long with its trailing comma, so the rest stays valid JSON and
    // the missing member is the only reason to fail.
    no_fails.erase(no_fails.find(R"("pinFailsTotal":0,)"), 18);
    auto missing = read<GalleryStatus>(no_fails + "}");
    ASSERT_FALSE(missing.has_value());
    EXPECT_NE(missing.error().find("pinFailsTotal"), std::string::npos);
}

TEST(GalleryWire, SelectionModesAndItemDeclarations) {
    const std::pair<std::string, std::string> selections[] = {{R"({"selection":{},"x":1})", "{}"},
                                                              {R"({"selection":{"limit":null}})", "{}"},
                                                              {R"({"selection":{"limit":7}})", R"({"limit":7})"}};
    struct Holder {
        std::optional<SelectionMode> selection;
    };
    for (const auto& [in, out] : selections) {
        // The fixed part ends in a comma and substr(1) takes off the opening brace of the case, so
        // the two halves join into one object closed by the brace of the case.
        auto value = read<GalleryStatus>(
            R"({"title":"t","approval":false,"items":{"total":0,"uploaded":0},"bytesUsed":0,"pinLocked":false,)"
            R"("pinFailsTotal":0,"editsLocked":false,"expiresAt":0,"extended":false,)" +
            in.substr(1));
        ASSERT_TRUE(value.has_value()) << value.error();
        ASSERT_TRUE(value->selection.has_value());
        // A null or absent limit is left out, whereas the optional members of GalleryStatus are
        // written as null.
        EXPECT_EQ(json::write_compact(*value->selection), out);
    }
    EXPECT_FALSE(read<SelectionMode>(R"({"limit":-1})").has_value());
    EXPECT_FALSE(read<SelectionMode>(R"({"limit":2.5})").has_value());

    ItemDecl plain{ItemKind::spread, "spread-01", 10, false, {}};
    EXPECT_EQ(json::write_compact(plain), R"({"kind":"spread","name":"spread-01","bytes":10})");
    // Box numbers are floating point, so 0 and 1 are written as 0.0 and 1.0. The empty last member
    // leaves no key, just as a false recommended and an empty boxes list leave none above.
    ItemDecl rich{ItemKind::photo, "a.jpg", 3, true, {{"p", 0, 0.5, 1, 0.25, std::nullopt}}};
    EXPECT_EQ(
        json::write_compact(rich),
        R"({"kind":"photo","name":"a.jpg","bytes":3,"recommended":true,"boxes":[{"photoId":"p","x":0.0,"y":0.5,"w":1.0,"h":0.25}]})");
    EXPECT_FALSE(read<ItemDecl>(R"({"kind":"Photo","name":"a","bytes":1})").has_value());

    EXPECT_EQ(read<Permit>(R"({"id":"i","name":"n","uploadUrl":"u"})").value().expires_at, 0);
    EXPECT_TRUE(read<Renewed>(R"({"permits":[]})").value().skipped.empty());
    // One entry that cannot be read fails the whole answer; it is not moved to skipped.
    EXPECT_FALSE(read<Renewed>(R"({"permits":[{"item":"i","url":"u","expiresAt":1}]})").has_value());
    EXPECT_FALSE(read<Usage>(R"({"month":"m","resetsAt":1,"galleries":{"used":1,"limit":2}})").has_value());
}

}  // namespace
}  // namespace folio_harbor::gallery::wire
