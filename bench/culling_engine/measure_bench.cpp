// Frame measuring benchmark.
//
//   bench_culling_engine_measure [WORK_DIR [FRAMES [THREADS [FILES]]]]
//
// Writes FILES (10) distinct 6000 x 4000 q92 JPEGs into a fresh folder under WORK_DIR (the
// system's temporary folder), the example face photo of opencv-doc composited in when it
// is installed, and measures FRAMES (200) frames cycling over them on THREADS (8) threads:
// frames/s and peak RSS, beside the anchor timed in the same run: full-size decodes of the
// same frames through the libjpeg-turbo decoder on as many threads. Then the cost split of
// one frame, one step after another: decode (1616 px thumbnail), grey, faces (whole-frame
// preview with print), small faces (the measuring run's second pass over a 2000 px picture), close-up picture
// (full decode straight to grey), close-ups (landmarks and print per face), and the check that
// a camera JPEG beside a RAW decodes whole (embedded::is_sound_jpeg), made once for each pair.
// Targets: at least 20 frames/s on 8 cores and at most 3 times the decode-only time.

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "culling_engine/embedded.hpp"
#include "culling_engine/measure.hpp"
#include "image_engine/vision/cull.hpp"
#include "image_engine/vision/provider.hpp"
#include "image_io/culling_image.hpp"
#include "image_io/jpeg_encode.hpp"
#include "platform/fs/read.hpp"

namespace {

namespace fs = std::filesystem;
namespace ce = folio_harbor::culling_engine;
namespace vision = folio_harbor::image_engine::vision;
namespace io = folio_harbor::image_io;
using Clock = std::chrono::steady_clock;

constexpr const char* kFacePhoto = "/usr/share/doc/opencv-doc/examples/data/messi5.jpg";

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::vector<std::uint8_t> read_bytes(const fs::path& path) {
    auto text = folio_harbor::platform::fs::read_file(path, {.cap = 256u << 20});
    if (!text) return {};
    return {text->begin(), text->end()};
}

// A textured 6000 x 4000 picture; the face photo scaled to nearly the whole width in the
// middle when it is there (its face then about 430 px wide).
std::vector<std::uint8_t> frame_pixels(std::uint32_t seed, const std::optional<io::CgImage>& face) {
    constexpr std::uint32_t w = 6000, h = 4000;
    std::vector<std::uint8_t> rgb(std::size_t(w) * h * 3);
    std::mt19937 random(seed);
    const int shift = int(random() % 64);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            const std::size_t i = (std::size_t(y) * w + x) * 3;
            const int v = int(((x + shift) / 97 + y / 83) % 2) * 90 + int((x * 3 + y * 5 + seed) % 40) + 60;
            rgb[i] = std::uint8_t(v);
            rgb[i + 1] = std::uint8_t(v * 9 / 10);
            rgb[i + 2] = std::uint8_t(v * 8 / 10);
        }
    if (face) {
        const io::RgbaView view = face->view();
        const std::uint32_t fw = w - 200, fh = std::uint32_t(double(fw) * view.height / view.width);
        const std::uint32_t ox = seed % 200, oy = (h - fh) / 2;
        for (std::uint32_t y = 0; y < fh; ++y)
            for (std::uint32_t x = 0; x < fw; ++x) {
                const std::uint8_t* p = view.pixels + std::size_t(y * view.height / fh) * view.stride +
                                        std::size_t(x * view.width / fw) * 4;
                std::uint8_t* q = &rgb[(std::size_t(oy + y) * w + ox + x) * 3];
                q[0] = p[0];
                q[1] = p[1];
                q[2] = p[2];
            }
    }
    return rgb;
}

long peak_rss_mb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path root = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
    const std::size_t frames_n = argc > 2 ? std::stoul(argv[2]) : 200;
    const std::size_t threads = argc > 3 ? std::stoul(argv[3]) : 8;
    const std::size_t files_n = argc > 4 ? std::stoul(argv[4]) : 10;
    const fs::path dir = root / fmt::format("corvane-measure-bench-{}", ::getpid());
    fs::create_directories(dir);

    std::optional<io::CgImage> face;
    if (fs::exists(kFacePhoto)) face = io::CgImage::decode_jpeg(read_bytes(kFacePhoto), io::DecodeTiming::Now);
    std::vector<fs::path> files;
    for (std::size_t i = 0; i < files_n; ++i) {
        const auto rgb = frame_pixels(std::uint32_t(i), face);
        const auto jpeg = io::encode_jpeg_rgb(rgb, 6000, 4000, {.quality = 92});
        files.push_back(dir / fmt::format("frame{:03}.jpg", i));
        std::ofstream(files.back(), std::ios::binary)
            .write(reinterpret_cast<const char*>(jpeg->data()), std::streamsize(jpeg->size()));
    }
    std::vector<ce::signals::CullFrame> frames;
    for (std::size_t i = 0; i < frames_n; ++i)
        frames.push_back({fmt::format("f{}", i), std::nullopt, files[i % files.size()]});
    fmt::print("{} frames of 6000 x 4000 over {} files ({}), {} threads\n", frames_n, files.size(),
               face ? "face photo composited" : "no face photo", threads);

    // The anchor: full-size decodes of the same frames on as many threads.
    std::atomic<std::size_t> next{0};
    auto start = Clock::now();
    {
        std::vector<std::jthread> pool;
        for (std::size_t k = 0; k < threads; ++k)
            pool.emplace_back([&] {
                for (std::size_t i; (i = next.fetch_add(1)) < frames.size();) {
                    const auto bytes = read_bytes(*frames[i].jpeg);
                    (void)io::CgImage::decode_jpeg(bytes, io::DecodeTiming::Now);
                }
            });
    }
    const double decode_ms = ms_since(start);
    const long rss_before = peak_rss_mb();

    const auto t = ce::thresholds::Thresholds::make(ce::thresholds::Strictness::balanced, 0.2);
    (void)vision::ensure_vision_loaded();
    const std::atomic<bool> cancel{false};
    std::atomic<std::size_t> with_faces{0};
    start = Clock::now();
    const auto measured = ce::measure_frames(frames, t, threads, cancel, {}, [&](std::size_t, const auto& s) {
        if (!s.faces.empty()) ++with_faces;
    });
    const double measure_ms = ms_since(start);
    fmt::print(
        "measure_frames        {:8.0f} ms  {:6.1f} frames/s  ({} with faces)   peak RSS {} MiB (decode anchor {} "
        "MiB)\n",
        measure_ms, double(frames_n) / measure_ms * 1000, with_faces.load(), peak_rss_mb(), rss_before);
    fmt::print("anchor: full decodes  {:8.0f} ms  {:6.1f} frames/s   ratio {:.2f} (target <= 3), target 20 frames/s\n",
               decode_ms, double(frames_n) / decode_ms * 1000, measure_ms / decode_ms);
    if (!measured) fmt::print("error: {}\n", measured.error());

    // The cost split of one frame, step after step on one thread.
    const auto bytes = read_bytes(files[0]);
    start = Clock::now();
    const auto source = io::CgImage::jpeg_thumbnail(bytes, 1616);
    const double t_decode = ms_since(start);
    start = Clock::now();
    const auto grey = source->to_gray(source->width(), source->height());
    const double t_grey = ms_since(start);
    start = Clock::now();
    const auto preview = vision::cull::preview(*source, 1, t.crowd_faces, true);
    const double t_faces = ms_since(start);
    start = Clock::now();
    if (const auto big = io::CgImage::jpeg_thumbnail(bytes, ce::kSmallFaceLongEdge))
        (void)vision::cull::preview(*big, 1, t.crowd_faces, false, double(ce::kSmallFaceLongEdge));
    const double t_small = ms_since(start);
    start = Clock::now();
    const auto full_grey = io::CgImage::decode_jpeg_gray(bytes);
    const double t_close_picture = ms_since(start);
    const auto full = io::CgImage::decode_jpeg(bytes, io::DecodeTiming::Deferred);
    start = Clock::now();
    std::size_t faces = 0;
    if (preview)
        for (const auto& f : preview->faces) {
            const auto crop =
                full->crop({std::size_t(f.rect.x * full->width()), std::size_t(f.rect.y * full->height()),
                            std::size_t(f.rect.width * full->width()), std::size_t(f.rect.height * full->height())});
            if (crop) (void)vision::cull::closeup(*crop, 1, {0.2, 0.2, 0.6, 0.6});
            ++faces;
        }
    const double t_closeups = ms_since(start);
    start = Clock::now();
    const bool sound = ce::embedded::is_sound_jpeg(bytes);
    const double t_sound = ms_since(start);
    // The largest face at the 1616-pixel scale, which decides whether the small-face pass runs.
    const double largest = preview && !preview->faces.empty() ? preview->faces.front().rect.width * 1616 : 0;
    fmt::print(
        "one frame: decode {:.1f} ms, grey {:.1f} ms, faces+landmarks+print {:.1f} ms, small faces {:.1f} ms, "
        "close-up picture {:.1f} ms, close-ups {:.1f} ms ({} faces, largest {:.0f} px at 1616, second pass below "
        "{:.0f})\n",
        t_decode, t_grey, t_faces, t_small, t_close_picture, t_closeups, faces, largest, t.tile_scan_face_px);
    fmt::print("camera JPEG check (a pair's JPEG beside a wide preview): {:.1f} ms{}\n", t_sound,
               sound ? "" : " (not sound!)");
    (void)grey;
    (void)full_grey;
    fs::remove_all(dir);
    return 0;
}
