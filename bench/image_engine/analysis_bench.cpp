// Photo analysis benchmark.
//
//   bench_image_engine_analysis [WORK_DIR [PHOTOS]]
//
// Writes PHOTOS (200) generated 1600 x 1067 previews (the example face photo of opencv-doc
// composited into each when it is installed) into a fresh folder under WORK_DIR (the
// system's temporary folder) and prints photos/s of an analysis run over them as
// analyze_photos runs it (faces, saliency, feature print, colours, cache writes; its helper
// threads computing ahead; the interface assumes 20/s), and of the same run on one thread,
// beside the anchor timed in the same run: `djpeg` of each preview to /dev/null, one
// process after another.

#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "image_engine/vision/analysis_job.hpp"
#include "image_engine/vision/provider.hpp"
#include "image_io/culling_image.hpp"
#include "image_io/jpeg_encode.hpp"
#include "support/face_photo.hpp"
#include "support/process.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace vision = folio_harbor::image_engine::vision;
namespace io = folio_harbor::image_io;
using folio_harbor::bench::Clock;
using folio_harbor::bench::ms_since;

// Decodes one file in a process of its own and waits for it. The result is true only for a normal
// exit with 0, so a missing program, an error exit and a death by signal all count as not decoded.
bool djpeg(const fs::path& file) {
    const std::string path = file.string();
    const char* args[] = {"djpeg", "-outfile", "/dev/null", path.c_str(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "djpeg", nullptr, nullptr, const_cast<char* const*>(args), environ) != 0) return false;
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path root = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
    const std::size_t photos = argc > 2 ? std::stoul(argv[2]) : 200;
    // The process id makes the folder new for each run, so the analysis caches inside it start
    // empty.
    const fs::path dir = root / fmt::format("corvane-analysis-bench-{}", ::getpid());
    fs::create_directories(dir);

    const std::optional<io::CgImage> face = folio_harbor::bench::sample_face();
    constexpr std::uint32_t w = 1600, h = 1067;
    std::vector<std::string> ids;
    for (std::size_t i = 0; i < photos; ++i) {
        std::vector<std::uint8_t> rgb(std::size_t(w) * h * 3);
        for (std::uint32_t y = 0; y < h; ++y)
            for (std::uint32_t x = 0; x < w; ++x) {
                const std::size_t k = (std::size_t(y) * w + x) * 3;
                // Red stays within 30 to 229, green within 40 to 219, and blue alternates between
                // 60 and 160 in squares of 40 pixels, so nothing overflows a byte. The photo
                // number shifts red and green, so neighbouring photos differ.
                rgb[k] = std::uint8_t((x + i * 13) % 200 + 30);
                rgb[k + 1] = std::uint8_t((y * 3 + i) % 180 + 40);
                rgb[k + 2] = std::uint8_t(((x / 40 + y / 40) % 2) * 100 + 60);
            }
        if (face) {
            const io::RgbaView v = face->view();
            // Moves the face from photo to photo while keeping all of it inside the frame. With a
            // face 500 wide the range is 1,100, so photo 30 gets 30 * 37 % 1100 = 10. The face
            // must be smaller than the preview in both directions, or the modulus would be zero or
            // wrap.
            const std::uint32_t ox = std::uint32_t(i * 37 % (w - v.width)), oy = std::uint32_t(i * 23 % (h - v.height));
            // The source has four bytes a pixel and its own row stride, the target three and no
            // padding; alpha is dropped and the pixels replace the background.
            for (std::uint32_t y = 0; y < v.height; ++y)
                for (std::uint32_t x = 0; x < v.width; ++x)
                    for (int c = 0; c < 3; ++c)
                        rgb[(std::size_t(oy + y) * w + ox + x) * 3 + std::size_t(c)] =
                            v.pixels[std::size_t(y) * v.stride + std::size_t(x) * 4 + std::size_t(c)];
        }
        const auto jpeg = io::encode_jpeg_rgb(rgb, w, h, {.quality = 85});
        // The id is the file name without "_1600.jpg". The djpeg loop and resolve_preview both add
        // that ending again, so the three must agree.
        ids.push_back(fmt::format("photo{:04}", i));
        std::ofstream(dir / (ids.back() + "_1600.jpg"), std::ios::binary)
            .write(reinterpret_cast<const char*>(jpeg->data()), std::streamsize(jpeg->size()));
    }
    fmt::print("{} previews of {} x {} ({})\n", photos, w, h, face ? "face photo composited" : "no face photo");

    // One process after another, so the anchor includes a process start for each preview.
    auto start = Clock::now();
    std::size_t decoded = 0;
    for (const std::string& id : ids) decoded += djpeg(dir / (id + "_1600.jpg")) ? 1 : 0;
    const double djpeg_ms = ms_since(start);

    // Done before either analysis clock starts, so the loading is charged to neither run.
    if (auto loaded = vision::ensure_vision_loaded(); !loaded) {
        fmt::print("vision backend unavailable: {}\n", loaded.error());
        return 1;
    }
    vision::JobInputs inputs;
    inputs.photo_ids = ids;
    // Captures `dir` by reference, so the inputs must not be used after it is gone.
    inputs.resolve_preview = [&](const std::string& id) -> std::expected<fs::path, std::string> {
        return dir / (id + "_1600.jpg");
    };
    inputs.cache_file = dir / "analysis.sqlite";
    inputs.cache_limit_mb = [] { return 500u; };
    inputs.threads = 1;
    start = Clock::now();
    const auto single = vision::run_analysis(inputs);
    const double single_ms = ms_since(start);
    // A second cache file, because the first now holds the results of these same photos, and a run
    // that found them would have little left to compute.
    inputs.cache_file = dir / "analysis-threads.sqlite";
    inputs.threads = vision::analysis_threads();
    start = Clock::now();
    const auto summary = vision::run_analysis(inputs);
    const double analysis_ms = ms_since(start);
    // When the threaded run succeeded, the failure must be the single one; otherwise the threaded
    // run's error is printed, even if both failed.
    if (!summary || !single) {
        fmt::print("error: {}\n", (summary ? single : summary).error().coded());
        return 1;
    }
    // Times are in milliseconds, hence the factor 1000: 200 photos in 8,000 ms are 25 photos/s.
    fmt::print(
        "analysis run   {:8.0f} ms  {:6.1f} photos/s  (analysed {}, failed {}, {} threads; the interface "
        "assumes 20/s)\n",
        analysis_ms, double(photos) / analysis_ms * 1000, summary->analyzed, summary->failed, inputs.threads);
    fmt::print("one thread     {:8.0f} ms  {:6.1f} photos/s\n", single_ms, double(photos) / single_ms * 1000);
    // The ratio is analysis time over djpeg time, so here a smaller number is better. `decoded`
    // below the number of photos means the anchor's time is not comparable.
    fmt::print("anchor: djpeg  {:8.0f} ms  {:6.1f} photos/s  ({} decoded)   ratio {:.1f}\n", djpeg_ms,
               double(photos) / djpeg_ms * 1000, decoded, analysis_ms / djpeg_ms);
    fs::remove_all(dir);
    return 0;
}
