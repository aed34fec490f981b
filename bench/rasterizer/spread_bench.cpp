// Whole spreads through the render session: a 606 x 306 mm spread (the default album's
// first) with a hero photo on the left page, five photos on the right (one with a drop
// shadow, one turned), and a shape under them, at 300 and 600 dpi with glossy output
// sharpening. Each render runs in a fresh process of its own (this program again), so that
// its peak resident size is its own and its thread pool whole.
// The stages are timed apart on the same photos (decode on one thread; the render decodes on
// its two prefetch threads while it paints). Beside it, a vips command-line chain doing the
// same decode, crop, Lanczos3 resize and composite into a .v file, VIPS_CONCURRENCY=8.
//
//   bench_rasterizer_spreads [SET_DIR] [WORK_DIR]
// SET_DIR holds photo_00.jpg .. photo_05.jpg (bench/image_io/make-set.sh makes them;
// default build/bench-image-set); without them six 6000 x 4000 pictures are written to
// WORK_DIR (default /dev/shm/corvane-spread-bench).

#include <tbb/global_control.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "domain/album/create_album.hpp"
#include "image_io/jpeg_encode.hpp"
#include "image_io/rgba_image.hpp"
#include "rasterizer/decode.hpp"
#include "rasterizer/photo_source.hpp"
#include "rasterizer/sharpen.hpp"
#include "rasterizer/spread.hpp"
#include "support/process.hpp"

namespace {

namespace fs = std::filesystem;
namespace album = folio_harbor::domain::album;
namespace rasterizer = folio_harbor::rasterizer;
namespace image_io = folio_harbor::image_io;
using folio_harbor::bench::Clock;
using folio_harbor::bench::ms_since;
using folio_harbor::bench::spawn;

struct Frame {
    double x, y, w, h, rotation;
    bool shadow;
};
// Hero on the left page, five on the right.
const Frame kFrames[] = {{-3, -3, 306, 306, 0, false},  {315, 15, 135, 90, 0, false},  {460, 15, 135, 90, 0, true},
                         {315, 115, 135, 90, 0, false}, {460, 115, 135, 90, 0, false}, {390, 215, 140, 78, 4, false}};

void write_synthetic(const fs::path& path, int seed) {
    image_io::RgbaImage image{6000, 4000, std::vector<std::uint8_t>(std::size_t(6000) * 4000 * 4)};
    std::uint32_t noise = 2166136261u + std::uint32_t(seed);
    for (std::uint32_t y = 0; y < 4000; ++y) {
        for (std::uint32_t x = 0; x < 6000; ++x) {
            noise = noise * 1664525u + 1013904223u;
            std::uint8_t* p = &image.pixels[(std::size_t(y) * 6000 + x) * 4];
            const int grain = int(noise >> 28) - 8;
            p[0] = std::uint8_t(std::clamp(int(x * 255 / 6000) + grain, 0, 255));
            p[1] = std::uint8_t(std::clamp(int(y * 255 / 4000) + grain, 0, 255));
            p[2] =
                std::uint8_t(std::clamp(int((x / 300 + y / 300 + std::uint32_t(seed)) % 2) * 180 + 40 + grain, 0, 255));
            p[3] = 255;
        }
    }
    image_io::JpegOptions options;
    options.quality = 92;
    const auto bytes = image_io::encode_jpeg_rgba(image.view(), options);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f != nullptr && bytes) {
        std::fwrite(bytes->data(), 1, bytes->size(), f);
        std::fclose(f);
    }
}

album::Album bench_album() {
    album::Album a = album::get_default_album([] { return album::SystemTime{}; });
    album::Spread& s = a.spreads[0];
    for (std::size_t i = 0; i < std::size(kFrames); ++i) {
        album::ImageElement e;
        e.id = fmt::format("i{}", i);
        e.x_mm = kFrames[i].x, e.y_mm = kFrames[i].y, e.width_mm = kFrames[i].w, e.height_mm = kFrames[i].h;
        e.rotation_deg = kFrames[i].rotation;
        e.z_index = std::int32_t(i + 1);
        e.photo_id = fmt::format("p{}", i);
        e.crop = {0, 0, 1, 1};
        if (kFrames[i].shadow) e.shadow = album::DropShadowSpec{"#000000", 0.5, 2, 2, 3, 0};
        s.elements.emplace_back(e);
    }
    album::ShapeElement shape;
    shape.id = "panel";
    shape.shape = album::ShapeKind::Rect;
    shape.x_mm = 308, shape.y_mm = 8, shape.width_mm = 294, shape.height_mm = 292;
    shape.fill_hex = "#F2EFEA";
    s.elements.emplace_back(shape);
    return a;
}

}  // namespace

// One render in a process of its own (`--render DPI SET_DIR WORK_DIR`), started afresh so
// that its thread pool is whole (a forked child keeps no pool threads) and its peak resident
// size is its own; the milliseconds go to WORK_DIR/render-ms.
int render_once(std::uint32_t dpi, const std::vector<fs::path>& photos, const fs::path& work) {
    rasterizer::MemoryPhotoSource source;
    for (int i = 0; i < 6; ++i) source.add(fmt::format("p{}", i), photos[std::size_t(i)]);
    const album::Album a = bench_album();
    rasterizer::RenderOptions options;
    options.sharpening = {album::SharpenMedium::Glossy, album::SharpenStrength::Standard};
    tbb::global_control threads(tbb::global_control::max_allowed_parallelism, 8);
    const auto t = Clock::now();
    const bool ok = rasterize_spread(a, 0, dpi, source, options).has_value();
    const double ms = ms_since(t);
    // The peak resident size of this program since it started: the one the parent's wait
    // reports also counts the parent's pages, which the child shared until it ran this.
    long peak_kb = 0;
    if (std::FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, status) != nullptr) {
            if (std::sscanf(line, "VmHWM: %ld kB", &peak_kb) == 1) break;
        }
        std::fclose(status);
    }
    std::FILE* f = std::fopen((work / "render-ms").c_str(), "w");
    if (f == nullptr) return 1;
    fmt::print(f, "{} {}\n", ms, peak_kb);
    std::fclose(f);
    return ok ? 0 : 1;
}

int main(int argc, char** argv) {
    const bool child = argc > 1 && std::string(argv[1]) == "--render";
    const int first_arg = child ? 3 : 1;
    const fs::path set_dir = argc > first_arg ? argv[first_arg] : "build/bench-image-set";
    const fs::path work = argc > first_arg + 1 ? argv[first_arg + 1] : "/dev/shm/corvane-spread-bench";
    fs::create_directories(work);
    std::vector<fs::path> photos;
    for (int i = 0; i < 6; ++i) {
        fs::path p = set_dir / fmt::format("photo_{:02}.jpg", i);
        if (!fs::exists(p)) {
            p = work / fmt::format("synthetic_{:02}.jpg", i);
            if (!fs::exists(p)) write_synthetic(p, i);
        }
        photos.push_back(p);
    }
    if (child) return render_once(std::uint32_t(std::stoul(argv[2])), photos, work);
    const fs::path self = fs::read_symlink("/proc/self/exe");
    rasterizer::RenderOptions options;
    options.sharpening = {album::SharpenMedium::Glossy, album::SharpenStrength::Standard};
    tbb::global_control threads(tbb::global_control::max_allowed_parallelism, 8);
    fmt::print("photos: {} (first {})\n", photos.size(), photos[0].string());

    for (const std::uint32_t dpi : {300u, 600u}) {
        const double k = dpi / 25.4;
        // Stages apart, on this process's thread and the pool.
        auto t = Clock::now();
        std::vector<rasterizer::DecodedPhoto> decoded;
        for (const auto& p : photos) decoded.push_back(*rasterizer::decode_photo(p, 1));
        const double decode_ms = ms_since(t);
        std::vector<std::vector<std::uint8_t>> resized;
        t = Clock::now();
        for (std::size_t i = 0; i < decoded.size(); ++i) {
            const auto w = std::uint32_t(kFrames[i].w * k), h = std::uint32_t(kFrames[i].h * k);
            resized.push_back(*rasterizer::resize_region(decoded[i], {0, 0, 6000, 4000}, w, h));
        }
        const double resample_ms = ms_since(t);
        t = Clock::now();
        for (std::size_t i = 0; i < resized.size(); ++i) {
            const auto w = std::uint32_t(kFrames[i].w * k), h = std::uint32_t(kFrames[i].h * k);
            if (auto params = rasterizer::params_for(options.sharpening.strength, options.sharpening.medium, dpi,
                                                     float(w) / 6000.0f)) {
                rasterizer::sharpen_luma_rgba(resized[i], w, h, *params);
            }
        }
        const double sharpen_ms = ms_since(t);
        std::vector<std::uint8_t> canvas(std::size_t(rasterizer::px(606, dpi)) * rasterizer::px(306, dpi) * 4, 200);
        t = Clock::now();
        auto straight = rasterizer::premultiplied_to_straight_cancellable(std::move(canvas), nullptr);
        const double convert_ms = ms_since(t);
        // Nothing of the stages may stay resident: a child starts with this process's pages.
        std::vector<std::uint8_t>().swap(*straight);
        std::vector<rasterizer::DecodedPhoto>().swap(decoded);
        std::vector<std::vector<std::uint8_t>>().swap(resized);

        double best = 1e300;
        long rss = 0;
        for (int run = 0; run < 3; ++run) {
            const auto r = spawn({self.string(), "--render", std::to_string(dpi), set_dir.string(), work.string()});
            double ms = 0;
            long peak_kb = 0;
            std::FILE* f = std::fopen((work / "render-ms").c_str(), "r");
            const bool read = f != nullptr && std::fscanf(f, "%lf %ld", &ms, &peak_kb) == 2;
            if (f != nullptr) std::fclose(f);
            if (r.status != 0 || !read) {
                fmt::print("{} dpi: the render failed\n", dpi);
                break;
            }
            best = std::min(best, ms);
            rss = std::max(rss, peak_kb);
        }
        const double composite_ms = std::max(0.0, best - decode_ms / 2 - resample_ms - sharpen_ms - convert_ms);
        fmt::print(
            "{} dpi: {:.3f} s per spread ({:.2f} spreads/s), peak RSS {} MB | stages apart: decode {:.0f} ms (one "
            "thread), resample {:.0f} ms, sharpen {:.0f} ms, convert {:.0f} ms, composite and the rest ~{:.0f} ms\n",
            dpi, best / 1000, 1000 / best, rss / 1024, decode_ms, resample_ms, sharpen_ms, convert_ms, composite_ms);

        // The vips chain: decode, crop, resize and insert each photo into a canvas, as .v files.
        const std::vector<std::string> env = {"VIPS_CONCURRENCY=8"};
        t = Clock::now();
        const fs::path canvas_v = work / "canvas.v";
        spawn({"vips", "black", canvas_v.string(), std::to_string(rasterizer::px(606, dpi)),
               std::to_string(rasterizer::px(306, dpi)), "--bands", "3"},
              env);
        long vips_rss = 0;
        for (std::size_t i = 0; i < photos.size(); ++i) {
            const double scale = kFrames[i].w * k / 6000.0;
            const fs::path resized_v = work / "resized.v", next_v = work / "next.v";
            auto r = spawn({"vips", "resize", photos[i].string(), resized_v.string(), fmt::format("{}", scale),
                            "--kernel", "lanczos3"},
                           env);
            vips_rss = std::max(vips_rss, r.peak_rss_kb);
            r = spawn({"vips", "insert", canvas_v.string(), resized_v.string(), next_v.string(),
                       std::to_string(std::int64_t((kFrames[i].x + 3) * k)),
                       std::to_string(std::int64_t((kFrames[i].y + 3) * k))},
                      env);
            vips_rss = std::max(vips_rss, r.peak_rss_kb);
            fs::rename(next_v, canvas_v);
        }
        const double vips_ms = ms_since(t);
        fmt::print("{} dpi: vips chain {:.3f} s, peak RSS {} MB; ours / vips = {:.2f}\n", dpi, vips_ms / 1000,
                   vips_rss / 1024, best / vips_ms);
    }
    fs::remove(work / "canvas.v");
    fs::remove(work / "resized.v");
    fs::remove(work / "render-ms");
    return 0;
}
