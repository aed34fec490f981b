// The print PDF through the engine entry the export command calls: albums of 606 × 306 mm
// spreads, each with 8 photos of 24 MP (6000 × 4000), 2 texts and 1 shape, exported at
// 300 dpi (20 spreads and 2 spreads, so that the peak resident sizes compare) and at 600 dpi
// (one spread). Each export runs in a child process so that its peak resident size is its
// own. Printed: time per spread, total, file size, peak RSS, the longest silence between
// two progress records (the interface wants one at least every 500 ms), and the render of
// one spread alone (the rasterizer's share). Beside it, two vips pipelines of the same spread
// at 300 dpi (see vips_pipeline), run round by round with the export of the same spread: the
// parallel one, ending in img2pdf (bench/image_io/setup-bench.sh installs it), is the anchor;
// the serial one, the anchor before, is printed beside it.
//
//   bench_pdf [WORK_DIR] [RUNS] [SET_DIR]
// WORK_DIR defaults to /tmp/corvane-pdf-bench; RUNS to "20x300,2x300,1x600" (spreads × dpi).
// SET_DIR: the camera-like photos of bench/image_io/make-set.sh (grain and Exif; the upright
// ones are taken); without it, synthetic gradients under grain are made once in WORK_DIR.

#include <tbb/global_control.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "domain/album/album.hpp"
#include "export_engine/pdf/document.hpp"
#include "image_io/jpeg_encode.hpp"
#include "image_io/rgba_image.hpp"
#include "preflight/assets.hpp"
#include "rasterizer/spread.hpp"
#include "support/process.hpp"

namespace {

namespace fs = std::filesystem;
namespace album = folio_harbor::domain::album;
namespace pdf = folio_harbor::export_engine::pdf;
namespace assets = folio_harbor::preflight::assets;
namespace image_io = folio_harbor::image_io;
using folio_harbor::bench::Clock;
using folio_harbor::bench::in_child;
using folio_harbor::bench::ms_since;
using folio_harbor::bench::spawn;

constexpr int kPhotos = 8;
constexpr std::uint32_t kPhotoWidth = 6000, kPhotoHeight = 4000;

// A camera-sized picture: soft gradients under a fine grain, so that JPEG and Flate have
// photo-like work.
void write_photo(const fs::path& path, std::uint32_t seed) {
    image_io::RgbaImage image{kPhotoWidth, kPhotoHeight,
                              std::vector<std::uint8_t>(std::size_t{kPhotoWidth} * kPhotoHeight * 4, 255)};
    std::uint32_t state = 0x9E3779B9U * (seed + 1);
    for (std::uint32_t y = 0; y < kPhotoHeight; ++y) {
        std::uint8_t* row = &image.pixels[std::size_t{y} * kPhotoWidth * 4];
        for (std::uint32_t x = 0; x < kPhotoWidth; ++x) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            const int grain = static_cast<int>(state & 15U) - 8;
            row[x * 4 + 0] =
                static_cast<std::uint8_t>(std::clamp(static_cast<int>((x + seed * 700) % 6000 / 24) + grain, 0, 255));
            row[x * 4 + 1] = static_cast<std::uint8_t>(std::clamp(static_cast<int>(y / 16) + grain, 0, 255));
            row[x * 4 + 2] = static_cast<std::uint8_t>(
                std::clamp(static_cast<int>(((x / 250) ^ (y / 250)) % 2 * 150 + 50) + grain, 0, 255));
        }
    }
    auto bytes = image_io::encode_jpeg_rgba(image.view(), image_io::JpegOptions{.quality = 92});
    if (!bytes) return;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return;
    std::fwrite(bytes->data(), 1, bytes->size(), file);
    std::fclose(file);
}

struct Box {
    double x, y, w, h;
};
// Four photos on each page in a 2 × 2 grid (the spread is 606 × 306 mm with its bleed).
Box photo_box(int i) {
    const double page_x = i < 4 ? 15 : 318;
    return {page_x + (i % 2) * 140, 15 + (i % 4 / 2) * 140.0, 130, 130};
}

album::Album bench_album(std::size_t spreads) {
    album::Album a;
    a.id = "bench";
    a.settings.name = "Bench album";
    a.settings.background_color = "#FFFFFF";
    a.settings.bleed = {3, 3, 3};
    for (std::size_t s = 0; s < spreads; ++s) {
        album::Spread spread;
        spread.id = fmt::format("s{}", s);
        spread.geometry_mm.single_page_width_mm = 300;
        spread.geometry_mm.single_page_height_mm = 300;
        spread.geometry_mm.spread_bleed_rect_mm = {-3, -3, 606, 306};
        spread.geometry_mm.spread_trim_rect_mm = {0, 0, 600, 300};
        spread.background = album::SolidBackground{"#FFFFFF"};
        spread.left_page.emplace();
        spread.right_page.emplace();
        album::ShapeElement shape;
        shape.id = "panel";
        shape.shape = album::ShapeKind::Rect;
        shape.x_mm = 305, shape.y_mm = 5, shape.width_mm = 290, shape.height_mm = 290;
        shape.fill_hex = "#F2EFEA";
        shape.z_index = 0;
        spread.elements.emplace_back(shape);
        for (int i = 0; i < kPhotos; ++i) {
            album::ImageElement e;
            const Box box = photo_box(i);
            e.id = fmt::format("i{}", i);
            e.x_mm = box.x, e.y_mm = box.y, e.width_mm = box.w, e.height_mm = box.h;
            e.z_index = 2 * i + 2;
            e.opacity = 1;
            e.photo_id = fmt::format("p{}", (i + s) % kPhotos);
            e.crop = {0.1667, 0, 0.6667, 1};  // the square middle of the 3:2 photo
            spread.elements.emplace_back(e);
        }
        for (int t = 0; t < 2; ++t) {
            album::TextElement text;
            text.id = fmt::format("t{}", t);
            text.x_mm = t == 0 ? 15 : 318, text.y_mm = 292 - 12, text.width_mm = 270, text.height_mm = 10;
            // The first text lies under six of the photos, so they make a raster layer of their
            // own above it; the second is on top.
            text.z_index = t == 0 ? 5 : 40;
            text.content = t == 0 ? fmt::format("Chapter {} — the first light", s + 1) : "Vows, rings and a long table";
            text.style.font_family_id = t == 0 ? "eb-garamond" : "inter";
            text.style.font_size_pt = 14;
            text.style.line_height = 1.2;
            text.style.color_hex = "#202020";
            text.style.weight = 400;
            spread.elements.emplace_back(text);
        }
        a.spreads.push_back(std::move(spread));
    }
    return a;
}

struct ExportFigures {
    double total_ms = 0;
    double longest_silence_ms = 0;
    std::uint64_t bytes = 0;
    bool ok = false;
};

// Runs in the child: the export, timed, with the gaps between progress records.
ExportFigures export_album(const album::Album& a, const assets::AssetIndex& index, std::uint32_t dpi,
                           const fs::path& out) {
    pdf::PdfExportOptions options;
    options.dpi = dpi;
    std::vector<Clock::time_point> records;
    const auto start = Clock::now();
    auto summary = pdf::export_pdf_scoped_with_progress_and_color(
        a, pdf::PdfTarget{out}, options, index, std::nullopt,
        [&](const folio_harbor::export_engine::ExportProgress&) { records.push_back(Clock::now()); }, nullptr, nullptr);
    ExportFigures figures;
    figures.total_ms = ms_since(start);
    if (!summary) {
        fmt::print(stderr, "export failed: {}\n", summary.error().message());
        return figures;
    }
    figures.ok = true;
    figures.bytes = summary->bytes;
    records.push_back(Clock::now());  // the reply ends the last silence
    for (std::size_t i = 1; i < records.size(); ++i) {
        figures.longest_silence_ms = std::max(
            figures.longest_silence_ms, std::chrono::duration<double, std::milli>(records[i] - records[i - 1]).count());
    }
    return figures;
}

// The set's photos that need no turn (make-set.sh gives every eighth one orientation 6).
std::vector<fs::path> upright_set_photos(const fs::path& set) {
    std::vector<fs::path> found;
    for (int i = 0; i < 40 && found.size() < kPhotos; ++i) {
        const fs::path path = set / fmt::format("photo_{:02}.jpg", i);
        if (i % 8 != 3 && fs::exists(path)) found.push_back(path);
    }
    return found;
}

// The vips pipelines of one spread at 300 dpi, one thread a vips process, as the lab tools run
// them beside each other. Both start alike: each photo's square middle resized to its frame by
// `vips thumbnail --crop`, six processes at a time.
//  - serial: a white canvas, then one `vips insert` process a photo, each writing the whole
//    canvas again, and a Q95 4:4:4 JPEG (no PDF);
//  - parallel: the first photo embedded into the white canvas, the others composited onto it in
//    one process that saves the Q95 4:4:4 JPEG, and img2pdf wrapping it into a PDF page of the
//    spread's size. This is the row's anchor.
struct Timed {
    double ms = 0;
    long peak_rss_kb = 0;
    bool ok = false;
};

enum class Pipeline { serial, parallel };

Timed vips_pipeline(const std::vector<assets::ExportAsset>& photos, const fs::path& work, Pipeline pipeline) {
    const double k = 300 / 25.4;
    const std::vector<std::string> env = {"VIPS_CONCURRENCY=1"};
    const auto start = Clock::now();
    std::string list;
    for (int i = 0; i < kPhotos; ++i) {
        const Box box = photo_box(i);
        const long side = std::lround(box.w * k);
        list += fmt::format("{} {} {}\n", photos[static_cast<std::size_t>(i)].absolute_path.value(),
                            (work / fmt::format("thumb_{}.v", i)).string(), side);
    }
    const fs::path list_file = work / "thumbs.txt";
    std::FILE* list_out = std::fopen(list_file.c_str(), "w");
    if (list_out != nullptr) {
        std::fwrite(list.data(), 1, list.size(), list_out);
        std::fclose(list_out);
    }
    int failures = 0;
    auto r = spawn({"sh", "-c",
                    fmt::format("xargs -P 6 -L 1 sh -c 'vips thumbnail \"$0\" \"$1\" \"$2\" --height \"$2\" --crop "
                                "centre' < '{}'",
                                list_file.string())},
                   env);
    failures += r.status != 0;
    long vips_rss = r.peak_rss_kb;
    const auto thumb = [&](int i) { return (work / fmt::format("thumb_{}.v", i)).string(); };
    const auto at_x = [&](int i) { return std::to_string(std::lround((photo_box(i).x + 3) * k)); };
    const auto at_y = [&](int i) { return std::to_string(std::lround((photo_box(i).y + 3) * k)); };
    const std::string width = std::to_string(folio_harbor::rasterizer::px(606, 300));
    const std::string height = std::to_string(folio_harbor::rasterizer::px(306, 300));
    const fs::path canvas = work / "canvas.v";
    const fs::path jpeg = work / "spread.jpg";
    const fs::path pdf_file = work / "spread.pdf";
    if (pipeline == Pipeline::serial) {
        r = spawn({"vips", "black", canvas.string(), width, height, "--bands", "3"}, env);
        failures += r.status != 0;
        const fs::path white = work / "white.v";
        r = spawn({"vips", "linear", canvas.string(), white.string(), "1", "255", "--uchar"}, env);
        failures += r.status != 0;
        fs::rename(white, canvas);
        for (int i = 0; i < kPhotos; ++i) {
            const fs::path next = work / "next.v";
            r = spawn({"vips", "insert", canvas.string(), thumb(i), next.string(), at_x(i), at_y(i)}, env);
            failures += r.status != 0;
            vips_rss = std::max(vips_rss, r.peak_rss_kb);
            fs::rename(next, canvas);
        }
        r = spawn({"vips", "jpegsave", canvas.string(), jpeg.string(), "--Q", "95", "--subsample-mode", "off"}, env);
        failures += r.status != 0;
        vips_rss = std::max(vips_rss, r.peak_rss_kb);
    } else {
        r = spawn({"vips", "embed", thumb(0), canvas.string(), at_x(0), at_y(0), width, height, "--extend", "white"},
                  env);
        failures += r.status != 0;
        std::string inputs = canvas.string(), modes, xs, ys;
        for (int i = 1; i < kPhotos; ++i) {
            inputs += " " + thumb(i);
            modes += (i > 1 ? " " : "") + std::string("2");  // over
            xs += (i > 1 ? " " : "") + at_x(i);
            ys += (i > 1 ? " " : "") + at_y(i);
        }
        r = spawn(
            {"vips", "composite", inputs, jpeg.string() + "[Q=95,subsample-mode=off]", modes, "--x", xs, "--y", ys},
            env);
        failures += r.status != 0;
        vips_rss = std::max(vips_rss, r.peak_rss_kb);
        r = spawn({"img2pdf", "--pagesize", "606mmx306mm", "-o", pdf_file.string(), jpeg.string()});
        failures += r.status != 0;
        vips_rss = std::max(vips_rss, r.peak_rss_kb);
    }
    const double vips_ms = ms_since(start);
    for (int i = 0; i < kPhotos; ++i) fs::remove(thumb(i));
    fs::remove(list_file);
    for (const fs::path& file : {canvas, jpeg, pdf_file}) fs::remove(file);
    return {vips_ms, vips_rss, failures == 0};
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path work = argc > 1 ? argv[1] : "/tmp/corvane-pdf-bench";
    fs::create_directories(work);
    std::vector<assets::ExportAsset> photos;
    const std::vector<fs::path> camera = argc > 3 ? upright_set_photos(argv[3]) : std::vector<fs::path>{};
    if (argc > 3 && camera.size() < kPhotos) {
        fmt::print(stderr, "{}: fewer than {} upright photo_*.jpg; run make-set.sh\n", argv[3], kPhotos);
        return 2;
    }
    fmt::print("photos: {}\n",
               camera.empty() ? "synthetic gradients under grain" : "camera-like set " + std::string(argv[3]));
    for (int i = 0; i < kPhotos; ++i) {
        fs::path path = work / fmt::format("photo_{:02}.jpg", i);
        if (!camera.empty()) {
            path = camera[static_cast<std::size_t>(i)];
        } else if (!fs::exists(path)) {
            write_photo(path, static_cast<std::uint32_t>(i));
        }
        photos.push_back({fmt::format("p{}", i), path.string(), kPhotoWidth, kPhotoHeight, 1, false});
    }
    const assets::AssetIndex index(photos);
    tbb::global_control threads(tbb::global_control::max_allowed_parallelism, 8);

    struct Run {
        std::size_t spreads;
        std::uint32_t dpi;
    };
    std::vector<Run> runs;
    const std::string run_list = argc > 2 ? argv[2] : "20x300,2x300,1x600";
    for (std::size_t at = 0; at < run_list.size();) {
        const std::size_t end = std::min(run_list.find(',', at), run_list.size());
        const std::string item = run_list.substr(at, end - at);
        const std::size_t x = item.find('x');
        if (x != std::string::npos)
            runs.push_back({std::stoul(item.substr(0, x)), static_cast<std::uint32_t>(std::stoul(item.substr(x + 1)))});
        at = end + 1;
    }
    for (const auto& run : runs) {
        std::fflush(stdout);  // the child must not print this process's buffered lines again
        const album::Album a = bench_album(run.spreads);
        const fs::path out = work / fmt::format("album-{}-{}.pdf", run.spreads, run.dpi);
        // The child prints its own figures; the parent adds its peak resident size.
        const auto child = in_child([&] {
            const ExportFigures f = export_album(a, index, run.dpi, out);
            if (!f.ok) return false;
            fmt::print(
                "{} spreads at {} dpi: {:.3f} s per spread ({:.2f} pages/s), total {:.2f} s, {:.1f} MB, "
                "longest silence between progress records {:.0f} ms\n",
                run.spreads, run.dpi, f.total_ms / 1000 / static_cast<double>(run.spreads),
                1000.0 * static_cast<double>(run.spreads) / f.total_ms, f.total_ms / 1000,
                static_cast<double>(f.bytes) / 1e6, f.longest_silence_ms);
            std::fflush(stdout);
            return true;
        });
        if (child.status != 0) {
            fmt::print("{} spreads at {} dpi: the export failed\n", run.spreads, run.dpi);
            continue;
        }
        fmt::print("{} spreads at {} dpi: peak RSS {} MB\n", run.spreads, run.dpi, child.peak_rss_kb / 1024);
        const auto check = spawn({"qpdf", "--check", out.string()});
        fmt::print("  qpdf --check: {}\n", check.status == 0 ? "passes" : "FAILS");
        fs::remove(out);
    }

    // Stage: the render of one spread alone (the base picture of the export), per dpi.
    const album::Album one = bench_album(1);
    for (const std::uint32_t dpi : {300U, 600U}) {
        std::fflush(stdout);
        const auto child = in_child(
            [&] { return folio_harbor::rasterizer::rasterize_spread(one, 0, dpi, index, {}, nullptr).has_value(); });
        fmt::print("render of one spread alone at {} dpi: {:.3f} s, peak RSS {} MB\n", dpi, child.ms / 1000,
                   child.peak_rss_kb / 1024);
    }

    // One spread at 300 dpi beside both vips pipelines of the same spread, round by round (ours,
    // the serial pipeline, the parallel one, then ours again...), so that all three see the same
    // load; the median ratios. The target is against the parallel pipeline.
    constexpr int kRounds = 3;
    std::vector<double> serial_ratios, parallel_ratios;
    long ours_peak_kb = 0;
    const album::Album pair_album = bench_album(1);
    for (int p = 0; p < kRounds; ++p) {
        std::fflush(stdout);
        const fs::path out = work / "pair.pdf";
        const auto ours = in_child([&] { return export_album(pair_album, index, 300, out).ok; });
        fs::remove(out);
        const Timed serial = vips_pipeline(photos, work, Pipeline::serial);
        const Timed parallel = vips_pipeline(photos, work, Pipeline::parallel);
        if (ours.status != 0 || !serial.ok || !parallel.ok) {
            fmt::print("round {}: {} failed\n", p + 1,
                       ours.status != 0 ? "the export"
                       : !serial.ok     ? "the serial vips pipeline"
                                        : "the parallel vips pipeline (is img2pdf installed?)");
            continue;
        }
        ours_peak_kb = std::max(ours_peak_kb, ours.peak_rss_kb);
        serial_ratios.push_back(ours.ms / serial.ms);
        parallel_ratios.push_back(ours.ms / parallel.ms);
        fmt::print(
            "round {}: one spread at 300 dpi to print PDF {:.3f} s, peak RSS {} MiB | serial vips {:.3f} s, {} MiB, "
            "ratio {:.2f} | parallel vips + img2pdf {:.3f} s, {} MiB, ratio {:.2f}\n",
            p + 1, ours.ms / 1000, ours.peak_rss_kb / 1024, serial.ms / 1000, serial.peak_rss_kb / 1024,
            serial_ratios.back(), parallel.ms / 1000, parallel.peak_rss_kb / 1024, parallel_ratios.back());
    }
    if (!parallel_ratios.empty()) {
        std::sort(serial_ratios.begin(), serial_ratios.end());
        std::sort(parallel_ratios.begin(), parallel_ratios.end());
        fmt::print(
            "one spread to print PDF: median time ratio {:.2f} beside the parallel vips pipeline (target <= 0.50), "
            "{:.2f} beside the serial one; peak RSS {} MiB (target <= 200 MiB)\n",
            parallel_ratios[parallel_ratios.size() / 2], serial_ratios[serial_ratios.size() / 2], ours_peak_kb / 1024);
    }
    return 0;
}
