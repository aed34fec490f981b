// corvane-cull from a shell, checked against exiftool and jpeginfo where they are installed.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "culling_engine/support/mini_tiff.hpp"
#include "json/parse.hpp"
#include "support/process.hpp"
#include "support/scratch_dir.hpp"

namespace folio_harbor::culling_engine {
namespace {

using test::Shot;

// Starts the built corvane-cull program as a child process on files made in a scratch directory,
// then checks its exit status and the JSON on its standard output. Each test writes its input,
// calls cull, and either compares the output text exactly or reads it through parsed and member. A
// command that succeeds exits with 0, even when its answer is null; one that fails exits with 1
// and prints an object starting with "err".
const std::string kTool = std::string(CORVANE_BINARY_DIR) + "/bin/corvane-cull";

// The program is started by its full path, so no PATH is passed; the C locale keeps its output the
// same on every machine.
test_support::ProcessOutput cull(const std::vector<std::string>& args) {
    return test_support::run_process(kTool, args, {"LC_ALL=C"});
}

test_support::ProcessOutput run_tool(const std::string& program, const std::vector<std::string>& args) {
    return test_support::run_process(program, args, {"PATH=/usr/bin:/bin", "LC_ALL=C"});
}

// Output that is not JSON fails the test without stopping it: the caller goes on with a default
// value.
json::Value parsed(const test_support::ProcessOutput& out) {
    auto value = json::parse(out.out);
    EXPECT_TRUE(value.has_value()) << out.out << out.err;
    return value.value_or(json::Value());
}

// Returns a pointer to the stored value, not a copy, so the parsed object must outlive it. The
// result is null for a value that is no object and for an absent key; the tests dereference it
// directly, so ask only for keys the command has to print.
const json::Value* member(const json::Value& object, std::string_view key) {
    const json::Object* o = object.as_object();
    if (!o) return nullptr;
    for (const auto& m : *o)
        if (m.key == key) return &m.value;
    return nullptr;
}

TEST(CorvaneCull, ContainerOfACameraRawMatchesExiftool) {
    test_support::ScratchDir dir;
    Shot shot;
    shot.model = "Corvane R1";
    shot.iso = 1600;
    shot.serial = "77";
    const auto raw = dir / "IMG_0001.CR2";
    test::write_file(raw, test::camera_raw(shot, {160, 120}, {{1620, 1080}, {640, 426}}));

    const auto out = cull({"container", raw.string()});
    ASSERT_EQ(out.exit_status, 0) << out.out;
    const json::Value container = parsed(out);
    std::vector<double> widths;
    // A width that is no number becomes -1 and shows up in the comparison below. The previews must
    // come out by growing width, although the 1620 one was handed over before the 640 one.
    for (const auto& p : *member(container, "previews")->as_array())
        widths.push_back(member(p, "width")->as_f64().value_or(-1));
    EXPECT_EQ(widths, (std::vector<double>{160, 640, 1620}));
    // 14:03:07 on 1 June 2024 read as UTC: midnight is 1717200000, plus 50587 seconds. The
    // machine's time zone must not shift it.
    EXPECT_EQ(member(container, "captureTime")->as_f64(), 1717250587.0);
    ASSERT_NE(member(container, "body")->as_string(), nullptr);
    EXPECT_EQ(member(container, "body")->as_string()->size(), 16u);

    // Skipping ends the test here, but the checks above have already run and a failure among them
    // still counts.
    if (!std::filesystem::exists("/usr/bin/exiftool")) GTEST_SKIP() << "exiftool is not installed";
    const auto exif = run_tool("/usr/bin/exiftool", {"-j", "-DateTimeOriginal", "-Model", "-ISO", raw.string()});
    ASSERT_EQ(exif.exit_status, 0) << exif.err;
    const json::Value shown = parsed(exif);
    // With -j exiftool prints an array with one object per file, so the single picture is element
    // 0.
    const json::Value& first = (*shown.as_array())[0];
    EXPECT_EQ(*member(first, "DateTimeOriginal")->as_string(), "2024:06:01 14:03:07");
    EXPECT_EQ(*member(first, "Model")->as_string(), *member(container, "model")->as_string());
    EXPECT_EQ(member(first, "ISO")->as_f64(), member(container, "iso")->as_f64());
}

TEST(CorvaneCull, OrientedPreviewIsAValidJpegWithTheTag) {
    test_support::ScratchDir dir;
    const auto in = dir / "preview.jpg";
    const auto out_path = dir / "oriented.jpg";
    test::write_file(in, test::encoded_jpeg(300, 200));
    const auto out = cull({"orient", in.string(), "6", out_path.string()});
    ASSERT_EQ(out.exit_status, 0) << out.out;
    // The smallest Exif segment with one tag takes 2 + 2 + 6 + 8 + 2 + 12 + 4 = 36 bytes: marker,
    // length, Exif header, TIFF header, entry count, entry and next offset. The rest of the file
    // must keep its size.
    EXPECT_EQ(std::filesystem::file_size(out_path), std::filesystem::file_size(in) + 36);
    if (std::filesystem::exists("/usr/bin/exiftool")) {
        // -n prints the number instead of a description and -s3 leaves out the tag name, so the
        // whole output is the bare value.
        const auto tag = run_tool("/usr/bin/exiftool", {"-n", "-s3", "-Orientation", out_path.string()});
        EXPECT_EQ(tag.out, "6\n");
    }
    if (std::filesystem::exists("/usr/bin/jpeginfo")) {
        const auto check = run_tool("/usr/bin/jpeginfo", {"-c", out_path.string()});
        EXPECT_EQ(check.exit_status, 0) << check.out;
        EXPECT_NE(check.out.find("OK"), std::string::npos) << check.out;
    }
}

TEST(CorvaneCull, PixelsOfAPgmAndThresholds) {
    test_support::ScratchDir dir;
    // Writes a binary PGM, one byte per pixel, row by row. The comment line in the header is there
    // so that the reader has to skip it.
    const auto pgm = [&](const std::string& name, int w, int h, auto grey) {
        std::string bytes = "P5\n# made by the test\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) bytes.push_back(static_cast<char>(grey(x, y)));
        return dir.file(name, bytes);
    };
    const auto halves = pgm("halves.pgm", 64, 10, [](int x, int) { return x < 32 ? 0 : 255; });
    const auto small = pgm("small.pgm", 9, 9, [](int, int) { return 100; });
    const auto tiles = pgm("tiles.pgm", 72, 48, [](int x, int y) { return (x + y) % 2 ? 255 : 0; });
    struct Case {
        std::vector<std::string> args;
        std::string out;
    };
    // The checkerboard gives round numbers: each inner pixel differs by 255 from its four
    // neighbours, so a four-neighbour Laplacian is 1020 or -1020 and its variance 1020 * 1020 =
    // 1040400. Where a measure has no result, null with exit status 0 is the answer, not an error.
    const std::vector<Case> cases{
        {{"pixels", "exposure", halves}, "{\"mean\":127.5,\"blown\":0.5,\"range\":255.0}\n"},
        {{"pixels", "lap", small}, "null\n"},
        {{"pixels", "sharpest", "12", "8", tiles}, "null\n"},
        {{"pixels", "weakest", small}, "null\n"},
        {{"pixels", "lap", tiles}, "{\"variance\":1040400.0,\"contrast\":127.5,\"mean\":127.5}\n"},
    };
    for (const Case& c : cases) {
        const auto out = cull(c.args);
        EXPECT_EQ(out.exit_status, 0) << c.args[1];
        EXPECT_EQ(out.out, c.out) << c.args[1];
    }
    // P2 is the text form of PGM; this one is well formed, but only the binary form is accepted.
    EXPECT_EQ(cull({"pixels", "exposure", dir.file("bad.pgm", "P2 1 1 255 0")}).exit_status, 1);

    const auto t = cull({"thresholds", "{\"lenient\":null}", "0.4", "{\"blur\":5,\"eyes\":0,\"exposure\":-1}"});
    ASSERT_EQ(t.exit_status, 0) << t.out;
    const json::Value thresholds = parsed(t);
    // EXPECT_EQ compares doubles exactly, so the expected value repeats the subtraction instead of
    // relying on 0.06 being the same double.
    EXPECT_EQ(member(thresholds, "soft_face_sharpness")->as_f64(), 0.08 - 0.02);
    EXPECT_EQ(member(thresholds, "face_position_tolerance")->as_f64(), 0.5);
    EXPECT_EQ(member(thresholds, "dark_face_luma")->as_f64(), 45.0);
}

TEST(CorvaneCull, ScanAndFailures) {
    test_support::ScratchDir dir;
    const Shot shot;
    test::write_file(dir / "IMG_2.NEF", test::camera_raw(shot, {32, 24}, {{300, 200}}));
    test::write_file(dir / "IMG_2.JPG", test::camera_jpeg(shot, 150, 100));
    test::write_file(dir / "IMG_3.JPG", test::encoded_jpeg(16, 16));
    const auto scan = cull({"scan", dir.path().string()});
    ASSERT_EQ(scan.exit_status, 0);
    // The RAW and the JPEG of one stem form a single entry, and a missing side is null. The exact
    // text also fixes the order of entries and keys.
    EXPECT_EQ(scan.out, "[{\"name\":\"IMG_2\",\"raw\":\"" + (dir / "IMG_2.NEF").string() + "\",\"jpeg\":\"" +
                            (dir / "IMG_2.JPG").string() + "\"},{\"name\":\"IMG_3\",\"raw\":null,\"jpeg\":\"" +
                            (dir / "IMG_3.JPG").string() + "\"}]\n");

    // The same stem with the extension in another case: two frames, two different photos.
    test_support::ScratchDir cased;
    // This needs a file system that tells letter case apart; otherwise the second write would
    // replace the first file.
    test::write_file(cased / "DSC_0950.JPG", test::encoded_jpeg(16, 16));
    test::write_file(cased / "DSC_0950.jpg", test::encoded_jpeg(24, 16));
    const auto two = cull({"scan", cased.path().string()});
    ASSERT_EQ(two.exit_status, 0);
    EXPECT_EQ(two.out, "[{\"name\":\"DSC_0950\",\"raw\":null,\"jpeg\":\"" + (cased / "DSC_0950.JPG").string() +
                           "\"},{\"name\":\"DSC_0950\",\"raw\":null,\"jpeg\":\"" + (cased / "DSC_0950.jpg").string() +
                           "\"}]\n");

    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"scan", (dir / "missing").string()},
                                               {"container", (dir / "missing.CR2").string()},
                                               {"thresholds", "\"tight\"", "0.2"},
                                               {"thresholds", "\"strict\"", "x"},
                                               {"scan"},
                                               {"no-such-subcommand"}}) {
        const auto failed = cull(args);
        EXPECT_EQ(failed.exit_status, 1) << args[0];
        // The error goes to standard output as well, so a caller has one stream to parse. Only its
        // start is fixed, not the message.
        EXPECT_TRUE(failed.out.starts_with("{\"err\":")) << failed.out;
    }
}

}  // namespace
}  // namespace folio_harbor::culling_engine
