// The print JPEG and layered PSD writers on the shipped path, against reference tools on the
// same pixels in the same run. Every measured step runs in a forked child, so its peak
// resident size is its own (the raster it renders counts: it is held once).
//  (a) write_raster_jpeg of a 300 dpi spread raster (7157 x 3614) and a 600 dpi one
//      (14315 x 7228) at quality 95 into an sRGB file, against `cjpeg -quality 95 -sample 1x1`
//      reading the same raster as PPM;
//  (b) write_psd_file of a 300 dpi spread document (a background, 10 element layers, the
//      merged image), against ImageMagick `convert -compress RLE` writing the flattened raster
//      as PSD;
//  (c) the builder on a 300 dpi spread of 10 photos: build_psd_document (every layer rendered
//      in its own box, then the merged image) and the write, timed apart.
// Run: build/bin/bench_jpeg_psd [WORK_DIR]   (default /dev/shm/corvane-jpeg-psd-bench)

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "color/pipeline.hpp"
#include "color/profiles.hpp"
#include "domain/album/create_album.hpp"
#include "export_engine/jpeg.hpp"
#include "export_engine/psd/psd_export.hpp"
#include "export_engine/psd/writer.hpp"
#include "image_io/jpeg_encode.hpp"
#include "image_io/rgba_image.hpp"
#include "preflight/assets.hpp"
#include "support/process.hpp"
#include "support/synthetic_photos.hpp"

namespace {

namespace fs = std::filesystem;
namespace album = folio_harbor::domain::album;
namespace jpeg = folio_harbor::export_engine::jpeg;
namespace psd = folio_harbor::export_engine::psd;
namespace assets = folio_harbor::preflight::assets;
namespace color = folio_harbor::color;
namespace image_io = folio_harbor::image_io;
using folio_harbor::bench::ensure_synthetic_jpeg;
using folio_harbor::bench::in_child;
using folio_harbor::bench::in_child_timed;
using folio_harbor::bench::Run;
using folio_harbor::bench::spawn;
using folio_harbor::bench::synthetic_rgba;

// Photo-like straight RGBA: soft gradients, blocks and grain (what a JPEG encoder meets in a
// spread; flat colours would flatter every encoder alike).

color::OutputPipeline srgb_pipeline() {
    color::OutputColorSpec spec;
    auto made = color::OutputPipeline::create(color::BuiltInProfile::srgb, spec, color::profiles::ProfileStore({}));
    if (!made) {
        std::fprintf(stderr, "no sRGB pipeline\n");
        std::exit(1);
    }
    return std::move(*made);
}

void write_ppm(const fs::path& path, const std::vector<std::uint8_t>& rgba, std::uint32_t width, std::uint32_t height) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << width << ' ' << height << "\n255\n";
    std::vector<char> row(std::size_t(width) * 3);
    for (std::uint32_t y = 0; y < height; ++y) {
        const std::uint8_t* p = &rgba[std::size_t(y) * width * 4];
        for (std::uint32_t x = 0; x < width; ++x) {
            row[x * 3] = char(p[x * 4]);
            row[x * 3 + 1] = char(p[x * 4 + 1]);
            row[x * 3 + 2] = char(p[x * 4 + 2]);
        }
        out.write(row.data(), std::streamsize(row.size()));
    }
}

double mp_per_s(std::uint64_t pixels, double ms) { return ms > 0 ? double(pixels) / 1e3 / ms : 0; }
double mb_per_s(std::uint64_t bytes, double ms) { return ms > 0 ? double(bytes) / 1e3 / ms : 0; }
std::uint64_t size_of(const fs::path& path) {
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    return ec ? 0 : size;
}

// The best of three runs (the machine is shared, so the fastest is the least disturbed).
template <typename Make>
Run best_of_three(Make make) {
    Run best;
    for (int i = 0; i < 3; ++i) {
        const Run run = make();
        if (run.status != 0) return run;
        if (i == 0 || run.ms < best.ms) best = run;
    }
    return best;
}

void bench_jpeg(const fs::path& work, const color::OutputPipeline& pipeline) {
    std::printf("(a) print JPEG, quality 95, 4:4:4\n");
    std::printf("%-12s %10s %10s %10s %10s %8s\n", "raster", "ours MP/s", "peak MB", "cjpeg MP/s", "peak MB", "ratio");
    const struct {
        std::uint32_t width, height, dpi;
    } sizes[] = {{7157, 3614, 300}, {14315, 7228, 600}};
    for (const auto& s : sizes) {
        // The reference runs first, while this process holds no raster: a spawned child is
        // counted with the parent's resident pages until it runs its program.
        const fs::path ppm = work / "raster.ppm";
        write_ppm(ppm, synthetic_rgba(s.width, s.height, 7), s.width, s.height);
        const Run theirs = best_of_three([&] {
            return spawn(
                {"cjpeg", "-quality", "95", "-sample", "1x1", "-outfile", (work / "cjpeg.jpg").string(), ppm.string()});
        });
        fs::remove(ppm);
        // Each child renders its own raster first, as an export does, and times the write.
        jpeg::JpegExportOptions options;
        options.dpi = s.dpi;
        options.quality = 95;
        const fs::path ours_file = work / "ours.jpg";
        const Run ours = best_of_three([&] {
            return in_child_timed([&] {
                jpeg::Raster raster{synthetic_rgba(s.width, s.height, 7), s.width, s.height, s.dpi};
                const auto start = folio_harbor::bench::Clock::now();
                const bool ok = jpeg::write_raster_jpeg(raster, ours_file, options, pipeline).has_value();
                return ok ? folio_harbor::bench::ms_since(start) : -1.0;
            });
        });
        const std::uint64_t count = std::uint64_t(s.width) * s.height;
        const double ours_rate = mp_per_s(count, ours.ms);
        const double their_rate = mp_per_s(count, theirs.ms);
        std::printf("%5ux%-6u %10.1f %10.0f %10.1f %10.0f %7.2fx  (%s %.1f MB, cjpeg %.1f MB)\n", s.width, s.height,
                    ours.status == 0 ? ours_rate : 0.0, ours.peak_rss_kb / 1024.0,
                    theirs.status == 0 ? their_rate : 0.0, theirs.peak_rss_kb / 1024.0,
                    their_rate > 0 ? ours_rate / their_rate : 0.0, ours.status == 0 ? "file" : "FAILED",
                    size_of(ours_file) / 1e6, size_of(work / "cjpeg.jpg") / 1e6);
    }
}

// A document of a 300 dpi spread: a background, 10 element layers of 1400 x 1000 px, the
// merged image.
psd::PsdDocument spread_document(std::uint32_t width, std::uint32_t height) {
    psd::PsdDocument doc;
    doc.width = width;
    doc.height = height;
    const auto merged = synthetic_rgba(width, height, 3);
    doc.composite.resize(std::size_t(width) * height * 3);
    for (std::size_t i = 0; i < std::size_t(width) * height; ++i)
        for (int c = 0; c < 3; ++c) doc.composite[i * 3 + c] = merged[i * 4 + c];
    psd::PsdLayer background;
    background.name = "Background";
    background.rect = {0, 0, std::int32_t(width), std::int32_t(height)};
    background.pixels.assign(std::size_t(width) * height * 4, 255);
    for (std::size_t i = 0; i < background.pixels.size(); i += 4) background.pixels[i + 2] = 240;
    doc.layers.push_back(std::move(background));
    for (std::uint32_t i = 0; i < 10; ++i) {
        psd::PsdLayer layer;
        layer.name = fmt::format("Photo {}", i + 1);
        const std::int32_t left = std::int32_t(150 + (i % 5) * 1380), top = std::int32_t(150 + (i / 5) * 1700);
        layer.rect = {left, top, left + 1400, top + 1000};
        layer.pixels = synthetic_rgba(1400, 1000, 11 + i);
        layer.layer_id = i + 2;
        doc.layers.push_back(std::move(layer));
    }
    return doc;
}

void bench_psd_writer(const fs::path& work) {
    std::printf("\n(b) PSD writer, 300 dpi spread (7157 x 3614): background, 10 layers, merged image\n");
    const psd::PsdDocument doc = spread_document(7157, 3614);
    const fs::path ours_file = work / "ours.psd";
    const Run ours =
        best_of_three([&] { return in_child([&] { return psd::write_psd_file(ours_file, doc).has_value(); }); });
    const fs::path raw = work / "merged.rgb";
    {
        std::ofstream out(raw, std::ios::binary);
        out.write(reinterpret_cast<const char*>(doc.composite.data()), std::streamsize(doc.composite.size()));
    }
    const fs::path their_file = work / "convert.psd";
    const Run theirs = best_of_three([&] {
        return spawn({"/usr/bin/convert", "-size", fmt::format("{}x{}", doc.width, doc.height), "-depth", "8",
                      "rgb:" + raw.string(), "-compress", "RLE", their_file.string()});
    });
    const std::uint64_t ours_bytes = size_of(ours_file), their_bytes = size_of(their_file);
    std::printf("ours:    %8.1f ms %8.1f MB/s  %7.1f MB file  peak %6.0f MB%s\n", ours.ms,
                mb_per_s(ours_bytes, ours.ms), ours_bytes / 1e6, ours.peak_rss_kb / 1024.0,
                ours.status == 0 ? "" : "  FAILED");
    std::printf("convert: %8.1f ms %8.1f MB/s  %7.1f MB file  peak %6.0f MB%s (merged image only)\n", theirs.ms,
                mb_per_s(their_bytes, theirs.ms), their_bytes / 1e6, theirs.peak_rss_kb / 1024.0,
                theirs.status == 0 ? "" : "  FAILED");
    if (ours.status == 0 && theirs.status == 0)
        std::printf("ratio (MB/s ours / convert): %.2fx; ours writes %.1fx the bytes in %.2fx the time\n",
                    mb_per_s(ours_bytes, ours.ms) / mb_per_s(their_bytes, theirs.ms),
                    double(ours_bytes) / double(their_bytes), ours.ms / theirs.ms);
    fs::remove(raw);
}

void bench_psd_builder(const fs::path& work) {
    std::printf("\n(c) PSD builder, 300 dpi spread of 10 photos (4000 x 3000 JPEGs)\n");
    album::Album a = album::get_default_album([] { return album::SystemTime{}; });
    album::Spread& s = a.spreads[0];
    std::vector<assets::ExportAsset> records;
    for (std::uint32_t i = 0; i < 10; ++i) {
        const fs::path photo = work / fmt::format("photo_{:02}.jpg", i);
        ensure_synthetic_jpeg(photo, 4000, 3000, 20 + i, 92);
        album::ImageElement e;
        e.id = fmt::format("i{}", i);
        e.x_mm = 12 + (i % 5) * 117.0;
        e.y_mm = 12 + (i / 5) * 145.0;
        e.width_mm = 110;
        e.height_mm = 82;
        e.z_index = std::int32_t(i + 1);
        e.photo_id = fmt::format("p{}", i);
        e.crop = {0, 0, 1, 1};
        if (i == 3) e.shadow = album::DropShadowSpec{"#000000", 0.5, 2, 2, 3, 0};
        s.elements.emplace_back(e);
        assets::ExportAsset record;
        record.photo_id = *e.photo_id;
        record.absolute_path = photo.string();
        record.width_px = 4000;
        record.height_px = 3000;
        records.push_back(record);
    }
    const assets::AssetIndex index(records);
    psd::PsdExportOptions options;
    options.dpi = 300;
    const Run run = in_child([&] {
        const auto start = folio_harbor::bench::Clock::now();
        auto doc = psd::build_psd_document(a, std::size_t{0}, options, index, nullptr);
        if (!doc) {
            std::fprintf(stderr, "build failed: %s\n", folio_harbor::export_engine::error_string(doc.error()).c_str());
            return false;
        }
        const double built = folio_harbor::bench::ms_since(start);
        const auto written = psd::write_psd_file(work / "built.psd", *doc);
        std::printf("renders (build_psd_document): %.0f ms, %zu layers, %ux%u\n", built, doc->layers.size(), doc->width,
                    doc->height);
        std::printf("encoding (write_psd_file):    %.0f ms, %.1f MB\n", folio_harbor::bench::ms_since(start) - built,
                    written ? double(*written) / 1e6 : 0.0);
        std::fflush(stdout);
        return written.has_value();
    });
    std::printf("spread total: %.0f ms, peak %.0f MB%s\n", run.ms, run.peak_rss_kb / 1024.0,
                run.status == 0 ? "" : "  FAILED");
}

}  // namespace

int main(int argc, char** argv) {
    // Children inherit no half-written buffer.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const fs::path work = argc > 1 ? argv[1] : "/dev/shm/corvane-jpeg-psd-bench";
    fs::create_directories(work);
    const color::OutputPipeline pipeline = srgb_pipeline();
    bench_jpeg(work, pipeline);
    bench_psd_writer(work);
    bench_psd_builder(work);
    for (const char* name : {"ours.jpg", "cjpeg.jpg", "ours.psd", "convert.psd", "built.psd"}) {
        std::error_code ec;
        fs::remove(work / name, ec);
    }
    return 0;
}
