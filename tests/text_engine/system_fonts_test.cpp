// Installed fonts: the folders, the scan's families and their faces, loading and the web
// view's bytes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/scratch_dir.hpp"
#include "test_fonts.hpp"
#include "text_engine/sfnt.hpp"
#include "text_engine/system_fonts.hpp"

namespace folio_harbor::text_engine_test {
namespace {

using namespace text_engine;
namespace fs = std::filesystem;

// Sets FOLIOHARBOR_FONT_DIRS for one call and puts the test folder back.
std::vector<fs::path> dirs_with(const char* value) {
    if (value == nullptr) {
        ::unsetenv("FOLIOHARBOR_FONT_DIRS");
    } else {
        ::setenv("FOLIOHARBOR_FONT_DIRS", value, 1);
    }
    auto dirs = font_dirs();
    ::setenv("FOLIOHARBOR_FONT_DIRS", kFamilies.c_str(), 1);
    return dirs;
}

TEST(SystemFontDirs, TheVariableReplacesTheDefaultsPieceByPiece) {
    using P = std::vector<fs::path>;
    EXPECT_EQ(dirs_with("a::b"), (P{"a", "", "b"}));
    EXPECT_EQ(dirs_with(""), (P{""}));
    EXPECT_EQ(dirs_with("/x:"), (P{"/x", ""}));
    EXPECT_EQ(dirs_with(":"), (P{"", ""}));
    // Unset: fontconfig's folders, the system's own among them.
    const P defaults = dirs_with(nullptr);
    EXPECT_NE(std::ranges::find(defaults, fs::path("/usr/share/fonts")), defaults.end());
}

TEST(SystemFontScan, FamiliesOfTheFolderSortedWithTheirRegularAndBoldFaces) {
    const auto& found = families();
    std::vector<std::string> names;
    for (const SystemFamily& family : found) names.push_back(family.name);
    // Hidden names, variable fonts, mixed-case extensions and broken files are left out.
    EXPECT_EQ(names,
              (std::vector<std::string>{"Corvane Restricted", "Corvane Upper", "Corvane Weights", "DejaVu Sans"}));

    const SystemFamily& weights = found[2];
    EXPECT_EQ(weights.regular.path.filename(), "a-300.ttf");  // 300 and 500 tie; the earlier path wins
    ASSERT_TRUE(weights.bold);
    EXPECT_EQ(weights.bold->path.filename(), "c-800.ttf");  // the italic 700 is no candidate

    const SystemFamily& pair = found[3];
    EXPECT_EQ(pair.regular.face_index, 0u);
    ASSERT_TRUE(pair.bold);
    EXPECT_EQ(pair.bold->face_index, 1u);
    EXPECT_EQ(pair.bold->path, pair.regular.path);

    EXPECT_FALSE(found[0].bold);
    EXPECT_EQ(found[0].regular.fs_type, 2);
    EXPECT_EQ(&families(), &found);  // one scan per process
}

TEST(SystemFontScan, PickerRecordsAndEmbedding) {
    const auto list = system_font_info_list();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(
        json::write_compact(list[0]),
        R"({"id":"system:Corvane Restricted","displayName":"Corvane Restricted","family":"system:Corvane Restricted",)"
        R"("category":"system","weights":[400],"licenseSpdx":"","fsTypeEmbeddingOk":false,"cyrillic":true})");
    EXPECT_EQ(list[3].weights, (std::vector<std::uint16_t>{400, 700}));
    EXPECT_TRUE(list[3].fs_type_embedding_ok);
}

TEST(SystemFontLoading, LoadsOnceAndServesTheWebView) {
    const LoadedFamily* pair = loaded("system:DejaVu Sans");
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(loaded("system:DejaVu Sans"), pair);
    ASSERT_TRUE(pair->bold);
    EXPECT_EQ(sfnt::os2(*pair->bold, 0)->weight_class, 700);
    EXPECT_TRUE(pair->embedding_permitted);
    EXPECT_EQ(loaded("system:dejavu sans"), nullptr);
    EXPECT_EQ(loaded("inter"), nullptr);

    EXPECT_EQ(face_bytes_for_webview("system:DejaVu Sans", true, true), *pair->bold);
    EXPECT_EQ(face_bytes_for_webview("system:DejaVu Sans", true, false), *pair->bold);
    EXPECT_EQ(face_bytes_for_webview("system:DejaVu Sans", false, true), *pair->regular);
    EXPECT_FALSE(face_bytes_for_webview("system:Corvane Restricted", true, false));  // no bold face
    EXPECT_TRUE(face_bytes_for_webview("system:Corvane Restricted", false, true));
    EXPECT_FALSE(face_bytes_for_webview("inter", false, false));
    EXPECT_FALSE(face_bytes_for_webview("system:Nothing", false, false));

    // The system face is the one laid out at 600 and heavier.
    EXPECT_EQ(face_bytes("system:DejaVu Sans", 600, false)->data(), pair->bold->data());
    EXPECT_EQ(face_bytes("system:DejaVu Sans", 599, true)->data(), pair->regular->data());
}

// Shaping answers inside the dispatch only for a family at hand; a system family's first use
// waits for the scan and reads files, so it must not count as at hand before it is loaded.
TEST(SystemFontLoading, AFamilyIsAtHandOnceItsAnswerIsKept) {
    EXPECT_TRUE(at_hand("inter"));
    EXPECT_FALSE(at_hand("system:Corvane Upper"));
    EXPECT_FALSE(at_hand("system:Not Installed"));
    ASSERT_NE(loaded("system:Corvane Upper"), nullptr);
    EXPECT_EQ(loaded("system:Not Installed"), nullptr);
    EXPECT_TRUE(at_hand("system:Corvane Upper"));
    EXPECT_TRUE(at_hand("system:Not Installed"));  // the missing answer is kept too
    EXPECT_FALSE(at_hand("system:corvane upper"));
}

TEST(SystemFontScan, ABigSingleFaceIsNoPreview) {
    const auto big = scan({kTestFonts + "/big"});
    ASSERT_EQ(big.size(), 1u);
    EXPECT_GT(fs::file_size(big[0].regular.path), kPreviewMaxBytes);
    EXPECT_TRUE(read_face(big[0].regular));
}

// A collection whose header claims 0xFFFFFFFF faces in 112 bytes holds at most the 25 offsets
// that fit, so the folder's real fonts are listed at once beside it.
TEST(SystemFontScan, ACollectionClaimingMoreFacesThanItHoldsIsReadOnlyAsFarAsItGoes) {
    std::string hostile("ttcf\x00\x01\x00\x00\xFF\xFF\xFF\xFF", 12);
    hostile.resize(112, '\0');  // every offset 0: the collection's own header, no face
    EXPECT_EQ(sfnt::face_count(hostile), 25u);

    test_support::ScratchDir dir;
    dir.file("hostile.ttc", hostile);
    dir.file("dejavu.ttf", read_font("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    const auto found = scan({dir.path()});
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "DejaVu Sans");
}

}  // namespace
}  // namespace folio_harbor::text_engine_test
