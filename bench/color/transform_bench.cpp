// The print export's colour conversion on the raster of a 606 x 306 mm spread at 300 dpi
// (7158 x 3614 px, 25.9 Mpx), sRGB to a small-gamut printer RGB profile, on one thread and
// on all, beside tificc (one thread) and `vips icc_transform` (all threads) on the same
// raster in the same run; and the soft proof's conversion and gamut test on a 2000 px proof.
// Prints Mpx/s and the peak RSS. Run: build/bin/bench_color_transform

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <tbb/global_control.h>

#include "color/pipeline.hpp"
#include "color/profiles.hpp"
#include "color/proof.hpp"
#include "color/test_profiles.hpp"
#include "support/process.hpp"

namespace color = folio_harbor::color;

namespace {

template <class F>
double best_seconds(int runs, F&& body) {
    double best = 1e9;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        body();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

std::vector<std::uint8_t> raster(std::size_t width, std::size_t height) {
    std::vector<std::uint8_t> pixels(width * height * 3);
    for (std::size_t y = 0; y < height; ++y)
        for (std::size_t x = 0; x < width; ++x) {
            std::uint8_t* p = &pixels[(y * width + x) * 3];
            p[0] = static_cast<std::uint8_t>(x * 255 / width);
            p[1] = static_cast<std::uint8_t>(y * 255 / height);
            p[2] = static_cast<std::uint8_t>((x + y) & 0xFF);
        }
    return pixels;
}

}  // namespace

int main() {
    const auto printer = color::testing::small_gamut_printer();
    // The printer profile imported into a scratch store, as an export would find it.
    const char* dir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
    const std::filesystem::path root = std::filesystem::path(dir) / "corvane-bench-color";
    std::filesystem::create_directories(root / "icc-profiles");
    auto imported = [&] {
        const auto source = root / "printer.icc";
        FILE* f = std::fopen(source.c_str(), "wb");
        std::fwrite(printer.data(), 1, printer.size(), f);
        std::fclose(f);
        return color::profiles::import_into(root / "icc-profiles", source);
    }();
    if (!imported) {
        std::fprintf(stderr, "import failed: %s\n", imported.error().c_str());
        return 1;
    }
    const color::OutputColorSpec spec{.profile = {.kind = color::ProfileRef::Kind::user, .sha256 = imported->sha256},
                                      .intent = color::RenderIntent::relative_colorimetric};
    auto pipeline = color::OutputPipeline::create(color::BuiltInProfile::srgb, spec,
                                                  color::profiles::ProfileStore::in_data_dir(root));
    if (!pipeline) {
        std::fprintf(stderr, "pipeline failed: %s\n", pipeline.error().message.c_str());
        return 1;
    }
    const std::size_t width = 7158, height = 3614;
    const double mpx = width * height / 1e6;
    auto pixels = raster(width, height);
    // The same raster and profile for the reference tools, as TIFF (tificc) and vips' own
    // format (so that vips measures the conversion, not a decoder).
    const std::filesystem::path tools = root / "tools";
    std::filesystem::create_directories(tools);
    {
        FILE* icc = std::fopen((tools / "printer.icc").c_str(), "wb");
        std::fwrite(printer.data(), 1, printer.size(), icc);
        std::fclose(icc);
        FILE* ppm = std::fopen((tools / "spread.ppm").c_str(), "wb");
        std::fprintf(ppm, "P6\n%zu %zu\n255\n", width, height);
        std::fwrite(pixels.data(), 1, pixels.size(), ppm);
        std::fclose(ppm);
    }
    namespace bench = folio_harbor::bench;
    const std::string t = tools.string();
    const bool have_tools = bench::spawn({"vips", "copy", t + "/spread.ppm", t + "/spread.tif"}).status == 0 &&
                            bench::spawn({"vips", "copy", t + "/spread.ppm", t + "/spread.v"}).status == 0;
    const unsigned threads = std::thread::hardware_concurrency();
    {
        tbb::global_control one(tbb::global_control::max_allowed_parallelism, 1);
        const double s = best_seconds(2, [&] { pipeline->transform_rgb8_in_place(pixels); });
        std::printf("transform_rgb8_in_place %.1f Mpx, 1 thread: %.3f s, %.1f Mpx/s\n", mpx, s, mpx / s);
    }
    {
        const double s = best_seconds(3, [&] { pipeline->transform_rgb8_in_place(pixels); });
        std::printf("transform_rgb8_in_place %.1f Mpx, %u threads: %.3f s, %.1f Mpx/s\n", mpx, threads, s, mpx / s);
    }

    if (have_tools) {
        double tificc_ms = 1e12, vips_ms = 1e12;
        for (int i = 0; i < 2; ++i) {
            const auto a = bench::spawn(
                {"tificc", "-i*sRGB", "-o" + t + "/printer.icc", "-t1", t + "/spread.tif", t + "/out.tif"});
            if (a.status == 0) tificc_ms = std::min(tificc_ms, a.ms);
            const auto b = bench::spawn({"vips", "icc_transform", t + "/spread.v", t + "/out.v", t + "/printer.icc",
                                         "--input-profile", "srgb", "--intent", "relative"});
            if (b.status == 0) vips_ms = std::min(vips_ms, b.ms);
        }
        if (tificc_ms < 1e12)
            std::printf("tificc (1 thread, file to file): %.3f s, %.1f Mpx/s\n", tificc_ms / 1e3,
                        mpx * 1e3 / tificc_ms);
        if (vips_ms < 1e12)
            std::printf("vips icc_transform (all threads, .v to .v): %.3f s, %.1f Mpx/s\n", vips_ms / 1e3,
                        mpx * 1e3 / vips_ms);
    } else {
        std::printf("vips not found: no reference figures\n");
    }

    // A 2000 x 1010 px proof of the same spread.
    auto proof = color::proof::ProofPipeline::create(color::BuiltInProfile::srgb, printer, spec, false, false);
    if (!proof) return 1;
    const auto small = raster(2000, 1010);
    const double proof_s = best_seconds(5, [&] {
        auto copy = small;
        proof->proof_rgb8_in_place(copy);
    });
    const double gamut_s = best_seconds(5, [&] { (void)proof->gamut_mask(small); });
    std::printf("proof_rgb8_in_place 2000x1010: %.1f ms; gamut_mask: %.1f ms\n", proof_s * 1e3, gamut_s * 1e3);

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak RSS: %.1f MiB\n", usage.ru_maxrss / 1024.0);
    std::filesystem::remove_all(root);
    return 0;
}
