// The picture scheme's benchmark, on the shipped path:
//   500 cached thumbnails answered by the cache family's router (µs a request);
//   turned views of one 1600 px preview at 600 x 400 with a small angle, each a new view
//   (new crop) so each is drawn: p50 and p95 of the whole answer (source choice, decoded
//   photo from its cache, screen view, PNG);
//   the PNG step alone (MB/s of RGBA in) beside `vips pngsave --compression 1` of the same
//   600 x 400 picture, timed less `vips black` of that size (start-up and save).
//
//   bench_asset_protocol [WORK_DIR]     (default /dev/shm/corvane-asset-bench)

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "../support/process.hpp"
#include "asset_protocol/album_asset.hpp"
#include "asset_turned/turned_views.hpp"
#include "platform/platform_paths.hpp"
#include "project_engine/active_read_roots.hpp"
#include "rasterizer/decode.hpp"
#include "rasterizer/screen_view.hpp"

namespace {

namespace fs = std::filesystem;
namespace bench = folio_harbor::bench;
namespace rr = folio_harbor::project_engine::read_roots;
using folio_harbor::image_engine::ThumbnailCache;

double percentile(std::vector<double> values, double p) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(p * (values.size() - 1))];
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path work = argc > 1 ? fs::path(argv[1]) : fs::path("/dev/shm/corvane-asset-bench");
    fs::remove_all(work);
    const fs::path folder = work / "thumbnails";
    fs::create_directories(folder);
    const ThumbnailCache cache(folder);
    rr::AccessFolders folders{work / "data", work / "caches", work / "config", work / "home"};
    const rr::ActiveReadRoots roots(rr::ReadRootStore(work / "data" / "read-roots", folders));

    // 500 thumbnails: one 360 px JPEG under 500 keys.
    const fs::path base = work / "base.jpg";
    if (bench::spawn({"convert", "-size", "1600x1067", "plasma:fractal", "-quality", "85", base.string()}).status !=
        0) {
        fmt::print(stderr, "bench_asset_protocol: ImageMagick's convert is needed\n");
        return 1;
    }
    bench::spawn({"vipsthumbnail", "-s", "360", "-o", (work / "thumb.jpg").string(), base.string()});
    std::vector<std::string> keys;
    for (int i = 0; i < 500; ++i) {
        keys.push_back(fmt::format("{:064x}", i + 1));
        fs::copy_file(work / "thumb.jpg", cache.thumb_360_path(keys.back()));
    }
    std::size_t served = 0;
    const auto start = bench::Clock::now();
    constexpr int kRounds = 4;
    for (int round = 0; round < kRounds; ++round) {
        for (const std::string& key : keys) {
            served +=
                folio_harbor::asset_protocol::handle_album_asset_request(cache, roots, "/thumb/" + key).body.size();
        }
    }
    const double router_ms = bench::ms_since(start);
    fmt::print("router, cached thumbnails        {:>8.1f} us/request  ({} requests, {:.1f} MB)\n",
               router_ms * 1000.0 / (kRounds * keys.size()), kRounds * keys.size(), served / 1e6);

    // Turned views from the 1600 px preview of one photo.
    const std::string fp(64, 'f');
    fs::copy_file(base, cache.preview_1600_path(fp));
    folio_harbor::asset_turned::TurnedViews views;
    std::vector<double> drawn_ms;
    std::vector<double> cached_ms;
    for (int i = 0; i < 60; ++i) {
        const std::string query = fmt::format("c={:.7f},0.02,0.95,0.95&d=2.5&s=600,400&k=frame", 0.001 + i * 0.0005);
        auto t = bench::Clock::now();
        const auto first = views.respond("/turned/" + fp, query, views.arrive(query), cache, roots);
        drawn_ms.push_back(bench::ms_since(t));
        t = bench::Clock::now();
        const auto again = views.respond("/turned/" + fp, query, views.arrive(query), cache, roots);
        cached_ms.push_back(bench::ms_since(t));
        if (first.status != 200 || again.status != 200) {
            fmt::print(stderr, "bench_asset_protocol: turned view answered {}\n", first.status);
            return 1;
        }
    }
    drawn_ms.erase(drawn_ms.begin());  // the first also decodes the preview
    fmt::print("turned view 600x400, drawn       p50 {:>7.2f} ms  p95 {:>7.2f} ms\n", percentile(drawn_ms, 0.5),
               percentile(drawn_ms, 0.95));
    fmt::print("turned view 600x400, from cache  p50 {:>7.3f} ms  p95 {:>7.3f} ms\n", percentile(cached_ms, 0.5),
               percentile(cached_ms, 0.95));

    // The PNG step alone, beside vips on the same picture.
    auto photo = folio_harbor::rasterizer::decode_photo(base, 1);
    if (!photo) return 1;
    const auto rgba = folio_harbor::rasterizer::render_screen_view(
        *photo, folio_harbor::rasterizer::ScreenView{0.1, 0.1, 0.8, 0.8, 2.5, 600, 400, false, false});
    if (!rgba) return 1;
    constexpr int kEncodes = 50;
    const auto encode_start = bench::Clock::now();
    std::size_t png_bytes = 0;
    for (int i = 0; i < kEncodes; ++i) png_bytes = folio_harbor::asset_turned::encode_png(*rgba, 600, 400)->size();
    const double encode_ms = bench::ms_since(encode_start) / kEncodes;
    const double mb_in = 600.0 * 400 * 4 / 1e6;
    fmt::print("PNG (Sub, fast deflate)          {:>7.2f} ms  {:>7.1f} MB/s RGBA in  ({} bytes out)\n", encode_ms,
               mb_in / (encode_ms / 1000.0), png_bytes);

    const fs::path raw = work / "view.v";
    {
        // The same pixels as a vips file, so vips starts from identical data.
        const fs::path rgba_file = work / "view.rgba";
        std::ofstream(rgba_file, std::ios::binary).write(reinterpret_cast<const char*>(rgba->data()), rgba->size());
        bench::spawn({"vips", "rawload", rgba_file.string(), raw.string(), "600", "400", "4"});
    }
    double vips_ms = 0;
    double black_ms = 0;
    constexpr int kVipsRuns = 10;
    for (int i = 0; i < kVipsRuns; ++i) {
        vips_ms +=
            bench::spawn({"vips", "pngsave", raw.string(), (work / "vips.png").string(), "--compression", "1"}).ms;
        black_ms += bench::spawn({"vips", "black", (work / "black.png").string(), "600", "400", "--bands", "4"}).ms;
    }
    const double vips_net = std::max(0.01, (vips_ms - black_ms) / kVipsRuns);
    fmt::print("vips pngsave --compression 1     {:>7.2f} ms  {:>7.1f} MB/s RGBA in  ({} bytes out; less vips black)\n",
               vips_net, mb_in / (vips_net / 1000.0), fs::file_size(work / "vips.png"));
    return 0;
}
