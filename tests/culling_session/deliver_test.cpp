// The copies of a cull output: names free of clashes, the folder check, copies that never
// replace a file and leave nothing behind on a full disk, and where delivered JPEGs come from.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "culling_engine/embedded.hpp"
#include "culling_engine/support/mini_tiff.hpp"
#include "culling_session/deliver.hpp"
#include "culling_session/output.hpp"
#include "image_io/develop.hpp"
#include "image_io/fixtures.hpp"
#include "json/parse.hpp"
#include "support/private_mount.hpp"
#include "support/scratch_dir.hpp"

namespace folio_harbor::deliver_test {
namespace {

namespace fs = std::filesystem;
namespace dl = culling_session::deliver;
namespace out = culling_session::output;
namespace fx = image_io::fixtures;
namespace ct = culling_engine::test;
using culling_engine::signals::CullFrame;
using test_support::ScratchDir;

// Builds a frame from its stem, RAW path and JPEG path, in that order; a missing file is
// `std::nullopt`.
CullFrame frame(std::string stem, std::optional<fs::path> raw, std::optional<fs::path> jpeg) {
    return CullFrame{std::move(stem), std::move(raw), std::move(jpeg)};
}

// JPEG frames keep their own file names, even when a RAW frame comes earlier in the list. The
// first RAW therefore cannot be IMG_1.jpg, and IMG_1_RAW.jpg clashes with img_1_raw.jpg when case
// is ignored, so it becomes IMG_1_RAW2.jpg. The fourth frame finds that taken too and gets RAW3.
// IMG_2 clashes with nothing and keeps its stem, so its flag is false.
TEST(Deliver, JpegNamesAvoidEveryClashWithoutRegardToCase) {
    const std::vector<CullFrame> frames = {
        frame("IMG_1", "/s/IMG_1.CR3", std::nullopt), frame("IMG_1", std::nullopt, "/s/IMG_1.JPG"),
        frame("img_1_raw", std::nullopt, "/s/img_1_raw.jpg"), frame("IMG_1", "/s/other/IMG_1.NEF", std::nullopt),
        frame("IMG_2", "/s/IMG_2.NEF", std::nullopt)};
    const auto names = dl::jpeg_names(frames);
    const std::vector<dl::JpegName> expected = {{"IMG_1_RAW2.jpg", true},
                                                {"IMG_1.JPG", false},
                                                {"img_1_raw.jpg", false},
                                                {"IMG_1_RAW3.jpg", true},
                                                {"IMG_2.jpg", false}};
    EXPECT_EQ(names, expected);
}

TEST(Deliver, FoldersAreComparedInTheirCanonicalForm) {
    const ScratchDir scratch;
    const fs::path shoot = scratch.folder("shoot");
    const fs::path a = scratch.folder("a");
    const fs::path link = scratch.link("shoot-link", shoot.string());
    // The link is spelled differently from the shoot folder but resolves to it. In the next check,
    // `shoot/../a` resolves to `a`, which makes the two output folders the same. A folder inside
    // another output folder is a different place and is accepted.
    EXPECT_EQ(dl::check_folders(shoot, std::vector<fs::path>{a, link}), "output-folder-is-shoot");
    EXPECT_EQ(dl::check_folders(shoot, std::vector<fs::path>{a, scratch / "shoot/../a"}), "output-folders-same");
    EXPECT_EQ(dl::check_folders(shoot, std::vector<fs::path>{a, scratch.folder("a/inner")}), std::nullopt);
}

TEST(Deliver, CopiesNeverReplaceAFileAndUseUniqueTemporaryNames) {
    const ScratchDir scratch;
    const fs::path source = scratch.file("shoot/IMG_1.NEF", "new bytes");
    const fs::path folder = scratch.folder("edit");
    const auto copied = dl::copy_new(source, folder);
    ASSERT_TRUE(std::holds_alternative<dl::Copied>(copied));
    EXPECT_EQ(fx::names_in(folder), std::vector<std::string>{"IMG_1.NEF"});
    // A file of that name is kept whatever it holds, and no temporary file stays.
    const fs::path kept = scratch.file("delivery/IMG_1.NEF", "the client's");
    EXPECT_TRUE(std::holds_alternative<dl::Existing>(dl::copy_new(source, kept.parent_path())));
    const auto bytes = fx::read_bytes(kept);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "the client's");
    EXPECT_EQ(fx::names_in(kept.parent_path()), std::vector<std::string>{"IMG_1.NEF"});
    // The root path has no file name to copy under, so the answer is a failure with a text, not an
    // existing file.
    EXPECT_EQ(std::get<dl::Failed>(dl::copy_new("/", folder)).text, "file name");

    const std::string pid = std::to_string(::getpid());
    const std::string first = dl::temporary("/x/photo.jpg").filename().string();
    // The same target asked for twice in one process must give two names, so the process id alone
    // is not enough to tell them apart. The leading dot and the `.partial` ending frame the
    // target's own name.
    const std::string second = dl::temporary("/x/photo.jpg").filename().string();
    EXPECT_TRUE(first.starts_with(".photo.jpg." + pid + "-") && first.ends_with(".partial")) << first;
    EXPECT_NE(first, second);
}

TEST(Deliver, AFullDiskIsReportedAndLeavesNoPartialFile) {
    const ScratchDir scratch;
    const fs::path source = scratch.file("big.NEF", std::string(256 * 1024, 'r'));
    const fs::path folder = scratch.folder("small");
    // The source is 256 KiB and the mounted folder holds 64 KiB, so the copy must run out of space
    // partway. The outcome and the folder's listing are joined into one text inside the callback,
    // while the small mount is in place. A leftover partial file would add its name and break the
    // comparison with plain "disk full".
    const auto answer = test_support::in_private_tmpfs(folder.string(), "size=64k", [&] {
        const auto outcome = dl::copy_new(source, folder);
        std::string text = std::holds_alternative<dl::DiskFull>(outcome) ? "disk full" : "other";
        for (const auto& name : fx::names_in(folder)) text += " " + name;
        return text;
    });
    if (!answer) GTEST_SKIP() << "no private mounts here";
    EXPECT_EQ(*answer, "disk full");
}

TEST(Deliver, FullSizePreviewsStartAt2400Pixels) {
    const ScratchDir scratch;
    const fs::path small = scratch / "small.NEF";
    const fs::path large = scratch / "large.NEF";
    // The width is one pixel under the bound here and exactly on it in the other file, so the
    // bound itself counts as full size. The second file also holds a 1620 pixel preview, and the
    // check on the width shows that the larger one is taken.
    ct::write_file(small, ct::camera_raw(ct::Shot{}, {160, 120}, {{2399, 1600}}));
    ct::write_file(large, ct::camera_raw(ct::Shot{}, {160, 120}, {{2400, 1600}, {1620, 1080}}));
    EXPECT_FALSE(dl::embedded_full_size(small));
    const auto preview = dl::embedded_full_size(large);
    ASSERT_TRUE(preview);
    const auto header = culling_engine::embedded::jpeg_frame(*preview);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->width, 2400u);
}

TEST(Deliver, JpegsAreResizedOnlyPastTheLimitAndKeepTheirBytesOtherwise) {
    const ScratchDir scratch;
    const fs::path jpeg = scratch / "shoot/IMG_1.JPG";
    fs::create_directories(jpeg.parent_path());
    fx::write_jpeg(jpeg, fx::split(3000, 2000, {200, 10, 10}, {10, 10, 200}), {}, 90);
    // The GPS tags let the test tell a plain copy from a stripped one: the first delivery must
    // match the source byte for byte, tags included, and the second must have none left.
    fx::exiftool(jpeg, {"-GPSLatitude=48.85", "-GPSLatitudeRef=N", "-GPSLongitude=2.35", "-GPSLongitudeRef=E"});
    const fs::path folder = scratch.folder("out");
    const CullFrame f = frame("IMG_1", std::nullopt, jpeg);

    // The limit of 8000 is above the longer side of 3000, so nothing is resized and the quality of
    // 0.9 has no effect on the bytes. With a limit of 1000, further down, the longer side becomes
    // exactly 1000.
    auto same = dl::deliver_jpeg(f, "same.jpg", folder, 0.9, 8000, true, false);
    ASSERT_TRUE(std::holds_alternative<dl::Written>(same));
    EXPECT_EQ(fx::read_bytes(folder / "same.jpg"), fx::read_bytes(jpeg));
    auto stripped = dl::deliver_jpeg(f, "stripped.jpg", folder, 0.9, std::nullopt, false, false);
    ASSERT_TRUE(std::holds_alternative<dl::Written>(stripped));
    EXPECT_EQ(fx::exiftool_read(folder / "stripped.jpg", {"-gps:all"}), "");
    auto small = dl::deliver_jpeg(f, "small.jpg", folder, 0.85, 1000, false, false);
    ASSERT_TRUE(std::holds_alternative<dl::Written>(small));
    const auto size = image_io::develop::pixel_size(image_io::develop::DevelopSource(folder / "small.jpg"));
    ASSERT_TRUE(size);
    EXPECT_EQ(std::max(size->first, size->second), 1000);
    // Delivering under the same name again reports the existing file, the same rule that
    // `copy_new` follows.
    EXPECT_TRUE(
        std::holds_alternative<dl::Existing>(dl::deliver_jpeg(f, "small.jpg", folder, 0.85, 1000, false, false)));

    // A RAW-only frame takes its full-size preview; without one and nothing to develop it is missing.
    const fs::path raw = scratch / "shoot/IMG_2.NEF";
    ct::write_file(raw, ct::camera_raw(ct::Shot{}, {160, 120}, {{2400, 1600}}));
    const auto preview =
        dl::deliver_jpeg(frame("IMG_2", raw, std::nullopt), "IMG_2.jpg", folder, 0.9, std::nullopt, true, false);
    ASSERT_TRUE(std::holds_alternative<dl::Written>(preview));
    EXPECT_EQ(std::get<dl::Written>(preview).source, dl::JpegSource::EmbeddedPreview);
}

TEST(OutputRequest, QualityAndNotesNames) {
    // The parse result is used without a check, so every text passed in must be valid JSON; what
    // is tested is the refusal of a wrong shape, not of broken syntax.
    const auto quality = [](std::string_view text) {
        auto parsed = json::parse(text);
        return out::read_quality(*parsed);
    };
    // Out-of-range numbers are adjusted, not refused: a quality of 3 becomes 1.0, and an edge of 0
    // means no limit. The source may also be written as an object whose key names it.
    const auto object = quality(R"({"jpeg":3,"edge":0,"source":{"raw":null}})");
    ASSERT_TRUE(object);
    EXPECT_EQ(object->source, out::QualitySource::Raw);
    EXPECT_EQ(object->edge, std::nullopt);
    EXPECT_EQ(object->jpeg, 1.0);
    // The array form is read by position, source first and then edge. The quality left out here
    // falls back to 0.9.
    const auto array = quality(R"(["develop",1024])");
    ASSERT_TRUE(array);
    EXPECT_EQ(array->source, out::QualitySource::Develop);
    EXPECT_EQ(array->edge, 1024u);
    EXPECT_EQ(array->jpeg, 0.9);
    // Refused are an array with a fourth element, an unknown source, a quality that is not a
    // number, and a value that is neither object nor array.
    for (const char* refused : {R"(["raw",null,0.5,1])", R"({"source":"tiff"})", R"({"jpeg":"high"})", "7"})
        EXPECT_FALSE(quality(refused)) << refused;

    // 251 letters and the 4 of ".txt" make 255 bytes, the longest name accepted. The list of
    // refused names puts one more letter in front, which makes 256.
    const std::string at_limit = std::string(251, 'n') + ".txt";
    for (const std::string& name : {std::string("notes.txt"), std::string("заметки.txt"), at_limit})
        EXPECT_TRUE(out::notes_name_ok(name)) << name;
    // The ending must be lower-case `.txt`, and a leading dot, a slash, a colon or a line break
    // each rule a name out. Letters outside ASCII are fine, as the accepted names show.
    for (const std::string& name : {std::string("notes.TXT"), std::string(".notes.txt"), std::string("a/b.txt"),
                                    std::string("a:b.txt"), std::string("a\nb.txt"), "n" + at_limit})
        EXPECT_FALSE(out::notes_name_ok(name)) << name;
}

}  // namespace
}  // namespace folio_harbor::deliver_test
