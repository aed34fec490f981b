// The catalog document reader and writer: strict keys, absent versus null, the `kind` tag
// anywhere, the "manifest: " prefix, and the byte-exact output colour text.

#include <gtest/gtest.h>

#include <string>

#include "color/output_settings.hpp"
#include "json/parse.hpp"
#include "json/record.hpp"
#include "lab_catalog/builtin.hpp"
#include "lab_catalog/schema.hpp"

namespace folio_harbor::lab_catalog {
namespace {

// A small document whose single paper, size and cover are spliced in by the tests.
std::string document(const std::string& paper, const std::string& extra_top = "",
                     const std::string& spine = R"({"kind":"formula","boardMm":3,"allowanceMm":1,"roundToMm":0.5})",
                     const std::string& covers = "[]") {
    // extra_top lands directly before "labs", so a caller that passes something must end it with a
    // comma. The lengths are written as integers, so these documents also rely on the reader
    // taking integers for real numbers. The tail closes, in order, the product, the products, the
    // lab, the labs and the document.
    return R"({"format":"folioharbor.labcatalog","version":2,"catalogId":"lab-a","catalogVersion":1,)"
           R"("publisher":"Lab A","publishedAtIso":"2026-11-03T00:00:00Z","minAppVersion":"0.9.0",)" +
           extra_top +
           R"("labs":[{"id":"a","name":"A","products":[{"id":"p","name":"P",)"
           R"("sizes":[{"id":"s","label":"S","trimMm":[200,200],"bleedMm":3,"safeMm":5,"gutterMm":0}],)"
           R"("papers":[)" +
           paper + R"(],"coverOptions":)" + covers +
           R"(,"pageRule":{"min":20,"max":100,"step":2},)"
           R"("output":{"format":"pdf","dpi":300,"spreadMode":"spread","fileNaming":"{album}","maxFileMb":100},)"
           R"("spine":)" +
           spine + "}]}]}";
}

// Replaces the first occurrence only. A pattern that is not found fails the test here; otherwise
// the unchanged document would be read successfully and the cause would be hard to see.
std::string replaced(std::string text, std::string_view from, std::string_view to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    // EXPECT_NE does not stop the function, and std::string::replace throws when given npos, so
    // the position is tested again.
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

// Leaves out the optional "icc" and "sharpening" keys, which makes it the baseline for the absent
// case.
const std::string kPaper = R"({"id":"g","name":"G","sheetCaliperMm":1,"builtInProfile":"srgb","intent":"perceptual",)"
                           R"("blackPointCompensation":false,"handling":"embed_working"})";

TEST(CatalogReader, ReadsAbsentAndNullOptionalsAsNoneAndDefaultsTheirValues) {
    const auto plain = read_manifest(document(kPaper));
    ASSERT_TRUE(plain) << plain.error().message();
    // The document has no "assets" key at all, and that reads as an empty map.
    EXPECT_TRUE(plain->assets.empty());
    const LabPaper& paper = plain->labs[0].products[0].papers[0];
    EXPECT_EQ(paper.sheet_caliper_mm, 1.0);  // an integer reads as a number
    EXPECT_FALSE(paper.icc);
    EXPECT_FALSE(paper.sharpening);

    const std::string with_nulls =
        R"({"id":"g","name":"G","sheetCaliperMm":1,"builtInProfile":"srgb","intent":"perceptual",)"
        R"("blackPointCompensation":false,"handling":"embed_working","icc":null,"sharpening":null})";
    // The same paper with its optional keys spelled out as null, plus an explicit empty asset map.
    const auto nulls = read_manifest(document(with_nulls, R"("assets":{},)"));
    ASSERT_TRUE(nulls) << nulls.error().message();
    // Comparing whole manifests shows that nothing in the result remembers whether a key was
    // absent, null or empty.
    EXPECT_EQ(*nulls, *plain);

    // The template omits "bleedMm" and "safeMm", which read as 0.0, and gives "windowMm" as null,
    // which reads as none. "coverType" is null too and does not stop the cover from being read.
    const auto cover = read_manifest(document(
        kPaper, "", R"({"kind":"formula","boardMm":3,"allowanceMm":1,"roundToMm":0.5})",
        R"([{"id":"c","name":"C","kind":"photo_wrap","printable":true,"coverType":null,"template":{"panelMm":[200,200],)"
        R"("wrapMm":15,"hingeMm":8,"spineAddMm":0,"spineTextDirection":"top_to_bottom","spineSafeMm":0,"windowMm":null}}])"));
    ASSERT_TRUE(cover) << cover.error().message();
    const CoverTemplate& t = *cover->labs[0].products[0].cover_options[0].cover_template;
    EXPECT_EQ(t.bleed_mm, 0.0);
    EXPECT_EQ(t.safe_mm, 0.0);
    EXPECT_FALSE(t.window_mm);
}

TEST(CatalogReader, RefusesWithTheManifestPrefixAndTheReadersMessage) {
    // Only the start of the text is compared, because messages may go on with a line and column,
    // and the column shifts whenever the shared document changes.
    struct Case {
        std::string text;
        std::string starts_with;
    };
    // "sheetCaliper" stands where "sheetCaliperMm" belongs. The reader stops at the unknown key,
    // so the message is about that key and not about the missing one.
    const std::string sheet_typo =
        R"({"id":"g","name":"G","sheetCaliper":1,"builtInProfile":"srgb","intent":"perceptual",)"
        R"("blackPointCompensation":false,"handling":"embed_working"})";
    // Some rows mark limits that are easy to loosen by accident. An integer is accepted for a real
    // number, but 2.0 is refused for an integer field. "clamp" may be absent but not null, since
    // it has a default and is not an optional. The spine's "kind" selects the set of allowed keys,
    // so "unit" is unknown to a formula though a table needs it. Variant names are case-sensitive,
    // and a table entry has exactly two numbers.
    const Case cases[] = {
        {document(sheet_typo),
         "manifest: unknown field `sheetCaliper`, expected one of `id`, `name`, `sheetCaliperMm`, `icc`, "
         "`builtInProfile`, `intent`, `blackPointCompensation`, `handling`, `sharpening` at line 1 column"},
        {replaced(document(kPaper), R"("version":2,)", R"("version":2.0,)"),
         "manifest: invalid type: floating point `2.0`, expected u32"},
        {replaced(document(kPaper), R"("catalogVersion":1,)", R"("catalogVersion":-1,)"),
         "manifest: invalid value: integer `-1`, expected u32"},
        {document(kPaper, "", R"({"kind":"table","unit":"pages","mode":"linear","entries":[[20,8]],"clamp":null})"),
         "manifest: invalid type: null, expected a boolean"},
        {document(kPaper, "", R"({"kind":"formula","boardMm":3,"allowanceMm":1,"roundToMm":0.5,"unit":"pages"})"),
         "manifest: unknown field `unit`, expected one of `boardMm`, `allowanceMm`, `roundToMm`"},
        {document(kPaper, "", R"({"unit":"pages","mode":"linear","entries":[[20,8]]})"),
         "manifest: missing field `kind`"},
        {document(kPaper, "", R"({"kind":"Table","unit":"pages","mode":"linear","entries":[[20,8]]})"),
         "manifest: unknown variant `Table`, expected `formula` or `table`"},
        {document(kPaper, "", R"({"kind":"table","unit":"pages","mode":"linear","entries":[[20,8,1]]})"),
         "manifest: invalid length"},
        {document(kPaper) + " {}", "manifest: trailing characters"},
        {"\"text\"", "manifest: invalid type: string \"text\", expected struct LabCatalogManifest"},
    };
    for (const Case& c : cases) {
        const auto read = read_manifest(c.text);
        ASSERT_FALSE(read) << c.starts_with;
        EXPECT_EQ(read.error().kind(), CatalogError::Kind::Schema);
        EXPECT_TRUE(read.error().text().starts_with(c.starts_with)) << read.error().text();
        // text() starts at "manifest: ", while message() adds the wording of the error kind before
        // it.
        EXPECT_TRUE(read.error().message().starts_with("invalid catalog: manifest: "));
    }
}

TEST(CatalogReader, TakesTheSpineTagAnywhereAndKeepsTheLaterOfTwoEqualAssetKeys) {
    const std::string key(64, 'a');
    // The same key appears twice, first with length 1 and then with length 200, and the second
    // entry replaces the first. Asset keys are map data; a repeated field of the envelope record
    // is refused instead. The second entry also puts "byteLength" before "kind".
    const std::string assets = R"("assets":{")" + key + R"(":{"kind":"icc","byteLength":1},")" + key +
                               R"(":{"byteLength":200,"kind":"icc"}},)";
    // "kind" comes last, so the reader meets "unit", "mode" and "entries" before it knows which
    // rule they belong to.
    const auto read =
        read_manifest(document(kPaper, assets, R"({"unit":"sheets","mode":"step","entries":[[10,5]],"kind":"table"})"));
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_EQ(read->assets.at(key).byte_length, 200u);
    // std::get throws if the variant holds a formula, so this line also checks that the tag
    // selected the table.
    const auto& table = std::get<SpineTable>(read->labs[0].products[0].spine);
    EXPECT_EQ(table.unit, SpineUnit::Sheets);
    // "clamp" was not in the document and defaults to false.
    EXPECT_FALSE(table.clamp);
}

TEST(CatalogWriter, WritesEveryKeyInTableOrderAndReadsBackTheSame) {
    const LabCatalogManifest& bundled = bundled_catalog();
    // The pieces below are matched as raw text, so key order and number form count: a real number
    // keeps its decimal, as in 200.0, while dpi and the version are written as integers.
    const std::string text = write_manifest(bundled);
    EXPECT_TRUE(text.starts_with(
        R"({"format":"folioharbor.labcatalog","version":2,"catalogId":"folioharbor-generic","catalogVersion":1,)"
        R"("publisher":"Corvane","publishedAtIso":"2026-11-03T00:00:00Z","minAppVersion":"1.0.0","labs":[)"));
    // The writer puts out a null for an optional without a value, although the reader would accept
    // the key being left out.
    EXPECT_NE(text.find(R"("papers":[{"id":"srgb-standard","name":"Generic sRGB","sheetCaliperMm":0.3,"icc":null,)"
                        R"("builtInProfile":"srgb","intent":"relative_colorimetric","blackPointCompensation":true,)"
                        R"("handling":"embed_working","sharpening":null})"),
              std::string::npos);
    EXPECT_NE(text.find(R"("template":{"panelMm":[300.0,300.0],"wrapMm":15.0,"hingeMm":8.0,"spineAddMm":0.0,)"
                        R"("spineTextDirection":"top_to_bottom","spineSafeMm":0.0,"bleedMm":0.0,"safeMm":0.0,)"
                        R"("windowMm":null,"windowOffsetMm":null})"),
              std::string::npos);
    EXPECT_NE(text.find(R"("output":{"format":"pdf","dpi":300,"spreadMode":"spread",)"
                        R"("fileNaming":"{album}_spread_{spread}","maxFileMb":200.0,"jpegQuality":null})"),
              std::string::npos);
    // The writer places "kind" first, ahead of the keys it governs, though the reader takes it in
    // other positions.
    EXPECT_NE(text.find(R"("spine":{"kind":"table","unit":"pages","mode":"linear","entries":[[20.0,8.0],)"),
              std::string::npos);
    EXPECT_TRUE(text.ends_with(R"("assets":{}})"));
    // The round trip ties both halves together: the nulls, zeros and empty map written above must
    // read back as the values they came from.
    const auto back = read_manifest(text);
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(*back, bundled);
}

// The soft-proof cache key hashes this text, so its bytes are pinned.
TEST(OutputColorSpecText, IsPinnedByteForByteAndReadsFromValues) {
    color::OutputColorSpec spec;
    spec.profile.kind = color::ProfileRef::Kind::built_in;
    spec.profile.id = color::BuiltInProfile::display_p3;
    spec.intent = color::RenderIntent::relative_colorimetric;
    spec.black_point_compensation = true;
    spec.handling = color::IccHandling::convert_no_embed;
    EXPECT_EQ(json::write_compact(spec),
              R"({"profile":{"kind":"built_in","id":"display_p3"},"intent":"relative_colorimetric",)"
              R"("blackPointCompensation":true,"handling":"convert_no_embed"})");
    // The braces set kind, id and sha256. The id is filled in as srgb but must not appear in the
    // text, since a catalog profile writes its hash and a built-in one writes its id. Black point
    // compensation and handling keep their values from above.
    spec.profile = {color::ProfileRef::Kind::catalog, color::BuiltInProfile::srgb, std::string(64, 'f')};
    spec.intent = color::RenderIntent::perceptual;
    EXPECT_EQ(json::write_compact(spec), R"({"profile":{"kind":"catalog","sha256":")" + std::string(64, 'f') +
                                             R"("},"intent":"perceptual","blackPointCompensation":true,)"
                                             R"("handling":"convert_no_embed"})");

    // Reads in two stages, text to a JSON value and value to the record. A parsed value has no
    // line or column, so these messages can be compared in full, and they carry no "manifest: "
    // prefix.
    const auto parse = [](std::string_view text) {
        auto value = json::parse(text);
        EXPECT_TRUE(value) << text;
        return json::read_from_value<color::OutputColorSpec>(*value);
    };
    // The extra keys "extra" and "note" are ignored here, unlike in the manifest reader, which
    // refuses unknown keys. The profile's "kind" may again follow the key it governs.
    const auto tag_last = parse(R"({"profile":{"id":"srgb","kind":"built_in","extra":1},"intent":"perceptual",)"
                                R"("blackPointCompensation":false,"handling":"embed_working","note":"x"})");
    ASSERT_TRUE(tag_last) << tag_last.error().message();
    EXPECT_EQ(tag_last->profile.kind, color::ProfileRef::Kind::built_in);
    EXPECT_EQ(tag_last->profile.id, color::BuiltInProfile::srgb);

    struct Refusal {
        std::string text;
        std::string message;
    };
    // Two allowed names are listed as "expected `a` or `b`", three as "expected one of".
    const Refusal refusals[] = {
        {R"({"profile":{"kind":"built_in","id":"srgb"},"intent":"perceptual","blackPointCompensation":false})",
         "missing field `handling`"},
        {R"({"profile":{"id":"srgb"},"intent":"perceptual","blackPointCompensation":false,"handling":"embed_working"})",
         "missing field `kind`"},
        {R"({"profile":{"kind":"icc","id":"srgb"},"intent":"perceptual","blackPointCompensation":false,)"
         R"("handling":"embed_working"})",
         "unknown variant `icc`, expected one of `built_in`, `catalog`, `user`"},
        {R"({"profile":{"kind":"built_in","id":"srgb"},"intent":"saturation","blackPointCompensation":false,)"
         R"("handling":"embed_working"})",
         "unknown variant `saturation`, expected `perceptual` or `relative_colorimetric`"},
    };
    for (const Refusal& r : refusals) {
        const auto read = parse(r.text);
        ASSERT_FALSE(read) << r.text;
        EXPECT_EQ(read.error().message(), r.message);
    }
}

}  // namespace
}  // namespace folio_harbor::lab_catalog
