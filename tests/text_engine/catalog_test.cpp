// The carried catalog: the manifest, face choice, resolving ids, the picker's list and
// PostScript names.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_fonts.hpp"
#include "text_engine/fonts.hpp"
#include "text_engine/sfnt.hpp"

namespace folio_harbor::text_engine_test {
namespace {

using namespace text_engine;

// The order matters as well as the names: the whole list is compared with the picker's, and the
// indexes used below (7 for crimson-text, 8 for bebas-neue, 11 for caveat) count along it.
const std::vector<std::string> kIds{
    "inter",        "roboto",     "open-sans",     "montserrat", "source-serif-4", "cormorant-garamond", "eb-garamond",
    "crimson-text", "bebas-neue", "abril-fatface", "pacifico",   "caveat",         "great-vibes"};

TEST(FontCatalog, ManifestAndPickerListFollowTheCatalog) {
    EXPECT_EQ(manifest().package_version, 2u);
    const auto list = font_info_list();
    std::vector<std::string> ids;
    for (const FontInfo& info : list) {
        ids.push_back(info.id);
        EXPECT_TRUE(info.fs_type_embedding_ok) << info.id;
        EXPECT_EQ(info.license_spdx, "OFL-1.1");
        EXPECT_EQ(info.display_name, info.family);
    }
    EXPECT_EQ(ids, kIds);
    EXPECT_EQ(list[8].weights, (std::vector<std::uint16_t>{400}));        // bebas-neue
    EXPECT_EQ(list[11].weights, (std::vector<std::uint16_t>{400, 700}));  // caveat
    EXPECT_FALSE(list[7].cyrillic);                                       // crimson-text
    // Comparing the whole string pins the key names, their order and the camel case, so renaming
    // or moving a field shows up here.
    EXPECT_EQ(json::write_compact(list[0]),
              R"({"id":"inter","displayName":"Inter","family":"Inter","category":"sans","weights":[400,700],)"
              R"("licenseSpdx":"OFL-1.1","fsTypeEmbeddingOk":true,"cyrillic":true})");
}

TEST(FontCatalog, CarriedFilesAreStaticTrueTypeFacesOfTheirWeight) {
    ASSERT_EQ(carried_file_names().size(), 22u);
    for (const FontFamily& family : manifest().fonts) {
        for (const FontWeightFace& face : family.weights) {
            const auto bytes = bytes_for_file(face.file);
            ASSERT_TRUE(bytes) << face.file;
            // The length is passed because the signature begins with a NUL; a view made from the
            // bare literal would be empty.
            EXPECT_EQ(bytes->substr(0, 4), std::string_view("\x00\x01\x00\x00", 4)) << face.file;
            // An fvar table marks a variable font. Each carried file has to be a fixed face, whose
            // own OS/2 weight then matches the one in the manifest.
            EXPECT_FALSE(sfnt::find_table(*bytes, 0, sfnt::tag("fvar"))) << face.file;
            const auto os2 = sfnt::os2(*bytes, 0);
            ASSERT_TRUE(os2) << face.file;
            EXPECT_EQ(os2->weight_class, face.weight) << face.file;
            EXPECT_EQ(sfnt::family_name(*bytes, 0), family.family) << face.file;
        }
    }
    // Lookup is exact: the case has to match, the extension is required, and a name that is not a
    // carried font gives nothing.
    EXPECT_FALSE(bytes_for_file("inter-regular.ttf"));
    EXPECT_FALSE(bytes_for_file("Inter-Regular"));
    EXPECT_FALSE(bytes_for_file("fonts.json"));
}

TEST(FontCatalog, ChoosesFacesByTheWeightRule) {
    struct Case {
        std::vector<FaceTraits> faces;
        std::uint16_t weight;
        bool italic;
        std::optional<std::size_t> chosen;
    };
    // The rule is not simply the nearest weight: 599 takes 400 although 700 is closer (101 against
    // 199), and 600 takes 700. On a tie the lighter face wins whatever the order, so 400 picks 300
    // over 500 and 700 picks 600 over 800. An italic request prefers an italic face even at
    // another weight, and uses an upright one if there is no other. No faces give no choice.
    const std::vector<Case> cases{
        {{{300}, {500}}, 400, false, 0}, {{{350}, {500}}, 400, false, 0},      {{{500}, {300}}, 400, false, 1},
        {{{400}, {700}}, 599, false, 0}, {{{400}, {700}}, 600, false, 1},      {{{400}}, 700, false, 0},
        {{{400}, {700}}, 400, true, 0},  {{{400}, {400, true}}, 700, true, 1}, {{{800}, {600}}, 700, false, 1},
        {{}, 400, false, std::nullopt},
    };
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(choose_face(cases[i].faces, cases[i].weight, cases[i].italic), cases[i].chosen) << "case " << i;

    // Compares addresses, not contents: face_bytes has to return a view of the same carried bytes
    // that bytes_for_file returns, not a copy. The file name has to be a carried one, as that
    // result is dereferenced unchecked.
    const auto same = [](std::optional<std::string_view> got, std::string_view file) {
        return got && got->data() == bytes_for_file(file)->data();
    };
    EXPECT_TRUE(same(face_bytes("inter", 599, false), "Inter-Regular.ttf"));
    EXPECT_TRUE(same(face_bytes("inter", 600, false), "Inter-Bold.ttf"));
    EXPECT_TRUE(same(face_bytes("bebas-neue", 700, false), "BebasNeue-Regular.ttf"));
    EXPECT_TRUE(same(face_bytes("caveat", 400, true), "Caveat-Regular.ttf"));
    EXPECT_FALSE(face_bytes("Inter", 400, false));
    // An installed family that is not there gives nothing here, whereas resolve falls back to
    // inter for the same id.
    EXPECT_FALSE(face_bytes("system:Nothing Installed", 400, false));
}

TEST(FontCatalog, ResolvesIdsExactly) {
    const auto inter = resolve("inter");
    ASSERT_TRUE(inter);
    EXPECT_EQ(inter->family_name, "Inter");
    EXPECT_FALSE(inter->fell_back);
    EXPECT_EQ(inter->font_system, font_system());
    EXPECT_FALSE(resolve("Inter"));
    EXPECT_FALSE(resolve("helvetica"));
    EXPECT_FALSE(resolve("system"));  // shorter than the prefix: a carried id

    const auto missing = resolve("system:Nothing Installed");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->id, "inter");
    EXPECT_TRUE(missing->fell_back);

    const auto installed = resolve("system:Corvane Weights");
    ASSERT_TRUE(installed);
    EXPECT_FALSE(installed->fell_back);
    EXPECT_EQ(installed->family_name, "system:Corvane Weights");
    // Carried ids share one font system, but an installed family comes with another, so its faces
    // do not show up in the shared one.
    EXPECT_NE(installed->font_system, font_system());
}

TEST(FontCatalog, MapsFacesBackToTheirFamilies) {
    const FontSystem& system = *font_system();
    ASSERT_EQ(system.faces().size(), 22u);
    for (const auto& face : system.faces()) {
        const auto family = face_family(system, face->key);
        ASSERT_TRUE(family) << face->family_names.front();
        EXPECT_EQ(family->weight, face->weight >= 600 ? 700 : 400);
    }
    // Keys start at 0 in catalog order, so with 22 faces the last key is 21 and 22 finds nothing.
    EXPECT_EQ(face_family(system, 0)->id, "inter");
    EXPECT_FALSE(face_family(system, 22));

    const auto installed = resolve("system:Corvane Weights");
    const FontSystem& own = *installed->font_system;
    // The 22 carried faces come first and the two installed ones follow as keys 22 and 23. Key 22
    // is unknown to the shared system but valid here, so a key means something only together with
    // its own system.
    ASSERT_EQ(own.faces().size(), 24u);
    EXPECT_EQ(face_family(own, 22)->id, "system:Corvane Weights");
    EXPECT_EQ(face_family(own, 22)->weight, 400);
    EXPECT_EQ(face_family(own, 23)->weight, 700);
}

TEST(FontCatalog, PostScriptNamesKeepLettersDigitsAndHyphens) {
    EXPECT_EQ(post_script_name(read_font(kTestFonts + "/names/filtered.ttf")), "CorvaneNamesBoldn-2");
    EXPECT_EQ(post_script_name(read_font(kTestFonts + "/names/dropped.ttf")), "CorvaneFont");
    EXPECT_EQ(post_script_name(read_font(kTestFonts + "/names/none.ttf")), "CorvaneFont");
    EXPECT_EQ(post_script_name(*bytes_for_file("Inter-Bold.ttf")), "Inter-Bold");
    // Bytes that are no font, and no bytes at all, give no name rather than the CorvaneFont that
    // some readable fonts get.
    EXPECT_FALSE(post_script_name("not a font at all"));
    EXPECT_FALSE(post_script_name(""));
}

}  // namespace
}  // namespace folio_harbor::text_engine_test
