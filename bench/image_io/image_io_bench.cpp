// The photo-file benchmark: thumbnails, proxies, the import, HEIC and JPEG encoding through
// the shipped operations, each beside the reference tool run in the same process tree on the
// same set, with the targets. The one-core rows pin ours and the reference to the same
// processor; the import runs the scanner's own pool; the encode row times the JPEG export's
// own encoder call at the print export's quality and sampling. Make the set first with make-set.sh.
//
//   bench_image_io SET_DIR [CASE...]   run and print the table, or only the cases named
//                                      (thumbnail, import, proxy, heic, tiff, encode)
//   bench_image_io --write-adobe-icc FILE   (used by make-set.sh)

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "color/output.hpp"
#include "export_engine/jpeg_bytes.hpp"
#include "image_engine/scanner.hpp"
#include "image_engine/thumbnail_cache.hpp"
#include "image_io/jpeg_encode.hpp"
#include "image_io/probe.hpp"
#include "platform/fs/atomic_write.hpp"
#include "support/process.hpp"

namespace {

namespace fs = std::filesystem;
namespace image_io = folio_harbor::image_io;
using folio_harbor::bench::Clock;
using folio_harbor::bench::in_child;
using folio_harbor::bench::ms_since;
using folio_harbor::bench::Run;
using folio_harbor::bench::spawn;
namespace scanner = folio_harbor::image_engine::scanner;
using folio_harbor::image_engine::ThumbnailCache;

std::vector<fs::path> files_with(const fs::path& dir, const std::string& prefix, const std::string& extension) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir)) {
        const auto name = entry.path().filename().string();
        if (name.starts_with(prefix) && entry.path().extension() == extension) files.push_back(entry.path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Outputs are removed after each case: the set is large and the disk may not be.
void clear_outputs(const fs::path& work) {
    for (const char* sub : {"ours", "ref"}) {
        fs::remove_all(work / sub);
        fs::create_directories(work / sub);
    }
}

// Each proxy replaces the last one: the writes are the same, the disk holds one file.
bool proxies(const std::vector<fs::path>& files, const fs::path& out, int size) {
    for (const auto& file : files) {
        const auto written = image_io::generate_proxy_jpeg(file, out / fmt::format("proxy_{}.jpg", size), size);
        if (!written) {
            std::fprintf(stderr, "%s: %s\n", file.c_str(), written.error().c_str());
            return false;
        }
    }
    return true;
}

void row(const std::string& name, const std::string& ours, const std::string& reference, const std::string& ratio,
         const std::string& target) {
    std::printf("%-34s %-22s %-26s %-10s %s\n", name.c_str(), ours.c_str(), reference.c_str(), ratio.c_str(),
                target.c_str());
}

std::string mb(long kb) { return fmt::format("{:.1f} MB", kb / 1024.0); }

// tjbench's compression figure (Mpixels/s) from its quiet table: the "Comp Perf" column of
// the 4:4:4 row ("RGB  (TD)  4:4:4  95  W  H  <comp>  <ratio>  <decomp>"), at the print
// export's quality and sampling. Left to itself tjbench uses libjpeg's fast integer DCT; ours
// is the accurate one (the decoded pixels depend on it), which tjbench times with -accuratedct.
double tjbench_compress_mps(const fs::path& ppm, const fs::path& work, bool accurate_dct) {
    const auto log = work / "tjbench.txt";
    const std::string command =
        fmt::format("tjbench '{}' 95 -rgb -subsamp 444 -benchtime 1 -warmup 1 -quiet{} > '{}' 2>&1", ppm.string(),
                    accurate_dct ? " -accuratedct" : "", log.string());
    if (std::system(command.c_str()) != 0) return 0;
    std::ifstream in(log);
    std::string line;
    double figure = 0;
    while (std::getline(in, line)) {
        if (line.find("4:4:4") == std::string::npos) continue;
        std::istringstream tokens(line);
        std::vector<std::string> words;
        for (std::string word; tokens >> word;) words.push_back(word);
        try {
            if (words.size() > 6) figure = std::stod(words[6]);
        } catch (...) {
        }
    }
    return figure;
}

// The one processor the single-core rows run on, ours (in its child) and the reference
// (through taskset) alike: the last one, away from where the system tends to run.
unsigned one_core() { return std::max(1u, std::thread::hardware_concurrency()) - 1; }

void pin_to_one_core() {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(one_core(), &set);
    (void)::sched_setaffinity(0, sizeof set, &set);
}

std::vector<std::string> pinned(std::vector<std::string> argv) {
    argv.insert(argv.begin(), {"taskset", "-c", std::to_string(one_core())});
    return argv;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--write-adobe-icc") {
        const auto icc = folio_harbor::color::output::builtin_icc::adobe();
        std::ofstream(argv[2], std::ios::binary).write(reinterpret_cast<const char*>(icc.data()), icc.size());
        return 0;
    }
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: %s SET_DIR [thumbnail|import|proxy|heic|tiff|encode...] (make the set with "
                     "bench/image_io/make-set.sh)\n",
                     argv[0]);
        return 2;
    }
    const fs::path set = argv[1];
    const std::vector<std::string> cases(argv + 2, argv + argc);
    const auto wanted = [&](const char* name) {
        return cases.empty() || std::find(cases.begin(), cases.end(), name) != cases.end();
    };
    const auto jpegs = files_with(set, "photo_", ".jpg");
    const auto heics = files_with(set, "photo_", ".heic");
    const auto tiffs = files_with(set, "adobe16_", ".tif");
    if (jpegs.empty()) {
        std::fprintf(stderr, "%s: no photo_*.jpg; run make-set.sh\n", set.c_str());
        return 2;
    }
    const fs::path work = fs::temp_directory_path() / fmt::format("corvane-bench-{}", ::getpid());
    fs::create_directories(work / "ours");
    fs::create_directories(work / "ref");
    const double n = double(jpegs.size());
    std::printf("set: %zu JPEGs 6000x4000, %zu HEIC, %zu 16-bit TIFF; %u hardware threads\n\n", jpegs.size(),
                heics.size(), tiffs.size(), std::thread::hardware_concurrency());
    row("case", "ours", "reference", "ours/ref", "target");

    // 360 px thumbnails on one core.
    if (wanted("thumbnail")) {
        const Run ours360 = in_child([&] {
            pin_to_one_core();
            return proxies(jpegs, work / "ours", 360);
        });
        std::vector<std::string> vips360{"vipsthumbnail", "-s", "360", "-o",
                                         (work / "ref" / "%s_360.jpg[Q=84]").string()};
        for (const auto& f : jpegs) vips360.push_back(f.string());
        const Run ref360 = spawn(pinned(vips360), {"VIPS_CONCURRENCY=1"});
        row("360 px, one core pinned (ms/image)", fmt::format("{:.1f}", ours360.ms / n),
            fmt::format("vipsthumbnail {:.1f}", ref360.ms / n), fmt::format("{:.2f}", ours360.ms / ref360.ms),
            "<= 120 ms and < 1/1.1 of vips");
        row("360 px, peak RSS", mb(ours360.peak_rss_kb), "vipsthumbnail " + mb(ref360.peak_rss_kb), "", "<= 42 MB");
        double djpeg_ms = 0;
        for (const auto& f : jpegs)
            djpeg_ms += spawn({"djpeg", "-scale", "1/8", "-outfile", "/dev/null", f.string()}).ms;
        clear_outputs(work);
        {
            // What the atomic writer's flushes cost per thumbnail (file and folder fsync).
            const std::string thumbnail(20'000, 'x');
            const auto write_start = Clock::now();
            for (int i = 0; i < 40; ++i)
                (void)folio_harbor::platform::fs::atomic_write_bytes(work / "ours" / "flush.jpg", thumbnail);
            row("  (atomic write of 20 KB, ms)", fmt::format("{:.2f}", ms_since(write_start) / 40), "", "", "");
        }
        row("  (decode at 1/8 alone)", "", fmt::format("djpeg -scale 1/8 {:.1f}", djpeg_ms / n), "", "");
    }

    // The import as it runs: the scanner's own pool over the JPEGs, an empty cache, beside
    // vipsthumbnail at one thread a process and as many processes as the pool has threads.
    if (wanted("import")) {
        const unsigned threads = scanner::scan_thread_count();
        const fs::path folder = work / "import";
        fs::create_directories(folder);
        for (const auto& f : jpegs) fs::create_symlink(fs::absolute(f), folder / f.filename());
        const Run ours = in_child([&] {
            fs::create_directories(work / "ours" / "cache");
            const ThumbnailCache cache(work / "ours" / "cache");
            const auto summary = scanner::scan_folder_with_progress(
                folder, cache, std::make_shared<std::atomic<bool>>(false), 1, [](const auto&) {});
            return summary && summary->assets.size() == jpegs.size();
        });
        const std::string vips =
            fmt::format("cd '{}' && ls | xargs -P {} -n 1 vipsthumbnail -s 360 -o '{}/%s_360.jpg[Q=84]'",
                        folder.string(), threads, (work / "ref").string());
        const Run ref = spawn({"sh", "-c", vips}, {"VIPS_CONCURRENCY=1"});
        fs::remove_all(folder);
        clear_outputs(work);
        row(fmt::format("import, scan pool of {} (images/s)", threads), fmt::format("{:.1f}", n / (ours.ms / 1000)),
            fmt::format("vipsthumbnail -P {} {:.1f}", threads, n / (ref.ms / 1000)),
            fmt::format("{:.2f}", ref.ms / ours.ms), ">= 1.30 (speed)");
    }

    // 1600 and 3200 px proxies.
    for (int size : {1600, 3200}) {
        if (!wanted("proxy")) break;
        const Run ours = in_child([&] {
            pin_to_one_core();
            return proxies(jpegs, work / "ours", size);
        });
        std::vector<std::string> vips{"vipsthumbnail", "-s", std::to_string(size), "-o",
                                      (work / "ref" / fmt::format("%s_{}.jpg[Q=84]", size)).string()};
        for (const auto& f : jpegs) vips.push_back(f.string());
        const Run ref = spawn(pinned(vips), {"VIPS_CONCURRENCY=1"});
        clear_outputs(work);
        row(fmt::format("{} px, one core pinned (ms/image)", size), fmt::format("{:.1f}", ours.ms / n),
            fmt::format("vipsthumbnail {:.1f}", ref.ms / n), fmt::format("{:.2f}", ours.ms / ref.ms), "<= 0.90");
    }

    // HEIC: full-size decode and JPEG write.
    if (!heics.empty() && wanted("heic")) {
        const Run ours = in_child([&] { return proxies(heics, work / "ours", 65'535); });
        double ref_ms = 0;
        long ref_rss_kb = 0;
        for (const auto& f : heics) {
            const Run ref =
                spawn({"heif-convert", "-q", "84", f.string(), (work / "ref" / (f.stem().string() + ".jpg")).string()});
            ref_ms += ref.ms;
            ref_rss_kb = std::max(ref_rss_kb, ref.peak_rss_kb);
        }
        clear_outputs(work);
        row("HEIC full size to JPEG (ms/image)", fmt::format("{:.1f}", ours.ms / heics.size()),
            fmt::format("heif-convert {:.1f}", ref_ms / heics.size()), fmt::format("{:.2f}", ours.ms / ref_ms),
            "<= 0.95");
        row("HEIC to JPEG, peak RSS", mb(ours.peak_rss_kb), "heif-convert " + mb(ref_rss_kb),
            fmt::format("{:.2f}", double(ours.peak_rss_kb) / std::max(ref_rss_kb, 1L)), "<= 1.2");
    }

    // 16-bit Adobe RGB TIFF: decoded and converted to sRGB, and a 1600 px proxy.
    if (!tiffs.empty() && wanted("tiff")) {
        const auto tiff_start = Clock::now();
        for (const auto& f : tiffs) (void)image_io::decode_image_rgba(f);
        row("16-bit Adobe TIFF to sRGB (ms)", fmt::format("{:.1f}", ms_since(tiff_start) / tiffs.size()), "", "", "");
        const Run ours = in_child([&] { return proxies(tiffs, work / "ours", 1600); });
        clear_outputs(work);
        row("16-bit TIFF, 1600 px (ms/image)", fmt::format("{:.1f}", ours.ms / tiffs.size()), "", "", "");
    }

    // JPEG encoding of a full-size picture against tjbench on the same pixels.
    if (const auto decoded = image_io::decode_image_rgba(jpegs[1 % jpegs.size()]); wanted("encode") && decoded) {
        // The middle 3000 x 2000 of the picture, for both encoders (a quarter of the PPM
        // tjbench needs on disk).
        const std::uint32_t width = std::min<std::uint32_t>(decoded->width, 3000);
        const std::uint32_t height = std::min<std::uint32_t>(decoded->height, 2000);
        const std::size_t stride = std::size_t(decoded->width) * 4;
        const std::uint8_t* origin = decoded->pixels.data() + (decoded->height - height) / 2 * stride +
                                     std::size_t(decoded->width - width) / 2 * 4;
        // Packed RGB, as the print export hands its spreads to the encoder.
        std::vector<std::uint8_t> rgb(std::size_t(width) * height * 3);
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t x = 0; x < width; ++x)
                std::memcpy(&rgb[(std::size_t(y) * width + x) * 3], origin + y * stride + x * 4, 3);
        const fs::path ppm = work / "encode.ppm";
        {
            std::ofstream out(ppm, std::ios::binary);
            out << "P6\n" << width << " " << height << "\n255\n";
            for (std::uint32_t y = 0; y < height; ++y)
                for (std::uint32_t x = 0; x < width; ++x)
                    out.write(reinterpret_cast<const char*>(origin + y * stride + x * 4), 3);
        }
        // Mpx/s of encodes repeated for about a second: one thread through the JPEG export's own
        // encoder call, and the print PDF's bands on the data-parallel pool.
        const auto repeat_mps = [&](const auto& encode) {
            (void)encode();
            int repeats = 0;
            const auto start = Clock::now();
            do {
                (void)encode();
                ++repeats;
            } while (ms_since(start) < 1000);
            return double(width) * height * repeats / 1e6 / (ms_since(start) / 1000);
        };
        const auto serial_mps = [&] {
            return repeat_mps(
                [&] { return folio_harbor::export_engine::jpeg_bytes::encode_rgb(rgb, width, height, 95); });
        };
        const auto banded_mps = [&] {
            const image_io::JpegOptions options{.quality = 95, .full_chroma = true, .parallel = true};
            return repeat_mps([&] { return image_io::encode_jpeg_rgb(rgb, width, height, options); });
        };
        // Pair by pair, ours then tjbench, so that both see the same load; the median ratios.
        std::vector<double> one, one_accurate, pool;
        for (int pair = 0; pair < 5; ++pair) {
            const double serial = serial_mps();
            const double banded = banded_mps();
            const double tj = tjbench_compress_mps(ppm, work, false);
            const double tj_accurate = tjbench_compress_mps(ppm, work, true);
            if (tj <= 0 || tj_accurate <= 0) break;
            one.push_back(serial / tj);
            one_accurate.push_back(serial / tj_accurate);
            pool.push_back(banded / tj);
            row(fmt::format("  pair {}: encode q95 4:4:4 (Mpx/s)", pair + 1),
                fmt::format("{:.1f}, bands {:.1f}", serial, banded),
                fmt::format("tjbench {:.1f}, accurate {:.1f}", tj, tj_accurate), fmt::format("{:.2f}", serial / tj),
                "");
        }
        const auto median = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v.empty() ? 0.0 : v[v.size() / 2];
        };
        const auto ratio = [&](const std::vector<double>& v) {
            return v.empty() ? "-" : fmt::format("{:.2f}", median(v));
        };
        row("JPEG export encode q95 4:4:4, one thread", "", "tjbench (one thread)", ratio(one), ">= 0.95");
        row("  the same, against the same DCT", "", "tjbench -accuratedct", ratio(one_accurate), "");
        row("encode_jpeg q95 4:4:4, print bands", "", "tjbench (one thread)", ratio(pool), "");
    }
    fs::remove_all(work);
    return 0;
}
