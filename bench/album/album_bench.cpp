// A large album document: 100 spreads, each with 30 elements (images with effects, texts
// and shapes), read from text, its settings checked, and written back compactly; the whole
// round beside RapidJSON's parse of the same text.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "album/rapidjson_anchor.hpp"
#include "domain/album/album.hpp"
#include "domain/album/create_album.hpp"
#include "json/parse.hpp"
#include "json/record.hpp"

namespace {

namespace album = folio_harbor::domain::album;
namespace json = folio_harbor::json;

// Adjacent raw literals join into one JSON object. The id here is a placeholder that element_from
// replaces.
constexpr const char* kImage =
    R"({"kind":"image","id":"img","xMm":10.5,"yMm":-3.0,"widthMm":120.0,"heightMm":80.0,"rotationDeg":2.5,)"
    R"("zIndex":3,"locked":false,"opacity":0.85,"layoutMeta":{"slotIndex":2,"anchorZone":"left_safe",)"
    R"("templateId":"t_2h","effectiveDpi":312.4},"photoId":"p_42","crop":{"x":0.1,"y":0.0,"width":0.8,)"
    R"("height":0.75},"fitMode":"fill","sourceWidthPx":6000,"sourceHeightPx":4000,)"
    R"("border":{"widthMm":2.0,"colorHex":"#FFFFFF"},"visible":true,"groupId":null,"blendMode":"multiply",)"
    R"("shadow":{"colorHex":"#000000","opacity":0.35,"offsetXMm":1.5,"offsetYMm":-2.0,"blurMm":4.0,)"
    R"("spreadMm":0.5},"slotRole":"grid_slot","cornerRadiusMm":3.0,"feather":null,)"
    R"("toneFilter":{"preset":"warm_editorial","intensity":0.65},"clipToElementId":null,)"
    R"("adjust":{"exposure":13,"contrast":-13,"temperature":100,"tint":-12}})";
// The \n in the content is two characters in a raw literal, so it reaches the reader as a JSON
// escape and has to be decoded.
constexpr const char* kText =
    R"({"kind":"text","id":"t1","xMm":20.0,"yMm":30.0,"widthMm":200.0,"heightMm":40.0,"rotationDeg":0.0,)"
    R"("zIndex":12,"locked":false,"opacity":1.0,"content":"Anna & Ben\nJune 2024","style":{)"
    R"("fontFamilyId":"cormorant-garamond","fontSizePt":36.0,"lineHeight":1.2,"letterSpacingEm":-0.02,)"
    R"("align":"center","colorHex":"#2B2A28","weight":600,"italic":true,"underline":false,"stroke":null,)"
    R"("autoFit":false},"infoRole":"names","visible":true,"groupId":"lockup1","blendMode":"normal","shadow":null})";
constexpr const char* kShape =
    R"({"kind":"shape","id":"s1","xMm":0.0,"yMm":0.0,"widthMm":600.0,"heightMm":2.0,"rotationDeg":0.0,)"
    R"("zIndex":1,"locked":true,"opacity":1.0,"shape":"line","fillHex":null,)"
    R"("stroke":{"widthMm":0.5,"colorHex":"#2B2A28"},"visible":true,"groupId":null,"blendMode":"normal","shadow":null})";

// Parses one of the sample texts into an element with an id of its own, such as e3_7 for index 7
// of spread 3. A refused sample aborts the run, so no figure is taken on an album with elements
// missing.
album::SpreadElement element_from(const char* text, int spread, int index) {
    auto element = json::read_from_text<album::SpreadElement>(text);
    if (!element) {
        fprintf(stderr, "bench element refused: %s\n", element.error().message().c_str());
        std::abort();
    }
    // The element is a variant, so the visit sets the id on whichever kind was read.
    std::visit([&](auto& e) { e.id = "e" + std::to_string(spread) + "_" + std::to_string(index); }, *element);
    return std::move(*element);
}

// Built once, on the first call, and kept for the whole program, so the returned reference stays
// valid. The benchmarks call it before their timed loops, which keeps the costly construction out
// of the figures.
const std::string& big_album_text() {
    static const std::string text = [] {
        album::AlbumSettings settings = album::default_album_settings();
        settings.page_count = 200;
        auto made = album::create_album_from_settings(settings);
        if (!made) std::abort();
        for (std::size_t s = 0; s < made->spreads.size(); ++s) {
            for (int i = 0; i < 30; ++i) {
                // Multiples of 3 are texts (10 of 30), the remaining multiples of 5 are shapes (5,
                // 10, 20 and 25), and the other 16 are images. Over 100 spreads that makes 1000
                // texts, 400 shapes and 1600 images.
                const char* source = i % 3 == 0 ? kText : (i % 5 == 0 ? kShape : kImage);
                made->spreads[s].elements.push_back(element_from(source, static_cast<int>(s), i));
            }
        }
        return album::write_album_compact(*made);
    }();
    return text;
}

void BM_ReadAlbum(benchmark::State& state) {
    const std::string& text = big_album_text();
    for (auto _ : state) {
        auto read = album::read_album_from_text(text);
        benchmark::DoNotOptimize(read);
    }
    // Bytes over all iterations, from which the library reports a rate beside the time.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_WriteAlbum(benchmark::State& state) {
    // Read once outside the loop, so only the writing is timed.
    const auto read = album::read_album_from_text(big_album_text());
    if (!read) std::abort();
    for (auto _ : state) {
        std::string out = album::write_album_compact(*read);
        benchmark::DoNotOptimize(out);
    }
    // The rate counts the source text's size, not that of the string just written.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * big_album_text().size()));
}

void BM_ReadValidateWrite(benchmark::State& state) {
    const std::string& text = big_album_text();
    for (auto _ : state) {
        auto read = album::read_album_from_text(text);
        // A failed read or refused settings end the run, so a quick failure cannot pass for a fast
        // round.
        if (!read || !read->settings.validate()) std::abort();
        std::string out = album::write_album_compact(*read);
        benchmark::DoNotOptimize(out);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["albumBytes"] = static_cast<double>(text.size());
}

// The text is parsed once before the loop and the same value serves every iteration, so the gap to
// BM_ReadAlbum shows roughly what parsing the text costs.
void BM_ReadFromValue(benchmark::State& state) {
    auto parsed = json::parse(big_album_text());
    if (!parsed) std::abort();
    for (auto _ : state) {
        auto read = album::read_album_from_value(*parsed);
        benchmark::DoNotOptimize(read);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * big_album_text().size()));
}

// The anchor: RapidJSON's parse of the same text into its document (its default flags),
// timed run by run beside the program's read, settings check and compact write; prints the
// ratio of the speeds beside its target (at least 0.6).
void BM_ReadValidateWriteBesideRapidJson(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const std::string& text = big_album_text();
    std::vector<double> ours;
    std::vector<double> anchor;
    // The anchor and the program's round alternate within each iteration, so a change in the
    // machine's load falls on both and not on one side of the ratio.
    for (auto _ : state) {
        auto start = Clock::now();
        parse_with_rapidjson(text);
        anchor.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        start = Clock::now();
        {
            // The inner block destroys the album and the string before the clock is read again.
            // Freeing them thus counts in our time, just as freeing the document counts in the
            // anchor's.
            auto read = album::read_album_from_text(text);
            if (!read || !read->settings.validate()) std::abort();
            std::string out = album::write_album_compact(*read);
            benchmark::DoNotOptimize(out);
        }
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        ours.push_back(ms);
        // The benchmark is registered with UseManualTime, so the reported time is this value, in
        // seconds, and leaves out the RapidJSON parse.
        state.SetIterationTime(ms / 1000.0);
    }
    std::sort(ours.begin(), ours.end());
    std::sort(anchor.begin(), anchor.end());
    // Index 20 of the 40 sorted samples, the upper of the two middle ones.
    state.counters["ours_ms"] = ours[ours.size() / 2];
    state.counters["rapidjson_ms"] = anchor[anchor.size() / 2];
    // Speeds are the inverse of times, so the anchor's time goes on top: 6 ms for RapidJSON
    // against 10 ms for ours gives 0.6. Higher is better for the program.
    state.counters["speed_ratio"] = anchor[anchor.size() / 2] / ours[ours.size() / 2];
    // Printed for comparison only; a ratio below it does not fail the run.
    state.counters["target_ratio"] = 0.6;
}

BENCHMARK(BM_ReadAlbum)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteAlbum)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadValidateWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadFromValue)->Unit(benchmark::kMillisecond);
// The fixed count gives the medians 40 samples, where the library would otherwise choose the
// number of iterations itself.
BENCHMARK(BM_ReadValidateWriteBesideRapidJson)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(40);

}  // namespace

// Expands to main, so it has to stand outside the unnamed namespace.
BENCHMARK_MAIN();
