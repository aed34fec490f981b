// The culling session's verdict work on a synthetic wedding shoot: 5,000 measured frames in
// bursts of 8 at 6 frames/s with 512-float prints and up to four faces with embeddings,
// stored as a signals file in a scratch culling folder under /tmp (removed at the end).
// Prints, each the best of a few runs:
//   - the strict reader's parse of the signals file (the anchor of the next two rows),
//   - cull_decide's work: the snapshot under the lock and the frame results,
//   - cull_save_marks: verdicts, marks file, decision log, recent entry and learned data,
//   - cull_suggest with EXAMPLES stored examples of other shoots, beside a bare loop of the
//     model fit's 400 passes (8 multiply-adds per example and pass).
// Run: build/bin/bench_culling_session [FRAMES [EXAMPLES]]

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "commands/culling_window/commands.hpp"
#include "culling_engine/hints.hpp"
#include "culling_engine/scene.hpp"
#include "culling_session/analysis.hpp"
#include "culling_session/culling_window.hpp"
#include "culling_session/files.hpp"
#include "support/embeddings.hpp"
#include "support/process.hpp"

namespace cw = folio_harbor::culling_session;
namespace ce = folio_harbor::culling_engine;
using folio_harbor::bench::best;
using folio_harbor::bench::Clock;
using folio_harbor::bench::ms_since;
using folio_harbor::bench::near;
using folio_harbor::bench::unit_vector;

namespace {

// Length of the frame prints and of the face embeddings alike; both come from the same unit_vector
// and near helpers.
constexpr std::size_t kDims = 512;

// Builds the frames in time order from one seeded generator, so a given build makes the same shoot
// on each run. Scene, burst and frame nest by index: frame 30 lies in scene 1 (frames 24 to 47)
// and burst 3 (frames 24 to 31). All values share the one random stream, so adding, removing or
// moving a draw changes everything generated after it.
std::vector<cw::FrameSignals> shoot(std::size_t count) {
    std::mt19937 rng(20261227);
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<cw::FrameSignals> frames;
    double t = 1'700'000'000.0;
    std::vector<float> scene_print, burst_print;
    std::vector<std::vector<float>> people;
    std::size_t burst_people = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // Must come before the burst step: 24 is a multiple of 8, so at frame 24 both run, and the
        // new burst's print has to start from the new scene's. At frame 0 this also fills
        // scene_print before its first use.
        if (i % 24 == 0) {
            scene_print = unit_vector(rng, kDims);
            people.clear();
            for (int p = 0; p < 4; ++p) people.push_back(unit_vector(rng, kDims));
        }
        if (i % 8 == 0) {
            burst_print = near(scene_print, 0.25, rng);
            // Gives 0 to 4 people: a draw of 0.5 makes 2.5, cut to 2. The % 5 covers a draw that
            // rounds up to 1.0, which would give 5 and index past the four people.
            burst_people = static_cast<std::size_t>(u(rng) * 5) % 5;
        }
        cw::FrameSignals f;
        f.name = fmt::format("IMG_{:05}.CR3", i);
        f.size = 25'000'000;
        f.modified_ms = static_cast<std::int64_t>(t * 1000);
        f.has_raw = f.has_jpeg = true;
        f.capture_time = t;
        f.iso = 400;
        f.width = 1616;
        f.height = 1080;
        f.source_long_edge = 6000;
        f.luma_mean = 90 + 60 * u(rng);
        f.blown = 0.3 * u(rng) * u(rng);
        f.luma_range = 120 + 100 * u(rng);
        f.sharpest_tile = 20 + 300 * u(rng);
        f.feature_print = near(burst_print, 0.1, rng);
        for (std::size_t p = 0; p < burst_people; ++p) {
            ce::signals::FaceSignals face;
            // Faces stand side by side without overlap: each is 0.1 wide and they start 0.22
            // apart, so the fourth spans 0.71 to 0.81.
            face.rect = {0.05 + 0.22 * p, 0.3, 0.1, 0.15};
            face.confidence = 0.9f;
            face.quality = 0.3 + 0.6 * u(rng);
            // Agrees with the rectangle: 0.1 of the 6000 px long edge.
            face.width_px = 600;
            face.yaw = 0.1;
            face.pitch = 0.05;
            face.roll = 0.02;
            face.luma = 60 + 120 * u(rng);
            face.eye_sharp = 0.02 + 0.5 * u(rng);
            face.eye_contrast = 0.8 + 2 * u(rng);
            face.detail = 0.02 + 0.1 * u(rng);
            // About 8 faces in 100 get nearly shut eyes (0 to 0.05), the rest 0.2 to 0.35, with
            // nothing in the gap between.
            const double open = u(rng) < 0.08 ? 0.05 * u(rng) : 0.2 + 0.15 * u(rng);
            face.eye_left = open;
            face.eye_right = open;
            face.mouth = 0.4 * u(rng);
            face.mouth_width = 1.0;
            // Person p keeps one base embedding for the whole scene, so the same face can be
            // matched across its three bursts.
            face.embedding = near(people[p], 0.2, rng);
            f.faces.push_back(std::move(face));
        }
        frames.push_back(std::move(f));
        // Time runs on without a pause between bursts or scenes. A scene lasts only 24 / 6 = 4 s,
        // so what sets scenes apart is their prints and people, not a gap in time.
        t += 1.0 / 6.0;
    }
    return frames;
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t frames = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 5000;
    const std::size_t stored_examples = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 300000;
    // The process id keeps runs at the same time out of each other's folder.
    const std::filesystem::path dir =
        std::filesystem::path("/tmp") / fmt::format("culling-session-bench-{}", ::getpid());
    // Has to precede the first session_file call, so that the files land in the scratch folder.
    cw::set_culling_dir_for_testing(dir);

    auto signals = shoot(frames);
    const std::string key(24, 'a');
    cw::SignalsFile file{cw::kSignalsVersion, signals};
    const auto signals_path = cw::session_file(key, "signals.json");
    if (!cw::write_json(signals_path, file)) return 1;
    const auto text = cw::read_capped(signals_path, cw::kLargeFileCap);
    std::printf("signals file: %zu frames, %.1f MiB\n", frames, static_cast<double>(text->size()) / (1 << 20));

    // Parses text already in memory, so disk reading stays out of the anchor. The count check also
    // makes use of the result.
    const double parse_ms = best(3, [&] {
        auto parsed = folio_harbor::json::read_from_text<cw::SignalsFile>(*text);
        if (!parsed || parsed->signals.size() != frames) std::abort();
    });

    auto state = std::make_shared<cw::CullWindowState>(std::nullopt);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(0, 1);
    state->with_session([&](std::optional<cw::Session>& slot) {
        cw::Session s;
        s.folder = "/tmp/shoot";
        s.key = key;
        s.generation = 1;
        // Frames, identities and signals are parallel lists, one entry per frame in the same
        // order. The signals are copied, since the engine row and the marks below still read them.
        for (auto& f : signals) {
            s.frames.push_back(cw::CullFrame{f.name, std::filesystem::path("/tmp/shoot") / f.name, std::nullopt});
            s.identities.push_back(cw::FrameIdentity{f.name, f.size, f.modified_ms});
            s.signals.emplace_back(f);
        }
        for (std::size_t i = 0; i < stored_examples; ++i) {
            ce::learn::Example e;
            for (auto& x : e.features) x = u(rng);
            // A rule on two features that a fit can learn: 0.7 + 0.5 is rejected, 0.5 + 0.5 is
            // kept. About 40% of the examples come out rejected, so both outcomes are well
            // represented.
            e.rejected = e.features[0] + e.features[6] > 1.1f;
            s.examples.push_back(e);
        }
        slot = std::move(s);
    });

    const cw::CullSettings settings;
    const double decide_ms = best(3, [&] {
        auto results = cw::analysis::current_results(*state, std::nullopt, settings);
        if (!results || results->size() != frames) std::abort();
    });

    // The engine's share of the results: its verdicts, scene reads and eye hints alone.
    const auto t = cw::analysis::thresholds_for(settings, {});
    // Works on the local signals, without the session. The verdicts come first because eye_hints
    // takes them as input.
    const double engine_ms = best(3, [&] {
        const auto verdicts = ce::decide::decide(signals, t);
        const auto reads = ce::scene::scenes(signals, t);
        const auto hints = ce::hints::eye_hints(signals, verdicts, t);
        if (verdicts.size() != frames || reads.size() != frames || hints.size() != frames) std::abort();
    });

    cw::Marks marks;
    std::vector<std::string> reviewed;
    for (std::size_t i = 0; i < frames; i += 3) {
        // Every third frame is marked, and i alternates between even and odd: 0 reject, 3 keep, 6
        // reject. With 5,000 frames that makes 834 rejects and 833 keeps.
        marks[signals[i].name].level = i % 2 ? cw::Level::keep : cw::Level::reject;
        reviewed.push_back(signals[i].name);
    }
    std::vector<cw::decisions::DecisionEvent> events(1);
    events[0].at_ms = 1;
    events[0].action = "keep";
    // Frame 3 is among those marked keep above, so the event agrees with the marks.
    events[0].frames = {{signals[3].name, false}};
    const double save_ms = best(3, [&] {
        if (auto saved =
                folio_harbor::commands::culling_window::save_marks(*state, settings, marks, reviewed, 12, events, 1);
            !saved) {
            std::printf("save failed: %s\n", saved.error().c_str());
            std::abort();
        }
    });

    const double suggest_ms = best(2, [&] {
        if (!folio_harbor::commands::culling_window::suggest(*state, marks, reviewed)) std::abort();
    });
    // The floor of the fit: 400 passes of 8 multiply-adds over every example.
    std::vector<float> features(stored_examples * 8);
    // One flat array, eight values per example: example 2 starts at index 16.
    for (auto& x : features) x = u(rng);
    // The volatile store makes the total count as used; otherwise the optimizer could drop the
    // loops.
    volatile double sink = 0;
    const double passes_ms = best(2, [&] {
        double w[8] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8};
        double total = 0;
        for (int pass = 0; pass < 400; ++pass) {
            for (std::size_t i = 0; i < stored_examples; ++i) {
                double z = 0;
                for (int k = 0; k < 8; ++k) z += w[k] * features[i * 8 + k];
                total += z;
            }
            // Changes one weight after each pass, so that the compiler can't compute a single pass
            // and reuse it. The step is too small to matter: 50 nudges per weight, 5e-8 in all.
            w[pass % 8] += 1e-9;
        }
        sink = total;
    });
    (void)sink;

    std::printf("%-44s %10.1f ms\n", "anchor: strict parse of the signals file", parse_ms);
    std::printf("%-44s %10.1f ms  (%.2fx the parse)\n", "cull_decide (snapshot + results)", decide_ms,
                decide_ms / parse_ms);
    // Timed in its own loop, so the row above minus this one only estimates the cost of the
    // snapshot and of building the results.
    std::printf("%-44s %10.1f ms\n", "  of which decide + scenes + eye_hints", engine_ms);
    std::printf("%-44s %10.1f ms  (%.2fx the parse)\n", "cull_save_marks (verdicts + five files)", save_ms,
                save_ms / parse_ms);
    std::printf("%-44s %10.1f ms\n", fmt::format("anchor: 400 bare passes over {} examples", stored_examples).c_str(),
                passes_ms);
    std::printf("%-44s %10.1f ms  (%.2fx the passes)\n", "cull_suggest (verdicts + fit + candidates)", suggest_ms,
                suggest_ms / passes_ms);
    cw::set_culling_dir_for_testing({});
    std::error_code error;
    // The error_code overload reports a failed removal without throwing, so cleanup can't change
    // the exit status.
    std::filesystem::remove_all(dir, error);
    return 0;
}
