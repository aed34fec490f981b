// The proof package build against `vips webpsave` on the same pages, in the same run. Every
// measured step runs in a forked child, so its peak resident size is its own.
//  (a) 30 spreads of 606 x 306 mm with 6 generated 24 MP photos each, long edge 1600 and 3000,
//      WebP and JPEG at quality 75: seconds a package, megabytes written, peak RSS, and the
//      size estimate's time and error against the written size;
//  (b) encoding alone: encode_page of each rendered page against `vips webpsave Q=75` of the
//      same page written as PPM (ms a page, both);
//  (c) peak RSS at 3 spreads against 30 (the package should not grow with the album).
// Run: build/bin/bench_proof_package [WORK_DIR]   (default /tmp/corvane-proof-bench, removed after)

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "domain/album/create_album.hpp"
#include "export_engine/export_error.hpp"
#include "export_engine/proof_package/estimate.hpp"
#include "export_engine/proof_package/render.hpp"
#include "image_io/jpeg_encode.hpp"
#include "preflight/assets.hpp"
#include "support/process.hpp"
#include "support/synthetic_photos.hpp"

namespace {

namespace fs = std::filesystem;
namespace album = folio_harbor::domain::album;
namespace pp = folio_harbor::export_engine::proof_package;
namespace assets = folio_harbor::preflight::assets;
namespace image_io = folio_harbor::image_io;
using folio_harbor::bench::Clock;
using folio_harbor::bench::in_child;
using folio_harbor::bench::in_child_timed;
using folio_harbor::bench::ms_since;
using folio_harbor::bench::photo_grid_album;
using folio_harbor::bench::Run;
using folio_harbor::bench::spawn;
using folio_harbor::bench::synthetic_photo_assets;
using folio_harbor::bench::synthetic_rgba;

// 6000 × 4000 makes 24,000,000 pixels. The printed headings give 24 MP as fixed text, so they have
// to be changed together with these two sizes.
constexpr std::uint32_t kPhotoW = 6000;
constexpr std::uint32_t kPhotoH = 4000;

// The album: 30 spreads (or `count`) of 606 x 306 mm, six photos each from six 24 MP files.
album::Album proof_album(std::size_t count, const std::vector<assets::ExportAsset>& photos) {
    // Six frames in three columns make two rows. Steps of 198 and 148 mm leave 8 mm between
    // frames, and the grid spans 2 × 198 + 190 = 586 mm by 148 + 140 = 288 mm, inside the 606 x
    // 306 mm spread.
    return photo_grid_album(
        count, photos,
        {.frames = 6, .columns = 3, .step_x_mm = 198, .step_y_mm = 148, .width_mm = 190, .height_mm = 140});
}

}  // namespace

int main(int argc, char** argv) {
    // Line buffering shows each row as soon as it is finished, even through a pipe, and leaves no
    // completed lines in the buffer for a forked child to inherit and print again.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const fs::path work = argc > 1 ? argv[1] : "/tmp/corvane-proof-bench";
    fs::create_directories(work);
    const std::vector<assets::ExportAsset> photos = synthetic_photo_assets(work, 6, kPhotoW, kPhotoH);
    const assets::AssetIndex index(photos);

    std::printf("(a) packages of 30 spreads, 606 x 306 mm, 6 photos of 24 MP each\n");
    std::printf("%-6s %-5s %10s %9s %9s %12s %10s\n", "edge", "fmt", "s/package", "MB", "peak MB", "estimate s",
                "est. err");
    // Filled by one of the four runs below and read again in part (c), in MB.
    double rss_30 = 0;
    for (std::uint32_t edge : {1600U, 3000U}) {
        for (auto format : {pp::ProofImageFormat::Webp, pp::ProofImageFormat::Jpeg}) {
            pp::ProofPackageOptions options;
            options.long_edge_px = edge;
            options.quality = 75;
            options.image_format = format;
            const album::Album a = proof_album(30, photos);
            const fs::path out = work / "package.html";
            std::uint64_t written = 0;
            // The child shares no variables with the parent after the fork, so the package goes
            // back through a file and its size is read from disk. Writing that file is part of the
            // measured step.
            const Run run = in_child([&] {
                auto built = pp::render_proof_package(a, options, index, nullptr, nullptr);
                if (!built) {
                    std::fprintf(stderr, "build failed: %s\n", built.error().message().c_str());
                    return false;
                }
                std::ofstream file(out, std::ios::binary);
                file << built->html;
                return true;
            });
            written = fs::exists(out) ? fs::file_size(out) : 0;
            std::uint64_t estimated = 0;
            // The body times itself, so neither the fork nor the writing of the result file
            // counts. A negative return marks a failed estimate.
            const Run estimate = in_child_timed([&] {
                const auto start = Clock::now();
                // Nothing sets this flag, so the estimate is never asked to stop early.
                std::atomic<bool> stop{false};
                auto sizes = pp::estimate::estimate_proof_size(a, options, index, stop);
                if (!sizes) return -1.0;
                const double ms = ms_since(start);
                // The temporary stream closes at the end of this statement, so the number is on
                // disk before the child returns and the parent reads it. One estimate yields both
                // sizes, and the format picks which is compared.
                std::ofstream(work / "estimate.txt")
                    << (format == pp::ProofImageFormat::Webp ? sizes->webp_bytes : sizes->jpeg_bytes);
                return ms;
            });
            std::ifstream(work / "estimate.txt") >> estimated;
            // Part (c) compares against this pair only. If 1600 or WebP left the loops, rss_30
            // would stay 0 and the ratio there would mean nothing.
            if (edge == 1600 && format == pp::ProofImageFormat::Webp) rss_30 = run.peak_rss_kb / 1024.0;
            // The error is signed: 11 MB estimated against 10 MB written prints 10.0%, and an
            // estimate that is too low prints a negative figure. With nothing written it prints
            // 0.0 instead of dividing by zero. File sizes are in units of 1e6 bytes, memory in
            // units of 1024 KB.
            std::printf("%-6u %-5s %10.2f %9.1f %9.0f %12.2f %9.1f%%%s\n", edge,
                        format == pp::ProofImageFormat::Webp ? "webp" : "jpeg", run.ms / 1e3, written / 1e6,
                        run.peak_rss_kb / 1024.0, estimate.ms / 1e3,
                        written ? 100.0 * (double(estimated) - double(written)) / double(written) : 0.0,
                        run.status == 0 && estimate.status == 0 ? "" : "  FAILED");
        }
    }

    std::printf("\n(b) encoding a 1600 px page: encode_page (WebP q75) against vips webpsave Q=75\n");
    {
        pp::ProofPackageOptions options;
        options.long_edge_px = 1600;
        const album::Album a = proof_album(4, photos);
        double ours_ms = 0;
        double theirs_ms = 0;
        int pages = 0;
        for (std::size_t i = 0; i < a.spreads.size(); ++i) {
            // Rendering happens in the parent, outside both timings, and the forked child encodes
            // the pixels it inherits.
            auto page = pp::render_page(a, i, options, index);
            if (!page) continue;
            const fs::path ppm = work / "page.ppm";
            {
                // The inner scope closes the stream, so the whole picture is flushed before vips
                // opens it.
                std::ofstream out(ppm, std::ios::binary);
                out << "P6\n" << page->width << " " << page->height << "\n255\n";
                // Pixels take four bytes and PPM holds three, so the fourth is dropped: pixel 2
                // starts at byte 8 and bytes 8 to 10 are written.
                for (std::size_t p = 0; p < std::size_t(page->width) * page->height; ++p) {
                    out.write(reinterpret_cast<const char*>(&page->pixels[p * 4]), 3);
                }
            }
            const Run ours =
                in_child([&] { return pp::encode_page(*page, pp::ProofImageFormat::Webp, 75).has_value(); });
            const Run theirs = spawn({"vips", "webpsave", ppm.string(), (work / "page.webp").string() + "[Q=75]"});
            // A page counts only if both encoders succeed, which keeps the two sums over the same
            // pages.
            if (ours.status != 0 || theirs.status != 0) {
                std::fprintf(stderr, "encoding failed (vips must be on PATH)\n");
                continue;
            }
            ours_ms += ours.ms;
            theirs_ms += theirs.ms;
            ++pages;
            fs::remove(ppm);
        }
        // With no page measured, the averages would divide by zero. The page count cancels out of
        // the ratio, where a value below 1 means encode_page took less time.
        if (pages > 0) {
            std::printf("ours %.1f ms/page (incl. Base64), vips %.1f ms/page (incl. start and PPM read), ratio %.2f\n",
                        ours_ms / pages, theirs_ms / pages, ours_ms / theirs_ms);
        }
    }

    std::printf("\n(c) peak RSS, 3 spreads against 30 (1600 px, WebP)\n");
    {
        // Nothing is set here, so the comparison with rss_30 holds only while the default options
        // match the 1600 px WebP run of part (a).
        pp::ProofPackageOptions options;
        const album::Album a = proof_album(3, photos);
        const Run run =
            in_child([&] { return pp::render_proof_package(a, options, index, nullptr, nullptr).has_value(); });
        // The larger album has ten times the spreads: a ratio near 1 means memory does not follow
        // the album's length, one near 10 that it grows in step.
        std::printf("3 spreads: %.0f MB, 30 spreads: %.0f MB, ratio %.2f\n", run.peak_rss_kb / 1024.0, rss_30,
                    rss_30 / (run.peak_rss_kb / 1024.0));
    }
    // A directory named on the command line is kept with its photos and last outputs; only the
    // default one is deleted.
    if (argc <= 1) fs::remove_all(work);
    return 0;
}
