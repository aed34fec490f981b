/*
 * Checks how a photo's star rating and colour label are read from XMP. Most tests build a packet
 * with sidecar(), write it to a scratch folder beside a photo file, and compare the XmpCulling
 * that comes back; an empty optional means that neither value could be used. The last tests put
 * real XMP inside a JPEG to show that it outranks the sidecar, and parse packets on several
 * threads at once.
 */
#include "image_engine/xmp_metadata.hpp"

#include <atomic>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "image_engine/xmp_culling.hpp"
#include "image_io/fixtures.hpp"
#include "support/files.hpp"
#include "support/scratch_dir.hpp"

namespace folio_harbor::image_engine::xmp_metadata {
namespace {

using storage::culling::ColorLabel;

// A null argument leaves its attribute out, while an empty string writes the attribute with an
// empty value. The values are pasted in unescaped, so they must not hold quotes or markup.
std::string sidecar(const char* rating, const char* label) {
    std::string body = R"(<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?>
<x:xmpmeta xmlns:x="adobe:ns:meta/"><rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#">
<rdf:Description rdf:about="" xmlns:xmp="http://ns.adobe.com/xap/1.0/")";
    if (rating != nullptr) body += std::string(" xmp:Rating=\"") + rating + "\"";
    if (label != nullptr) body += std::string(" xmp:Label=\"") + label + "\"";
    body += R"(/></rdf:RDF></x:xmpmeta><?xpacket end="w"?>)";
    return body;
}

TEST(MapLabel, EnglishAndTurkishWordsInAnyCase) {
    // Plain ASCII lower-casing is not enough: KIRMIZI must match kırmızı, and YEŞİL carries the
    // dotted capital İ. Blanks at the ends are trimmed, the no-break and ideographic spaces
    // included, but one inside, as in "re d", spoils the match. The combining mark after the r in
    // the last case is ignored.
    struct Case {
        const char* text;
        std::optional<ColorLabel> label;
    } cases[] = {
        {"  Kırmızı  ", ColorLabel::Red},
        {"SARI", ColorLabel::Yellow},
        {"Yeşil", ColorLabel::Green},
        {"Purple", ColorLabel::Purple},
        {"mavi", ColorLabel::Blue},
        {"MOR", ColorLabel::Purple},
        {"KIRMIZI", ColorLabel::Red},
        {"YEŞİL", ColorLabel::Green},
        {"\u00A0red\u3000", ColorLabel::Red},
        {"Select", std::nullopt},
        {"", std::nullopt},
        {"re d", std::nullopt},
        {"Approved", std::nullopt},
        {"Gr\u0308een", ColorLabel::Green},
    };
    for (const auto& c : cases) EXPECT_EQ(xmp_culling::map_label(c.text), c.label) << c.text;
}

TEST(XmpSidecar, RatingAndLabelRules) {
    struct Case {
        const char* name;
        const char* rating;
        const char* label;
        // Each value is judged alone: 6 is dropped while Green stays, and 4 stays while Approved
        // is dropped. With neither left the whole result is empty, not an XmpCulling of two empty
        // fields. -1 counts as rating 0, -2 as none, and 2.5 is refused rather than rounded.
        std::optional<XmpCulling> expected;
    } cases[] = {
        {"rating 3, Red", "3", "Red", XmpCulling{3, ColorLabel::Red}},
        {"rejected", "-1", nullptr, XmpCulling{0, std::nullopt}},
        {"fraction", "2.5", nullptr, std::nullopt},
        {"above five", "6", "Green", XmpCulling{std::nullopt, ColorLabel::Green}},
        {"blanks around", " 5 ", nullptr, XmpCulling{5, std::nullopt}},
        {"4.0 and +4", "+4.0", nullptr, XmpCulling{4, std::nullopt}},
        {"empty label", nullptr, "", std::nullopt},
        {"unknown label", "4", "Approved", XmpCulling{4, std::nullopt}},
        {"infinity", "inf", nullptr, std::nullopt},
        {"minus two", "-2", nullptr, std::nullopt},
        {"not a number", "four", nullptr, std::nullopt},
    };
    test_support::ScratchDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test_support::write_text(dir / "IMG_1.xmp", sidecar(c.rating, c.label));
        test_support::write_text(dir / "IMG_1.CR3", "raw");
        EXPECT_EQ(read_sidecar_xmp(dir / "IMG_1.CR3"), c.expected);
        // The photo's content is just the word raw, which holds no XMP, so read_xmp has to fall
        // through to the sidecar.
        EXPECT_EQ(read_xmp(dir / "IMG_1.CR3"), c.expected);
    }
}

// One name for reading and writing: an existing sidecar in any letter case of its extension,
// <stem>.xmp before <name>.xmp, a regular file only; else the new <stem>.xmp.
TEST(XmpSidecar, FindsAnExistingSidecarInAnyCaseAndNamesANewOneStemDotXmp) {
    test_support::ScratchDir dir;
    struct Case {
        const char* photo;
        std::vector<const char*> beside;  // files made beside the photo
        std::optional<std::string> expected;
    };
    // The cases share one folder, so each has its own stem; otherwise a sidecar made for one could
    // be found for another.
    const std::vector<Case> cases = {
        {"IMG_0101.CR2", {}, "IMG_0101.xmp"},
        {"IMG_0102.CR2", {"IMG_0102.xmp"}, "IMG_0102.xmp"},
        {"IMG_0103.CR2", {"IMG_0103.XMP"}, "IMG_0103.XMP"},
        {"IMG_0104.CR2", {"IMG_0104.Xmp"}, "IMG_0104.Xmp"},
        {"IMG_0105.CR2", {"IMG_0105.CR2.xmp"}, "IMG_0105.CR2.xmp"},
        {"IMG_0106.CR2", {"IMG_0106.CR2.XMP"}, "IMG_0106.CR2.XMP"},
        {"IMG_0107.CR2", {"IMG_0107.CR2.xmp", "IMG_0107.xmp"}, "IMG_0107.xmp"},
        {"IMG_0108.CR2", {"img_0108.xmp"}, "IMG_0108.xmp"},  // the stem is compared as bytes
        {"scan.tif", {"scan.xmp"}, "scan.xmp"},
        {"photo", {}, "photo.xmp"},
        {".hidden", {}, ".hidden.xmp"},
        {"notes.xmp", {}, std::nullopt},
        {"NOTES.XMP", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.photo);
        test_support::write_text(dir / c.photo, "x");
        for (const char* name : c.beside) test_support::write_text(dir / name, sidecar("1", nullptr));
        const auto found = sidecar_path(dir / c.photo);
        if (!c.expected) {
            EXPECT_EQ(found, std::nullopt);
            continue;
        }
        ASSERT_TRUE(found);
        EXPECT_EQ(found->filename().string(), *c.expected);
        EXPECT_EQ(found->parent_path(), dir.path());
    }
    // A folder of the lower-case name is no sidecar: the upper-case file is found, or a missing
    // one reads as none.
    test_support::write_text(dir / "IMG_2.CR3", "x");
    dir.folder("IMG_2.xmp");
    // With no regular file to find, the lookup gives the name for a new sidecar, which here is the
    // folder's own. The read below must then take a directory as no data.
    EXPECT_EQ(sidecar_path(dir / "IMG_2.CR3"), dir / "IMG_2.xmp");
    EXPECT_EQ(read_sidecar_xmp(dir / "IMG_2.CR3"), std::nullopt);
    test_support::write_text(dir / "IMG_2.XMP", sidecar("4", nullptr));
    EXPECT_EQ(sidecar_path(dir / "IMG_2.CR3"), dir / "IMG_2.XMP");
    EXPECT_EQ(read_sidecar_xmp(dir / "IMG_2.CR3"), (XmpCulling{4, std::nullopt}));
    test_support::write_text(dir / "IMG_3.CR3", "x");
    EXPECT_EQ(read_sidecar_xmp(dir / "IMG_3.CR3"), std::nullopt);
    // Not XMP at all, or too large: nothing.
    test_support::write_text(dir / "bad.jpg", "x");
    test_support::write_text(dir / "bad.xmp", "<not xmp");
    EXPECT_EQ(read_sidecar_xmp(dir / "bad.jpg"), std::nullopt);
    test_support::write_text(dir / "big.jpg", "x");
    // The packet is well formed and its rating valid; the added spaces take the file past
    // kSidecarCap, so size alone rules it out.
    test_support::write_text(dir / "big.xmp", sidecar("5", nullptr) + std::string(kSidecarCap, ' '));
    EXPECT_EQ(read_sidecar_xmp(dir / "big.jpg"), std::nullopt);
    EXPECT_EQ(read_embedded_xmp(dir / "bad.jpg"), std::nullopt);
}

TEST(XmpCullingJson, RatingAndLabelKeys) {
    // The exact text is compared, so key order counts, and a missing rating keeps its key with
    // null.
    EXPECT_EQ(json::write_compact(XmpCulling{3, ColorLabel::Red}), R"({"rating":3,"label":"red"})");
    EXPECT_EQ(json::write_compact(XmpCulling{std::nullopt, ColorLabel::Blue}), R"({"rating":null,"label":"blue"})");
}

}  // namespace
}  // namespace folio_harbor::image_engine::xmp_metadata

namespace folio_harbor::image_engine::xmp_metadata {
namespace {

TEST(XmpEmbedded, TheFilesOwnXmpComesBeforeTheSidecar) {
    test_support::ScratchDir dir;
    image_io::fixtures::write_jpeg(dir / "IMG_5.jpg", image_io::fixtures::split(16, 16, {255, 0, 0}, {0, 0, 255}));
    // Both values differ from the sidecar's 1 and Red, so a result mixed from the two sources
    // would fail.
    image_io::fixtures::exiftool(dir / "IMG_5.jpg", {"-XMP-xmp:Rating=4", "-XMP-xmp:Label=Mavi"});
    test_support::write_text(dir / "IMG_5.xmp", sidecar("1", "Red"));
    EXPECT_EQ(read_embedded_xmp(dir / "IMG_5.jpg"), (XmpCulling{4, ColorLabel::Blue}));
    EXPECT_EQ(read_xmp(dir / "IMG_5.jpg"), (XmpCulling{4, ColorLabel::Blue}));
    // Without embedded rating or label the sidecar answers.
    image_io::fixtures::write_jpeg(dir / "IMG_6.jpg", image_io::fixtures::split(16, 16, {255, 0, 0}, {0, 0, 255}));
    test_support::write_text(dir / "IMG_6.xmp", sidecar("1", "Red"));
    EXPECT_EQ(read_xmp(dir / "IMG_6.jpg"), (XmpCulling{1, ColorLabel::Red}));
}

TEST(XmpEmbedded, SixThreadsReadAtOnce) {
    // The XMP toolkit is shared: reads on several threads must each see their own answer.
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([t, &wrong] {
            // t runs from 0 to 5, so the six threads expect six different ratings: thread 3 wants
            // 3 and Green, thread 4 wants 4 and Yellow. An answer leaked from another thread
            // cannot match.
            const std::string rating = std::to_string(t % 6);
            const auto packet = sidecar(rating.c_str(), t % 2 ? "Green" : "Sarı");
            const XmpCulling expected{static_cast<std::uint8_t>(t % 6), t % 2 ? ColorLabel::Green : ColorLabel::Yellow};
            for (int i = 0; i < 200; ++i)
                if (culling_from_packet(packet) != expected) ++wrong;
        });
    // Joining first makes the count final and keeps wrong alive while the threads still refer to
    // it.
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace folio_harbor::image_engine::xmp_metadata
