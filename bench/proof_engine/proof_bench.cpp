// The soft proof as the interface asks for it: one spread of a 100-spread album with six
// 24 Mpx photos at longEdgePx 2000, cold (rendered) and warm (from the cache, serialising
// and hashing the album included), with and without the gamut mask; and the proof PNG
// writer's MB/s beside `vips pngsave --compression 1` on the same picture in the same run.
// Prints milliseconds and the peak RSS. Run: build/bin/bench_proof_engine

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "color/profiles.hpp"
#include "color/test_profiles.hpp"
#include "domain/album/create_album.hpp"
#include "domain/spread/element.hpp"
#include "image_io/jpeg_encode.hpp"
#include "json/value.hpp"
#include "proof_engine/engine.hpp"
#include "proof_engine/png_writer.hpp"
#include "support/process.hpp"

namespace color = folio_harbor::color;
namespace domain = folio_harbor::domain;
namespace json = folio_harbor::json;
namespace bench = folio_harbor::bench;
namespace fs = std::filesystem;

namespace {

// A 6000 x 4000 px JPEG of smooth colour ramps.
bool write_photo(const fs::path& path, int seed) {
    const std::uint32_t w = 6000, h = 4000;
    std::vector<std::uint8_t> rgba(std::size_t(w) * h * 4);
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* p = &rgba[(std::size_t(y) * w + x) * 4];
            // The 8-bit cast wraps modulo 256, so a seed shifts the ramp: at x = 5999 with seed 5
            // the sum is 254 + 200 = 454, stored as 198.
            p[0] = std::uint8_t(x * 255 / w + seed * 40);
            p[1] = std::uint8_t(y * 255 / h);
            // A diagonal sawtooth, one step per 7 px across and per 5 px down, so blue starts over
            // after 1792 px across or 1280 px down.
            p[2] = std::uint8_t((x / 7 + y / 5 + seed * 13) & 0xFF);
            p[3] = 255;
        }
    const auto jpeg = folio_harbor::image_io::encode_jpeg_rgba({rgba.data(), w, h, std::size_t(w) * 4}, {90});
    if (!jpeg) return false;
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before main hands its path to the photo source.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(jpeg->data()), jpeg->size());
    return true;
}

// Builds the element through the album's own JSON reader, so it has the form a loaded album would
// give it. The photo id "p" + i has to match the key main registers with photos.add.
domain::album::SpreadElement image(int i, double x, double y, double w, double h) {
    json::Value v(json::Object{
        {"kind", json::Value("image")},
        {"id", json::Value("e" + std::to_string(i))},
        {"photoId", json::Value("p" + std::to_string(i))},
        {"xMm", json::Value(x)},
        {"yMm", json::Value(y)},
        {"widthMm", json::Value(w)},
        {"heightMm", json::Value(h)},
        {"rotationDeg", json::Value(0.0)},
        {"zIndex", json::Value(std::int64_t(i))},
        {"locked", json::Value(false)},
        {"opacity", json::Value(1.0)},
        {"crop", json::Value(json::Object{{"x", json::Value(0.0)},
                                          {"y", json::Value(0.0)},
                                          {"width", json::Value(1.0)},
                                          {"height", json::Value(1.0)}})},
        {"fitMode", json::Value("fill")},
        {"sourceWidthPx", json::Value(std::int64_t(6000))},
        {"sourceHeightPx", json::Value(std::int64_t(4000))},
    });
    auto element = domain::album::read_element_from_value(v);
    return element ? *element : domain::album::SpreadElement{};
}

// Takes the runs by value, so sorting leaves the caller's order alone. The list must not be empty;
// with an even count the upper of the two middle values is returned.
double median_ms(std::vector<double> runs) {
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

}  // namespace

int main() {
    const char* tmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
    const fs::path root = fs::path(tmp) / "corvane-bench-proof";
    // Caches left in this directory by an interrupted run would turn the cold renders into hits,
    // so the tree is cleared before the first one.
    fs::remove_all(root);
    fs::create_directories(root / "photos");

    color::proof_engine::ProofRequest request;
    request.album = domain::album::get_default_album();
    request.long_edge_px = 2000;
    folio_harbor::rasterizer::MemoryPhotoSource photos;
    // A reference into the album's spread vector: it holds while elements are added, but not past
    // the push_back of further spreads below.
    auto& spread = request.album.spreads.at(0);
    const auto& sheet = spread.geometry_mm.spread_bleed_rect_mm;
    for (int i = 0; i < 6; ++i) {
        const fs::path path = root / "photos" / ("p" + std::to_string(i) + ".jpg");
        if (!write_photo(path, i)) return 1;
        photos.add("p" + std::to_string(i), path);
        // The six photos tile the sheet, bleed included, in three columns and two rows: i = 4
        // lands in column 4 % 3 = 1, row 4 / 3 = 1.
        const double w = sheet.width_mm / 3, h = sheet.height_mm / 2;
        spread.elements.push_back(image(i, sheet.x_mm + (i % 3) * w, sheet.y_mm + (i / 3) * h, w, h));
    }
    // A copy, not a reference, because growing the vector may move its spreads.
    const auto first = request.album.spreads.front();
    while (request.album.spreads.size() < 100) {
        auto copy = first;
        // The suffix is the spread count before the push, which keeps the copied ids distinct; the
        // last one ends in "-99".
        copy.id += "-" + std::to_string(request.album.spreads.size());
        request.album.spreads.push_back(copy);
    }
    // A small-gamut printer profile, as a lab's paper would be.
    const auto printer = color::testing::small_gamut_printer();
    const fs::path source = root / "printer.icc";
    std::ofstream(source, std::ios::binary).write(reinterpret_cast<const char*>(printer.data()), printer.size());
    // The import writes below the same data directory that the store opens, and the request names
    // the profile by the hash the import returns.
    const auto imported = color::profiles::import_into(root / "data" / "icc-profiles", source);
    if (!imported) return 1;
    request.color.profile = {.kind = color::ProfileRef::Kind::user, .sha256 = imported->sha256};
    const auto store = color::profiles::ProfileStore::in_data_dir(root / "data");

    for (const bool mask : {false, true}) {
        request.gamut_warning = mask;
        std::vector<double> cold, warm;
        color::proof_engine::ProofResult result;
        for (int run = 0; run < 3; ++run) {
            // A fresh cache directory for each run and mask setting ("cache0", then "cache0m")
            // makes the first render a miss.
            const color::proof_engine::ProofEngine engine(root / ("cache" + std::to_string(run) + (mask ? "m" : "")));
            auto start = bench::Clock::now();
            auto made = color::proof_engine::render(engine, request, photos, store);
            cold.push_back(bench::ms_since(start));
            if (!made) {
                std::fprintf(stderr, "render failed: %s\n", made.error().reply_text().c_str());
                return 1;
            }
            result = *made;
            // Five repeats on the engine that has just rendered: three runs give 3 cold and 15
            // warm samples per mask setting.
            for (int i = 0; i < 5; ++i) {
                start = bench::Clock::now();
                auto hit = color::proof_engine::render(engine, request, photos, store);
                warm.push_back(bench::ms_since(start));
                // A repeat that was rendered again would spoil the warm median, so the benchmark
                // stops instead of counting it.
                if (!hit || !hit->cached) return 1;
            }
        }
        std::printf(
            "soft proof %ux%u px, 6 photos of 24 Mpx, 100-spread album, gamut mask %s: cold %.0f ms, warm %.1f ms\n",
            result.width_px, result.height_px, mask ? "on" : "off", median_ms(cold), median_ms(warm));
    }

    // The PNG writer on a 2000 x 1010 proof-sized picture, beside vips.
    const std::uint32_t w = 2000, h = 1010;
    std::vector<std::uint8_t> rgb(std::size_t(w) * h * 3);
    // 6000 is the bytes in a row, so i / 6000 is the row number, and the xor makes neighbouring
    // rows differ: byte 0 is 0, while byte 6000 is 26571 ^ 1 = 26570, stored as 202.
    for (std::size_t i = 0; i < rgb.size(); ++i) rgb[i] = std::uint8_t((i * 31 / 7) ^ (i / 6000));
    // Decimal megabytes of raw pixels, 6.06 here, not of the compressed file.
    const double mb = rgb.size() / 1e6;
    std::vector<double> ours;
    for (int i = 0; i < 5; ++i) {
        const auto start = bench::Clock::now();
        if (!color::proof_engine::write_png(root / "ours.png", rgb, w, h, color::proof_engine::PixelKind::rgb8,
                                            std::nullopt))
            return 1;
        ours.push_back(bench::ms_since(start));
    }
    {
        // The enclosing block closes the stream, so the whole picture is on disk before vips opens
        // it.
        std::ofstream ppm(root / "same.ppm", std::ios::binary);
        ppm << "P6\n" << w << " " << h << "\n255\n";
        ppm.write(reinterpret_cast<const char*>(rgb.data()), rgb.size());
    }
    std::printf("proof PNG writer: %.1f ms, %.0f MB/s of pixels\n", median_ms(ours), mb * 1e3 / median_ms(ours));
    const std::string r = root.string();
    // Converted once, outside the timing, so pngsave does not pay for parsing the PPM. If vips
    // cannot be run, its figures are left out and the benchmark still succeeds.
    if (bench::spawn({"vips", "copy", r + "/same.ppm", r + "/same.v"}).status == 0) {
        std::vector<double> theirs;
        for (int i = 0; i < 5; ++i) {
            const auto run = bench::spawn({"vips", "pngsave", r + "/same.v", r + "/vips.png", "--compression", "1"});
            if (run.status == 0) theirs.push_back(run.ms);
        }
        // Failed runs are not recorded, and median_ms cannot take an empty list.
        if (!theirs.empty())
            std::printf("vips pngsave --compression 1 (process included): %.1f ms, %.0f MB/s\n", median_ms(theirs),
                        mb * 1e3 / median_ms(theirs));
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux reports ru_maxrss in KiB, hence MiB after the division. RUSAGE_SELF leaves the vips
    // processes out, but the peak does include the set-up, such as the 96 MB pixel buffer of a
    // photo.
    std::printf("peak RSS: %.1f MiB\n", usage.ru_maxrss / 1024.0);
    fs::remove_all(root);
    return 0;
}
