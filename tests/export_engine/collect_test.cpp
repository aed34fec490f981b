// Collecting: the file-name rules, names already taken, and a cancel between photos.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "export_engine/collect.hpp"
#include "platform/fs/target_path.hpp"
#include "preflight/preflight_fixture.hpp"
#include "support/files.hpp"
#include "support/scratch_dir.hpp"

namespace folio_harbor::export_engine::collect {
namespace {

using platform::fs::fit_name;

// Each pair gives a raw name and what may be used as a file name. Leading dots go, so "..." leaves
// an empty string. A separator or control character becomes one underscore per character, not per
// byte: \xC2\x85 is a single character of two bytes, so "x\x7F\xC2\x85y" has two underscores.
// Spaces, "*", "?" and a final dot stay as they are.
TEST(CollectNames, SanitizeAndFit) {
    const struct {
        std::string in, out;
    } sanitized[] = {
        {".hidden", "hidden"},
        {"...", ""},
        {"a:b.jpg", "a_b.jpg"},
        {"a/b", "a_b"},
        {"tab\there", "tab_here"},
        {"x\x7F\xC2\x85y", "x__y"},
        {"na\u00EFve *?.jpg.", "na\u00EFve *?.jpg."},
    };
    for (const auto& c : sanitized) EXPECT_EQ(sanitize_file_name(c.in), c.out) << c.in;
    // The limit counts bytes and the extension is kept when it fits: ".jpeg" takes 5 of the 10,
    // which leaves 5 for the stem. With no extension, or one that alone is longer than the limit,
    // the name is simply cut at its end.
    EXPECT_EQ(fit_name("abcdefghijkl.jpeg", 10), "abcde.jpeg");
    EXPECT_EQ(fit_name("abcdefghijklmnop", 10), "abcdefghij");
    EXPECT_EQ(fit_name("a.verylongextension", 10), "a.verylong");
    EXPECT_EQ(fit_name("short.jpg", 10), "short.jpg");
    // A cut never splits a character: "é" is two bytes.
    EXPECT_EQ(fit_name("\u00E9\u00E9\u00E9\u00E9\u00E9\u00E9.jpg", 10), "\u00E9\u00E9\u00E9.jpg");
    const std::string long_name = std::string(296, 'n') + ".jpg";
    const std::string fitted = fit_name(long_name, 250);
    EXPECT_EQ(fitted.size(), 250u);
    EXPECT_TRUE(fitted.ends_with(".jpg"));
}

TEST(CollectAssets, TakenNamesMoveOnAndACancelStopsBetweenPhotos) {
    using namespace preflight::testing;
    const test_support::ScratchDir scratch;
    std::vector<preflight::assets::ExportAsset> list;
    domain::album::Spread spread = two_page_spread("s1", 1);
    for (int i = 1; i <= 5; ++i) {
        const std::string id = "p" + std::to_string(i);
        // The five photos share one file name in separate folders, and each file holds its own id
        // as its text.
        list.push_back({id, scratch.file("photos/" + id + "/IMG.JPG", id), 1, 1, 1, false});
        spread.elements.push_back(image("e" + std::to_string(i), id, 0, 0, 1, 1));
    }
    const domain::album::Album album = album_with({spread});
    const preflight::assets::AssetIndex index(list);
    const auto destination = scratch / "out";
    scratch.file("out/IMG.JPG", "already there");

    CancellationToken token;
    // The job has to begin before the callback asks for a cancel, since a cancel reaches only the
    // jobs running at that moment.
    const auto job = token.begin_job();
    std::vector<std::string> stages;
    const ProgressSink progress = [&](const ExportProgress& p) {
        stages.push_back(p.stage + ":" + p.label);
        // The cancel comes while p3 is being reported as started: p3 is still finished, and p4 is
        // never begun.
        if (p.stage == "collecting" && p.label == "p3") token.request_cancel();
    };
    const auto summary = collect_assets(album, destination, index, progress, job);
    ASSERT_TRUE(summary.has_value()) << summary.error().message();
    // A cancelled run is a successful result with a mark on it, not an error, so the files already
    // made can still be listed.
    EXPECT_TRUE(summary->cancelled);
    EXPECT_EQ(stages, (std::vector<std::string>{"collecting:p1", "collected:p1", "collecting:p2", "collected:p2",
                                                "collecting:p3", "collected:p3"}));
    ASSERT_EQ(summary->files.size(), 3u);
    // IMG.JPG is taken by the file made above, so p1 gets IMG-2, p2 IMG-3 and p3 IMG-4.
    EXPECT_EQ(std::filesystem::path(summary->files[0].destination_path).filename(), "IMG-2.JPG");
    EXPECT_EQ(std::filesystem::path(summary->files[2].destination_path).filename(), "IMG-4.JPG");
    EXPECT_EQ(test_support::read_text(destination / "IMG.JPG"), "already there");
    const std::string manifest = test_support::read_text(destination / std::string(kManifestName));
    // The manifest is written after a cancel too, and the photos that were not reached do not
    // count as missing.
    EXPECT_NE(manifest.find("\"cancelled\": true"), std::string::npos) << manifest;
    EXPECT_NE(manifest.find("\"missing\": []"), std::string::npos) << manifest;

    // A destination that is a file fails before anything is made.
    const auto file = scratch.file("plain", "x");
    const auto refused = collect_assets(album, file, index, {}, CancellationToken::JobFlag::detached());
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message(), "collect error: destination is not a directory: " + file);
}

}  // namespace
}  // namespace folio_harbor::export_engine::collect
