/*
 * Writes small RAW and JPEG files to scratch folders, indexes the RAW side and checks which RAW a
 * JPEG is paired with and how firmly: found, by_stem or none. A shared file stem is tried against
 * capture time and body; a JPEG whose name matches nothing is paired by its instant instead. The
 * fixture's helpers write the files first and then scan, since an index is built from what is on
 * disk at that moment. The last test checks the comparison of instants alone, without files.
 */
#include "culling_engine/raw_folder.hpp"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "culling_engine/support/mini_tiff.hpp"
#include "support/scratch_dir.hpp"

namespace folio_harbor::culling_engine::raw_folder {
namespace {

using test::Shot;

// Arguments left out stay unset in the shot, which is how the tests express a camera that records
// no serial or no sub-seconds.
Shot at(std::string date, std::optional<std::string> serial = {}, std::optional<std::string> subseconds = {}) {
    Shot shot;
    shot.date = std::move(date);
    shot.serial = std::move(serial);
    shot.subseconds = std::move(subseconds);
    return shot;
}

class RawFolderTest : public ::testing::Test {
protected:
    // The default preview of 300x200 has the same 3:2 shape as the 150x100 of jpeg(), so shape
    // agrees unless a test passes other sizes.
    std::filesystem::path raw(std::string_view relative, const Shot& shot,
                              std::pair<std::uint32_t, std::uint32_t> preview = {300, 200}) {
        const auto path = raws / relative;
        test::write_file(path, test::camera_raw(shot, {32, 24}, {preview}));
        return path;
    }
    std::filesystem::path jpeg(std::string_view name, const Shot& shot, std::uint32_t w = 150, std::uint32_t h = 100) {
        const auto path = shoot / name;
        test::write_file(path, test::camera_jpeg(shot, w, h));
        return path;
    }
    // Scans again on every call, so a RAW added between two look-ups in one test counts for the
    // second. The check is an EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    RawMatch look_up(const std::filesystem::path& j) {
        const auto index = RawFolder::scan(raws.path());
        EXPECT_TRUE(index.has_value());
        return index->look_up(j);
    }

    test_support::ScratchDir raws;
    test_support::ScratchDir shoot;
};

// The look-ups also show that stems match without regard to case and across subfolders, and that
// one second of difference still counts as found while five do not.
TEST_F(RawFolderTest, ByStemConfirmedByTimeBodyAndShape) {
    const Shot shot = at("2024:06:01 14:03:07", "S1");
    const auto r = raw("raw/IMG_0100.CR2", shot);
    EXPECT_EQ(look_up(jpeg("IMG_0100.JPG", shot)), (RawMatch{RawMatch::Kind::found, r}));
    // A serial on one side only never blocks a match.
    EXPECT_EQ(look_up(jpeg("img_0100.jpg", at("2024:06:01 14:03:08"))), (RawMatch{RawMatch::Kind::found, r}));
    // Five seconds away and no RAW of the JPEG's instant: by stem only.
    EXPECT_EQ(look_up(jpeg("IMG_0100.jpeg", at("2024:06:01 14:03:12", "S1"))), (RawMatch{RawMatch::Kind::by_stem, r}));
    // Another body at the same moment: by stem only.
    EXPECT_EQ(look_up(jpeg("IMG_0100.JPE", at("2024:06:01 14:03:07", "S2"))).kind, RawMatch::Kind::by_stem);
}

TEST_F(RawFolderTest, ClosestOfOneStemWinsAndTheFirstOnEqualScores) {
    const auto cr2 = raw("IMG_0100.CR2", at("2024:06:01 14:03:07", {}, "0"));
    const auto nef = raw("IMG_0100.NEF", at("2024:06:01 14:03:07", {}, "0"));
    EXPECT_EQ(look_up(jpeg("IMG_0100.JPG", at("2024:06:01 14:03:07", {}, "0"))),
              (RawMatch{RawMatch::Kind::found, cr2}));
    // Sub-seconds are decimal fractions: the CR2 is at .4 and the NEF at .1. A JPEG at .8 is .4
    // from the CR2 and .7 from the NEF; one at .0 is nearer to the NEF, .1 against .4.
    raw("IMG_0100.CR2", at("2024:06:01 14:03:07", {}, "4"));
    raw("IMG_0100.NEF", at("2024:06:01 14:03:07", {}, "1"));
    EXPECT_EQ(look_up(jpeg("IMG_0100.JPG", at("2024:06:01 14:03:07", {}, "8"))),
              (RawMatch{RawMatch::Kind::found, cr2}));
    EXPECT_EQ(look_up(jpeg("IMG_0100.JPG", at("2024:06:01 14:03:07", {}, "0"))),
              (RawMatch{RawMatch::Kind::found, nef}));
}

TEST_F(RawFolderTest, ByInstantWhenRenamedUnlessAmbiguous) {
    const Shot shot = at("2024:06:01 14:03:07", "S1");
    const auto renamed = raw("day1/A7_5521.ARW", shot);
    raw("day1/A7_5522.ARW", at("2024:06:01 14:03:09", "S1"));
    EXPECT_EQ(look_up(jpeg("IMG_0100.JPG", at("2024:06:01 14:03:07", "S1"))),
              (RawMatch{RawMatch::Kind::found, renamed}));

    // The same file copied into two folders: the first in path order.
    const auto copy = raw("backup/A7_5521.ARW", shot);
    // "backup" sorts before "day1", so the copy wins although it was written later.
    EXPECT_EQ(look_up(jpeg("IMG_0100.JPG", shot)), (RawMatch{RawMatch::Kind::found, copy}));

    // Two names in one second without sub-seconds: ambiguous.
    raw("day1/A7_5530.ARW", at("2024:06:01 14:03:07", "S1"));
    EXPECT_EQ(look_up(jpeg("IMG_0100.JPG", shot)).kind, RawMatch::Kind::none);
    // This RAW is 53 seconds off, yet its stem still gives a by_stem match where the instant alone
    // was ambiguous.
    raw("IMG_0100.CR2", at("2024:06:01 14:04:00", "S1"));
    EXPECT_EQ(look_up(jpeg("IMG_0100.JPG", shot)).kind, RawMatch::Kind::by_stem);
}

TEST_F(RawFolderTest, SubsecondsTellShotsOfOneSecondApart) {
    const auto first = raw("B_1.DNG", at("2024:06:01 14:03:07", "S1", "10"));
    raw("B_2.DNG", at("2024:06:01 14:03:07", "S1", "60"));
    EXPECT_EQ(look_up(jpeg("X.JPG", at("2024:06:01 14:03:07", "S1", "10"))), (RawMatch{RawMatch::Kind::found, first}));
    // Without sub-seconds on the JPEG both agree by the second: ambiguous.
    EXPECT_EQ(look_up(jpeg("Y.JPG", at("2024:06:01 14:03:07", "S1"))).kind, RawMatch::Kind::none);
}

TEST_F(RawFolderTest, WhatIsIndexed) {
    const Shot shot;
    raw("a/b/c/d/e/IMG_5.CR2", shot);    // five levels down
    raw("a/b/c/d/e/f/IMG_6.CR2", shot);  // six
    raw(".hidden/IMG_7.CR2", shot);
    (void)raws.file("IMG_8.JPG", "x");
    (void)raws.file("IMG_9.tif", "x");
    (void)raws.link("IMG_10.NEF", (raws / "a/b/c/d/e/IMG_5.CR2").string());
    (void)raws.link("linked", (raws / "a").string());
    (void)raws.folder("IMG_11.CR2");
    const auto index = RawFolder::scan(raws.path());
    ASSERT_TRUE(index.has_value());
    // A link to a file is indexed under its own path, but a linked folder is not entered, and a
    // folder with a RAW extension is no RAW. Uppercase "I" sorts before lowercase "a", hence the
    // order.
    EXPECT_EQ(index->paths(), (std::vector<std::filesystem::path>{raws / "IMG_10.NEF", raws / "a/b/c/d/e/IMG_5.CR2"}));

    test_support::ScratchDir empty;
    const auto none = RawFolder::scan(empty.path());
    ASSERT_TRUE(none.has_value());
    // An empty folder gives a valid index that matches nothing, while a missing one gives no index
    // at all.
    EXPECT_EQ(none->look_up(jpeg("IMG_5.JPG", shot)).kind, RawMatch::Kind::none);
    EXPECT_FALSE(RawFolder::scan(raws / "missing").has_value());
}

// The R_ and J_ stems differ, so each pair can meet only by its instant, one second apart from the
// next.
TEST_F(RawFolderTest, LookUpsShareOneIndexAcrossThreads) {
    for (int i = 0; i < 6; ++i)
        raw("R_" + std::to_string(i) + ".CR2", at("2024:06:01 14:03:1" + std::to_string(i), "S1"));
    const auto index = RawFolder::scan(raws.path());
    ASSERT_TRUE(index.has_value());
    std::vector<std::filesystem::path> jpegs;
    for (int i = 0; i < 6; ++i)
        jpegs.push_back(jpeg("J_" + std::to_string(i) + ".JPG", at("2024:06:01 14:03:1" + std::to_string(i), "S1")));
    std::vector<RawMatch> found(6);
    std::vector<std::thread> threads;
    // Each thread writes its own element of the presized vector, so only the index is shared; i is
    // captured by value because the loop goes on changing it.
    for (int i = 0; i < 6; ++i) threads.emplace_back([&, i] { found[i] = index->look_up(jpegs[i]); });
    for (auto& t : threads) t.join();
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(found[i], (RawMatch{RawMatch::Kind::found, raws / ("R_" + std::to_string(i) + ".CR2")}));
}

TEST(Instant, AgreementAndRounding) {
    // The fields are serial, milliseconds and whether sub-seconds are known. Unless both sides
    // know them, whole seconds are compared: 1000 and 1999 are both second 1, 2000 is second 2.
    const Instant base{"S", 1000, false};
    EXPECT_TRUE(base.agrees_with({"S", 1999, true}));
    EXPECT_FALSE(base.agrees_with({"S", 2000, false}));
    EXPECT_TRUE(base.agrees_with({std::nullopt, 1500, false}));
    EXPECT_FALSE(base.agrees_with({"T", 1000, false}));
    EXPECT_TRUE((Instant{"S", 1000, true}).agrees_with({"S", 1000, true}));
    EXPECT_FALSE((Instant{"S", 1000, true}).agrees_with({"S", 1001, true}));
    // Seconds must round down, not toward zero: -1 ms belongs to second -1, whereas truncation
    // would put it in second 0 and make the two agree.
    EXPECT_FALSE((Instant{{}, -1, false}).agrees_with({{}, 0, false}));  // -0.001 s is in the second before
}

}  // namespace
}  // namespace folio_harbor::culling_engine::raw_folder
