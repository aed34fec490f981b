// The decision code on a synthetic wedding shoot, on one core: 5,000 frames in bursts of 8 at
// 6 frames/s (so a 20 s scene window holds up to about 240 neighbours), 512-float frame prints
// (three bursts of one scene look alike), 0 to 4 faces per burst whose 512-float embeddings
// follow the same people. Prints the ms of decide, scenes, eye_hints, vote and Model::fit on
// 100,000 examples, each the best of a few runs, beside the anchor timed in the same run: a
// bare loop computing the Euclidean distance of each frame's print to every neighbour in its
// 20 s window (the floor of the neighbour work).
// Run: build/bin/bench_culling_engine_decide [FRAMES]

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "culling_engine/decide.hpp"
#include "culling_engine/hints.hpp"
#include "culling_engine/learn.hpp"
#include "culling_engine/scene.hpp"
#include "support/embeddings.hpp"
#include "support/process.hpp"

namespace ce = folio_harbor::culling_engine;
using folio_harbor::bench::Clock;
using folio_harbor::bench::ms_since;
using folio_harbor::bench::near;
using folio_harbor::bench::unit_vector;

namespace {

constexpr std::size_t kDims = 512;

struct Person {
    std::vector<float> embedding;
    double x, y, w;
};

std::vector<ce::signals::FrameSignals> shoot(std::size_t count) {
    std::mt19937 rng(20261227);
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<ce::signals::FrameSignals> frames;
    double t = 1'700'000'000.0;
    std::vector<float> scene_print;
    std::vector<Person> people;
    std::vector<float> burst_print;
    std::size_t burst_people = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (i % 24 == 0) {  // a new scene every three bursts, with up to four people
            scene_print = unit_vector(rng, kDims);
            people.clear();
            for (int p = 0; p < 4; ++p)
                people.push_back({unit_vector(rng, kDims), 0.05 + 0.22 * p + 0.05 * u(rng), 0.2 + 0.2 * u(rng),
                                  0.08 + 0.06 * u(rng)});
        }
        if (i % 8 == 0) {
            burst_print = near(scene_print, 0.25, rng);
            burst_people = static_cast<std::size_t>(u(rng) * 5) % 5;
        }
        ce::signals::FrameSignals f;
        f.name = fmt::format("IMG_{:05}.CR3", i);
        f.size = 25'000'000;
        f.modified_ms = static_cast<std::int64_t>(t * 1000);
        f.has_raw = f.has_jpeg = true;
        f.capture_time = t;
        f.iso = u(rng) < 0.5 ? 200 : 800;
        f.focal_35mm = 85;
        f.width = 1616;
        f.height = 1080;
        f.source_long_edge = 6000;
        f.luma_mean = 90 + 60 * u(rng);
        f.blown = 0.3 * u(rng) * u(rng);
        f.luma_range = 120 + 100 * u(rng);
        f.sharpest_tile = 20 + 300 * u(rng);
        f.feature_print = near(burst_print, 0.1, rng);
        f.body = "0123456789abcdef";
        for (std::size_t p = 0; p < burst_people; ++p) {
            const Person& person = people[p];
            ce::signals::FaceSignals face;
            face.rect = {person.x + 0.01 * u(rng), person.y + 0.01 * u(rng), person.w, person.w * 1.5};
            face.confidence = 0.9f;
            face.quality = 0.3 + 0.6 * u(rng);
            face.width_px = static_cast<std::uint32_t>(person.w * 6000);
            face.yaw = 0.3 * (u(rng) - 0.5);
            face.pitch = 0.2 * (u(rng) - 0.5);
            face.roll = 0.2 * (u(rng) - 0.5);
            face.luma = 60 + 120 * u(rng);
            face.eye_sharp = 0.02 + 0.5 * u(rng);
            face.eye_contrast = 0.8 + 2 * u(rng);
            face.detail = u(rng) < 0.03 ? 0.01 : 0.02 + 0.1 * u(rng);
            const double open = u(rng) < 0.08 ? 0.05 * u(rng) : 0.2 + 0.15 * u(rng);
            face.eye_left = open;
            face.eye_right = open + 0.02 * (u(rng) - 0.5);
            face.eye_left_preview = open;
            face.eye_right_preview = open;
            face.mouth = 0.4 * u(rng);
            face.mouth_width = 0.9 + 0.3 * u(rng);
            face.embedding = near(person.embedding, 0.2, rng);
            f.faces.push_back(std::move(face));
        }
        frames.push_back(std::move(f));
        t += 1.0 / 6.0;
    }
    return frames;
}

// Wall and processor time of this thread, in ms; the processor time stays honest when other
// work shares the machine.
struct Timing {
    double wall = 1e300, cpu = 1e300;
};

double thread_cpu_ms() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// The best of a few runs.
template <class F>
Timing best(int runs, F&& body) {
    Timing out;
    for (int i = 0; i < runs; ++i) {
        const double cpu = thread_cpu_ms();
        const auto start = Clock::now();
        body();
        out.wall = std::min(out.wall, ms_since(start));
        out.cpu = std::min(out.cpu, thread_cpu_ms() - cpu);
    }
    return out;
}

volatile double g_sink = 0;

// The anchor: every frame's print against every neighbour within 20 s (found by walking out
// from the frame; times ascend), each distance in full with the engine's own distance loop.
// Counts the pairs in `pairs`.
double window_floor(const std::vector<ce::signals::FrameSignals>& frames, double window, std::size_t& pairs) {
    double total = 0;
    pairs = 0;
    const std::size_t n = frames.size();
    for (std::size_t i = 0; i < n; ++i) {
        const double ti = *frames[i].capture_time;
        auto pair = [&](std::size_t j) {
            ++pairs;
            total += ce::decide::print_distance(*frames[i].feature_print, *frames[j].feature_print);
        };
        for (std::size_t j = i; j-- > 0 && ti - *frames[j].capture_time <= window;) pair(j);
        for (std::size_t j = i + 1; j < n && *frames[j].capture_time - ti <= window; ++j) pair(j);
    }
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 5000;
    const auto frames = shoot(count);
    const auto t = ce::thresholds::Thresholds::make(ce::thresholds::Strictness::balanced, 0.2);
    std::size_t neighbours = 0;

    std::vector<ce::decide::Verdict> verdicts;
    const Timing anchor = best(5, [&] { g_sink = g_sink + window_floor(frames, t.scene_window_seconds, neighbours); });
    const Timing decide = best(5, [&] { verdicts = ce::decide::decide(frames, t); });
    const Timing scenes = best(5, [&] { g_sink = g_sink + static_cast<double>(ce::scene::scenes(frames, t).size()); });
    const Timing hints =
        best(5, [&] { g_sink = g_sink + static_cast<double>(ce::hints::eye_hints(frames, verdicts, t).size()); });

    std::mt19937 rng(7);
    std::vector<ce::learn::Mark> marks(frames.size());
    for (std::size_t i = 0; i < marks.size(); ++i) {
        const auto r = rng() % 4;
        if (r == 0) marks[i] = ce::decide::Level::reject;
        if (r == 1) marks[i] = ce::decide::Level::keep;
    }
    const Timing vote = best(5, [&] { g_sink = g_sink + ce::learn::vote(verdicts, marks, t).blur; });

    std::vector<ce::learn::Example> examples;
    examples.reserve(100'000);
    std::uniform_real_distribution<double> u(0, 1);
    while (examples.size() < 100'000) {
        for (const auto& v : verdicts) {
            if (examples.size() == 100'000) break;
            auto x = ce::learn::features(v);
            const bool rejected = u(rng) < 0.2 + 0.6 * x[6] + 0.2 * x[2];
            examples.push_back({x, rejected});
        }
    }
    std::optional<ce::learn::Model> model;
    const Timing fit = best(3, [&] { model = ce::learn::Model::fit(examples, t); });

    std::size_t series = 0, faces = 0, judged = 0;
    for (const auto& v : verdicts) {
        series = std::max<std::size_t>(series, v.series + 1);
        faces += v.faces.size();
        for (const auto& f : v.faces) judged += f.judged ? 1 : 0;
    }
    std::printf(
        "culling decide bench: %zu frames, %zu series, %zu faces (%zu judged), %.0f scene neighbours per frame\n",
        frames.size(), series, faces, judged, static_cast<double>(neighbours) / static_cast<double>(frames.size()));
    auto row = [&](const char* name, const Timing& t, bool ratio) {
        std::printf("  %-62s %9.3f ms wall %9.3f ms cpu", name, t.wall, t.cpu);
        if (ratio) std::printf("  (%.2fx anchor wall, %.2fx cpu)", t.wall / anchor.wall, t.cpu / anchor.cpu);
        std::printf("\n");
    };
    row("anchor: print distance to every neighbour in the 20 s window", anchor, false);
    row("decide", decide, true);
    row("scenes", scenes, true);
    row("eye_hints", hints, false);
    row("vote", vote, false);
    row(fmt::format("Model::fit on {} examples ({})", examples.size(), model ? "a model" : "no model").c_str(), fit,
        false);
    return 0;
}
