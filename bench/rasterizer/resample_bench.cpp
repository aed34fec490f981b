// The rasterizer's pixel benchmark. The region resize of renders (resize_region: an RGB photo
// and an RGBA one cut and resampled to several scales) timed on 8 threads, with its largest
// error against a
// double-precision Lanczos3 of the same geometry (for RGBA, of the premultiplied values, as
// they land on a canvas), beside `vips resize --kernel lanczos3` (libvips-tools) on the same
// picture in the same run, VIPS_CONCURRENCY=8: once as it comes (gap 2: a box shrink before
// the Lanczos step when reducing by more than 2) and once with --gap 0 (Lanczos3 alone).
// vips is timed from its own .v file, less `vips black` of the output size (start-up and
// save), and its --gap 0 output is measured against the same reference.
//
// Then straightening (the resize to its intermediate and the 12 × 12 taps) and output
// sharpening, each with its scalar and Highway tap loops where it has both.
//
//   bench_rasterizer [WORK_DIR]     (default /dev/shm/corvane-resample-bench; ~1 GB)

#include <tbb/blocked_range.h>
#include <tbb/global_control.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "image_io/resample.hpp"
#include "rasterizer/decode.hpp"
#include "rasterizer/sharpen.hpp"
#include "rasterizer/straighten.hpp"
#include "support/process.hpp"

namespace {

namespace fs = std::filesystem;
namespace image_io = folio_harbor::image_io;
namespace rasterizer = folio_harbor::rasterizer;
using folio_harbor::bench::Clock;
using folio_harbor::bench::ms_since;
using folio_harbor::bench::Run;
using folio_harbor::bench::spawn;

// kThreads limits both TBB and vips, so the two sides compare at the same width.
constexpr std::uint32_t kWidth = 6000, kHeight = 4000, kThreads = 8;

// A photo-like picture: smooth shading, edges at several frequencies and fine grain.
std::vector<std::uint8_t> make_picture(std::uint32_t channels) {
    std::vector<std::uint8_t> px(std::size_t(kWidth) * kHeight * channels);
    tbb::parallel_for(tbb::blocked_range<std::uint32_t>(0, kHeight), [&](const auto& rows) {
        for (std::uint32_t y = rows.begin(); y < rows.end(); ++y) {
            // Seeding from the row number makes the picture independent of how TBB splits the
            // rows, and gives the RGB and RGBA pictures the same grain.
            std::uint32_t seed = y * 2654435761u;
            for (std::uint32_t x = 0; x < kWidth; ++x) {
                seed = seed * 1664525u + 1013904223u;
                // The top eight bits are used because the low bits of such a generator repeat
                // after short periods. The grain runs from -0.5 to 0.5, so it moves v by at most
                // 0.025.
                const double grain = double(seed >> 24) / 255.0 - 0.5;
                const double fx = x / double(kWidth), fy = y / double(kHeight);
                for (std::uint32_t c = 0; c < std::min(channels, 3u); ++c) {
                    // The sign term is a square wave with hard vertical edges, about 126, 63 and
                    // 42 px per period for red, green and blue. The sum spans at most -0.065 to
                    // 0.965, so the clamp below matters at the dark end.
                    double v = 0.45 + 0.3 * std::sin(6.0 * fx + c) * std::cos(4.0 * fy) +
                               0.15 * (std::sin(x * 0.05 * (c + 1)) > 0 ? 1 : -1) * std::sin(y * 0.011) +
                               0.04 * std::sin((x + y) * 0.9) + 0.05 * grain;
                    px[(std::size_t(y) * kWidth + x) * channels + c] =
                        std::uint8_t(std::clamp(std::lround(v * 255.0), 0L, 255L));
                }
                if (channels == 4) {
                    // Alpha is opaque up to r of about 0.317 and zero from 0.6 on: the middle of a
                    // side (r = 0.5) gets 90 and the corners (r about 0.707) get 0. This gives the
                    // filter opaque, partial and empty areas.
                    const double r = std::hypot(fx - 0.5, fy - 0.5);
                    px[(std::size_t(y) * kWidth + x) * 4 + 3] =
                        std::uint8_t(std::clamp(std::lround((0.6 - r) * 900.0), 0L, 255L));
                }
            }
        }
    });
    return px;
}

// The weights of one output index along an axis, in double precision: taps within the
// (widened) support, outside taps dropped and the rest renormalised.
struct Taps {
    // Source index that weights[0] applies to; the following weights belong to consecutive pixels.
    std::int64_t first = 0;
    std::vector<double> weights;
};
std::vector<Taps> reference_axis(double start, double length, std::uint32_t source, std::uint32_t out) {
    std::vector<Taps> axis(out);
    // scale is source pixels per output pixel. When reducing, the kernel is stretched by it to
    // filter out detail the output cannot hold; when enlarging, the radius stays at 3 source
    // pixels.
    const double scale = length / out, widen = std::max(scale, 1.0);
    for (std::uint32_t i = 0; i < out; ++i) {
        // Pixels are sampled at their centres, hence the halves. For 6000 to 1500, scale is 4 and
        // output 0 is centred at 2: its support -10 to 14 is cut to source pixels 0 to 13, 14 taps
        // instead of 24.
        const double centre = start + (i + 0.5) * scale;
        const auto lo = std::max<std::int64_t>(std::int64_t(std::floor(centre - 3 * widen)), 0);
        const auto hi = std::min<std::int64_t>(std::int64_t(std::ceil(centre + 3 * widen)), source);
        double sum = 0;
        axis[i].first = lo;
        for (std::int64_t j = lo; j < hi; ++j) {
            axis[i].weights.push_back(image_io::lanczos3((j + 0.5 - centre) / widen));
            sum += axis[i].weights.back();
        }
        // Dividing by the sum makes up for taps cut off at the border and for the stretched
        // kernel, so a flat area keeps its value.
        for (double& w : axis[i].weights) w /= sum;
    }
    return axis;
}

// The double-precision resize of a box of an RGB or RGBA picture (alpha premultiplied while
// filtering), as unrounded straight values, compared with `got`: the largest difference.
double largest_error(const std::vector<std::uint8_t>& px, std::uint32_t channels, image_io::SourceBox box,
                     std::uint32_t ow, std::uint32_t oh, const std::vector<std::uint8_t>& got) {
    const auto cols = reference_axis(box.x, box.width, kWidth, ow);
    const auto rows = reference_axis(box.y, box.height, kHeight, oh);
    // One slot per output row, so parallel tasks write to different elements and need no lock; the
    // maximum is taken after the loop.
    std::vector<double> worst(oh, 0.0);
    tbb::parallel_for(tbb::blocked_range<std::uint32_t>(0, oh), [&](const auto& range) {
        std::vector<double> line(std::size_t(kWidth) * 4);
        for (std::uint32_t y = range.begin(); y < range.end(); ++y) {
            // The line buffer is shared by the rows of one task and added to below, so it has to
            // start from zero for each output row.
            std::fill(line.begin(), line.end(), 0.0);
            // Vertical pass first: the source rows are summed into one full-width line, which the
            // horizontal pass then reads. Nothing is rounded in between.
            for (std::size_t k = 0; k < rows[y].weights.size(); ++k) {
                const std::uint8_t* src = &px[std::size_t(rows[y].first + k) * kWidth * channels];
                const double w = rows[y].weights[k];
                for (std::uint32_t x = 0; x < kWidth; ++x) {
                    // Weighting colour by alpha keeps the colour of transparent pixels from
                    // bleeding into the result. RGB pictures count as opaque, and alpha itself is
                    // summed on the 0 to 255 scale of the colours.
                    const double a = channels == 4 ? src[x * 4 + 3] / 255.0 : 1.0;
                    for (int c = 0; c < 3; ++c) line[x * 4 + c] += w * src[x * channels + c] * a;
                    line[x * 4 + 3] += w * a * 255.0;
                }
            }
            for (std::uint32_t x = 0; x < ow; ++x) {
                double v[4] = {0, 0, 0, 0};
                for (std::size_t k = 0; k < cols[x].weights.size(); ++k)
                    for (int c = 0; c < 4; ++c) v[c] += cols[x].weights[k] * line[(cols[x].first + k) * 4 + c];
                // Lanczos has negative lobes, so sums can overshoot the range near edges; an 8-bit
                // output cannot, so the reference is clamped before comparing.
                const double alpha = std::clamp(v[3], 0.0, 255.0);
                const std::uint8_t* g = &got[(std::size_t(y) * ow + x) * 4];
                worst[y] = std::max(worst[y], std::abs(g[3] - alpha));
                // Colours compared premultiplied (clamped as the straight value would be).
                for (int c = 0; c < 3; ++c) {
                    const double want = std::clamp(v[c], 0.0, alpha);
                    // The output holds straight colour, so it is multiplied by its own alpha
                    // first: 200 at alpha 128 compares as 100.4. The error also contains the
                    // output's rounding to 8 bits, up to 0.5 for an opaque pixel.
                    worst[y] = std::max(worst[y], std::abs(g[c] * g[3] / 255.0 - want));
                }
            }
        }
    });
    return *std::max_element(worst.begin(), worst.end());
}

// Returns an empty vector when the file is missing, is not P6 or has another size than expected;
// the caller then leaves the error column at "-".
std::vector<std::uint8_t> read_ppm_as_rgba(const fs::path& path, std::uint32_t w, std::uint32_t h) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    std::uint32_t fw = 0, fh = 0, max = 0;
    in >> magic >> std::ws;
    // Comment lines may stand between the magic and the size, and would make the number reads
    // below fail.
    while (in.peek() == '#') {
        std::string comment;
        std::getline(in, comment);
    }
    in >> fw >> fh >> max;
    // Exactly one whitespace byte separates the header from the pixels. Skipping more with std::ws
    // could swallow pixel bytes whose value is that of a space or newline.
    in.get();
    if (magic != "P6" || fw != w || fh != h) return {};
    // Alpha is preset to 255, because largest_error expects four channels and compares alpha as
    // well.
    std::vector<std::uint8_t> rgb(std::size_t(w) * h * 3), rgba(std::size_t(w) * h * 4, 255);
    in.read(reinterpret_cast<char*>(rgb.data()), std::streamsize(rgb.size()));
    for (std::size_t i = 0; i < std::size_t(w) * h; ++i) std::copy_n(&rgb[i * 3], 3, &rgba[i * 4]);
    return rgba;
}

bool write_ppm(const fs::path& path, const std::vector<std::uint8_t>& rgb) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << kWidth << " " << kHeight << "\n255\n";
    out.write(reinterpret_cast<const char*>(rgb.data()), std::streamsize(rgb.size()));
    return bool(out);
}

// Keeps the fastest run, since other load on the machine adds time rather than taking it away.
// Results that work assigns to captured variables are those of the last run.
template <typename Work>
double best_ms(int runs, Work work) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        work();
        best = std::min(best, ms_since(start));
    }
    return best;
}

// The counterpart of best_ms for a child process. One failed run gives -1 for the whole series,
// which the caller tells from a time by testing for more than zero.
double best_of(int runs, const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    double best = 1e300;
    for (int i = 0; i < runs; ++i) {
        const Run r = spawn(argv, env);
        if (r.status != 0) return -1;
        best = std::min(best, r.ms);
    }
    return best;
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path work = argc > 1 ? fs::path(argv[1]) : fs::path("/dev/shm/corvane-resample-bench");
    fs::create_directories(work);
    // The limit holds as long as this object lives, so it is declared in main's scope and covers
    // the whole program.
    tbb::global_control threads(tbb::global_control::max_allowed_parallelism, kThreads);
    const auto rgb = make_picture(3);
    const auto rgba = make_picture(4);
    const auto photo_rgb = *rasterizer::DecodedPhoto::with_channels(kWidth, kHeight, rgb, false);
    const auto photo_rgba = *rasterizer::DecodedPhoto::with_channels(kWidth, kHeight, rgba, true);
    const fs::path ppm = work / "in.ppm", v = work / "in.v", out_v = work / "out.v";
    const std::vector<std::string> env = {fmt::format("VIPS_CONCURRENCY={}", kThreads)};
    // The && keeps vips from being started on a PPM that could not be written. When this is false,
    // the vips columns show "-" and the rest still runs.
    const bool have_vips = write_ppm(ppm, rgb) && spawn({"vips", "copy", ppm.string(), v.string()}).status == 0;

    std::printf("Lanczos3 resize of a %ux%u picture (%.1f Mpx), %u threads; Mpx/s counts source pixels in the box\n",
                kWidth, kHeight, kWidth * double(kHeight) / 1e6, kThreads);
    std::printf("%-30s %-10s %8s %10s %9s | %9s %7s | %9s %7s %9s\n", "case", "output", "ours ms", "Mpx/s", "max err",
                "vips ms", "vs ours", "gap0 ms", "vs ours", "max err");
    // scale is output pixels per source pixel, and box is in source pixels and may be fractional.
    struct Case {
        const char* name;
        double scale;
        image_io::SourceBox box;
    } cases[] = {
        {"whole, 1/4", 0.25, {0, 0, kWidth, kHeight}},
        {"whole, 1/2", 0.5, {0, 0, kWidth, kHeight}},
        {"whole, 0.8", 0.8, {0, 0, kWidth, kHeight}},
        {"whole, 1.6 (enlarge)", 1.6, {0, 0, kWidth, kHeight}},
        {"crop 2/3 at 0.37 (frac.)", 0.37, {1000.25, 600.5, 4000, 2666.75}},
    };
    for (const Case& c : cases) {
        // Rounded to whole pixels: the crop case gives 4000 * 0.37 = 1480 by 2666.75 * 0.37 =
        // 986.7, so 987. The reference takes its step from box and output size, not from the
        // nominal scale.
        const auto ow = std::uint32_t(std::lround(c.box.width * c.scale));
        const auto oh = std::uint32_t(std::lround(c.box.height * c.scale));
        for (const std::uint32_t channels : {3u, 4u}) {
            const auto& px = channels == 3 ? rgb : rgba;
            const auto& photo = channels == 3 ? photo_rgb : photo_rgba;
            std::vector<std::uint8_t> out;
            const double ms = best_ms(3, [&] {
                out = *rasterizer::resize_region(photo, {c.box.x, c.box.y, c.box.width, c.box.height}, ow, oh);
            });
            // Source megapixels per second: 24 Mpx in 100 ms is 240.
            const double mpx = c.box.width * c.box.height / 1e6 / (ms / 1000);
            const double error = largest_error(px, channels, c.box, ow, oh, out);
            std::string vips = "-", ratio = "-", gap0 = "-", ratio0 = "-", error0 = "-";
            // The file vips reads was written from the RGB picture, so the RGBA rows have no
            // counterpart.
            if (have_vips && channels == 3) {
                // vips resizes a whole picture; a crop is extracted into its own file first
                // (untimed), at whole pixels.
                fs::path input = v;
                if (c.box.x != 0 || c.box.width != kWidth) {
                    input = work / "crop.v";
                    // The casts drop the fractions, so vips gets 4000 x 2666 pixels from (1000,
                    // 600) where ours starts at (1000.25, 600.5).
                    spawn({"vips", "extract_area", v.string(), input.string(), fmt::format("{}", int(c.box.x)),
                           fmt::format("{}", int(c.box.y)), fmt::format("{}", int(c.box.width)),
                           fmt::format("{}", int(c.box.height))});
                }
                const double base = best_of(
                    3, {"vips", "black", out_v.string(), fmt::format("{}", ow), fmt::format("{}", oh), "--bands", "3"},
                    env);
                const auto resize = [&](const fs::path& out, const char* gap) {
                    return std::vector<std::string>{
                        "vips",     "resize",   input.string(), out.string(), fmt::format("{}", c.scale),
                        "--kernel", "lanczos3", "--gap",        gap};
                };
                const double plain = best_of(3, resize(out_v, "2"), env);
                const double pure = best_of(3, resize(out_v, "0"), env);
                // A failed series is -1, and one failure leaves all the vips columns of this row
                // at "-".
                if (plain > 0 && pure > 0 && base > 0) {
                    // The floor of 0.1 ms keeps the figure positive when start-up noise exceeds
                    // the resize. With 90 ms, a base of 20 ms and ours at 35 ms, the ratio is 70 /
                    // 35 = 2.00x.
                    vips = fmt::format("{:.1f}", std::max(plain - base, 0.1));
                    ratio = fmt::format("{:.2f}x", std::max(plain - base, 0.1) / ms);
                    gap0 = fmt::format("{:.1f}", std::max(pure - base, 0.1));
                    ratio0 = fmt::format("{:.2f}x", std::max(pure - base, 0.1) / ms);
                    const fs::path ppm_out = work / "out.ppm";
                    // An extra, untimed run, because the timed ones write .v files and
                    // read_ppm_as_rgba needs a PPM.
                    spawn(resize(ppm_out, "0"), env);
                    const auto theirs = read_ppm_as_rgba(ppm_out, ow, oh);
                    if (!theirs.empty())
                        error0 = fmt::format("{:.3f}", largest_error(px, channels, c.box, ow, oh, theirs));
                    // Removed so that a failed run in a later case cannot be measured against this
                    // picture.
                    fs::remove(ppm_out);
                }
            }
            // The strings made by fmt::format are temporaries that live until the end of this
            // statement, so their c_str() pointers hold for the printf.
            std::printf("%-30s %-10s %8.1f %10.1f %9.3f | %9s %7s | %9s %7s %9s\n",
                        fmt::format("{} {}", c.name, channels == 3 ? "RGB" : "RGBA").c_str(),
                        fmt::format("{}x{}", ow, oh).c_str(), ms, mpx, error, vips.c_str(), ratio.c_str(), gap0.c_str(),
                        ratio0.c_str(), error0.c_str());
        }
    }
    std::printf("vs ours: vips time / our time (above 1: ours is faster); vips's crops are whole pixels\n");
    {
        // resize_region widens an RGB window to RGBA before resampling; the resampler takes
        // RGB as it is.
        const image_io::PixelView view{rgb.data(), kWidth, kHeight, std::size_t(kWidth) * 3, 3};
        // 1500 x 1000 is the output of the "whole, 1/4" case, so the difference from its RGB row
        // shows what the widening costs.
        const double direct = best_ms(3, [&] {
            (void)image_io::resize_to_rgba(view, {0, 0, kWidth, kHeight}, 1500, 1000);
        });
        std::printf("whole, 1/4 RGB straight from the RGB pixels (no widened copy): %.1f ms, %.1f Mpx/s\n", direct,
                    kWidth * double(kHeight) / 1e3 / direct);
    }

    std::printf("\nstraightening by 5 degrees, whole photo to WxH (resize to the intermediate + 12x12 taps)\n");
    for (const auto [ow, oh] : {std::pair{3000u, 2000u}, std::pair{1500u, 1000u}}) {
        for (const auto* photo : {&photo_rgb, &photo_rgba}) {
            // 300 by 200 has the 3:2 ratio of the photo and of both output sizes, so one shape of
            // crop serves both.
            const auto crop = rasterizer::straightened_crop({0, 0, 1, 1}, 5.0, 300, 200);
            // The intermediate alone: the region under the turned frame at two pixels per
            // output pixel (the same box render_straightened computes, near enough).
            const double inter = best_ms(3, [&] {
                (void)rasterizer::resize_region(*photo, {0, 0, kWidth, kHeight}, 2 * ow * 11 / 10, 2 * oh * 11 / 10);
            });
            // The time of render_straightened includes its own resize, so the cost of the taps is
            // roughly this figure less the intermediate's. That part is shared by both kernels and
            // narrows the visible gap between them.
            for (const auto kernels :
                 {rasterizer::StraightenKernels::Scalar, rasterizer::StraightenKernels::Dispatch}) {
                const double ms =
                    best_ms(3, [&] { (void)rasterizer::render_straightened(*photo, crop, ow, oh, 5.0, kernels); });
                std::printf("  %ux%u %-5s %-8s %8.1f ms  %8.1f output Mpx/s  (its resize ~%.1f ms)\n", ow, oh,
                            photo->has_alpha() ? "RGBA" : "RGB",
                            kernels == rasterizer::StraightenKernels::Scalar ? "scalar" : "Highway", ms,
                            ow * double(oh) / 1e3 / ms, inter);
            }
        }
    }

    std::printf("\noutput sharpening of a 3000x2000 photo (luma unsharp mask)\n");
    for (const auto& [name, dpi] : {std::pair{"matte 300 dpi", 300u}, std::pair{"matte 600 dpi", 600u}}) {
        const auto params = *rasterizer::params_for(folio_harbor::domain::album::SharpenStrength::Standard,
                                                    folio_harbor::domain::album::SharpenMedium::Matte, dpi, 1.0f);
        // Resized once per setting, outside the timing, so both kernels start from identical
        // pixels.
        auto pixels = *rasterizer::resize_region(photo_rgb, {0, 0, kWidth, kHeight}, 3000, 2000);
        for (const auto kernels : {rasterizer::SharpenKernels::Scalar, rasterizer::SharpenKernels::Dispatch}) {
            auto copy = pixels;
            const double ms = best_ms(3, [&] {
                // Sharpening works in place, so without a fresh copy the second run would sharpen
                // an already sharpened picture. The buffer has its full size by now, so the
                // assignment costs a copy but no allocation.
                copy = pixels;
                rasterizer::sharpen_luma_rgba(copy, 3000, 2000, params, kernels);
            });
            // The picture has 6 Mpx, so 6.0e3 / ms is Mpx/s: 20 ms gives 300.
            std::printf("  %-14s %-9s %8.1f ms  %8.1f Mpx/s (includes a 24 MB copy)\n", name,
                        kernels == rasterizer::SharpenKernels::Scalar ? "scalar" : "Highway", ms, 6.0e3 / ms);
        }
    }
    if (!have_vips) {
        std::printf("vips not found (libvips-tools): no reference figures\n");
    }
    // RUSAGE_SELF counts this process alone, not the vips children, and Linux gives the peak in
    // KiB.
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("\npeak RSS of this process: %.1f MB (its two pictures and two photos are 432 MB of it)\n",
                usage.ru_maxrss / 1024.0);
    // Without vips there is no out.v; fs::remove then returns false instead of throwing.
    fs::remove(out_v);
    return 0;
}
