// corvane-cull measure: the signals of frames, measured on worker threads.
//
//   measure [--threads N] [--fake-vision FILE] FRAME-JSON...
//
// Each FRAME-JSON is a frame record ({"name", "raw", "jpeg"}); the answer is the list of
// their signals in the order given. --fake-vision answers the vision requests from a
// script (see image_engine/vision/fake_backend.hpp) instead of the installed models.

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "corvane_cull.hpp"
#include "culling_engine/calibration.hpp"
#include "culling_engine/frames.hpp"
#include "culling_engine/measure.hpp"
#include "image_engine/vision/fake_backend.hpp"
#include "image_engine/vision/provider.hpp"
#include "json/record.hpp"

namespace {

namespace json = folio_harbor::json;
namespace culling = folio_harbor::culling_engine;
namespace vision = folio_harbor::image_engine::vision;

// Arguments are taken from left to right, and the first bad one ends the run with its message.
// Measuring starts only after the loop, so --threads and --fake-vision also apply to frames named
// before them. The frames go to measure_frames in one call; if it fails, its error is printed in
// place of the list.
int run_measure(corvane_cull::Args args) {
    // 0 means that no --threads was given. The flag refuses 0, so the two cases can't be confused
    // when the default is chosen below.
    std::size_t threads = 0;
    std::vector<culling::signals::CullFrame> frames;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--threads" && i + 1 < args.size()) {
            const std::string& value = args[++i];
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), threads);
            // from_chars succeeds on leading digits alone, so the check on end is what refuses
            // "8x". An empty value or one too large for size_t comes back as an error code.
            if (ec != std::errc() || end != value.data() + value.size() || threads == 0 || threads > 64)
                return corvane_cull::fail("--threads takes a number from 1 to 64");
        } else if (args[i] == "--fake-vision" && i + 1 < args.size()) {
            auto fake = vision::load_fake_backend(args[++i]);
            if (!fake) return corvane_cull::fail(fake.error());
            vision::replace_backend(*fake);
        } else {
            auto frame = json::read_from_text<culling::signals::CullFrame>(args[i]);
            if (!frame) return corvane_cull::fail(frame.error().message());
            // A record can be read with both paths absent, so that case needs its own check here.
            if (!frame->raw && !frame->jpeg) return corvane_cull::fail("a frame needs a raw or a jpeg path");
            frames.push_back(std::move(*frame));
        }
    }
    if (frames.empty()) return corvane_cull::usage("measure");
    // run_faces makes its thresholds from the same two values, so both subcommands measure under
    // the same ones.
    const auto t = culling::thresholds::Thresholds::make(culling::thresholds::Strictness::balanced, 0.2);
    if (threads == 0) threads = culling::measure_threads(t);
    // measure_frames wants a cancel flag; nothing here can set it, so it stays false for the whole
    // run.
    const std::atomic<bool> cancel{false};
    auto measured = culling::measure_frames(frames, t, threads, cancel, {}, {});
    if (!measured) return corvane_cull::fail(measured.error());
    return corvane_cull::print(json::write_compact(*measured));
}

[[maybe_unused]] const bool registered = corvane_cull::add({
    {"measure", "measure [--threads N] [--fake-vision FILE] FRAME-JSON...", run_measure},
});

}  // namespace

namespace {

// corvane-cull faces FOLDER [THREADS]: every frame of a camera folder measured, one JSON line
// a frame with each face's measures as the models and pixel formulas give them (before the
// mappings: openings, lids, each eye's cues, sharpness, detail) beside the mapped openings
// and sharpness the verdicts read. For checking the measures against a shoot's truth.
std::string number(std::optional<double> v) { return v && std::isfinite(*v) ? fmt::format("{:.5g}", *v) : "null"; }

// An eye without cues becomes null as a whole, while one missing cue becomes null in its own field
// through number(). The evidence and lidShows values are worked out here by calibration from the
// cues. The detector has three outcomes: null for no answer, else true or false.
std::string cues_json(const std::optional<culling::signals::EyeCues>& c) {
    if (!c) return "null";
    return fmt::format(
        R"({{"iris":{},"sclera":{},"edges":{},"lid":{},"detector":{},"evidence":{},"state":[{},{},{}],"lidShows":{}}})",
        number(c->iris), number(c->sclera), number(c->upright_edges), number(c->lid),
        c->detector ? (*c->detector ? "true" : "false") : "null", number(culling::calibration::open_evidence(*c)),
        number(c->state_open), number(c->state_lowered), number(c->state_closed),
        culling::calibration::lid_shows(c) ? "true" : "false");
}

// Workers share a counter to pick frames and each writes a finished line into that frame's slot;
// printing waits until they have all ended. The output therefore keeps the order of scan_folder,
// whichever frame is done first.
int run_faces(corvane_cull::Args args) {
    if (args.empty() || args.size() > 2) return corvane_cull::usage("faces");
    std::size_t threads = 4;
    if (args.size() == 2) {
        const auto [end, ec] = std::from_chars(args[1].data(), args[1].data() + args[1].size(), threads);
        if (ec != std::errc() || threads == 0 || threads > 64) return corvane_cull::fail("THREADS: 1 to 64");
    }
    const auto frames = culling::scan_folder(args[0]);
    if (!frames) return corvane_cull::fail("cannot read the folder");
    const auto t = culling::thresholds::Thresholds::make(culling::thresholds::Strictness::balanced, 0.2);
    // Sized in full before any worker starts: each index has one writer, so no lock is needed.
    // Growing the vector while workers run would move the strings under them.
    std::vector<std::string> lines(frames->size());
    // The next frame nobody has taken. With 3 frames and 4 threads, three workers get 0, 1 and 2,
    // the fourth gets 3 and stops, and the counter ends at 7.
    std::atomic<std::size_t> next{0};
    {
        // The block ends the jthreads' lifetime, and their destructors join. Without it the lines
        // would be printed while workers still write them. The lambdas hold references to locals
        // declared above, which must outlive the threads.
        std::vector<std::jthread> workers;
        for (std::size_t k = 0; k < threads; ++k)
            workers.emplace_back([&] {
                for (std::size_t i = next++; i < frames->size(); i = next++) {
                    const auto raw = culling::measure_frame_unmapped((*frames)[i], t);
                    // Mapped from the same raw result, not measured again, so both sets of numbers
                    // in a line describe one measurement. The loop below uses one index for both
                    // face lists and so relies on the mapping keeping their number and order.
                    const auto mapped = culling::calibration::mapped(raw);
                    std::string faces;
                    for (std::size_t f = 0; f < raw.faces.size(); ++f) {
                        const auto& u = raw.faces[f];
                        const auto& m = mapped.faces[f];
                        // The first placeholder is the separator: empty for the first face, a
                        // comma after that. Doubled braces print as single ones, so the four
                        // closing braces at the end of the format close "mapped" and then the
                        // face.
                        faces += fmt::format(
                            R"({}{{"rect":[{:.5f},{:.5f},{:.5f},{:.5f}],"roll":{},"yaw":{},"pitch":{},"widthPx":{},)"
                            R"("detail":{},"detailStrongest":{},"eyeLeft":{},"eyeRight":{},"eyeLeftPreview":{},"eyeRightPreview":{},)"
                            R"("lid":{},"left":{},"right":{},"eyeSharp":{},"eyeContrast":{},"reblur":{},"blur":{},"luma":{},"quality":{},)"
                            R"("mapped":{{"eyeLeft":{},"eyeRight":{},"eyeLeftPreview":{},"eyeRightPreview":{},)"
                            R"("eyeSharp":{},"eyeContrast":{},"luma":{}}}}})",
                            faces.empty() ? "" : ",", u.rect.x, u.rect.y, u.rect.width, u.rect.height, number(u.roll),
                            number(u.yaw), number(u.pitch), u.width_px, number(u.detail), number(u.detail_strongest),
                            number(u.eye_left), number(u.eye_right), number(u.eye_left_preview),
                            number(u.eye_right_preview), number(u.lid_brightness), cues_json(u.eye_left_cues),
                            cues_json(u.eye_right_cues), number(u.eye_sharp), number(u.eye_contrast),
                            number(u.eye_reblur), number(u.eye_blur), number(u.luma), number(u.quality),
                            number(m.eye_left), number(m.eye_right), number(m.eye_left_preview),
                            number(m.eye_right_preview), number(m.eye_sharp), number(m.eye_contrast), number(m.luma));
                    }
                    // A frame's error goes into its own line and doesn't stop the others. A frame
                    // without faces still gets a line, with an empty list.
                    lines[i] = fmt::format(R"({{"name":{},"error":{},"sourceLongEdge":{},"faces":[{}]}})",
                                           json::quoted(raw.name), raw.error ? json::quoted(*raw.error) : "null",
                                           raw.source_long_edge, faces);
                }
            });
    }
    for (const auto& line : lines) std::printf("%s\n", line.c_str());
    return 0;
}

// Both unnamed namespace blocks in a source file are the same namespace, so this constant needs
// another name than the one above.
[[maybe_unused]] const bool faces_registered = corvane_cull::add({
    {"faces", "faces FOLDER [THREADS]", run_faces},
});

}  // namespace
