/*
 * Answers a proof request from a cache folder, or renders it and stores PNG files with a JSON
 * record there. render drives the work: it validates the request and settles a dpi, derives the
 * cache key, looks for a hit, and on a miss rasterizes, flattens, converts the colours and writes
 * the files. The key contains the dpi, so planning has to come before the lookup. Cancelling works
 * through the engine's generation number, which render reads first and compares again between the
 * slow steps.
 */
#include "proof_engine/engine.hpp"

#include <algorithm>
#include <cmath>
#include <system_error>
#include <tuple>

#include <fcntl.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include "color/builtin.hpp"
#include "color/digest.hpp"
#include "color/flatten.hpp"
#include "color/proof.hpp"
#include "platform/fs/atomic_write.hpp"
#include "platform/fs/read.hpp"
#include "proof_engine/png_writer.hpp"
#include "rasterizer/geometry.hpp"
#include "rasterizer/spread.hpp"

namespace folio_harbor::color::proof_engine {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kMinLongEdge = 64, kMaxLongEdge = 8000;
// dpi_for clamps a derived dpi into this range, whereas plan_for refuses a requested dpi outside
// it.
constexpr std::uint32_t kMinDpi = 20, kMaxDpi = 1200;
constexpr std::uint32_t kMaxRegionSide = 8000;
constexpr std::size_t kRecordCap = 64 * 1024;

ProofError invalid(std::string text) { return {ProofError::Kind::InvalidRequest, std::move(text)}; }
ProofError io_failed(std::string text) { return {ProofError::Kind::IoFailed, std::move(text)}; }
ProofError color_failed(const ColorError& error) {
    return {ProofError::Kind::ColorFailed,
            error.kind == ColorError::Kind::io ? "I/O error: " + error.message : "ICC profile error: " + error.message};
}

// dpi = longEdgePx * 25.4 / long edge (at least 1 mm), rounded half away from zero, then
// clamped to 20..1200.
std::uint32_t dpi_for(std::uint32_t long_edge_px, double width_mm, double height_mm) {
    double edge = 0.0;
    // A NaN side is skipped. If both sides are NaN, zero or negative, the floor below is what
    // keeps the division from dividing by zero.
    for (const double side : {width_mm, height_mm})
        if (!std::isnan(side)) edge = std::max(edge, side);
    edge = std::max(edge, 1.0);
    // 2000 px over a 600 x 300 mm sheet gives 2000 * 25.4 / 600 = 84.67, so 85 dpi.
    const double dpi = std::round(double(long_edge_px) * 25.4 / edge);
    return std::uint32_t(std::clamp(dpi, double(kMinDpi), double(kMaxDpi)));
}

// cache_key and rasterize both take their dpi from here, so key and picture agree. region is true
// only when request.region_mm has a value, which lets both dereference it without a check.
struct Plan {
    std::uint32_t dpi = 0;
    bool region = false;
};

// The frames serve here only for their sizes; nothing is rendered. long_edge_px is checked even
// for a region render, whose dpi comes from the request instead. The cover branch returns before
// spread_index is looked at, so a cover request may carry any index.
std::expected<Plan, ProofError> plan_for(const ProofRequest& request) {
    if (request.long_edge_px < kMinLongEdge || request.long_edge_px > kMaxLongEdge)
        return std::unexpected(invalid(fmt::format("longEdgePx {}", request.long_edge_px)));
    if (request.surface == ProofSurface::Cover) {
        if (!request.album.cover) return std::unexpected(invalid("the album has no cover"));
        if (request.region_mm || request.dpi) return std::unexpected(invalid("the cover proof has no 1:1 region"));
        const rasterizer::CanvasFrame frame = rasterizer::CanvasFrame::cover(*request.album.cover);
        return Plan{dpi_for(request.long_edge_px, frame.width_mm, frame.height_mm), false};
    }
    if (request.spread_index >= request.album.spreads.size())
        return std::unexpected(invalid(fmt::format("spreadIndex {}", request.spread_index)));
    const rasterizer::CanvasFrame sheet = rasterizer::spread_frame(request.album.spreads[request.spread_index]);
    constexpr std::string_view kTogether = "regionMm and dpi (20-1200) go together";
    if (!request.region_mm) {
        if (request.dpi) return std::unexpected(invalid(std::string(kTogether)));
        return Plan{dpi_for(request.long_edge_px, sheet.width_mm, sheet.height_mm), false};
    }
    // With neither a region nor a dpi the whole sheet is fitted to long_edge_px; one without the
    // other is refused.
    if (!request.dpi || *request.dpi < kMinDpi || *request.dpi > kMaxDpi)
        return std::unexpected(invalid(std::string(kTogether)));
    const auto& r = *request.region_mm;
    const bool finite =
        std::isfinite(r.x_mm) && std::isfinite(r.y_mm) && std::isfinite(r.width_mm) && std::isfinite(r.height_mm);
    // The comparisons are strict, so a region that only touches the sheet's edge is refused: on a
    // sheet from x = 0 to 300 mm, a region starting at 300 fails, while one from -20 to 10 passes.
    if (!finite || r.width_mm <= 0 || r.height_mm <= 0 || !(r.x_mm < sheet.x_mm + sheet.width_mm) ||
        !(r.y_mm < sheet.y_mm + sheet.height_mm) || !(sheet.x_mm < r.x_mm + r.width_mm) ||
        !(sheet.y_mm < r.y_mm + r.height_mm))
        return std::unexpected(invalid("regionMm must overlap the sheet"));
    // The limit is tested on the snapped region in pixels, because millimetres alone do not bound
    // the picture: a snapped side of 200 mm is about 4724 px at 600 dpi and passes, but about 9449
    // px at 1200 dpi and is refused.
    const rasterizer::CanvasFrame snapped =
        rasterizer::snap_region(sheet, rasterizer::CanvasFrame{r.x_mm, r.y_mm, r.width_mm, r.height_mm}, *request.dpi);
    const std::uint32_t width = rasterizer::px(snapped.width_mm, *request.dpi);
    const std::uint32_t height = rasterizer::px(snapped.height_mm, *request.dpi);
    if (std::max(width, height) > kMaxRegionSide)
        return std::unexpected(invalid(fmt::format("region {}x{}px exceeds {}", width, height, kMaxRegionSide)));
    return Plan{*request.dpi, true};
}

// stat follows symbolic links, so a link to a regular file counts. A path that cannot be examined
// is simply not regular.
bool is_regular(const fs::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// A null time pointer sets both file times to now. prune sorts by modification time, so this marks
// the file as just used; a failure only leaves it looking older.
void touch(const fs::path& path) { (void)::utimensat(AT_FDCWD, path.c_str(), nullptr, 0); }

struct CachePaths {
    fs::path proof, mask, record;
};

CachePaths paths_of(const fs::path& folder, const std::string& key) {
    return {folder / (key + ".png"), folder / (key + "_mask.png"), folder / (key + ".json")};
}

// A missing file or a record that cannot be read or parsed is a miss, not an error, and render
// then writes the same names again. The mask is demanded only when the request wants one.
std::optional<ProofResult> cached(const CachePaths& paths, bool with_mask) {
    if (!is_regular(paths.proof) || !is_regular(paths.record) || (with_mask && !is_regular(paths.mask)))
        return std::nullopt;
    platform::fs::ReadOptions options;
    options.cap = kRecordCap;
    const auto text = platform::fs::read_file(paths.record, options);
    if (!text) return std::nullopt;
    auto record = json::read_from_text<ProofResult>(*text);
    if (!record) return std::nullopt;
    // The files of one proof are touched together so that they age together in prune. For a proof
    // without a mask the middle call fails on the missing path, which touch ignores.
    for (const fs::path& path : {paths.proof, paths.mask, paths.record}) touch(path);
    // render stores the record with this flag false; it is raised only in the copy handed back.
    record->cached = true;
    return *record;
}

// Gives the three kinds of render one result type, so that render needs no further case for the
// cover. The region is passed as requested, not as snapped in plan_for.
std::expected<rasterizer::RasterizedSpread, rasterizer::RasterizeError> rasterize(
    const ProofRequest& request, const Plan& plan, const rasterizer::PhotoSource& photos) {
    rasterizer::RenderOptions options;
    options.sharpening = request.sharpening;
    if (request.surface == ProofSurface::Cover) {
        auto cover = rasterizer::rasterize_cover(request.album, plan.dpi, photos, options);
        if (!cover) return std::unexpected(cover.error());
        return rasterizer::RasterizedSpread{std::move(cover->pixels), cover->frame, cover->width, cover->height,
                                            cover->dpi};
    }
    if (plan.region) {
        const auto& r = *request.region_mm;
        return rasterizer::rasterize_spread_region(request.album, request.spread_index, plan.dpi, photos, options,
                                                   rasterizer::CanvasFrame{r.x_mm, r.y_mm, r.width_mm, r.height_mm});
    }
    return rasterizer::rasterize_spread(request.album, request.spread_index, plan.dpi, photos, options);
}

}  // namespace

std::string ProofError::reply_text() const {
    switch (kind) {
        case Kind::Cancelled: return "proof.cancelled";
        case Kind::InvalidRequest: return "proof.invalid_request: " + text;
        case Kind::ColorFailed: return "proof.color_failed: " + text;
        case Kind::IoFailed: return "proof.io_failed: " + text;
    }
    return "proof.io_failed: " + text;
}

std::string cache_key(const ProofRequest& request, std::uint32_t dpi, bool region_render) {
    std::string bytes = json::write_compact(request.album);
    bytes += json::write_compact(request.color);
    bytes += fmt::format("|{}|{}|{}|{}|{}", request.spread_index, dpi, request.paper_white, request.ink_black,
                         request.gamut_warning);
    // Sharpening enters the key only when it is on, so requests with the medium Off share a key
    // whatever their other sharpening settings are.
    if (request.sharpening.medium != domain::album::SharpenMedium::Off)
        bytes += json::write_compact(request.sharpening);
    // The region goes in as requested, so two regions that snap to the same pixels still get
    // separate entries.
    if (region_render) bytes += json::write_compact(*request.region_mm);
    if (request.surface == ProofSurface::Cover) bytes += "|cover";
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data());
    // The first 32 of the 64 hexadecimal digits are kept, which is 128 bits of the hash. paths_of
    // uses them as the file name.
    return sha256_hex(std::span<const std::uint8_t>(data, bytes.size())).substr(0, 32);
}

std::expected<ProofResult, ProofError> render(const ProofEngine& engine, const ProofRequest& request,
                                              const rasterizer::PhotoSource& photos,
                                              const profiles::ProfileStore& profiles, const RenderHook& hook) {
    // Read before any work, so that a cancel during planning or the lookup is noticed at the first
    // check after rasterizing.
    const std::uint64_t generation = engine.generation();
    auto plan = plan_for(request);
    if (!plan) return std::unexpected(plan.error());
    const std::string key = cache_key(request, plan->dpi, plan->region);

    const fs::path& folder = engine.cache_dir();
    std::error_code made;
    fs::create_directories(folder, made);
    if (made) return std::unexpected(io_failed(made.message()));
    const CachePaths paths = paths_of(folder, key);
    if (auto hit = cached(paths, request.gamut_warning)) return *hit;

    auto raster = rasterize(request, *plan, photos);
    if (!raster) return std::unexpected(invalid(raster.error().message()));
    // The hook has to run before the first check, or a cancel raised in it would go unnoticed
    // until a later one.
    if (hook) hook();
    const auto cancelled = [&] { return engine.generation() != generation; };
    if (cancelled()) return std::unexpected(ProofError{ProofError::Kind::Cancelled, {}});

    std::vector<std::uint8_t> pixels = std::move(raster->pixels);
    // From here on the buffer must hold three bytes a pixel: write_png is told rgb8 below and
    // refuses any other length.
    flatten_over_white_in_place(pixels);
    const auto print_icc = profiles.load(request.color);
    if (!print_icc) return std::unexpected(color_failed(print_icc.error()));
    const auto pipeline = proof::ProofPipeline::create(BuiltInProfile::srgb, *print_icc, request.color,
                                                       request.paper_white, request.ink_black);
    if (!pipeline) return std::unexpected(color_failed(pipeline.error()));
    std::optional<proof::GamutResult> gamut;
    // The mask needs the colours before proofing, and proof_rgb8_in_place overwrites them, so this
    // step cannot move below it.
    if (request.gamut_warning) gamut = pipeline->gamut_mask(pixels);
    if (cancelled()) return std::unexpected(ProofError{ProofError::Kind::Cancelled, {}});
    pipeline->proof_rgb8_in_place(pixels);
    // The last checkpoint: once writing starts, a cancel no longer stops the render.
    if (cancelled()) return std::unexpected(ProofError{ProofError::Kind::Cancelled, {}});

    const std::uint32_t width = raster->width, height = raster->height;
    if (auto written = write_png(paths.proof, pixels, width, height, PixelKind::rgb8, builtin_icc::p3()); !written)
        return std::unexpected(io_failed(written.error().message));
    if (gamut) {
        // The mask picture is white throughout and carries the mask as its alpha: a mask byte of 0
        // becomes a transparent pixel, 255 an opaque white one.
        std::vector<std::uint8_t> grey_alpha(gamut->mask.size() * 2);
        for (std::size_t i = 0; i < gamut->mask.size(); ++i) {
            grey_alpha[i * 2] = 255;
            grey_alpha[i * 2 + 1] = gamut->mask[i];
        }
        if (auto written = write_png(paths.mask, grey_alpha, width, height, PixelKind::grey_alpha8, std::nullopt);
            !written)
            return std::unexpected(io_failed(written.error().message));
    }
    ProofResult result{key, width, height, gamut ? std::optional<double>(gamut->out_of_gamut_ratio) : std::nullopt,
                       false};
    // The record goes in last and whole, so a cache hit never finds a record without its pictures.
    if (auto written = platform::fs::atomic_write_bytes(paths.record, json::write_compact(result)); !written)
        return std::unexpected(io_failed(written.error().message()));
    // A proof takes two entries, or three with a mask, so the limit of 64 holds 32 plain proofs or
    // 21 complete ones with masks.
    prune(folder);
    return result;
}

void prune(const fs::path& folder) {
    std::error_code error;
    fs::directory_iterator it(folder, error);
    if (error) return;
    std::vector<std::tuple<struct timespec, fs::path>> entries;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error) break;
        struct stat status {};
        // lstat reads a link's own time instead of its target's. An entry that has vanished since
        // it was listed is skipped.
        if (::lstat(it->path().c_str(), &status) != 0) continue;
        entries.emplace_back(status.st_mtim, it->path());
    }
    if (entries.size() <= kProofCacheEntries) return;
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
        const auto& [ta, pa] = a;
        const auto& [tb, pb] = b;
        // Nanoseconds order files written within the same second, and the path settles exact ties,
        // so the order does not depend on how the folder was listed.
        if (ta.tv_sec != tb.tv_sec) return ta.tv_sec < tb.tv_sec;
        if (ta.tv_nsec != tb.tv_nsec) return ta.tv_nsec < tb.tv_nsec;
        return pa < pb;
    });
    // With 67 entries the indices 0, 1 and 2 pass the test, so the three oldest go and 64 stay.
    for (std::size_t i = 0; i + kProofCacheEntries < entries.size(); ++i) {
        std::error_code ignored;
        fs::remove(std::get<1>(entries[i]), ignored);
    }
}

}  // namespace folio_harbor::color::proof_engine
