// The social images against vips on the same rasters, in the same run. 20 spreads of
// 606 x 306 mm with four generated 12 MP photos each, exported as a carousel of 3 slides,
// as stories (blurred background, title) and as mock-ups with the contact sheet: seconds an
// item for the whole run, and for its rendering of the items alone; then, for each item's
// rendered raster (written as a PPM beforehand), `vips resize --kernel lanczos3` to the
// output's size and `vips jpegsave Q=92` once (the whole strip for a carousel), seconds an
// item with the two process starts. The ratio compares our compositing and encoding (the run
// less the items' rendering; for mock-ups that still holds the contact sheet's renders) with
// the vips pair.
// Run: build/bin/bench_social [WORK_DIR]   (default /tmp/corvane-social-bench, removed after)

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "domain/album/create_album.hpp"
#include "export_engine/social/compose.hpp"
#include "export_engine/social/export.hpp"
#include "export_engine/social/mockup.hpp"
#include "export_engine/social/story.hpp"
#include "image_io/jpeg_encode.hpp"
#include "preflight/assets.hpp"
#include "support/process.hpp"
#include "support/synthetic_photos.hpp"

namespace {

namespace fs = std::filesystem;
namespace album = folio_harbor::domain::album;
namespace social = folio_harbor::export_engine::social;
namespace assets = folio_harbor::preflight::assets;
namespace image_io = folio_harbor::image_io;
using folio_harbor::bench::Clock;
using folio_harbor::bench::in_child_timed;
using folio_harbor::bench::ms_since;
using folio_harbor::bench::photo_grid_album;
using folio_harbor::bench::Run;
using folio_harbor::bench::spawn;
using folio_harbor::bench::synthetic_photo_assets;
using folio_harbor::bench::synthetic_rgba;

constexpr std::uint32_t kPhotoW = 4000, kPhotoH = 3000;
constexpr std::size_t kSpreads = 20;

album::Album social_album(const std::vector<assets::ExportAsset>& photos) {
    album::Album a = photo_grid_album(
        kSpreads, photos,
        {.frames = 4, .columns = 2, .step_x_mm = 303, .step_y_mm = 148, .width_mm = 280, .height_mm = 138});
    a.settings.name = "Anna & Tom";
    a.settings.page_count = 40;
    for (album::Spread& s : a.spreads) s.geometry_mm.center_fold_x_mm = 303;
    return a;
}

struct Format {
    const char* name;
    std::string options;
    std::uint32_t render_edge;  // the long edge each item is rendered at
    std::uint32_t out_width;    // the width each rendered raster becomes (vips's target)
};

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const fs::path work = argc > 1 ? argv[1] : "/tmp/corvane-social-bench";
    fs::create_directories(work);
    const std::vector<assets::ExportAsset> photos = synthetic_photo_assets(work, 4, kPhotoW, kPhotoH);
    const assets::AssetIndex index(photos);
    const album::Album a = social_album(photos);

    // A 606 x 306 mm spread: the carousel strip fits it at 2673 px (3 slides, margin 0), the
    // story at 972 px, the mock-up's page at 1693 px.
    const std::vector<Format> formats = {
        {"carousel x3", R"({"format":{"kind":"carousel","slices":3}})", 2674, 2673},
        {"story", R"({"format":{"kind":"story","title":true}})", 972, 972},
        {"mockup+sheet", R"({"format":{"kind":"mockup","contactSheet":true}})", 1694, 1693},
    };
    std::printf("%zu spreads of 606 x 306 mm, 4 photos of 12 MP each; seconds an item\n", kSpreads);
    std::printf("%-13s %9s %9s %9s %9s %8s %8s\n", "format", "run", "render", "compose", "vips", "ratio", "peak MB");
    for (const Format& format : formats) {
        auto options = folio_harbor::json::read_from_text<social::SocialOptions>(format.options);
        if (!options) return 1;
        const fs::path out = work / "out";
        const Run run = in_child_timed([&] {
            const auto start = Clock::now();
            auto summary = social::export_social(a, out, *options, folio_harbor::export_engine::ExportScope{}, index,
                                                 nullptr, nullptr);
            if (!summary) {
                std::fprintf(stderr, "export failed: %s\n", summary.error().message().c_str());
                return -1.0;
            }
            return ms_since(start);
        });
        const Run render = in_child_timed([&] {
            const auto start = Clock::now();
            for (std::size_t i = 0; i < kSpreads; ++i) {
                if (!social::compose::render_item(a, social::SocialItem::spread_at(i), format.render_edge, index))
                    return -1.0;
            }
            return ms_since(start);
        });
        // vips on the same rasters: each rendered item, resized to the output's width and saved.
        double vips_ms = 0;
        bool vips_ok = true;
        for (std::size_t i = 0; i < kSpreads && vips_ok; ++i) {
            auto raster = social::compose::render_item(a, social::SocialItem::spread_at(i), format.render_edge, index);
            if (!raster) return 1;
            const fs::path ppm = work / "item.ppm";
            {
                std::ofstream file(ppm, std::ios::binary);
                file << "P6\n" << raster->width << " " << raster->height << "\n255\n";
                for (std::size_t p = 0; p < std::size_t(raster->width) * raster->height; ++p) {
                    file.write(reinterpret_cast<const char*>(&raster->pixels[p * 4]), 3);
                }
            }
            const double scale = double(format.out_width) / raster->width;
            const Run resized = spawn({"vips", "resize", ppm.string(), (work / "item.v").string(),
                                       fmt::format("{:.6f}", scale), "--kernel", "lanczos3"});
            const Run saved =
                spawn({"vips", "jpegsave", (work / "item.v").string(), (work / "item.jpg").string(), "--Q", "92"});
            vips_ok = resized.status == 0 && saved.status == 0;
            vips_ms += resized.ms + saved.ms;
        }
        const double items = kSpreads;
        const double compose_ms = run.ms - render.ms;
        std::printf("%-13s %9.3f %9.3f %9.3f %9.3f %8.2f %8.0f%s\n", format.name, run.ms / items / 1e3,
                    render.ms / items / 1e3, compose_ms / items / 1e3, vips_ms / items / 1e3,
                    vips_ms > 0 ? compose_ms / vips_ms : 0.0, run.peak_rss_kb / 1024.0,
                    run.status == 0 && render.status == 0 && vips_ok ? "" : "  FAILED (vips must be on PATH)");
        fs::remove_all(out);
    }
    if (argc <= 1) fs::remove_all(work);
    return 0;
}
