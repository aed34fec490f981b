// The preflight on the shipped path: run_preflight_with_analysis over 60 spreads holding 500
// photos that exist on disk (each with two faces), 200 texts, with and without a lab, in ms
// per run; beside it the anchor of the same run: the same 200 texts through the text layout
// alone (shape_text_element_in), which dominates the run.
// Run: build/bin/bench_preflight

#include <cstdio>
#include <string>

#include "preflight/preflight_fixture.hpp"
#include "preflight/preflight_run.hpp"
#include "rasterizer/text/text_marks.hpp"
#include "support/process.hpp"
#include "support/scratch_dir.hpp"
#include "text_engine/language.hpp"

namespace pf = folio_harbor::preflight;
namespace assets = folio_harbor::preflight::assets;
using folio_harbor::bench::Clock;
using folio_harbor::bench::ms_since;
using namespace pf::testing;

namespace {

// One untimed run first, so the first figure printed pays no warm-up (faces and caches
// loaded, the clock ramped up) that the figures after it do not.
template <class F>
double best_ms(int runs, F&& body) {
    body();
    double best = 1e12;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        body();
        best = std::min(best, ms_since(start));
    }
    return best;
}

}  // namespace

int main() {
    const folio_harbor::test_support::ScratchDir scratch;
    std::vector<assets::ExportAsset> list;
    pf::AnalysisMap analyses;
    std::vector<Spread> spreads;
    std::vector<TextElement> texts;
    int photo = 0, text_count = 0;
    for (int s = 0; s < 60; ++s) {
        Spread spread = two_page_spread("s" + std::to_string(s), s + 1);
        const int photos_here = s < 20 ? 9 : 8;  // 20 × 9 + 40 × 8 = 500
        for (int i = 0; i < photos_here; ++i, ++photo) {
            const std::string id = "p" + std::to_string(photo);
            list.push_back({id, scratch.file("photos/" + id + ".jpg"), 6000, 4000, 1, false});
            ImageElement e = image("e" + id, id, 10 + (i % 3) * 195, 10 + (i / 3) * 95, 190, 90);
            e.crop = {0.1, 0.1, 0.8, 0.8};
            spread.elements.push_back(e);
            analyses[id] = {{{"f1", {0.3, 0.3, 0.15, 0.2}, 0.9f}, {"f2", {0.55, 0.35, 0.15, 0.2}, 0.8f}}, {}};
        }
        const int texts_here = s < 20 ? 4 : 3;  // 20 × 4 + 40 × 3 = 200
        for (int t = 0; t < texts_here; ++t, ++text_count) {
            TextElement e =
                text("t" + std::to_string(text_count), "A caption of a few words, number " + std::to_string(text_count),
                     20 + t * 140, 280, 130, 12);
            spread.elements.push_back(e);
            texts.push_back(e);
        }
        spreads.push_back(std::move(spread));
    }
    const Album album = album_with(std::move(spreads));
    const assets::AssetIndex index(list);
    pf::PreflightLab lab;
    lab.product_id = "book";
    lab.page_width_mm = lab.page_height_mm = 300;
    lab.min_pages = 20;
    lab.max_pages = 200;
    lab.page_step = 2;
    lab.spine_width_mm = [](std::uint64_t pages) { return std::optional(pages * 0.1); };

    std::size_t issues = 0;
    const double without_lab =
        best_ms(5, [&] { issues = pf::run_preflight_with_analysis(album, index, nullptr, analyses).issues.size(); });
    const double with_lab = best_ms(5, [&] { pf::run_preflight_with_analysis(album, index, &lab, analyses); });
    const double no_faces = best_ms(5, [&] { pf::run_preflight_with_analysis(album, index, nullptr, {}); });
    const auto language = folio_harbor::text_engine::published_language_tag();
    const double layout = best_ms(5, [&] {
        for (const auto& t : texts) (void)folio_harbor::rasterizer::shape_text_element_in(t, language);
    });
    std::printf("preflight, 60 spreads / 500 photos on disk / 1000 faces / 200 texts (%zu issues)\n", issues);
    std::printf("  without lab          %8.2f ms per run\n", without_lab);
    std::printf("  with lab             %8.2f ms per run\n", with_lab);
    std::printf("  without faces        %8.2f ms per run (faces cost %.2f ms)\n", no_faces, without_lab - no_faces);
    std::printf("  anchor: 200 layouts  %8.2f ms (run / anchor = %.2f, target <= 1.5)\n", layout, without_lab / layout);
    return 0;
}
