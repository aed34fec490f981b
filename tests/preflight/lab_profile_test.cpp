// Lab profiles: the reader's messages, the checks in their order and the built-in profiles.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "json/parse.hpp"
#include "json/record.hpp"
#include "preflight/lab_profile.hpp"
#include "preflight/lab_profile_builtin.hpp"

namespace folio_harbor::preflight::lab_profile {
namespace {

// Hands back a copy of the first built-in profile, so a test can edit it freely. The tests lean on
// its values: the reader cases search its JSON for fragments such as "dpi":300, and the gutter
// rows count on its 300 mm page width.
LabProfile sample() { return builtin_profiles()[0]; }

// Folds both outcomes into one string: empty when the profile passes, otherwise the displayed
// error. That lets the table of bounds compare passing and failing rows with the same expectation.
std::string validation_message(const LabProfile& profile) {
    const auto valid = LabProfile::validated(profile);
    return valid ? std::string() : valid.error().display();
}

// Every case except the last two damages one fragment of a valid profile, so the error must come
// from that fragment. The order of the fields in the written JSON doesn't matter here, only their
// exact spelling.
TEST(LabProfileRead, RefusesWithTheReadersMessages) {
    const std::string good = json::write_compact(sample());
    // Edits a fresh copy of the good text and replaces only the first match. A fragment that is no
    // longer in the text fails the expectation, and replace at npos then throws std::out_of_range,
    // so a stale case can't pass unnoticed.
    const auto replaced = [&](std::string_view from, std::string_view to) {
        std::string text = good;
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    // Some rows turn on a detail. 4294967296 is 2^32, one more than a u32 holds. A third page size
    // gives "trailing characters", not a length error, because two values have been read by then.
    // Turning "output":{ into "output":"x","o":{ hands the old object to an unknown key, which
    // keeps the braces balanced and leaves the wrong type as the only fault.
    const struct {
        std::string text;
        // Expected start of the message. Rows made from the profile stop after "column ", so the
        // column number may shift with the profile's text; the two short inputs, [] and 3, spell
        // it out.
        std::string message;
    } cases[] = {
        {replaced(R"(,"cover":{"type":"hardcover_wrap","wrapMm":15.0,"hingeMm":8.0})", ""),
         "missing field `cover` at line 1 column "},
        {replaced(R"("pageSizeMm":[300.0,300.0])", R"("pageSizeMm":[300.0])"),
         "invalid length 1, expected an array of length 2 at line 1 column "},
        {replaced(R"("pageSizeMm":[300.0,300.0])", R"("pageSizeMm":[300.0,300.0,1])"),
         "trailing characters at line 1 column "},
        {replaced(R"([20.0,8.0])", R"([20.0])"), "invalid length 1, expected an array of length 2 at line 1 column "},
        {replaced(R"("dpi":300)", R"("dpi":300.0)"),
         "invalid type: floating point `300.0`, expected u32 at line 1 column "},
        {replaced(R"("dpi":300)", R"("dpi":-1)"), "invalid value: integer `-1`, expected u32 at line 1 column "},
        {replaced(R"("dpi":300)", R"("dpi":4294967296)"),
         "invalid value: integer `4294967296`, expected u32 at line 1 column "},
        {replaced(R"("min":20)", R"("min":2.5)"), "invalid type: floating point `2.5`, expected u64 at line 1 column "},
        {replaced(R"("format":"pdf")", R"("format":"PDF")"),
         "unknown variant `PDF`, expected `jpeg` or `pdf` at line 1 column "},
        {replaced(R"("spreadMode":"spread")", R"("spreadMode":"pages")"),
         "unknown variant `pages`, expected `spread` or `page` at line 1 column "},
        {replaced(R"("type":"hardcover_wrap")", R"("type":"wire")"),
         "unknown variant `wire`, expected one of `hardcover_wrap`, `layflat_photo`, `soft`, `material` at line 1 "
         "column "},
        {replaced(R"("output":{)", R"("output":"x","o":{)"),
         R"(invalid type: string "x", expected struct LabOutput at line 1 column )"},
        {replaced(R"("labName":"Corvane")", R"("labName":"Corvane","labName":"Other")"),
         "duplicate field `labName` at line 1 column "},
        {"[]", "invalid length 0, expected struct LabProfile with 11 elements at line 1 column 2"},
        {"3", "invalid type: integer `3`, expected struct LabProfile at line 1 column 1"},
    };
    for (const auto& c : cases) {
        const auto read = read_lab_profile_text(c.text);
        // Has to be fatal, since the next statement reads error(), which exists only when the read
        // failed.
        ASSERT_FALSE(read.has_value()) << c.text;
        EXPECT_TRUE(read.error().message().starts_with(c.message))
            << read.error().message() << "\n  wanted: " << c.message;
    }
}

TEST(LabProfileRead, ReadsWholeNumbersAsFloatsAndDropsUnknownKeys) {
    std::string text = json::write_compact(sample());
    // 13 is the length of "bleedMm":3.0 with its quotes; change both together. The new text writes
    // the bleed as the integer 3 and adds an unknown key whose value nests an array in an object,
    // so the reader has to skip a whole subtree and not just a scalar.
    text.replace(text.find("\"bleedMm\":3.0"), 13, "\"bleedMm\":3,\"extra\":{\"a\":[1]}");
    const auto read = read_lab_profile_text(text);
    ASSERT_TRUE(read.has_value()) << read.error().message();
    EXPECT_EQ(*read, sample());
    // Writing the result again must give the original bytes: the integer 3 comes back as 3.0 and
    // "extra" is gone.
    EXPECT_EQ(json::write_compact(*read), json::write_compact(sample()));
    // A parsed value reads the same, without a position in its messages.
    const auto value = json::parse(text);
    ASSERT_TRUE(value.has_value());
    // Compares the two results whole, so the route through a parsed value must succeed with an
    // equal profile.
    EXPECT_EQ(read_lab_profile_value(*value), read);
}

TEST(LabProfileValidated, NormalisesTheIdAndNames) {
    LabProfile p = sample();
    // The blanks around the id include a tab and U+00A0, a no-break space, so trimming has to know
    // Unicode blanks and not just ASCII ones. U+3000 in the product name below tests the same.
    p.id = " \tLab-30X30\u00A0";
    p.lab_name = "  Studio Print  ";
    p.product_name = "\u3000Book\n";
    p.output.icc_profile = "  sRGB  ";
    p.output.file_naming = " {album} ";
    const auto valid = LabProfile::validated(p);
    ASSERT_TRUE(valid.has_value()) << valid.error().display();
    EXPECT_EQ(valid->id, "lab-30x30");
    EXPECT_EQ(valid->lab_name, "Studio Print");
    EXPECT_EQ(valid->product_name, "Book");
    // The ICC profile and file naming come back with their blanks, unlike the id and the two
    // names. Trimming them too would change what the caller stored.
    EXPECT_EQ(valid->output.icc_profile, "  sRGB  ");
    EXPECT_EQ(valid->output.file_naming, " {album} ");

    // Full Unicode lower-casing: the Kelvin sign becomes the letter k.
    p.id = "\u212Aodak";
    // The id passes only if lower-casing runs before the ASCII check: U+212A is not ASCII, but its
    // lower-case form is the plain letter k.
    EXPECT_EQ(LabProfile::validated(p)->id, "kodak");
}

TEST(LabProfileValidated, EachCheckHasItsMessageAndItsBounds) {
    using Change = void (*)(LabProfile&);
    // Each row makes its change to a valid profile and names the one message it expects. Negative
    // zero equals 0, so it passes as a bleed but fails as maxFileMb, which must be above 0. The
    // file naming row has 1 + 199 + 1 = 201 characters: blanks count towards the length, yet a
    // name of blanks alone is refused.
    const struct {
        const char* name;
        // A plain function pointer, so the lambdas in the table can't capture anything.
        Change change;
        const char* message;  // empty: passes
    } cases[] = {
        {"id 64", [](LabProfile& p) { p.id = std::string(64, 'a'); }, ""},
        {"id 65", [](LabProfile& p) { p.id = std::string(65, 'a'); },
         "id must be 1–64 lowercase ASCII letters, digits, or hyphens"},
        {"id underscore", [](LabProfile& p) { p.id = "a_b"; },
         "id must be 1–64 lowercase ASCII letters, digits, or hyphens"},
        {"id inner blank", [](LabProfile& p) { p.id = "a b"; },
         "id must be 1–64 lowercase ASCII letters, digits, or hyphens"},
        {"id accent", [](LabProfile& p) { p.id = "caf\u00E9"; },
         "id must be 1–64 lowercase ASCII letters, digits, or hyphens"},
        {"id blank", [](LabProfile& p) { p.id = "   "; },
         "id must be 1–64 lowercase ASCII letters, digits, or hyphens"},
        {"labName 120 two-byte",
         [](LabProfile& p) {
             p.lab_name.clear();
             // Each U+00E9 takes two bytes in UTF-8, so the name is 240 bytes long but 120
             // characters. It passes because the limit counts characters.
             for (int i = 0; i < 120; ++i) p.lab_name += "\u00E9";
         },
         ""},
        {"labName 121", [](LabProfile& p) { p.lab_name = std::string(121, 'n'); }, "labName must be 1–120 characters"},
        {"labName blanks", [](LabProfile& p) { p.lab_name = "   "; }, "labName must be 1–120 characters"},
        {"productName empty", [](LabProfile& p) { p.product_name = ""; }, "productName must be 1–120 characters"},
        {"page 50..1000",
         [](LabProfile& p) {
             // Both limits are inclusive, and each side is checked on its own.
             p.page_size_mm = {50, 1000};
         },
         ""},
        {"page 49.9",
         [](LabProfile& p) {
             p.page_size_mm = {49.9, 300};
         },
         "pageSizeMm must be between 50 and 1000 mm"},
        {"page nan",
         [](LabProfile& p) {
             // NaN makes every comparison false, so a test written as v < 50 || v > 1000 would let
             // it through. The check has to ask whether the value is inside the range.
             p.page_size_mm = {300, std::nan("")};
         },
         "pageSizeMm must be between 50 and 1000 mm"},
        {"bleed 50.1", [](LabProfile& p) { p.bleed_mm = 50.1; }, "bleedMm must be between 0 and 50 mm"},
        {"bleed -0", [](LabProfile& p) { p.bleed_mm = -0.0; }, ""},
        {"safe 501", [](LabProfile& p) { p.safe_mm = 501; }, "safeMm must be between 0 and 500 mm"},
        {"gutter 0", [](LabProfile& p) { p.gutter_mm = 0; }, ""},
        {"gutter = width", [](LabProfile& p) { p.gutter_mm = 300; },
         "gutterMm must be non-negative and smaller than the page width"},
        {"gutter by width only",
         [](LabProfile& p) {
             p.page_size_mm = {300, 200};
             // 250 is more than the 200 mm height but less than the 300 mm width, which shows that
             // the height plays no part in the gutter check.
             p.gutter_mm = 250;
         },
         ""},
        {"pages 2,2,1",
         [](LabProfile& p) {
             p.page_count = {2, 2, 1};
         },
         ""},
        {"pages 2,200,200",
         [](LabProfile& p) {
             // A step equal to max still passes; the next row, with step 11 and max 10, does not.
             // The message leaves this upper limit on the step unsaid.
             p.page_count = {2, 200, 200};
         },
         ""},
        {"pages step > max",
         [](LabProfile& p) {
             p.page_count = {2, 10, 11};
         },
         "pageCount must satisfy 2 <= min <= max <= 200 and step >= 1"},
        {"pages min 1",
         [](LabProfile& p) {
             p.page_count = {1, 100, 2};
         },
         "pageCount must satisfy 2 <= min <= max <= 200 and step >= 1"},
        {"pages max 201",
         [](LabProfile& p) {
             p.page_count = {20, 201, 2};
         },
         "pageCount must satisfy 2 <= min <= max <= 200 and step >= 1"},
        {"pages step 0",
         [](LabProfile& p) {
             p.page_count = {20, 100, 0};
         },
         "pageCount must satisfy 2 <= min <= max <= 200 and step >= 1"},
        {"pages min > max",
         [](LabProfile& p) {
             p.page_count = {30, 20, 2};
         },
         "pageCount must satisfy 2 <= min <= max <= 200 and step >= 1"},
        {"spine empty", [](LabProfile& p) { p.spine_table_mm.clear(); }, "spineTableMm must contain 1–200 entries"},
        {"spine 201",
         [](LabProfile& p) {
             p.spine_table_mm.clear();
             // Counts rise from 1 to 201 and every width is valid, so only the number of entries
             // can fail.
             for (int i = 1; i <= 201; ++i) p.spine_table_mm.push_back({double(i), 1});
         },
         "spineTableMm must contain 1–200 entries"},
        {"spine zero pages",
         [](LabProfile& p) {
             // The first page count must be above 0, although no earlier pair exists to compare it
             // with.
             p.spine_table_mm = {{0, 5}};
         },
         "spineTableMm page counts must be finite and strictly increasing"},
        {"spine equal",
         [](LabProfile& p) {
             p.spine_table_mm = {{20, 8}, {20, 9}};
         },
         "spineTableMm page counts must be finite and strictly increasing"},
        {"spine unsorted",
         [](LabProfile& p) {
             p.spine_table_mm = {{40, 12}, {20, 8}};
         },
         "spineTableMm page counts must be finite and strictly increasing"},
        {"spine 100",
         [](LabProfile& p) {
             p.spine_table_mm = {{20, 100}};
         },
         ""},
        {"spine 100.5",
         [](LabProfile& p) {
             p.spine_table_mm = {{20, 100.5}};
         },
         "spineTableMm widths must be between 0 and 100 mm"},
        // The walk reports the first pair's bad width before the second pair's bad count.
        {"spine width first",
         [](LabProfile& p) {
             p.spine_table_mm = {{20, -1}, {10, 5}};
         },
         "spineTableMm widths must be between 0 and 100 mm"},
        {"dpi 150", [](LabProfile& p) { p.output.dpi = 150; }, ""},
        {"dpi 600", [](LabProfile& p) { p.output.dpi = 600; }, ""},
        {"dpi 149", [](LabProfile& p) { p.output.dpi = 149; }, "output.dpi must be between 150 and 600"},
        {"dpi 601", [](LabProfile& p) { p.output.dpi = 601; }, "output.dpi must be between 150 and 600"},
        {"icc blanks", [](LabProfile& p) { p.output.icc_profile = "  "; }, "output.iccProfile must not be empty"},
        {"naming 201 with blanks", [](LabProfile& p) { p.output.file_naming = " " + std::string(199, 'f') + " "; },
         "output.fileNaming must be 1–200 characters"},
        {"naming blanks", [](LabProfile& p) { p.output.file_naming = " \t"; },
         "output.fileNaming must be 1–200 characters"},
        {"maxFileMb 0", [](LabProfile& p) { p.output.max_file_mb = 0; }, "output.maxFileMb must be positive"},
        {"maxFileMb -0", [](LabProfile& p) { p.output.max_file_mb = -0.0; }, "output.maxFileMb must be positive"},
        {"maxFileMb 0.001", [](LabProfile& p) { p.output.max_file_mb = 0.001; }, ""},
        {"wrap 40", [](LabProfile& p) { p.cover.wrap_mm = 40; }, ""},
        {"wrap 40.01", [](LabProfile& p) { p.cover.wrap_mm = 40.01; }, "cover.wrapMm must be between 0 and 40 mm"},
        {"hinge 30", [](LabProfile& p) { p.cover.hinge_mm = 30; }, ""},
        {"hinge 30.01", [](LabProfile& p) { p.cover.hinge_mm = 30.01; }, "cover.hingeMm must be between 0 and 30 mm"},
        // Only the first failing check speaks.
        {"bad id and dpi",
         [](LabProfile& p) {
             p.id = "a_b";
             p.output.dpi = 1;
         },
         "id must be 1–64 lowercase ASCII letters, digits, or hyphens"},
        {"bad hinge and wrap",
         [](LabProfile& p) {
             // The hinge is set first, yet the wrap is reported: the order of the checks decides,
             // not the order of the changes.
             p.cover.hinge_mm = 99;
             p.cover.wrap_mm = 99;
         },
         "cover.wrapMm must be between 0 and 40 mm"},
    };
    for (const auto& c : cases) {
        // A new sample for each row keeps one row's change out of the next.
        LabProfile p = sample();
        c.change(p);
        // An empty message stays empty, without the prefix, to match what validation_message
        // returns for a valid profile.
        const std::string expected = *c.message ? std::string("invalid profile: ") + c.message : std::string();
        EXPECT_EQ(validation_message(p), expected) << c.name;
    }
}

TEST(BuiltinProfiles, ThreeValidProfilesInOrderEachCallAFreshCopy) {
    auto first = builtin_profiles();
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0].id, "folioharbor-30x30-pdf");
    EXPECT_EQ(first[1].id, "folioharbor-12x12-pdf");
    EXPECT_EQ(first[2].id, "folioharbor-30x30-jpeg");
    for (const auto& p : first) {
        const auto valid = LabProfile::validated(p);
        ASSERT_TRUE(valid.has_value()) << p.id;
        // Equality shows that the built-in profiles are already in normalised form, so validating
        // one changes nothing.
        EXPECT_EQ(*valid, p);
    }
    EXPECT_EQ(first[0].product_name,
              "Layflat 30\u00D7"
              "30 cm");
    EXPECT_EQ(first[2].spine_table_mm.size(), 3u);
    EXPECT_EQ(first[2].output.spread_mode, LabSpreadMode::Page);
    const std::string twelve = json::write_compact(first[1]);
    EXPECT_NE(twelve.find(R"("pageSizeMm":[304.8,304.8])"), std::string::npos) << twelve;
    // 304.8 has no exact binary form, so the written digits must read back to the very same
    // double.
    EXPECT_EQ(read_lab_profile_text(twelve)->page_size_mm[0], 304.8);
    // Pins the whole text: key order, the .0 on whole floating-point values, and its absence on
    // integers such as dpi and the page counts.
    EXPECT_EQ(json::write_compact(first[0]),
              R"({"id":"folioharbor-30x30-pdf","labName":"Corvane","productName":"Layflat 30×30 cm",)"
              R"("pageSizeMm":[300.0,300.0],"bleedMm":3.0,"safeMm":12.0,"gutterMm":10.0,)"
              R"("pageCount":{"min":20,"max":100,"step":2},)"
              R"("spineTableMm":[[20.0,8.0],[40.0,12.0],[60.0,16.0],[80.0,20.0],[100.0,24.0]],)"
              R"("output":{"format":"pdf","dpi":300,"iccProfile":"sRGB","spreadMode":"spread",)"
              R"("fileNaming":"{album}_spread_{spread}","maxFileMb":200.0},)"
              R"("cover":{"type":"hardcover_wrap","wrapMm":15.0,"hingeMm":8.0}})");
    // Changes the earlier result, then calls again: a list shared between calls would now show
    // "changed".
    first[0].id = "changed";
    EXPECT_EQ(builtin_profiles()[0].id, "folioharbor-30x30-pdf");
}

}  // namespace
}  // namespace folio_harbor::preflight::lab_profile
