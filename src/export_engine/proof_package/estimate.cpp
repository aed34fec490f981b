/*
 * Predicts the size of a proof package in WebP and in JPEG without rendering every spread. Each
 * spread gets a coverage figure, a sample spread across those figures is rendered and encoded, and
 * the rest are interpolated from the measured sizes. The cover is measured directly, and the HTML
 * around the pictures is assembled once just to count its bytes. total then adds the parts for
 * each format.
 */
#include "export_engine/proof_package/estimate.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <compare>
#include <limits>
#include <numeric>

#include <oneapi/tbb/parallel_for.h>

#include "export_engine/proof_package/render.hpp"
#include "platform/rfc3339.hpp"

namespace folio_harbor::export_engine::proof_package::estimate {
namespace {

// The divisor 7 in sample is this number less one, so the two change together.
constexpr std::size_t kSamples = 8;
constexpr std::size_t kGroup = 4;

}  // namespace

// The share of the trimmed page under visible photos, each clipped to the page. On a 400 by 200
// page, a photo 150 wide starting at -50 counts for 100 of its width. Overlapping photos are
// counted twice, so the result is capped at 1.
double coverage(const domain::album::Spread& spread) {
    const auto& page = spread.geometry_mm.spread_trim_rect_mm;
    const double X = page.x_mm, Y = page.y_mm, W = page.width_mm, H = page.height_mm;
    if (!(W > 0) || !(H > 0)) return 0;
    double sum = 0;
    for (const auto& element : spread.elements) {
        const auto* image = std::get_if<domain::album::ImageElement>(&element);
        if (image == nullptr || !image->visible || !(image->opacity > 0) || !image->photo_id) continue;
        const double w = std::max(0.0, std::min(image->x_mm + image->width_mm, X + W) - std::max(image->x_mm, X));
        const double h = std::max(0.0, std::min(image->y_mm + image->height_mm, Y + H) - std::max(image->y_mm, Y));
        sum += w * h;
    }
    return std::clamp(sum / (W * H), 0.0, 1.0);
}

std::vector<std::size_t> sample(const std::vector<double>& coverages) {
    const std::size_t n = coverages.size();
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), 0);
    if (n <= kSamples) return order;
    // strong_order ranks every double, NaN included, which the sort needs for a consistent order.
    // Equal coverages stay in album order, so the choice is repeatable.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return std::strong_order(coverages[a], coverages[b]) < 0; });
    std::vector<std::size_t> out;
    // Picks evenly spaced ranks, always with the lowest and highest coverage; adding 3 rounds to
    // the nearest. For 20 spreads the ranks are 0, 3, 5, 8, 11, 14, 16 and 19. With more than 8
    // spreads the step exceeds 1, so no rank repeats.
    for (std::size_t k = 0; k < kSamples; ++k) out.push_back(order[(k * (n - 1) + 3) / 7]);
    return out;
}

// The first number of each measured pair is an index into coverages, not a coverage.
std::uint64_t total(std::uint64_t skeleton, std::uint64_t cover, const std::vector<double>& coverages,
                    const std::vector<std::pair<std::size_t, double>>& measured) {
    std::vector<std::pair<double, double>> points;
    for (const auto& [spread, bytes] : measured) points.emplace_back(coverages[spread], bytes);
    std::stable_sort(points.begin(), points.end(),
                     [](const auto& a, const auto& b) { return std::strong_order(a.first, b.first) < 0; });
    std::vector<std::pair<double, double>> knots;
    // Samples of equal coverage merge into one knot with their mean size. Neighbouring knots
    // therefore differ in coverage, and the interpolation below never divides by zero.
    for (std::size_t i = 0; i < points.size();) {
        std::size_t j = i;
        double sum = 0;
        while (j < points.size() && points[j].first == points[i].first) sum += points[j++].second;
        knots.emplace_back(points[i].first, sum / static_cast<double>(j - i));
        i = j;
    }
    double sum = 0;
    for (std::size_t s = 0; s < coverages.size(); ++s) {
        // A measured spread counts with its own size, even where its knot holds a mean of several.
        auto hit = std::find_if(measured.begin(), measured.end(), [s](const auto& m) { return m.first == s; });
        if (hit != measured.end()) {
            sum += hit->second;
            continue;
        }
        if (knots.empty()) continue;
        const double v = coverages[s];
        std::size_t w = 0;
        while (w < knots.size() && knots[w].first < v) ++w;
        // Outside the measured range the nearest end is used, with no extrapolation.
        if (w == 0) {
            sum += knots.front().second;
        } else if (w == knots.size()) {
            sum += knots.back().second;
        } else {
            const auto& [c0, b0] = knots[w - 1];
            const auto& [c1, b1] = knots[w];
            // With knots at 0.2 (100000 bytes) and 0.6 (300000 bytes), a coverage of 0.3 gives
            // 100000 + 0.1 * 200000 / 0.4 = 150000.
            sum += b0 + (v - c0) * (b1 - b0) / (c1 - c0);
        }
    }
    const double rounded = std::round(sum);
    std::uint64_t count = 0;
    // Converting a double too large for the integer type is undefined, so the limit is tested
    // before the cast.
    if (rounded >= static_cast<double>(std::numeric_limits<std::uint64_t>::max())) {
        count = std::numeric_limits<std::uint64_t>::max();
    } else if (rounded > 0) {
        count = static_cast<std::uint64_t>(rounded);
    }
    return skeleton + cover + count;
}

// A page is stored as a full picture and a thumbnail, so both are encoded and their sizes added.
std::expected<std::uint64_t, ExportError> page_bytes(const rasterizer::RasterizedSpread& page, ProofImageFormat format,
                                                     std::uint8_t quality) {
    auto picture = encode_page(page, format, quality);
    if (!picture) return std::unexpected(std::move(picture.error()));
    auto thumb = encode_thumb(page, format, quality);
    if (!thumb) return std::unexpected(std::move(thumb.error()));
    return picture->size() + thumb->size();
}

std::expected<ProofSizes, ExportError> estimate_proof_size(const domain::album::Album& album,
                                                           const ProofPackageOptions& options,
                                                           const preflight::assets::AssetIndex& assets,
                                                           const std::atomic<bool>& stop) {
    if (auto valid = options.validate(); !valid) return std::unexpected(std::move(valid.error()));
    if (album.spreads.empty()) return std::unexpected(ExportError::invalid_scope("the album has no spreads"));
    std::vector<double> coverages;
    coverages.reserve(album.spreads.size());
    for (const auto& spread : album.spreads) coverages.push_back(coverage(spread));
    const std::vector<std::size_t> chosen = sample(coverages);

    // One slot per sample, sized beforehand: each parallel task writes only its own index, so no
    // lock is needed.
    std::vector<Sample> samples(chosen.size());
    std::vector<std::optional<ExportError>> errors(chosen.size());
    for (std::size_t start = 0; start < chosen.size(); start += kGroup) {
        // Cancelling is noticed between groups, so a group of up to four pages finishes first.
        if (stop.load()) return std::unexpected(ExportError::cancelled());
        const std::size_t end = std::min(chosen.size(), start + kGroup);
        tbb::parallel_for(start, end, [&](std::size_t k) {
            samples[k].spread = chosen[k];
            auto page = render_page(album, chosen[k], options, assets);
            if (!page) {
                errors[k] = std::move(page.error());
                return;
            }
            auto webp = page_bytes(*page, ProofImageFormat::Webp, options.quality);
            // When WebP fails its result is merely copied, which skips a pointless JPEG encoding;
            // the test below reports the WebP error first.
            auto jpeg = webp ? page_bytes(*page, ProofImageFormat::Jpeg, options.quality) : webp;
            if (!webp || !jpeg) {
                errors[k] = !webp ? std::move(webp.error()) : std::move(jpeg.error());
                return;
            }
            samples[k].webp = *webp;
            samples[k].jpeg = *jpeg;
        });
        // Errors are read after the whole group has ended, in sample order, so the one returned
        // doesn't depend on which task finished first.
        for (std::size_t k = start; k < end; ++k) {
            if (errors[k]) return std::unexpected(std::move(*errors[k]));
        }
    }

    std::uint64_t cover_webp = 0;
    std::uint64_t cover_jpeg = 0;
    std::vector<ProofSpread> pages;
    if (album.cover) {
        auto cover = render_cover_page(album, options, assets);
        if (!cover) return std::unexpected(std::move(cover.error()));
        auto webp = page_bytes(*cover, ProofImageFormat::Webp, options.quality);
        if (!webp) return std::unexpected(std::move(webp.error()));
        auto jpeg = page_bytes(*cover, ProofImageFormat::Jpeg, options.quality);
        if (!jpeg) return std::unexpected(std::move(jpeg.error()));
        cover_webp = *webp;
        cover_jpeg = *jpeg;
        ProofSpread page;
        page.id = "cover";
        page.cover = true;
        page.width_px = page.height_px = options.long_edge_px;
        page.photos = hotspots_of(album.cover->elements, RegionMm{cover->frame.x_mm, cover->frame.y_mm,
                                                                  cover->frame.width_mm, cover->frame.height_mm});
        pages.push_back(std::move(page));
    }
    for (const auto& spread : album.spreads) {
        const auto& trim = spread.geometry_mm.spread_trim_rect_mm;
        ProofSpread page;
        page.id = spread.id;
        page.number = spread.spread_number;
        // Spreads outside the sample have no rendered size, so the long edge stands in for both
        // sides; only the length of the written manifest matters here.
        page.width_px = page.height_px = options.long_edge_px;
        page.photos = hotspots_of(spread.elements, RegionMm{trim.x_mm, trim.y_mm, trim.width_mm, trim.height_mm});
        pages.push_back(std::move(page));
    }
    const ProofManifest skeleton_manifest =
        manifest_of(album, options, "0000000000000000", platform::format_rfc3339_utc(std::chrono::system_clock::now()),
                    std::move(pages));
    std::uint64_t skeleton = 0;
    // The pieces are counted and dropped, so the page is never held in memory as a whole.
    auto assembled = assemble_html_into(skeleton_manifest, [&](std::string_view piece) { skeleton += piece.size(); });
    if (!assembled) return std::unexpected(std::move(assembled.error()));

    std::vector<std::pair<std::size_t, double>> webp;
    std::vector<std::pair<std::size_t, double>> jpeg;
    for (const Sample& s : samples) {
        webp.emplace_back(s.spread, static_cast<double>(s.webp));
        jpeg.emplace_back(s.spread, static_cast<double>(s.jpeg));
    }
    // Both formats share the same skeleton and differ only in their cover and page sizes.
    return ProofSizes{total(skeleton, cover_webp, coverages, webp), total(skeleton, cover_jpeg, coverages, jpeg)};
}

}  // namespace folio_harbor::export_engine::proof_package::estimate
